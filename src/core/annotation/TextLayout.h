#pragma once

#include "core/annotation/TextStyle.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// Multi-line text set as outlines, so that measuring and drawing agree on every device and the
// synthetic bold stroke and italic slant can be applied to the glyphs themselves. Lines break only
// at line breaks.
namespace TextLayout {

// The natural size of the lines: the widest line's advance (trailing spaces included) and the
// sum of the line heights.
QSizeF measure(const QString& text, const QFont& font);

// The glyph outlines of the text laid out in a box of the given width at the origin, each line
// aligned inside the box and slanted by the attributes' obliqueness.
QPainterPath outlines(const QString& text, const TextAttributes& attributes, qreal boxWidth);

// Whether glyphs that are pictures (colour emoji) are drawn, or left out of a pass that only
// sets the text off (its outline, its shadow).
enum class Pictures { drawn, left };

// Draws the text into a box: filled in the attributes' colour, stroked when they ask for it;
// colour glyphs in their own colours.
void draw(QPainter& painter, const QString& text, const TextAttributes& attributes,
          const QRectF& box, Pictures pictures = Pictures::drawn);

}  // namespace TextLayout
