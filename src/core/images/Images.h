#pragma once

#include "core/base/Result.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>

#include <optional>

// The raster-image operations the rest of Kelvane relies on. Screenshots are QImages; a standard
// surface is premultiplied ARGB (one pixel read as a uint32 is 0xAARRGGBB), an opaque surface is
// RGB32.
namespace Images {

enum class Surface { Standard, Opaque };

inline constexpr QImage::Format formatOf(Surface kind) {
    return kind == Surface::Standard ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// A new surface of the given pixel size, cleared to transparent (standard) or black (opaque);
// nothing when the size is empty or the memory cannot be had.
std::optional<QImage> makeSurface(QSize size, Surface kind);

// A surface drawing straight into a caller's buffer of at least bytesPerLine × height bytes; the
// caller keeps the buffer alive for as long as the surface is used.
std::optional<QImage> makeSurface(uchar* buffer, QSize size, qsizetype bytesPerLine, Surface kind);

// The pixels of a pixel rectangle as a new image; the part outside the image is cut off, and a
// rectangle that does not meet the image gives nothing.
std::optional<QImage> crop(const QImage& image, const QRect& pixels);

// PNG: 8-bit RGB for opaque pictures, RGBA otherwise; no extra chunks.
Result<QByteArray> png(QImage image);  // used up when handed over (see PngEncoder)

inline constexpr double jpegQuality = 0.92;
// JPEG at a compression factor from 0 (smallest) to 1 (best).
Result<QByteArray> jpeg(const QImage& image, double quality = jpegQuality);

// Any common image file's bytes (PNG, JPEG, GIF, BMP, WebP where the plugin exists …).
std::optional<QImage> decode(const QByteArray& bytes);

// Softens the alpha of a premultiplied surface holding black only (a shadow's shape): three box
// blurs each way, close to a Gaussian with sigma ≈ `radius` pixels. Colour channels stay 0.
void blurShadow(QImage& shadow, int radius);

// The sRGB colour of one pixel; nothing outside the image.
std::optional<QColor> pixelColor(const QImage& image, QPoint pixel);

}  // namespace Images
