// The release manifest as any bytes: reading and checking it against a key of the fuzzer's own,
// and version comparison on the bytes split at the first zero. The same bytes as what the program
// and the update-check helper say to each other: whatever is read back must write out the same.
#include "core/releases/Releases.h"
#include "core/updates/UpdateCheck.h"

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
    // Written out, read back and written out again, a request or an answer is the same bytes.
    // (Not the same QUrl: one holds a '#' in its fragment as it was typed, the other as "%23",
    // and QUrl compares how it holds them, though both write out the same.)
    if (const auto request = UpdateCheck::decodeRequest(bytes)) {
        const QByteArray written = UpdateCheck::encode(*request);
        const auto again = UpdateCheck::decodeRequest(written);
        check(again && UpdateCheck::encode(*again) == written);
    }
    if (const auto answer = UpdateCheck::decodeAnswer(bytes)) {
        const QByteArray written = UpdateCheck::encode(*answer);
        const auto again = UpdateCheck::decodeAnswer(written);
        check(again && UpdateCheck::encode(*again) == written && *again == *answer);
    }
    return 0;
}
