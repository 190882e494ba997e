#pragma once

#include "core/annotation/Annotation.h"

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

// What render() gives, drawn over the screen's own pixels rather than a copy of them: a picture
// over the screen's memory (which it keeps alive) with the marks burnt in, when the selection
// falls on whole pixels inside the screen and no mark reads the screen (pixelate does). It
// writes into that memory, so it is for a caller done with the screen (an editor handing its
// result over as it closes); encoding it as PNG then takes no screen's worth of memory either.
// Nothing where render() is needed.
std::optional<QImage> renderInPlace(const QImage& screen, QSizeF screenSize,
                                    const QRectF& selection, const QList<Annotation>& annotations);

// The picture as PNG; nothing when it cannot be encoded.
std::optional<QByteArray> png(const QImage& image);

}  // namespace Renderer
