#include "images/LargeBuffer.h"

#include <cstdlib>
#include <limits>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace LargeBuffer {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;
constexpr std::size_t worthIt = std::size_t(4) << 20;

void freeImage(void* bytes) {
    std::free(bytes);
}

}  // namespace

void Free::operator()(unsigned char* bytes) const {
    std::free(bytes);
}

Bytes allocate(std::size_t size) {
    if (size == 0) return Bytes();
    if (size < worthIt) return Bytes(static_cast<unsigned char*>(std::malloc(size)));
    if (size > std::numeric_limits<std::size_t>::max() - hugePage) return Bytes();
    const std::size_t rounded = (size + hugePage - 1) / hugePage * hugePage;
    auto* bytes = static_cast<unsigned char*>(std::aligned_alloc(hugePage, rounded));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes) madvise(bytes, rounded, MADV_HUGEPAGE);
#endif
    return Bytes(bytes);
}

std::optional<QImage> image(QSize size, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth <= 0) return std::nullopt;
    // Rows padded to 4 bytes, as QImage itself lays them out.
    const qint64 rowBytes = (qint64(size.width()) * depth + 31) / 32 * 4;
    if (rowBytes > std::numeric_limits<int>::max() / 2) return std::nullopt;
    Bytes bytes = allocate(std::size_t(rowBytes) * std::size_t(size.height()));
    if (!bytes) return std::nullopt;
    QImage image(bytes.get(), size.width(), size.height(), qsizetype(rowBytes), format, freeImage,
                 bytes.get());
    if (image.isNull()) return std::nullopt;
    bytes.release();
    return image;
}

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace LargeBuffer
