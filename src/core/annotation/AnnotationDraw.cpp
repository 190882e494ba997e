// How each kind of mark is drawn.
#include "core/annotation/Annotation.h"

#include "core/annotation/Geometry.h"
#include "core/annotation/Pixelate.h"
#include "core/annotation/TextLayout.h"
#include "core/base/Overloaded.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// Strokes the points as one line. An empty list draws nothing. The painter is left with this
// function's pen and brush, which is fine here because Annotation::draw() saves and restores
// around every mark.
void strokePolyline(QPainter& painter, const QList<QPointF>& points, const QColor& color,
                    qreal width, Qt::PenCapStyle cap) {
    if (points.isEmpty()) return;
    // A single point gets a second one 0.01 to its right, as a line needs some length to be
    // stroked; with round caps and width 10 it shows as a dot about 10 across.
    const QPointF dot[2] = {points.front(), points.front() + QPointF(0.01, 0)};
    const QPointF* first = points.size() == 1 ? dot : points.constData();
    const int count = points.size() == 1 ? 2 : int(points.size());
    painter.setBrush(Qt::NoBrush);
    // A single point has become two by now, so it takes this path too. Three or more points need
    // the joins of the general pen below, and in a translucent colour the discs would show darker
    // where they overlap the line.
    if (count == 2 && cap == Qt::RoundCap && color.alpha() == 255) {
        // The raster engine draws a flat-capped line many times faster than a round-capped one
        // (which goes through its general path filler); in an opaque colour, a flat line and a
        // disc at each end are the same pixels.
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(first[0], first[1]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(first[0], width / 2, width / 2);
        painter.drawEllipse(first[1], width / 2, width / 2);
        return;
    }
    painter.setPen(QPen(color, width, Qt::SolidLine, cap, Qt::RoundJoin));
    painter.drawPolyline(first, count);
}

// Draws the shaft first and the head over its end. With y growing downwards a positive angle turns
// clockwise on screen; when a and b coincide atan2 gives 0 and the arrow points right.
void drawArrow(QPainter& painter, QPointF a, QPointF b, const QColor& color, qreal width) {
    const qreal angle = std::atan2(b.y() - a.y(), b.x() - a.x());
    const qreal head = MarkSizes::arrowHead(width);
    // The point that lies `length` behind the tip b, seen along the direction `towards`.
    const auto back = [&](qreal towards, qreal length) {
        return b - length * QPointF(std::cos(towards), std::sin(towards));
    };
    // The shaft stops short of the tip so that its round end stays under the head. With a head of
    // 20 it ends 12 behind b, while the head's base lies about 18 behind b.
    strokePolyline(painter, {a, back(angle, 0.6 * head)}, color, width, Qt::RoundCap);

    // About 25.7 degrees to each side of the shaft; a head of 20 is then about 17 wide at its
    // base.
    constexpr qreal halfAngle = std::numbers::pi / 7;
    QPainterPath tip(b);
    tip.lineTo(back(angle - halfAngle, head));
    tip.lineTo(back(angle + halfAngle, head));
    tip.closeSubpath();
    painter.fillPath(tip, color);
    // The outline rounds the head's corners and enlarges it by half the pen: at width 4 the pen is
    // 2, so the head grows by 1 all round and reaches 1 past b.
    painter.strokePath(
        tip, QPen(color, std::max(0.5 * width, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// Fills a disc and centres the number on it in bold white, whatever the mark's colour. The type
// size follows the radius alone, so more digits make the text wider, not smaller.
void drawCounter(QPainter& painter, qint64 number, QPointF centre, const QColor& color,
                 qreal width) {
    const qreal r = MarkSizes::counterRadius(width);
    QPainterPath disc;
    disc.addEllipse(centre, r, r);
    painter.fillPath(disc, color);

    TextStyle numberStyle;
    numberStyle.bold = true;
    const TextAttributes attributes = numberStyle.attributes(1.1 * r, Qt::white);
    const QString digits = QString::number(number);
    const QSizeF size = TextLayout::measure(digits, attributes.font);
    // Half the measured size is taken off the centre: a number of 20 by 24 centred on (100, 100)
    // gets its box at (90, 88).
    const QRectF box(centre - QPointF(size.width(), size.height()) / 2, size);
    TextLayout::draw(painter, digits, attributes, box);
}

void strokeShape(QPainter& painter, const QPainterPath& path, const QColor& color, qreal width,
                 Qt::PenJoinStyle join) {
    // The pen is centred on the path, so a width of 4 reaches 2 outside the shape and 2 inside.
    painter.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::SquareCap, join));
}

}  // namespace

void Annotation::draw(QPainter& painter, const QImage& screen, QSizeF screenSize) const {
    if (!isFinite()) return;
    // A negative width counts as 0, which Qt strokes as a hairline one pixel wide at every scale.
    const qreal w = std::max(width, 0.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A kind added to the variant needs its own handler here, or the visit does not compile. The
    // leading colons in ::Pixelate reach the namespace, because inside this class the plain name
    // is the mark kind.
    std::visit(Overloaded{
                   [&](const Pen& k) { strokePolyline(painter, k.points, color, w, Qt::RoundCap); },
                   [&](const Line& k) {
                       strokePolyline(painter, {k.start, k.end}, color, w, Qt::RoundCap);
                   },
                   [&](const Arrow& k) { drawArrow(painter, k.start, k.end, color, w); },
                   [&](const Rect& k) {
                       QPainterPath path;
                       // The corner radius stays at 2 whatever the size or stroke width of the
                       // rectangle.
                       path.addRoundedRect(k.rect, 2, 2);
                       strokeShape(painter, path, color, w, Qt::RoundJoin);
                   },
                   [&](const Ellipse& k) {
                       QPainterPath path;
                       path.addEllipse(k.rect);
                       strokeShape(painter, path, color, w, Qt::MiterJoin);
                   },
                   [&](const Marker& k) {
                       QColor translucent = color;
                       // This replaces the colour's own alpha instead of multiplying it, so a
                       // marker is equally see-through in every colour.
                       translucent.setAlphaF(0.42f);
                       strokePolyline(painter, k.points, translucent, MarkSizes::markerWidth(w),
                                      Qt::FlatCap);
                   },
                   [&](const Text& k) { drawText(painter, k.text, k.at, k.size); },
                   [&](const Counter& k) { drawCounter(painter, k.number, k.at, color, w); },
                   [&](const Pixelate& k) {
                       ::Pixelate::draw(painter, screen, screenSize, k.rect, k.oval);
                   },
               },
               kind);
    painter.restore();
}

// Paints what belongs behind the text first, then the text itself in the last call. `!(size > 0)`
// also turns away NaN.
void Annotation::drawText(QPainter& painter, const QString& text, QPointF at, qreal size) const {
    if (text.isEmpty() || !(size > 0) || !std::isfinite(size) || !Geometry::isFinite(at)) return;
    const QRectF box = textRect(text, at, size);
    TextAttributes attributes = style.attributes(size, color);
    switch (style.look) {
        case TextLook::plain:
            break;
        case TextLook::outline: {
            const QColor rim = contrast(color);
            TextAttributes outline = style.attributes(size, rim);
            // TextLayout::draw() reads this as a percentage of the font size: at 50 pixels the pen
            // is 8 wide and shows 4 beyond each letter's edge. A positive width strokes without
            // filling; the last call fills the letters on top. Pictures are left out here so that
            // emoji are painted once.
            outline.strokeWidth = 16;
            outline.strokeColor = rim;
            TextLayout::draw(painter, text, outline, box, TextLayout::Pictures::left);
            break;
        }
        case TextLook::label: {
            QPainterPath plate;
            // The padding grows with the text: at size 20 it is 6.4 at each side and 2.4 above and
            // below, with corners of radius 6.
            plate.addRoundedRect(box.adjusted(-0.32 * size, -0.12 * size, 0.32 * size, 0.12 * size),
                                 0.3 * size, 0.3 * size);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(plate, color);
            painter.restore();
            // The plate has taken the mark's colour, so the letters change to the contrasting one
            // to stay readable.
            attributes = style.attributes(size, contrast(color));
            break;
        }
        case TextLook::shadow: {
            const TextAttributes shadow = style.attributes(size, QColor::fromRgbF(0, 0, 0, 0.55f));
            // At size 20 the shadow falls 1 to the right and 1.4 down.
            TextLayout::draw(painter, text, shadow, box.translated(0.05 * size, 0.07 * size),
                             TextLayout::Pictures::left);
            break;
        }
    }
    TextLayout::draw(painter, text, attributes, box);
}
