#pragma once

#include "core/images/PngWriter.h"

#include <QByteArray>
#include <QImage>

#include <optional>

// PNG files of Qt's pictures, by the PNG writer: opaque pictures as 8-bit RGB, others as 8-bit
// RGBA (straight alpha).
namespace PngEncoder {

using Filter = PngWriter::Filter;
using Options = PngWriter::Options;

// A picture handed over (moved in) that nobody else holds is used up: its pixels become the
// filtered rows, so the encoding needs no screen's worth of memory of its own.
std::optional<QByteArray> encode(QImage image, Options options = {});

}  // namespace PngEncoder
