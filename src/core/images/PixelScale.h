#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The one place that converts between logical points and device pixels. A screen's scale is its
// device pixels per point; an image's scale is its pixel width ÷ the width in points it stands for.
namespace PixelScale {

// Whole device pixels covering a size in points (halves round away from zero).
QSize toPixels(QSizeF points, qreal scale);

// A screen's rectangle in device pixels. Qt keeps a screen's top-left corner in device pixels and
// only its size in points, so the origin is taken as it is.
QRect screenPixels(const QRect& screenGeometry, qreal scale);

// A rectangle in device pixels as points relative to a screen whose device-pixel rectangle is
// given.
QRectF toScreenPoints(const QRect& pixels, const QRect& screenPixels, qreal scale);

// A point in points as the same point in (fractional) pixels of the given scale.
QPointF toPixelPoint(QPointF points, qreal scale);

// The pixel under a point: the whole parts of its position in pixels. None for a position that
// is not a number or beyond any picture.
std::optional<QPoint> pixelAt(QPointF points, qreal scale);

// A device pixel as a point on a screen whose top-left device pixel is `screenOrigin`.
QPointF toScreenPoint(QPoint pixel, QPoint screenOrigin, qreal scale);

// The pixel size of a picture covering a size in points: halves round away from zero, at least
// one pixel each way; nothing beyond 65,536 pixels a side (or for a size that is not a number).
std::optional<QSize> pictureSize(QSizeF points, qreal scale);

// A rectangle in points as the same rectangle in pixels of the given scale, and back.
QRectF toPixelRect(const QRectF& points, qreal scale);
QRectF toPoints(const QRectF& pixels, qreal scale);

// An image's scale when it is shown across the given width in points (1 when unknowable).
qreal imageScale(const QImage& image, qreal pointWidth);

// The same pixels, marked to be drawn at (pixel size ÷ scale) points.
QImage atScale(QImage image, qreal scale);

// Where a picture opened to mark up goes in an editor of its own: a canvas at the picture's own
// resolution that fills the room, with the picture whole and centred on it, shown at one picture
// pixel per device pixel when that fits inside the margin and made smaller to fit otherwise.
struct PictureFit {
    qreal scale = 1;  // canvas pixels per point
    QSize canvas;     // in pixels
    QPoint offset;    // the picture's top-left pixel on the canvas
    QSizeF frame;     // the canvas in points: canvas ÷ scale, both ways
    QRectF area;      // the picture in points on the frame
    bool operator==(const PictureFit&) const = default;
};
// `room` in points, at least as large as twice the margin plus a point; nothing for an empty
// picture or room, or a canvas past 65,536 pixels a side.
std::optional<PictureFit> fitPicture(QSize picture, QSizeF room, qreal screenScale, qreal margin);

}  // namespace PixelScale
