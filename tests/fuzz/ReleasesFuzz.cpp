// The release manifest as any bytes: reading and checking it against a key of the fuzzer's own,
// and version comparison on the bytes split at the first zero. The same bytes as what the program
// and the update-check helper say to each other: whatever is read back must write out the same.
#include "releases/Releases.h"
#include "updates/UpdateCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const QString& key() {
    static const QString pem = QString::fromLatin1(Releases::makeKeyPair()->publicPEM);
    return pem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 100000) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // No input can carry a signature of a key made just now: nothing may pass.
    check(!Releases::verify(bytes, QStringLiteral("linux"), key()).ok());
    const qsizetype zero = bytes.indexOf('\0');
    const QString a = QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
    const QString b = QString::fromUtf8(zero < 0 ? QByteArray() : bytes.mid(zero + 1));
    check(!(Releases::isNewer(a, b) && Releases::isNewer(b, a)));
    check(!Releases::isNewer(a, a));
    if (const auto request = UpdateCheck::decodeRequest(bytes))
        check(UpdateCheck::decodeRequest(UpdateCheck::encode(*request)) == request);
    if (const auto answer = UpdateCheck::decodeAnswer(bytes))
        check(UpdateCheck::decodeAnswer(UpdateCheck::encode(*answer)) == answer);
    return 0;
}
