#include "core/images/LargeImage.h"

#include <limits>
#include <memory>

namespace LargeBuffer {

namespace {

// What an image's pixels need to be let go.
struct Held {
    unsigned char* bytes;
    std::size_t mapped;
};

void freeImage(void* info) {
    const std::unique_ptr<Held> held(static_cast<Held*>(info));
    Free{held->mapped}(held->bytes);
}

}  // namespace

std::optional<QImage> image(QSize size, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth <= 0) return std::nullopt;
    // Rows padded to 4 bytes, as QImage itself lays them out.
    const qint64 rowBytes = (qint64(size.width()) * depth + 31) / 32 * 4;
    if (rowBytes > std::numeric_limits<int>::max() / 2) return std::nullopt;
    Bytes bytes = allocate(std::size_t(rowBytes) * std::size_t(size.height()));
    if (!bytes) return std::nullopt;
    auto held = std::make_unique<Held>(Held{bytes.get(), bytes.get_deleter().mapped});
    QImage image(bytes.get(), size.width(), size.height(), qsizetype(rowBytes), format, freeImage,
                 held.get());
    if (image.isNull()) return std::nullopt;
    bytes.release();
    held.release();
    return image;
}

}  // namespace LargeBuffer
