#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// A PNG writer built for screenshots: rows filtered in one pass and compressed with libdeflate,
// several times faster than zlib at its default level for files of about the same size. Opaque
// pictures are written as 8-bit RGB, others as 8-bit RGBA (straight alpha). No ancillary chunks
// except the density, when asked for.
namespace PngEncoder {

enum class Filter { none, sub, up, paeth, adaptive };

struct Options {
    int level = 6;  // libdeflate's compression level, 1 (fastest) to 12 (smallest)
    Filter filter = Filter::up;
    std::optional<qreal> pixelsPerInch;  // recorded in a pHYs chunk when given
};

std::optional<QByteArray> encode(const QImage& image, Options options = {});

}  // namespace PngEncoder
