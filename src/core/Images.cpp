/*
 * Creates, crops, encodes and decodes pictures, reporting failure in the return value: an empty
 * optional, or a Failure with a sentence where bytes are produced. PNG goes through PngEncoder,
 * while JPEG shares encode(), which wraps Qt's image writer.
 */
#include "Images.h"

#include "LargeBuffer.h"
#include "PngEncoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace Images {

std::optional<QImage> makeSurface(QSize size, Surface kind) {
    auto made = LargeBuffer::image(size, formatOf(kind));
    if (!made) return std::nullopt;
    QImage surface = std::move(*made);
    // Standard surfaces start fully transparent, other kinds opaque black.
    surface.fill(kind == Surface::Standard ? Qt::transparent : Qt::black);
    return surface;
}

// Wraps the caller's memory without copying or clearing it, so the buffer must outlive the
// returned image and every copy that still shares its pixels.
std::optional<QImage> makeSurface(uchar* buffer, QSize size, qsizetype bytesPerLine, Surface kind) {
    // A row needs at least four bytes a pixel: a width of 100 takes 400 or more. The product is
    // computed as qsizetype so that a large width can't overflow an int.
    if (!buffer || size.isEmpty() || bytesPerLine < qsizetype(size.width()) * 4)
        return std::nullopt;
    QImage surface(buffer, size.width(), size.height(), bytesPerLine, formatOf(kind));
    if (surface.isNull()) return std::nullopt;
    return surface;
}

std::optional<QImage> crop(const QImage& image, const QRect& pixels) {
    // QImage::copy pads whatever lies outside the picture, so the rectangle is cut to it first. On
    // a 10 by 10 picture, a 5 by 5 crop at (8, 8) gives 2 by 2 pixels.
    const QRect part = pixels.intersected(image.rect());
    if (image.isNull() || part.isEmpty()) return std::nullopt;
    return image.copy(part);
}

namespace {

Result<QByteArray> encode(const QImage& image, const char* format, int quality) {
    if (image.isNull()) return Failure{QStringLiteral("There is no picture to encode.")};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) return Failure{writer.errorString()};
    return bytes;
}

}  // namespace

Result<QByteArray> png(const QImage& image) {
    if (image.isNull()) return Failure{QStringLiteral("There is no picture to encode.")};
    auto bytes = PngEncoder::encode(image);
    if (!bytes) return Failure{QStringLiteral("The picture could not be encoded as PNG.")};
    return std::move(*bytes);
}

Result<QByteArray> jpeg(const QImage& image, double quality) {
    // NaN would pass through the clamp unchanged and has no defined rounding. Infinities take the
    // default too, while finite values are clamped: 1.7 becomes 100 percent.
    if (!std::isfinite(quality)) quality = jpegQuality;
    const int percent = int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    return encode(image, "jpeg", percent);
}

std::optional<QImage> decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so a photo taken sideways comes out upright and
    // its width and height may be swapped.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QColor> pixelColor(const QImage& image, QPoint pixel) {
    if (!image.valid(pixel)) return std::nullopt;
    return image.pixelColor(pixel);
}

}  // namespace Images
