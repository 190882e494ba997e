#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// The XML an S3-compatible store answers with, read with bounds: at most `maxBytes` of answer,
// `maxDepth` levels, `maxKeys` keys of at most `maxKeyBytes` each. Anything past a bound, or
// not well formed, is no answer.
namespace S3Xml {

inline constexpr qsizetype maxBytes = 4 << 20;
inline constexpr int maxDepth = 8;
inline constexpr int maxKeys = 10000;
inline constexpr qsizetype maxKeyBytes = 1024;

// A page of ListObjectsV2 (ListBucketResult): the keys in the order given, and where the next
// page starts when there is one.
struct Listing {
    QStringList keys;
    bool truncated = false;
    QString nextToken;  // NextContinuationToken; empty when not truncated
};
std::optional<Listing> listing(QByteArrayView xml);

// An error answer (Error): its code (NoSuchBucket, AccessDenied …) and message.
struct Error {
    QString code, message;
};
std::optional<Error> error(QByteArrayView xml);

}  // namespace S3Xml
