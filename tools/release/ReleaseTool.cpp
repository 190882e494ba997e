// The maker's release tool: a signing key pair, the payload of a release, and the signed
// manifest the updater reads. It signs with the same code that verifies.
//   kelvane-release keygen PRIVATE.pem PUBLIC.pem
//   kelvane-release zip Kelvane.app ARCHIVE.zip             (the folder at the archive's top)
//   kelvane-release payload VERSION ARCHIVE.zip [NOTES]   (the payload JSON on standard output)
//   kelvane-release sign PRIVATE.pem PAYLOAD.json          (the manifest on standard output)
//   kelvane-release verify PUBLIC.pem MANIFEST.json        (the release it describes, or why not)
#include "core/base/BuildSettings.h"
#include "core/releases/Releases.h"
#include "core/updates/Bundle.h"
#include "core/updates/UpdateArchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Returns the exit code 1, so a command can end with `return fail(…)`. The message goes to stderr,
// which keeps it out of a payload or manifest redirected from standard output.
int fail(const QString& message) {
    std::fprintf(stderr, "kelvane-release: %s\n", qPrintable(message));
    return 1;
}

// Empty only when the file can't be opened; an existing file of zero bytes gives an empty array,
// which callers accept as read.
std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// `NewOnly` makes the open fail if the path exists. The mode is set while the file is still empty,
// before the bytes go in. If the write fails the file stays, so another try needs it removed
// first.
bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    file.setPermissions(mode);
    return file.write(bytes) == bytes.size();
}

// Writes the bytes as they are, with no newline added, so a redirected payload holds exactly what
// `payload()` built.
void out(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

int keygen(const QString& privatePath, const QString& publicPath) {
    const auto pair = Releases::makeKeyPair();
    if (!pair) return fail(QStringLiteral("could not make a key pair"));
    // The private key is readable by its owner only, and never overwrites another.
    if (!writeFile(privatePath, pair->privatePEM, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("cannot write %1 (it must not exist yet)").arg(privatePath));
    // By now the private key is on disk. If this write fails, a second run with the same paths
    // stops at the private key until that file is moved away.
    if (!writeFile(publicPath, pair->publicPEM.trimmed(),
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther))
        return fail(QStringLiteral("cannot write %1 (it must not exist yet)").arg(publicPath));
    return 0;
}

int zip(const QString& folder, const QString& archive) {
    // Only the last part of the path is compared. With a trailing slash `fileName()` is empty, so
    // the folder must be given without one.
    if (QFileInfo(folder).fileName() != Bundle::folderName)
        return fail(QStringLiteral("the folder must be named %1").arg(Bundle::folderName));
    // Checked before zipping, so an existing archive is refused rather than replaced.
    if (QFileInfo::exists(archive)) return fail(QStringLiteral("%1 exists already").arg(archive));
    if (const Status written = UpdateArchive::zip(folder, archive); !written)
        return fail(written.failure().message);
    return 0;
}

// Describes one archive as compact JSON. Hash and size come from the same bytes in memory, so they
// agree even if the file changes meanwhile, and the name is stored without its folder.
int payload(const QString& version, const QString& archive, const QString& notes) {
    const auto bytes = readFile(archive);
    if (!bytes) return fail(QStringLiteral("cannot read %1").arg(archive));
    // The platform word comes from this build of the tool and serves as both the file's kind and
    // the channel. `verify()` passes the same word, so make and check a payload with tools built
    // for the same platform.
    const QString word = BuildSettings::platformWord();
    const QJsonObject file{{"kind", word},
                           {"name", QFileInfo(archive).fileName()},
                           {"sha256", Releases::sha256Hex(*bytes)},
                           {"size", double(bytes->size())}};
    QJsonObject document{{"product", "Kelvane"},
                         {"channel", word},
                         {"version", version},
                         {"files", QJsonArray{file}}};
    // The key is left out altogether when there are no notes; `main` passes an empty string if the
    // argument is missing.
    if (!notes.isEmpty()) document.insert("notes", notes);
    out(QJsonDocument(document).toJson(QJsonDocument::Compact));
    return 0;
}

// The payload is signed byte for byte as read, without being parsed, and those same bytes go into
// the manifest. Reformatting the JSON after signing, even by a space, would no longer match the
// signature.
int sign(const QString& privatePath, const QString& payloadPath) {
    const auto key = readFile(privatePath);
    const auto payload = readFile(payloadPath);
    if (!key || !payload) return fail(QStringLiteral("cannot read the key or the payload"));
    const auto signature = Releases::sign(*payload, *key);
    if (!signature) return fail(QStringLiteral("%1 is not a P-256 private key").arg(privatePath));
    out(Releases::manifest(*payload, *signature));
    return 0;
}

// Checks a manifest against a public key file and prints the release found in it. A refusal shows
// the failure's enum value as a number and exits with 1, so a script can rely on the exit code.
int verify(const QString& publicPath, const QString& manifestPath) {
    const auto key = readFile(publicPath);
    const auto manifest = readFile(manifestPath);
    if (!key || !manifest) return fail(QStringLiteral("cannot read the key or the manifest"));
    const auto release =
        Releases::verify(*manifest, BuildSettings::platformWord(), QString::fromUtf8(*key));
    if (!release.ok())
        return fail(QStringLiteral("refused (problem %1)").arg(int(release.failure())));
    std::printf("Kelvane %s: %s, %lld bytes, sha256 %s\n", qPrintable(release->version),
                qPrintable(release->file), static_cast<long long>(release->size),
                qPrintable(release->sha256));
    return 0;
}

}  // namespace

// Exit codes are 0 for success, 1 for a command that failed and 2 for wrong usage.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The program's own name is dropped, so the sizes below count the command word: 3 means a
    // command and two arguments. The match is exact, so one argument too many also ends at the
    // usage text. `value(0)` gives an empty string when there are no arguments, where `a[0]` would
    // be out of range.
    const QStringList a = app.arguments().mid(1);
    const QString command = a.value(0);
    if (command == u"keygen" && a.size() == 3) return keygen(a[1], a[2]);
    if (command == u"zip" && a.size() == 3) return zip(a[1], a[2]);
    if (command == u"payload" && (a.size() == 3 || a.size() == 4))
        return payload(a[1], a[2], a.value(3));
    if (command == u"sign" && a.size() == 3) return sign(a[1], a[2]);
    if (command == u"verify" && a.size() == 3) return verify(a[1], a[2]);
    std::fprintf(stderr,
                 "usage: kelvane-release keygen PRIVATE.pem PUBLIC.pem\n"
                 "       kelvane-release zip Kelvane.app ARCHIVE.zip\n"
                 "       kelvane-release payload VERSION ARCHIVE.zip [NOTES]\n"
                 "       kelvane-release sign PRIVATE.pem PAYLOAD.json\n"
                 "       kelvane-release verify PUBLIC.pem MANIFEST.json\n");
    return 2;
}
