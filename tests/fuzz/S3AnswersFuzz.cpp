// Any bytes as a store's answer: the readers keep their bounds and never crash.
#include "host/S3Xml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto page = S3Xml::listing(bytes)) {
        if (page->keys.size() > S3Xml::maxKeys) std::abort();
        for (const QString& key : page->keys)
            if (key.toUtf8().size() > S3Xml::maxKeyBytes) std::abort();
        if (page->truncated == page->nextToken.isEmpty()) std::abort();
    }
    if (const auto error = S3Xml::error(bytes))
        if (error->code.isEmpty()) std::abort();
    return 0;
}
