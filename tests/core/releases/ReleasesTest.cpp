/*
 * Checks the chain that lets a release be trusted: a key pair is made, a payload signed, and the
 * manifest verified for one platform's kind of file. A manifest is JSON holding the payload as
 * text next to a base64 signature over exactly those bytes, so the helpers serialize a payload
 * once and sign that same text. The cases then spoil one thing at a time and expect the matching
 * Problem. The openssl program and the release tool, run as separate processes, confirm that
 * signatures and files work outside this process; version comparison and digests are tested last.
 */
#include "core/releases/Releases.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Problem = Releases::Problem;

// Made at first use and kept for the whole run, so what one helper signs can be verified with the
// same pair's public key elsewhere.
const Releases::KeyPair& ours() {
    static const Releases::KeyPair pair = *Releases::makeKeyPair();
    return pair;
}

// The fractional size is deliberate input: verification has to cut 12345.9 to 12345.
QJsonObject entry(const char* kind, const char* name) {
    return {{"kind", kind}, {"name", name}, {"sha256", "ABCDEF0123"}, {"size", 12345.9}};
}

// The Windows file comes first and there are two Linux files, so a verifier that ignored the kind,
// or took the last match, would return the wrong name.
QJsonObject payload() {
    return {{"product", "Kelvane"},
            {"channel", "linux"},
            {"version", "1.4.2"},
            {"notes", "Faster captures."},
            {"files", QJsonArray{entry("windows", "K.exe"), entry("linux", "Kelvane-1.4.2.zip"),
                                 entry("linux", "second.zip")}}};
}

// The signature covers bytes, not the JSON object, so the same text must be both signed and put in
// the manifest.
QByteArray text(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray signedWith(const QByteArray& payloadText, const QByteArray& key = ours().privatePEM) {
    return Releases::manifest(payloadText, *Releases::sign(payloadText, key));
}

// Takes the object by value, so the caller's payload stays whole and calls can be nested.
QJsonObject without(QJsonObject object, const char* key) {
    object.remove(key);
    return object;
}

// Replaces the value if the key is already there, as insert does for QJsonObject.
QJsonObject with(QJsonObject object, const char* key, const QJsonValue& value) {
    object.insert(key, value);
    return object;
}

}  // namespace

