/*
 * Checks a signed JSON manifest and picks one downloadable file out of it; the same code makes
 * keys, signatures and manifests. The outer JSON holds the payload as a string beside a Base64
 * signature, and the payload is parsed for its contents only once the signature over those bytes
 * has matched. Signatures travel as 64 raw bytes while OpenSSL works in DER, so toDER converts on
 * the way into checking and sign converts back on the way out. Version comparison and the SHA-256
 * helpers stand apart from that path.
 */
#include "core/releases/Releases.h"

#include "core/base/BuildSettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cmath>
#include <limits>
#include <memory>

namespace Releases {

namespace {

// The freeing function is a template argument, so the deleter holds no state and the pointers need
// none passed in. It must return void, which is why BIO uses BIO_free_all: BIO_free returns an int
// and would not fit.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// The BIO reads straight from the array's memory without copying it, so `bytes` must outlive the
// returned BIO.
Bio memory(const QByteArray& bytes) {
    return Bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

// A P-256 key and nothing else.
bool isP256(EVP_PKEY* key) {
    if (!key || !EVP_PKEY_is_a(key, "EC")) return false;
    char group[64] = {};
    size_t length = 0;
    // OpenSSL reports this curve as prime256v1 even for a key generated under the name "P-256", as
    // makeKeyPair does.
    return EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, &length) == 1 &&
           QByteArray(group) == "prime256v1";
}

// Null stands for both PEM that cannot be parsed and a key of another type or curve; verify turns
// either into unreadableKey.
Key publicKey(const QByteArray& pem) {
    Bio bio = memory(pem);
    Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    return isP256(key.get()) ? std::move(key) : nullptr;
}

Key privateKey(const QByteArray& pem) {
    Bio bio = memory(pem);
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    return isP256(key.get()) ? std::move(key) : nullptr;
}

QByteArray pemOf(EVP_PKEY* key, bool isPrivate) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    const int ok =
        isPrivate ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                  : PEM_write_bio_PUBKEY(bio.get(), key);
    if (ok != 1) return {};
    char* data = nullptr;
    // The data pointer belongs to the BIO, so the bytes are copied into the result before the BIO
    // is freed on return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(length));
}

bool verifies(const QByteArray& payload, const QByteArray& raw, EVP_PKEY* key) {
    const QByteArray der = toDER(raw);
    if (der.isEmpty()) return false;
    DigestContext context(EVP_MD_CTX_new());
    // The payload goes in unhashed, as the context does the SHA-256 itself. EVP_DigestVerify gives
    // 1 for a match, 0 for a mismatch and may give a negative value for other errors, so only an
    // exact 1 counts.
    return context &&
           EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(der.constData()),
                            size_t(der.size()),
                            reinterpret_cast<const unsigned char*>(payload.constData()),
                            size_t(payload.size())) == 1;
}

Result<Release, Problem> readPayload(const QByteArray& payload, const QString& channel) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return Problem::unreadable;
    const QJsonObject object = document.object();
    const QJsonValue product = object.value("product");
    if (!product.isString() || product.toString() != u"Kelvane") return Problem::wrongProduct;
    const QJsonValue asked = object.value("channel");
    if (!asked.isString() || asked.toString() != channel) return Problem::wrongProduct;
    const QJsonValue version = object.value("version");
    if (!version.isString()) return Problem::wrongProduct;
    const QJsonValue files = object.value("files");
    if (!files.isArray()) return Problem::noPlatformFile;
    // One entry that is not an object refuses the whole list, even when it comes after a file that
    // would have matched; the search below can then treat each entry as an object.
    for (const QJsonValue& file : files.toArray())
        if (!file.isObject()) return Problem::noPlatformFile;
    for (const QJsonValue& value : files.toArray()) {
        const QJsonObject file = value.toObject();
        const QJsonValue kind = file.value("kind");
        if (!kind.isString() || kind.toString() != channel) continue;
        const QJsonValue name = file.value("name"), sha256 = file.value("sha256");
        if (!name.isString() || !sha256.isString()) return Problem::noPlatformFile;
        const QJsonValue size = file.value("size");
        qint64 bytes = 0;
        if (size.isDouble()) {
            const double number = std::trunc(size.toDouble());
            // Converting a double outside qint64's range is undefined, so such a size becomes 0,
            // as a missing one does. The largest qint64 rounds up to 2^63 as a double, hence >=
            // rather than >. A size of 1234.9 becomes 1234.
            bytes = number >= double(std::numeric_limits<qint64>::max()) ||
                            number <= double(std::numeric_limits<qint64>::min())
                        ? 0
                        : qint64(number);
        }
        return Release{version.toString(), object.value("notes").toString(), name.toString(), bytes,
                       sha256.toString()};
    }
    return Problem::noPlatformFile;
}

}  // namespace

QString publicKeyPEM() {
    return BuildSettings::releaseKey();
}

