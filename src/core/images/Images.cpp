/*
 * Creates, crops, encodes, decodes and samples pictures, and blurs shadows in place. Functions
 * that can fail return an empty optional or a Failure, so callers need not test for a null QImage.
 */
#include "core/images/Images.h"

#include "core/images/LargeImage.h"
#include "core/images/PngEncoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Images {

std::optional<QImage> makeSurface(QSize size, Surface kind) {
    auto made = LargeBuffer::image(size, formatOf(kind));
    if (!made) return std::nullopt;
    QImage surface = std::move(*made);
    surface.fill(kind == Surface::Standard ? Qt::transparent : Qt::black);
    return surface;
}

// The surface draws straight into the caller's memory and does not own it, so the buffer must
// outlive the image and its shallow copies. Unlike the other overload, nothing is cleared.
std::optional<QImage> makeSurface(uchar* buffer, QSize size, qsizetype bytesPerLine, Surface kind) {
    // A pixel takes 4 bytes, so a width of 100 needs at least 400 a line.
    if (!buffer || size.isEmpty() || bytesPerLine < qsizetype(size.width()) * 4)
        return std::nullopt;
    QImage surface(buffer, size.width(), size.height(), bytesPerLine, formatOf(kind));
    if (surface.isNull()) return std::nullopt;
    return surface;
}

std::optional<QImage> crop(const QImage& image, const QRect& pixels) {
    // Cut to the picture first, since copy() would pad the parts outside it: 20 pixels from x = -5
    // become 15 from x = 0.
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

Result<QByteArray> png(QImage image) {
    if (image.isNull()) return Failure{QStringLiteral("There is no picture to encode.")};
    auto bytes = PngEncoder::encode(std::move(image));
    if (!bytes) return Failure{QStringLiteral("The picture could not be encoded as PNG.")};
    return std::move(*bytes);
}

Result<QByteArray> jpeg(const QImage& image, double quality) {
    // NaN would pass through the clamp, so non-finite values take the default. After that 0.85
    // gives 85 and 1.7 gives 100.
    if (!std::isfinite(quality)) quality = jpegQuality;
    const int percent = int(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    return encode(image, "jpeg", percent);
}

std::optional<QImage> decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the file, so width and height may come out swapped.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QColor> pixelColor(const QImage& image, QPoint pixel) {
    if (!image.valid(pixel)) return std::nullopt;
    return image.pixelColor(pixel);
}

namespace {

// One box blur of the alpha bytes along a run of `count` pixels `stride` words apart.
void boxBlurRun(quint32* run, int count, qsizetype stride, int radius, std::vector<int>& line) {
    // The alphas are copied out first, because the results overwrite the run while later sums
    // still need the old values. The vector is shared between runs to save allocations.
    line.resize(size_t(count));
    for (int i = 0; i < count; ++i) line[size_t(i)] = int(run[i * stride] >> 24);
    // The divisor stays the same at the ends, so pixels beyond the run count as transparent and
    // edges fade.
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int i = -radius; i <= radius; ++i)
        if (i >= 0 && i < count) sum += line[size_t(i)];
    for (int i = 0; i < count; ++i) {
        // Half the window is added to round to nearest: with radius 1, alphas 0, 255, 0 become 85,
        // 85, 85. The colour bits are written as zero, which leaves pure black at that alpha.
        run[i * stride] = quint32((sum + window / 2) / window) << 24;
        const int leaving = i - radius, entering = i + radius + 1;
        if (leaving >= 0) sum -= line[size_t(leaving)];
        if (entering < count) sum += line[size_t(entering)];
    }
}

}  // namespace

void blurShadow(QImage& shadow, int radius) {
    if (shadow.isNull() || radius < 1 || shadow.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    // Three passes of a box reaching r pixels each way spread like a Gaussian of variance r(r+1).
    const int box = std::max(1, int(std::lround(std::sqrt(radius * radius + 0.25) - 0.5)));
    const int width = shadow.width(), height = shadow.height();
    // Lines may be padded, so columns step by the line length and not by the width.
    const qsizetype words = shadow.bytesPerLine() / 4;
    // Calling bits() detaches the image, so other copies sharing its pixels keep theirs.
    auto* pixels = reinterpret_cast<quint32*>(shadow.bits());
    std::vector<int> line;
    // A radius of 10 asks for variance 100, which r = 9.51 would meet; it rounds to a box of 10.
    // Alpha can travel three boxes, here 30 pixels, so the picture needs that much empty margin to
    // hold the whole blur.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) boxBlurRun(pixels + y * words, width, 1, box, line);
        for (int x = 0; x < width; ++x) boxBlurRun(pixels + x, height, words, box, line);
    }
}

}  // namespace Images
