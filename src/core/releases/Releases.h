#pragma once

#include "core/base/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One downloadable release, as a signed manifest describes it.
struct Release {
    QString version;
    QString notes;
    QString file;     // the archive's file name
    qint64 size = 0;  // informative only
    QString sha256;   // hexadecimal, compared without regard to case
    bool operator==(const Release&) const = default;
};

// The signed release manifest: checking and reading it, comparing versions, and the SHA-256 text
// the updater checks a download against. Signing is here too, for the release tool and the tests.
namespace Releases {

// Why a manifest is refused. `unreadableKey` is not the manifest's fault: the built-in public key
// cannot be read.
enum class Problem { unreadable, badSignature, wrongProduct, noPlatformFile, unreadableKey };

// The public half of the release-signing key (a P-256 key in PEM form), from the build settings.
QString publicKeyPEM();

// Checks the manifest's ECDSA P-256 signature over its payload string, then reads the payload:
// product "Kelvane", the asked-for channel, a version, and the first file of the channel's kind.
Result<Release, Problem> verify(const QByteArray& manifest, const QString& channel,
                                const QString& publicKeyPEM);

// Whether version `a` is later than `b`: dotted numbers compared one by one, missing ones as 0,
// a part that is not a number as 0.
bool isNewer(const QString& a, const QString& b);

// SHA-256 as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray& data);
// The same for a file read in pieces; nothing when it cannot be read whole.
std::optional<QString> sha256HexOfFile(const QString& path);

// Signing.
struct KeyPair {
    QByteArray privatePEM, publicPEM;
};
std::optional<KeyPair> makeKeyPair();
// The raw 64-byte signature (r then s, big-endian) of the payload's bytes; nothing when the key
// cannot be read.
std::optional<QByteArray> sign(const QByteArray& payload, const QByteArray& privatePEM);
// The manifest that carries the payload as a string with its signature in Base64.
QByteArray manifest(const QByteArray& payload, const QByteArray& rawSignature);
// A raw signature as the DER form other tools read (openssl dgst -verify).
QByteArray toDER(const QByteArray& rawSignature);

}  // namespace Releases