TEST(Releases, VerifiesWhatTheToolSignsAndRefusesEveryTampering) {
    const QByteArray good = text(payload());
    const auto other = Releases::makeKeyPair();
    ASSERT_TRUE(other);
    const QByteArray signature = *Releases::sign(good, ours().privatePEM);
    // Pairs any payload with any signature, which signedWith can't do. The payload is a QJsonValue
    // so that one case can pass an object where text is required.
    auto manifestWith = [&](const QJsonValue& payloadValue, const QString& signatureText) {
        return QJsonDocument(QJsonObject{{"payload", payloadValue}, {"signature", signatureText}})
            .toJson();
    };
    QByteArray oneCharacter = good;
    // Replaces every occurrence, so the version and the file name both become 1.4.3. The text is
    // still valid JSON of the same length, which leaves the signature as the only thing wrong.
    oneCharacter.replace("1.4.2", "1.4.3");
    const QString base64 = QString::fromLatin1(signature.toBase64());

    struct Case {
        const char* what;
        QByteArray manifest;
        std::optional<Problem> problem;
    };
    // Cases about product, version or files carry a valid signature, otherwise they would stop at
    // badSignature and never reach the check they are for. A signature of the wrong length is
    // badSignature, but one that isn't clean base64 is unreadable.
    const QList<Case> cases{
        {"signed with another key", signedWith(good, other->privatePEM), Problem::badSignature},
        {"changed after signing", manifestWith(QString::fromUtf8(oneCharacter), base64),
         Problem::badSignature},
        {"a 63-byte signature",
         manifestWith(QString::fromUtf8(good), QString::fromLatin1(signature.left(63).toBase64())),
         Problem::badSignature},
        {"a line break in the signature",
         manifestWith(QString::fromUtf8(good), base64.left(40) + u'\n' + base64.mid(40)),
         Problem::unreadable},
        {"the payload as an object", manifestWith(payload(), base64), Problem::unreadable},
        {"no signature", QJsonDocument(QJsonObject{{"payload", QString::fromUtf8(good)}}).toJson(),
         Problem::unreadable},
        {"not JSON", "<html>502</html>", Problem::unreadable},
        {"a signed payload that is no JSON", signedWith("not json"), Problem::unreadable},
        {"the product in lower case", signedWith(text(with(payload(), "product", "kelvane"))),
         Problem::wrongProduct},
        {"another channel", signedWith(text(with(payload(), "channel", "mac"))),
         Problem::wrongProduct},
        {"no version", signedWith(text(without(payload(), "version"))), Problem::wrongProduct},
        {"only other kinds",
         signedWith(text(with(payload(), "files", QJsonArray{entry("windows", "K.exe")}))),
         Problem::noPlatformFile},
        {"a file entry without sha256",
         signedWith(text(
             with(payload(), "files", QJsonArray{without(entry("linux", "K.zip"), "sha256")}))),
         Problem::noPlatformFile},
        {"files that are not objects", signedWith(text(with(payload(), "files", QJsonArray{1}))),
         Problem::noPlatformFile},
    };
    for (const Case& c : cases) {
        const auto release = Releases::verify(c.manifest, "linux", ours().publicPEM);
        // An ASSERT, because failure() below is only meaningful for a result that failed.
        ASSERT_FALSE(release.ok()) << c.what;
        EXPECT_EQ(release.failure(), *c.problem) << c.what;
    }

    // The manifest as signed: the first file of this platform's kind; size cut to an integer.
    const auto release = Releases::verify(signedWith(good), "linux", ours().publicPEM);
    ASSERT_TRUE(release.ok());
    EXPECT_EQ(release.value(),
              (Release{"1.4.2", "Faster captures.", "Kelvane-1.4.2.zip", 12345, "ABCDEF0123"}));
    // Notes and size may be missing and become "" and 0, whereas a missing version or sha256 is
    // refused in the cases above.
    const QJsonObject bare = with(without(payload(), "notes"), "files",
                                  QJsonArray{without(entry("linux", "K.zip"), "size")});
    const auto plain = Releases::verify(signedWith(text(bare)), "linux", ours().publicPEM);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->notes, "");
    EXPECT_EQ(plain->size, 0);
    // The manifest is good, so the key alone causes this failure, and it gets a Problem of its own
    // instead of badSignature.
    EXPECT_EQ(Releases::verify(signedWith(good), "linux", "not a key").failure(),
              Problem::unreadableKey);
}