Result<Release, Problem> verify(const QByteArray& manifest, const QString& channel,
                                const QString& publicKeyPEM) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(manifest, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return Problem::unreadable;
    const QJsonValue payload = document.object().value("payload");
    const QJsonValue signature = document.object().value("signature");
    if (!payload.isString() || !signature.isString()) return Problem::unreadable;
    const auto raw = QByteArray::fromBase64Encoding(signature.toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!raw) return Problem::unreadable;
    // The key is read before the signature's length is judged, so a bad key is reported as
    // unreadableKey even when the signature is wrong too.
    const Key key = publicKey(publicKeyPEM.toUtf8());
    if (!key) return Problem::unreadableKey;
    if (raw.decoded.size() != 64) return Problem::badSignature;
    // The signature covers the payload string's bytes exactly as carried, unescaped.
    const QByteArray signedBytes = payload.toString().toUtf8();
    // The bytes that were checked are the very ones handed on to be parsed, so nothing unsigned
    // reaches the returned Release.
    if (!verifies(signedBytes, raw.decoded, key.get())) return Problem::badSignature;
    return readPayload(signedBytes, channel);
}

// "1.10" is later than "1.9" because 10 > 9 as numbers, while "1.2" and "1.2.0" are equal, so
// neither is newer. Empty parts are dropped, which makes "1..2" read as 1 and 2.
bool isNewer(const QString& a, const QString& b) {
    auto numbers = [](const QString& version) {
        QList<qint64> out;
        for (const QString& part : version.split(u'.', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 number = part.toLongLong(&ok);
            // A part holding a space counts as 0, whatever toLongLong makes of the spaces around a
            // number.
            const bool plain = ok && !part.contains(u' ');
            out.append(plain ? number : 0);
        }
        return out;
    };
    const QList<qint64> x = numbers(a), y = numbers(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 p = x.value(i, 0), q = y.value(i, 0);
        if (p != q) return p > q;
    }
    return false;
}

QString sha256Hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

std::optional<QString> sha256HexOfFile(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The atEnd check catches a read that stopped early, which would otherwise give the hash of
    // only part of the file.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) || !file.atEnd())
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<KeyPair> makeKeyPair() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) return std::nullopt;
    KeyPair pair{pemOf(key.get(), true), pemOf(key.get(), false)};
    if (pair.privatePEM.isEmpty() || pair.publicPEM.isEmpty()) return std::nullopt;
    return pair;
}

std::optional<QByteArray> sign(const QByteArray& payload, const QByteArray& privatePEM) {
    const Key key = privateKey(privatePEM);
    DigestContext context(EVP_MD_CTX_new());
    if (!key || !context ||
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return std::nullopt;
    size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.constData());
    // With no output buffer this call only asks for the largest size the signature can take. The
    // second call sets `length` to the size actually written, which may be smaller, and the DER
    // parser is given that.
    if (EVP_DigestSign(context.get(), nullptr, &length, bytes, size_t(payload.size())) != 1)
        return std::nullopt;
    QByteArray der(qsizetype(length), Qt::Uninitialized);
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &length, bytes,
                       size_t(payload.size())) != 1)
        return std::nullopt;
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    Signature signature(d2i_ECDSA_SIG(nullptr, &cursor, long(length)));
    if (!signature) return std::nullopt;
    QByteArray raw(64, '\0');
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    // DER drops leading zeros, so r or s may be shorter than 32 bytes. The padded form puts the
    // zeros back on the left, keeping r at bytes 0 to 31 and s at 32 to 63.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), out, 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), out + 32, 32) != 32)
        return std::nullopt;
    return raw;
}

// The payload must be valid UTF-8: verify encodes the parsed string again, and a replaced
// character would change the signed bytes. JSON escaping is harmless, as parsing undoes it. A
// 64-byte signature becomes 88 Base64 characters.
QByteArray manifest(const QByteArray& payload, const QByteArray& rawSignature) {
    const QJsonObject outer{{"payload", QString::fromUtf8(payload)},
                            {"signature", QString::fromLatin1(rawSignature.toBase64())}};
    return QJsonDocument(outer).toJson(QJsonDocument::Indented);
}

QByteArray toDER(const QByteArray& rawSignature) {
    if (rawSignature.size() != 64) return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(rawSignature.constData());
    Signature signature(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(bytes, 32, nullptr);
    BIGNUM* s = BN_bin2bn(bytes + 32, 32, nullptr);
    // On success the signature object takes ownership of r and s, so they are freed by hand only
    // on this failure path; BN_free accepts null.
    if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return {};
    }
    // A null pointer makes i2d_ECDSA_SIG allocate the buffer, which is then ours to release with
    // OPENSSL_free once copied.
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(signature.get(), &der);
    if (length <= 0) return {};
    QByteArray out(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return out;
}

}  // namespace Releases
