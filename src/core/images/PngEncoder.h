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

// A picture handed over (moved in) that nobody else holds is used up: its pixels become the
// filtered rows, so the encoding needs no screen's worth of memory of its own.
std::optional<QByteArray> encode(QImage image, Options options = {});

}  // namespace PngEncoder
