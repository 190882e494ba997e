#pragma once

#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>

// Rectangle maths shared by the editor and the recognisers. Coordinates are points with y
// growing downwards.
namespace Geometry {

// The rectangle spanned by two corners, whichever way round they are given.
QRectF rect(QPointF a, QPointF b);

// The eight resize handles, clockwise from the top-left corner: 0 top-left, 1 top, 2 top-right,
// 3 right, 4 bottom-right, 5 bottom, 6 bottom-left, 7 left.
std::array<QPointF, 8> handles(const QRectF& r);

// The handle within radius of p; corners win over edge midpoints.
std::optional<int> handle(QPointF p, const QRectF& r, qreal radius);

// r with one handle dragged to p; dragging across the opposite edge flips the rectangle.
QRectF resize(const QRectF& r, int handle, QPointF p);

// A rectangle of the unit square with its origin at the bottom left (as recognisers report
// them) placed in a view-space area.
QRectF fromNormalized(const QRectF& r, const QRectF& area);

bool isFinite(QPointF p);
bool isFinite(const QRectF& r);

}  // namespace Geometry
