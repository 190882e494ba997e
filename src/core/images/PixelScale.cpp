/*
 * Converts positions and sizes between points and device pixels, multiplying by the scale one way
 * and dividing the other, and works out how a picture sits in an editor's room. The functions keep
 * no state. The conversions take a scale that is not finite and positive as 1, while fitPicture
 * refuses it.
 */
#include "core/images/PixelScale.h"

#include <algorithm>
#include <cmath>

namespace PixelScale {

namespace {
bool usable(qreal scale) {
    return std::isfinite(scale) && scale > 0;
}
}  // namespace

QSize toPixels(QSizeF points, qreal scale) {
    if (!usable(scale)) scale = 1;
    return QSize(int(std::lround(points.width() * scale)),
                 int(std::lround(points.height() * scale)));
}

QRect screenPixels(const QRect& screenGeometry, qreal scale) {
    return QRect(screenGeometry.topLeft(), toPixels(screenGeometry.size(), scale));
}

QRectF toScreenPoints(const QRect& pixels, const QRect& screenPixels, qreal scale) {
    if (!usable(scale)) scale = 1;
    // The screen's origin is taken off while both are still pixels: pixel 2220 on a screen
    // starting at 1920 is 300 / 1.5 = 200 points.
    const QPointF origin = QPointF(pixels.topLeft() - screenPixels.topLeft()) / scale;
    return QRectF(origin, QSizeF(pixels.size()) / scale);
}

QPointF toPixelPoint(QPointF points, qreal scale) {
    if (!usable(scale)) scale = 1;
    return points * scale;
}

std::optional<QPoint> pixelAt(QPointF points, qreal scale) {
    const QPointF p = toPixelPoint(points, scale);
    // A point that stands for a pixel's corner (a pointer at device pixel 1213 at scale 1.5 is
    // 808.666… points) can come back a hair short of it from the round trip through points.
    constexpr qreal hair = 1e-6;
    constexpr qreal limit = 1 << 30;
    // floor, not a cast, so that -0.2 falls in pixel -1 rather than 0.
    const qreal x = std::floor(p.x() + hair), y = std::floor(p.y() + hair);
    // Written as a negated “less than” so that NaN fails too; what passes fits an int.
    if (!(std::abs(x) < limit) || !(std::abs(y) < limit)) return std::nullopt;
    return QPoint(int(x), int(y));
}

QPointF toScreenPoint(QPoint pixel, QPoint screenOrigin, qreal scale) {
    if (!usable(scale)) scale = 1;
    return QPointF(pixel - screenOrigin) / scale;
}

std::optional<QSize> pictureSize(QSizeF points, qreal scale) {
    if (!usable(scale)) scale = 1;
    const qreal width = std::max(1.0, std::round(points.width() * scale));
    const qreal height = std::max(1.0, std::round(points.height() * scale));
    constexpr qreal limit = 1 << 16;
    // Compared before the casts, since an infinite or huge value does not fit an int.
    if (!(width <= limit) || !(height <= limit)) return std::nullopt;
    return QSize(int(width), int(height));
}

QRectF toPixelRect(const QRectF& points, qreal scale) {
    if (!usable(scale)) scale = 1;
    return QRectF(points.topLeft() * scale, points.size() * scale);
}

QRectF toPoints(const QRectF& pixels, qreal scale) {
    if (!usable(scale)) scale = 1;
    return QRectF(pixels.topLeft() / scale, pixels.size() / scale);
}

qreal imageScale(const QImage& image, qreal pointWidth) {
    if (image.isNull() || !usable(pointWidth)) return 1;
    return image.width() / pointWidth;
}

QImage atScale(QImage image, qreal scale) {
    image.setDevicePixelRatio(usable(scale) ? scale : 1);
    return image;
}

std::optional<PictureFit> fitPicture(QSize picture, QSizeF room, qreal screenScale, qreal margin) {
    if (picture.isEmpty() || !usable(screenScale) || !(margin >= 0) ||
        !(room.width() > 2 * margin) || !(room.height() > 2 * margin))
        return std::nullopt;
    const QSizeF natural = QSizeF(picture) / screenScale;
    // Capped at 1, so a small picture is never enlarged. A 3000 × 1000 picture at screen scale 2
    // is 1500 × 500 points; in a 1000 × 800 room with margin 50 the fit is 900 / 1500 = 0.6, and
    // the scale becomes 2 / 0.6 = 3.33.
    const qreal fit = std::min({1.0, (room.width() - 2 * margin) / natural.width(),
                                (room.height() - 2 * margin) / natural.height()});
    PictureFit out;
    out.scale = screenScale / fit;
    // Rounded up so the canvas covers the room (3333.3 gives 3334); the tiny subtraction keeps
    // floating-point noise from adding a pixel.
    const qreal width = std::ceil(room.width() * out.scale - 1e-9);
    const qreal height = std::ceil(room.height() * out.scale - 1e-9);
    constexpr qreal limit = 1 << 16;
    if (!(width <= limit) || !(height <= limit)) return std::nullopt;
    // At least the picture itself, whatever rounding did.
    out.canvas = QSize(int(width), int(height)).expandedTo(picture);
    out.offset = QPoint((out.canvas.width() - picture.width()) / 2,
                        (out.canvas.height() - picture.height()) / 2);
    // Derived from the rounded canvas, so the frame can be a fraction of a point larger than the
    // room: 3334 / 3.33 is 1000.2.
    out.frame = QSizeF(out.canvas) / out.scale;
    out.area = QRectF(QPointF(out.offset) / out.scale, QSizeF(picture) / out.scale);
    return out;
}

}  // namespace PixelScale
