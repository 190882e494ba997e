#pragma once

#include "core/images/LargeBuffer.h"

#include <QImage>

#include <optional>

namespace LargeBuffer {

// A new image of the given size and format whose pixels live in large-buffer memory
// (uninitialised): mapped on its own, given back whole when the last copy of
// the image goes.
std::optional<QImage> image(QSize size, QImage::Format format);

}  // namespace LargeBuffer
