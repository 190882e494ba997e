/*
 * Works out the geometry of a mark on a screenshot: the area it covers, whether a click picks it,
 * a shifted copy of it, and whether its numbers are finite. These operations visit the `kind`
 * variant, so the mark's kind selects the lambda that runs, and the helpers in the unnamed
 * namespace do the shared arithmetic. Text and counter marks store no rectangle; bounds() derives
 * one from the style or the line width, and hit() relies on it for box-like marks. The mark itself
 * is never modified, as moved() shifts a copy.
 */
#include "core/annotation/Annotation.h"

#include "core/annotation/Geometry.h"
#include "core/annotation/TextLayout.h"
#include "core/base/Overloaded.h"

#include <QLineF>

#include <cmath>

namespace {

// Indexed by the enumerator's value in rawValue(), so the order must match `Tool`; a new tool
// needs its name at the same position.
const std::array<const char*, 9> toolNames{"pen",    "line", "arrow",   "rect",    "ellipse",
                                           "marker", "text", "counter", "pixelate"};

// An empty list gives a null rectangle, a single point one of zero size.
QRectF pointsBounds(const QList<QPointF>& points) {
    if (points.isEmpty()) return QRectF();
    // Seeded from the first point rather than from zero, which would stretch the box to the view's
    // origin.
    qreal minX = points.front().x(), maxX = minX, minY = points.front().y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

// Room that a text look paints around the text box, per side, as fractions of the size.
QSizeF lookMargin(TextLook look) {
    switch (look) {
        case TextLook::plain:
            return QSizeF(0, 0);
        case TextLook::outline:
            return QSizeF(0.12, 0.12);
        case TextLook::label:
            return QSizeF(0.32, 0.12);
        case TextLook::shadow:
            return QSizeF(0.1, 0.1);
    }
    return QSizeF(0, 0);
}

// Edges included, and unlike QRectF::contains also for a box of zero width or height.
bool inside(const QRectF& box, QPointF p) {
    return p.x() >= box.left() && p.x() <= box.right() && p.y() >= box.top() &&
           p.y() <= box.bottom();
}

// Hits a band reaching `m` to either side of the edge. For a 100 by 60 box and m = 5, the inner 90
// by 50 is a miss. An 8 by 8 box has no inner part left (8 - 10 < 0), so a click anywhere in it
// counts.
bool rectOutlineHit(const QRectF& r, QPointF p, qreal m) {
    const QRectF inner = r.adjusted(m, m, -m, -m);
    const bool innerExists = inner.width() > 0 && inner.height() > 0;
    return inside(r.adjusted(-m, -m, m, m), p) && !(innerExists && inside(inner, p));
}

bool ellipseHit(const QRectF& r, QPointF p, qreal m) {
    // A flat ellipse would divide by zero below; the negated comparisons turn away NaN sizes too.
    if (!(r.width() > 0) || !(r.height() > 0)) return false;
    const qreal a = r.width() / 2, b = r.height() / 2;
    const QPointF c = r.center();
    // Scales the ellipse to a unit circle and takes the distance from its rim. The next step turns
    // that back into points using the shorter half-axis, so it is exact along that axis and
    // smaller than the real distance along the longer one: on a 200 by 100 ellipse, 10 points
    // beyond the right end gives 0.1 * 50 = 5.
    const qreal d = std::abs(std::hypot((p.x() - c.x()) / a, (p.y() - c.y()) / b) - 1);
    return d * std::min(r.width(), r.height()) * 0.5 <= m;
}

bool boxHit(const QRectF& box, QPointF p, qreal t) {
    return inside(box.adjusted(-t, -t, t, t), p);
}

bool allFinite(const QList<QPointF>& points) {
    return std::all_of(points.begin(), points.end(),
                       [](QPointF p) { return Geometry::isFinite(p); });
}

}  // namespace

QString rawValue(Tool tool) {
    return QString::fromLatin1(toolNames[size_t(tool)]);
}

// Matches the exact spelling, case included; an unknown name gives nullopt.
std::optional<Tool> toolFrom(const QString& raw) {
    for (Tool tool : allTools) {
        if (rawValue(tool) == raw) return tool;
    }
    return std::nullopt;
}

QRectF Annotation::bounds() const {
    return std::visit(Overloaded{
                          [](const Pen& k) { return pointsBounds(k.points); },
                          [](const Marker& k) { return pointsBounds(k.points); },
                          [](const Line& k) { return Geometry::rect(k.start, k.end); },
                          [](const Arrow& k) { return Geometry::rect(k.start, k.end); },
                          [](const Rect& k) { return k.rect; },
                          [](const Ellipse& k) { return k.rect; },
                          [](const Pixelate& k) { return k.rect; },
                          [this](const Counter& k) {
                              // A line width of 2 gives the minimum radius of 12 and a box 24
                              // wide; a width of 5 gives 20 and 40.
                              const qreal r = MarkSizes::counterRadius(width);
                              return QRectF(k.at.x() - r, k.at.y() - r, 2 * r, 2 * r);
                          },
                          [this](const Text& k) {
                              // The margins grow with the text: a label of size 20 gains 6.4 left
                              // and right and 2.4 above and below.
                              const QSizeF margin = lookMargin(style.look) * k.size;
                              return textRect(k.text, k.at, k.size)
                                  .adjusted(-margin.width(), -margin.height(), margin.width(),
                                            margin.height());
                          },
                      },
                      kind);
}

bool Annotation::hit(QPointF p, qreal tolerance) const {
    // Half the line width is added so that a click on the painted stroke's edge still counts.
    // Text, counter and pixelate marks end in the generic lambda, which uses the plain tolerance;
    // a new kind would land there too unless given its own.
    const qreal m = tolerance + width / 2;
    return std::visit(Overloaded{
                          [&](const Pen& k) { return near(p, k.points, m); },
                          [&](const Line& k) {
                              return near(p, {k.start, k.end}, m);
                          },
                          [&](const Arrow& k) {
                              return near(p, {k.start, k.end}, m);
                          },
                          [&](const Rect& k) { return rectOutlineHit(k.rect, p, m); },
                          [&](const Ellipse& k) { return ellipseHit(k.rect, p, m); },
                          [&](const Marker& k) {
                              // Markers are painted wider than the line width: for width 4 the
                              // stroke is 20, so the reach is tolerance + 10 instead of tolerance
                              // + 2.
                              return near(p, k.points,
                                          tolerance + MarkSizes::markerWidth(width) / 2);
                          },
                          [&](const auto&) { return boxHit(bounds(), p, tolerance); },
                      },
                      kind);
}

Annotation Annotation::moved(QSizeF by) const {
    const QPointF d(by.width(), by.height());
    Annotation copy = *this;
    // There is no generic lambda here, so a new kind does not compile until its move is written.
    std::visit(Overloaded{
                   [&](Pen& k) {
                       for (QPointF& p : k.points) p += d;
                   },
                   [&](Marker& k) {
                       for (QPointF& p : k.points) p += d;
                   },
                   [&](Line& k) { k.start += d, k.end += d; },
                   [&](Arrow& k) { k.start += d, k.end += d; },
                   [&](Rect& k) { k.rect.translate(d); },
                   [&](Ellipse& k) { k.rect.translate(d); },
                   [&](Pixelate& k) { k.rect.translate(d); },
                   [&](Text& k) { k.at += d; },
                   [&](Counter& k) { k.at += d; },
               },
               copy.kind);
    return copy;
}

bool Annotation::isFinite() const {
    // Checked for every kind, which also covers a counter's radius, as that is derived from the
    // width.
    if (!std::isfinite(width)) return false;
    return std::visit(
        Overloaded{
            [](const Pen& k) { return allFinite(k.points); },
            [](const Marker& k) { return allFinite(k.points); },
            [](const Line& k) {
                return allFinite({k.start, k.end});
            },
            [](const Arrow& k) {
                return allFinite({k.start, k.end});
            },
            [](const Rect& k) { return Geometry::isFinite(k.rect); },
            [](const Ellipse& k) { return Geometry::isFinite(k.rect); },
            [](const Pixelate& k) { return Geometry::isFinite(k.rect); },
            [](const Text& k) { return Geometry::isFinite(k.at) && std::isfinite(k.size); },
            [](const Counter& k) { return Geometry::isFinite(k.at); },
        },
        kind);
}

bool Annotation::near(QPointF p, const QList<QPointF>& points, qreal radius) {
    if (points.isEmpty()) return false;
    // A lone point has no segment for the loop to test, so it is treated as a dot.
    if (points.size() == 1) return QLineF(p, points.front()).length() <= radius;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1], v = points[i] - a;
        const qreal lengthSquared = QPointF::dotProduct(v, v);
        // `s` is the position along the segment closest to p, clamped to its ends. From (0,0) to
        // (10,0) with p = (13,4), 130 / 100 is clamped to 1, so the distance is measured to (10,0)
        // and is 5. Repeated points make a segment of zero length, where s = 0 avoids the
        // division.
        const qreal s = lengthSquared != 0
                            ? std::clamp(QPointF::dotProduct(p - a, v) / lengthSquared, 0.0, 1.0)
                            : 0.0;
        if (QLineF(p, a + s * v).length() <= radius) return true;
    }
    return false;
}

