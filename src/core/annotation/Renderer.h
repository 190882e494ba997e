#pragma once

#include "annotation/Annotation.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The finished picture: the selected part of the frozen screen at its full pixel resolution with
// every mark burnt in.
namespace Renderer {

// The selection (points) of a screen whose pixels are `screen` and whose size in points is
// screenSize, marks drawn in list order. Nothing for a selection under 1 point, one that misses
// the screen, or an unusable screen.
std::optional<QImage> render(const QImage& screen, QSizeF screenSize, const QRectF& selection,
                             const QList<Annotation>& annotations);

// The picture as PNG; nothing when it cannot be encoded.
std::optional<QByteArray> png(const QImage& image);

}  // namespace Renderer
