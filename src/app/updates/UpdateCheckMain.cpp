// kelvane-update-check: asks the release site for its manifest and checks it, on behalf of the
// program in the tray, which then never loads the TLS libraries. Reads one request on standard
// input and writes one answer on standard output; not meant to be run by hand.
#include "core/updates/UpdateCheck.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

QByteArray readInput() {
    QByteArray bytes;
    char piece[4096];
    while (bytes.size() <= UpdateCheck::maxRequestBytes) {
        const size_t got = std::fread(piece, 1, sizeof piece, stdin);
        if (got == 0) break;
        bytes.append(piece, qsizetype(got));
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto request = UpdateCheck::decodeRequest(readInput());
    if (!request) {
        std::fputs("kelvane-update-check: the request on standard input is unreadable\n", stderr);
        return 2;
    }
    UpdateCheck::run(*request, &app, [](const UpdateCheck::Answer& answer) {
        const QByteArray bytes = UpdateCheck::encode(answer);
        const bool written =
            std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
            std::fflush(stdout) == 0;
        QCoreApplication::exit(written ? 0 : 1);
    });
    return app.exec();
}