QFont Annotation::font(qreal size) {
    return TextStyle().qFont(size);
}

QColor Annotation::contrast(const QColor& color) {
    const QColor rgb = color.toRgb();
    const QColor srgb = rgb.isValid() ? rgb : color;
    // Green weighs most and blue least: yellow scores 0.93 and gets the dark colour, pure red 0.21
    // and gets white. Alpha plays no part.
    const qreal luminance = 0.2126 * srgb.redF() + 0.7152 * srgb.greenF() + 0.0722 * srgb.blueF();
    if (luminance > 0.6) return QColor::fromRgbF(0.11f, 0.11f, 0.12f, 1);
    return QColor(Qt::white);
}

QRectF Annotation::textRect(const QString& text, QPointF at, qreal size) const {
    const TextAttributes attributes = style.attributes(size, color);
    const QSizeF measured =
        TextLayout::measure(text.isEmpty() ? QStringLiteral(" ") : text, attributes.font);
    // This local hides the mark's line width. Italic glyphs lean to the right, so they get extra
    // room: at size 20, a measured 50.3 becomes 51 + 4 = 55.
    const qreal width = std::ceil(measured.width()) + (style.italic ? 0.2 * size : 0);
    return QRectF(at.x(), at.y(), width, std::ceil(measured.height()));
}