TEST(Releases, AnIndependentVerifierAcceptsTheSignature) {
    QTemporaryDir dir;
    const QByteArray good = text(payload());
    const QByteArray raw = *Releases::sign(good, ours().privatePEM);
    auto write = [&](const char* name, const QByteArray& bytes) {
        // The file closes at the end of the lambda, so its bytes are on disk before openssl reads
        // them.
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    write("public.pem", ours().publicPEM);
    // openssl expects the signature in DER form, while sign returns it raw.
    write("signature.der", Releases::toDER(raw));
    write("payload", good);
    // One added space keeps the JSON equivalent but changes the bytes, and that must be enough to
    // fail.
    write("tampered", good + " ");
    auto opensslVerifies = [&](const char* file) {
        QProcess openssl;
        openssl.setWorkingDirectory(dir.path());
        openssl.start("openssl", {"dgst", "-sha256", "-verify", "public.pem", "-signature",
                                  "signature.der", file});
        // Also false when openssl can't be started, so the refusal of "tampered" means something
        // only together with the acceptance of "payload".
        return openssl.waitForFinished(10000) && openssl.exitCode() == 0 &&
               openssl.readAllStandardOutput().contains("Verified OK");
    };
    EXPECT_TRUE(opensslVerifies("payload"));
    EXPECT_FALSE(opensslVerifies("tampered"));
}

TEST(Releases, TheReleaseToolsOutputVerifies) {
    QTemporaryDir dir;
    // Runs in the temporary directory, so the file names passed to it are relative. Output is
    // collected even when the tool fails.
    auto tool = [&](const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(RELEASE_TOOL), arguments);
        const bool ok = process.waitForFinished(10000) && process.exitCode() == 0;
        if (output) *output = process.readAllStandardOutput();
        return ok;
    };
    QFile archive(dir.filePath("Kelvane-2.0.0.zip"));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write("PK archive bytes");
    archive.close();
    ASSERT_TRUE(tool({"keygen", "private.pem", "public.pem"}));
    EXPECT_FALSE(tool({"keygen", "private.pem", "other.pem"}));  // never overwrites a key
    // Qt's permission flags hold one hexadecimal digit for each class of user; 0x0077 covers the
    // group's and others' read, write and execute bits.
    EXPECT_EQ(QFile(dir.filePath("private.pem")).permissions() & 0x0077, 0);  // owner only
    QByteArray payloadText, manifest;
    ASSERT_TRUE(tool({"payload", "2.0.0", "Kelvane-2.0.0.zip", "Notes"}, &payloadText));
    QFile payloadFile(dir.filePath("payload.json"));
    ASSERT_TRUE(payloadFile.open(QIODevice::WriteOnly));
    // Written exactly as printed, since the signature will cover these bytes.
    payloadFile.write(payloadText);
    payloadFile.close();
    ASSERT_TRUE(tool({"sign", "private.pem", "payload.json"}, &manifest));
    QFile publicKey(dir.filePath("public.pem"));
    ASSERT_TRUE(publicKey.open(QIODevice::ReadOnly));
    const QByteArray pem = publicKey.readAll();
    EXPECT_EQ(pem.size(), 177);  // four lines, no final line feed
    const auto release = Releases::verify(manifest, "linux", QString::fromLatin1(pem));
    ASSERT_TRUE(release.ok());
    EXPECT_EQ(release->version, "2.0.0");
    EXPECT_EQ(release->file, "Kelvane-2.0.0.zip");
    EXPECT_EQ(release->sha256, Releases::sha256Hex("PK archive bytes"));
    // The length of "PK archive bytes", so the size comes from the archive itself.
    EXPECT_EQ(release->size, 16);
}

TEST(Releases, VersionsAndDigests) {
    struct Case {
        const char *a, *b;
        bool newer;
    };
    // Parts compare as numbers, so 1.10 is newer than 1.9, and missing parts count as zero, so 1.2
    // and 1.2.0 are equal. "2.0-beta" and "2.0" are equal as well: neither is newer. An empty part
    // is skipped: "1..2" reads as 1.2 and beats 1.1, where 1.0.2 would not. A number too long to
    // hold must not pass as a huge version.
    for (const Case& c :
         {Case{"1.10", "1.9", true}, Case{"1.9", "1.10", false}, Case{"1.2", "1.2.0", false},
          Case{"1.2.0", "1.2", false}, Case{"1.3", "1.3.1", false}, Case{"1.3.1", "1.3", true},
          Case{"2.0-beta", "2.0", false}, Case{"2.0", "2.0-beta", false}, Case{"1..2", "1.1", true},
          Case{"rc1.5", "0.4", true}, Case{"1.99999999999999999999", "1.1", false},
          Case{"", "0", false}})
        EXPECT_EQ(Releases::isNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
    // The known SHA-256 of no bytes: empty input still gives a full digest, in lower-case
    // hexadecimal.
    EXPECT_EQ(Releases::sha256Hex({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
