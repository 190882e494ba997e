/*
 * Converts between corners, rectangles and the eight resize handles. Stored rectangles may have
 * negative sizes, so handles() and resize() normalise them first; an index from handle() therefore
 * names the same edges in resize().
 */
#include "core/annotation/Geometry.h"

#include <QLineF>

#include <cmath>

namespace Geometry {

QRectF rect(QPointF a, QPointF b) {
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                  std::abs(b.y() - a.y()));
}

std::array<QPointF, 8> handles(const QRectF& stored) {
    const QRectF r = stored.normalized();
    const qreal x0 = r.left(), x1 = r.center().x(), x2 = r.right();
    const qreal y0 = r.top(), y1 = r.center().y(), y2 = r.bottom();
    return {QPointF(x0, y0), QPointF(x1, y0), QPointF(x2, y0), QPointF(x2, y1),
            QPointF(x2, y2), QPointF(x1, y2), QPointF(x0, y2), QPointF(x0, y1)};
}

std::optional<int> handle(QPointF p, const QRectF& r, qreal radius) {
    const auto points = handles(r);
    // The first handle in range wins, not the nearest, which matters on small rectangles where the
    // ranges overlap.
    for (int index : {0, 2, 4, 6, 1, 3, 5, 7}) {
        if (QLineF(points[index], p).length() <= radius) return index;
    }
    return std::nullopt;
}

QRectF resize(const QRectF& stored, int handle, QPointF p) {
    const QRectF r = stored.normalized();
    qreal minX = r.left(), minY = r.top(), maxX = r.right(), maxY = r.bottom();
    switch (handle) {
        case 0:
            minX = p.x(), minY = p.y();
            break;
        case 1:
            minY = p.y();
            break;
        case 2:
            minY = p.y(), maxX = p.x();
            break;
        case 3:
            maxX = p.x();
            break;
        case 4:
            maxX = p.x(), maxY = p.y();
            break;
        case 5:
            maxY = p.y();
            break;
        case 6:
            maxY = p.y(), minX = p.x();
            break;
        case 7:
            minX = p.x();
            break;
        default:
            break;
    }
    // With edges at 10 and 50, dragging handle 3 to x = 4 gives 4 to 10. In that result handle 3
    // is the edge at 10, so a continuing drag has to start from the original rectangle.
    return rect(QPointF(minX, minY), QPointF(maxX, maxY));
}

QRectF fromNormalized(const QRectF& r, const QRectF& area) {
    // The upper edge in a y-up square is r.bottom(). With y 0.1 and height 0.2 in an area 100 high
    // from 0, the top lands at 70 and the height is 20.
    return QRectF(area.left() + r.left() * area.width(),
                  area.top() + (1 - r.bottom()) * area.height(), r.width() * area.width(),
                  r.height() * area.height());
}

bool isFinite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool isFinite(const QRectF& r) {
    return isFinite(r.topLeft()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

}  // namespace Geometry
