/*
 * Computes the Authorization header of AWS Signature Version 4 with functions that share no
 * changing state. `authorization` ends the chain: the request is written in canonical form, its
 * hash goes into the string to sign, and a key derived from the secret key signs that. The signed
 * header lines and the list of their names both come from `canonicalHeaders`, so the two cannot
 * differ.
 */
#include "host/S3Signer.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <openssl/sha.h>

#include <algorithm>
#include <map>
#include <vector>

namespace S3Signer {

namespace {

// Spelled out as ASCII ranges, since `isalnum` would depend on the locale.
bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// A header value as signed: trimmed, and every run of spaces and tabs as one space.
QByteArray squeezed(QByteArrayView value) {
    QByteArray out;
    out.reserve(value.size());
    bool space = false;
    for (char c : value.trimmed()) {
        const bool blank = c == ' ' || c == '\t';
        if (blank && space) continue;
        out.append(blank ? ' ' : c);
        space = blank;
    }
    return out;
}

// Header names in lower case, sorted, each with its values joined by commas in sent order.
std::map<QByteArray, QByteArray> canonicalHeaders(const Request& request) {
    std::map<QByteArray, QByteArray> headers;
    for (const auto& [name, value] : request.headers) {
        // The map keeps the names in the byte order the signature needs, and lowering them first
        // makes Range and range one entry.
        QByteArray& joined = headers[name.toLower().trimmed()];
        if (!joined.isEmpty()) joined.append(',');
        joined.append(squeezed(value));
    }
    return headers;
}

QByteArray hmac(QByteArrayView key, QByteArrayView message) {
    // Qt takes the message first and the key second, the reverse of this function. The result is
    // the raw digest, which the key chain in `authorization` needs rather than hex.
    return QMessageAuthenticationCode::hash(message.toByteArray(), key.toByteArray(),
                                            QCryptographicHash::Sha256);
}

QByteArray scope(const Credentials& credentials, const QByteArray& amzDate) {
    return amzDate.left(8) + '/' + credentials.region + '/' + credentials.service + "/aws4_request";
}

}  // namespace

QByteArray encode(QByteArrayView bytes, bool slash) {
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (unreserved(c) || (c == '/' && !slash)) {
            out.append(c);
        } else {
            // Without the cast a byte such as 0xC3 could be negative and index outside `hex`; as
            // unsigned it gives 12 and 3, so %C3.
            const auto b = static_cast<unsigned char>(c);
            out.append('%').append(hex[b >> 4]).append(hex[b & 15]);
        }
    }
    return out;
}

QByteArray sha256Hex(QByteArrayView bytes) {
    // OpenSSL's, which uses the processor's SHA instructions: several times Qt's speed on a
    // large body.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), size_t(bytes.size()), digest);
    return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex();
}

QByteArray signedHeaders(const Request& request) {
    QByteArrayList names;
    for (const auto& header : canonicalHeaders(request)) names.append(header.first);
    return names.join(';');
}

QByteArray canonicalRequest(const Request& request) {
    // Sorted by encoded name, then value (byte order).
    std::vector<std::pair<QByteArray, QByteArray>> fields;
    for (const auto& [name, value] : request.query)
        fields.emplace_back(encode(name), encode(value));
    // Encoding comes before sorting because it can change the order: a raw '/' sorts after '-',
    // but as %2F it sorts before.
    std::sort(fields.begin(), fields.end());
    QByteArrayList query;
    for (const auto& [name, value] : fields) query.append(name + '=' + value);
    QByteArray headers;
    for (const auto& [name, value] : canonicalHeaders(request))
        headers.append(name).append(':').append(value).append('\n');
    // With signed headers present, `headers` already ends in a newline, so the one added after it
    // makes the blank line that closes the block.
    return request.method + '\n' + (request.path.isEmpty() ? QByteArray("/") : request.path) +
           '\n' + query.join('&') + '\n' + headers + '\n' + signedHeaders(request) + '\n' +
           request.payloadHash;
}

QByteArray stringToSign(const Request& request, const Credentials& credentials,
                        const QByteArray& amzDate) {
    return "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scope(credentials, amzDate) + '\n' +
           sha256Hex(canonicalRequest(request));
}

QByteArray authorization(const Request& request, const Credentials& credentials,
                         const QByteArray& amzDate) {
    // Each step's digest is the key of the next: day, region, service, then the fixed ending. The
    // day here and the one in `scope` must be the same eight characters of `amzDate`, or the store
    // derives another key.
    const QByteArray day = hmac("AWS4" + credentials.secretKey, amzDate.left(8));
    const QByteArray key =
        hmac(hmac(hmac(day, credentials.region), credentials.service), "aws4_request");
    const QByteArray signature = hmac(key, stringToSign(request, credentials, amzDate)).toHex();
    return "AWS4-HMAC-SHA256 Credential=" + credentials.accessKey + '/' +
           scope(credentials, amzDate) + ",SignedHeaders=" + signedHeaders(request) +
           ",Signature=" + signature;
}

}  // namespace S3Signer
