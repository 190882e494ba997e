#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>

// Requests to an S3-compatible object store signed with AWS Signature Version 4, in the
// Authorization header. Checked against the test vectors AWS publishes.
namespace S3Signer {

struct Credentials {
    QByteArray accessKey, secretKey;
    QByteArray region = "us-east-1";
    QByteArray service = "s3";
};

using Fields = QList<std::pair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method;
    // The path as sent, each segment already percent-encoded (S3 signs it as it is).
    QByteArray path = "/";
    Fields query;    // names and values not encoded
    Fields headers;  // every header signed, `host` among them; names in any case
    // The body's SHA-256 in lowercase hex, or UNSIGNED-PAYLOAD.
    QByteArray payloadHash;
};

// Percent-encoding as the signature wants it: every byte but A–Z, a–z, 0–9 and -._~ (and '/'
// unless `slash` is set) as %XY in upper case.
QByteArray encode(QByteArrayView bytes, bool slash = true);
QByteArray sha256Hex(QByteArrayView bytes);

// The parts, for tests and for reading a store's complaint about a signature.
QByteArray canonicalRequest(const Request& request);
QByteArray signedHeaders(const Request& request);
QByteArray stringToSign(const Request& request, const Credentials& credentials,
                        const QByteArray& amzDate);

// The Authorization header's value for `request` made at `amzDate` (UTC, as in x-amz-date:
// 20130524T000000Z, which the request's headers must carry too).
QByteArray authorization(const Request& request, const Credentials& credentials,
                         const QByteArray& amzDate);

}  // namespace S3Signer
