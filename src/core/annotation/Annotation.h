#pragma once

#include "core/annotation/TextStyle.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <array>
#include <optional>
#include <variant>

class QPainter;

// The editor's drawing tools, in tool-bar order.
enum class Tool { pen, line, arrow, rect, ellipse, marker, text, counter, pixelate };
inline constexpr std::array<Tool, 9> allTools{Tool::pen,  Tool::line,    Tool::arrow,
                                              Tool::rect, Tool::ellipse, Tool::marker,
                                              Tool::text, Tool::counter, Tool::pixelate};
QString rawValue(Tool tool);
std::optional<Tool> toolFrom(const QString& raw);

// One mark on a screenshot, as a plain value. Coordinates are points in the editor's view, y
// growing downwards; the screenshot's pixels come in only when a pixelate mark is drawn.
struct Annotation {
    struct Pen {
        QList<QPointF> points;
        bool operator==(const Pen&) const = default;
    };
    struct Line {
        QPointF start, end;
        bool operator==(const Line&) const = default;
    };
    struct Arrow {
        QPointF start, end;
        bool operator==(const Arrow&) const = default;
    };
    struct Rect {
        QRectF rect;
        bool operator==(const Rect&) const = default;
    };
    struct Ellipse {
        QRectF rect;
        bool operator==(const Ellipse&) const = default;
    };
    struct Marker {
        QList<QPointF> points;
        bool operator==(const Marker&) const = default;
    };
    struct Text {
        QString text;
        QPointF at;
        qreal size = 0;
        bool operator==(const Text&) const = default;
    };
    struct Counter {
        qint64 number = 0;
        QPointF at;
        bool operator==(const Counter&) const = default;
    };
    struct Pixelate {
        QRectF rect;
        bool oval = false;
        bool operator==(const Pixelate&) const = default;
    };
    using Kind = std::variant<Pen, Line, Arrow, Rect, Ellipse, Marker, Text, Counter, Pixelate>;

    Kind kind;
    QColor color;
    qreal width = 0;  // the editor's line width; each kind derives its stroke or size from it
    TextStyle style;  // used by text marks only

    bool operator==(const Annotation&) const = default;

    // The area the mark covers, painted extras (label plates, shadows) included.
    QRectF bounds() const;
    // Whether a click at p picks this mark: outlines for shapes, the whole box for boxes.
    bool hit(QPointF p, qreal tolerance) const;
    Annotation moved(QSizeF by) const;
    // False when any coordinate or size is NaN or infinite: such a mark is never drawn.
    bool isFinite() const;

    // Whether p lies within radius of the polyline through the points.
    static bool near(QPointF p, const QList<QPointF>& points, qreal radius);
    // The plain semibold system font at a size.
    static QFont font(qreal size);
    // Near-black against light colours, white against dark ones.
    static QColor contrast(const QColor& color);

    // The box of a text block in this mark's style, top-left at `at`; an empty text measures as
    // one space.
    QRectF textRect(const QString& text, QPointF at, qreal size) const;

    // Draws the mark with a painter whose coordinates are the view's points. Only pixelate marks
    // read the screen (its pixels and its size in points).
    void draw(QPainter& painter, const QImage& screen, QSizeF screenSize) const;
    // Draws a text block in this mark's colour and style (also the text being typed).
    void drawText(QPainter& painter, const QString& text, QPointF at, qreal size) const;
};

// Shared by the drawing code: the kinds' derived sizes.
namespace MarkSizes {
inline qreal counterRadius(qreal width) {
    return std::max(4 * width, 12.0);
}
inline qreal markerWidth(qreal width) {
    return std::max(5 * width, 14.0);
}
inline qreal arrowHead(qreal width) {
    return std::max(4.2 * width, 14.0);
}
}  // namespace MarkSizes
