#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

class QPainter;

// Hard-edged blocks over an area of the frozen screen. Reads only the screen passed in, so stacked
// pixelate marks never pixelate twice and marks drawn earlier stay visible.
namespace Pixelate {

// Draws the pixelated screen under rect (points) with a painter in the view's points; clipped to
// the inscribed ellipse when oval. Nothing for areas under 1 point or off the screen.
void draw(QPainter& painter, const QImage& screen, QSizeF screenSize, const QRectF& rect,
          bool oval);

}  // namespace Pixelate
