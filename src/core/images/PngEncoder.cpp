#include "core/images/PngEncoder.h"

#include "core/images/LargeBuffer.h"

#include <cstdint>
#include <limits>

namespace PngEncoder {

namespace {

bool isOpaque(const QImage& image) {
    if (!image.hasAlphaChannel()) return true;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255) return false;
    }
    return true;
}

// An opaque picture nobody else holds can take its filtered rows in place: each filtered row
// (1 + 3 bytes a pixel) ends before the next row of pixels (4 bytes a pixel) starts, and the
// filter reads each row before it writes.
bool filtersInPlace(QImage& image, bool alpha) {
    return !alpha && image.isDetached() && image.depth() == 32 &&
           image.bytesPerLine() >= qsizetype(image.width()) * 3 + 1;
}

// The picture as straight-alpha 32-bit pixels, copied only when it has to be.
QImage straight(QImage source, bool* alpha) {
    const auto format = source.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
        format == QImage::Format_ARGB32_Premultiplied) {
        *alpha = !isOpaque(source);
        // With every pixel opaque, premultiplied and straight are the same.
        if (!*alpha || format != QImage::Format_ARGB32_Premultiplied) return source;
        return source.convertToFormat(QImage::Format_ARGB32);
    }
    const QImage converted = source.convertToFormat(
        source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    *alpha = !isOpaque(converted);
    return converted;
}

}  // namespace

std::optional<QByteArray> encode(QImage source, Options options) {
    if (source.isNull()) return std::nullopt;
    bool alpha = false;
    QImage image = straight(std::move(source), &alpha);
    if (image.isNull()) return std::nullopt;
    PngWriter::RowFilter filter(image.width(), alpha, options.filter);
    const size_t rowBytes = filter.rowBytes(), size = rowBytes * size_t(image.height());
    const size_t bound = PngWriter::fileBound(size);
    if (bound > size_t(std::numeric_limits<qsizetype>::max())) return std::nullopt;
    // Every row as its filter byte followed by the filtered samples: over the picture's own
    // pixels, or in a buffer of their own.
    LargeBuffer::Bytes own;
    uchar* rows = nullptr;
    if (filtersInPlace(image, alpha)) {
        rows = image.bits();
    } else {
        own = LargeBuffer::allocate(size);
        rows = own.get();
    }
    if (!rows) return std::nullopt;
    // Pieces of the rows are compressed on other cores while the later rows are filtered.
    ZlibPieces::Stream compressed(rows, size, options.level);
    for (int y = 0; y < image.height(); ++y) {
        filter.add(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)),
                   rows + size_t(y) * rowBytes);
        compressed.ready(size_t(y + 1) * rowBytes);
    }
    QByteArray png;
    png.resize(qsizetype(bound));
    const size_t written = PngWriter::write(compressed, {image.width(), image.height(), alpha},
                                            options, reinterpret_cast<uchar*>(png.data()));
    if (written == 0) return std::nullopt;
    png.truncate(qsizetype(written));
    // The room for the worst case was never touched past the file's end; giving it back costs a
    // remapping, not a copy.
    png.squeeze();
    return png;
}

}  // namespace PngEncoder
