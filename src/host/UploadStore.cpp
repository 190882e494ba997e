/*
 * Helpers that need no particular storage: random text, the check of an id's form, and the shared
 * 404 failure.
 */
#include "host/UploadStore.h"

#include <openssl/rand.h>

#include <algorithm>

// Text grows by a third: 12 bytes give 16 characters, the shortest isId() accepts, and 48 give 64,
// the longest.
std::optional<QString> UploadStore::randomText(int bytes) {
    QByteArray raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1) return std::nullopt;
    return QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool UploadStore::isId(QStringView id) {
    return id.size() >= 16 && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                      (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
           });
}

Failure UploadStore::notFound() {
    return {QStringLiteral("no such file"), 404};
}
