/*
 * Converts sizes, points and rectangles between logical points and device pixels by multiplying or
 * dividing by a scale. The conversions treat an unusable scale as 1, so none of them divides by
 * zero or spreads NaN from the scale.
 */
#include "PixelScale.h"

#include <cmath>

namespace PixelScale {

namespace {
bool usable(qreal scale) {
    return std::isfinite(scale) && scale > 0;
}
}  // namespace

// Rounds each side to the nearest pixel, halves away from zero: 101 points at 1.5 are 151.5, so
// 152 pixels.
QSize toPixels(QSizeF points, qreal scale) {
    if (!usable(scale)) scale = 1;
    return QSize(int(std::lround(points.width() * scale)),
                 int(std::lround(points.height() * scale)));
}

// Only the size is scaled; the corner stays as given. A 1280 by 720 screen at (1920, 0) with scale
// 1.5 becomes 1920 by 1080 pixels, still at (1920, 0).
QRect screenPixels(const QRect& screenGeometry, qreal scale) {
    return QRect(screenGeometry.topLeft(), toPixels(screenGeometry.size(), scale));
}

// The result is relative to the screen's own corner. With that screen at (1920, 0) and scale 1.5,
// pixels at (2220, 150) sized 300 by 150 become points at (200, 100) sized 200 by 100.
QRectF toScreenPoints(const QRect& pixels, const QRect& screenPixels, qreal scale) {
    if (!usable(scale)) scale = 1;
    const QPointF origin = QPointF(pixels.topLeft() - screenPixels.topLeft()) / scale;
    return QRectF(origin, QSizeF(pixels.size()) / scale);
}

QPointF toPixelPoint(QPointF points, qreal scale) {
    if (!usable(scale)) scale = 1;
    return points * scale;
}

std::optional<QSize> pictureSize(QSizeF points, qreal scale) {
    if (!usable(scale)) scale = 1;
    const qreal width = std::max(1.0, std::round(points.width() * scale));
    const qreal height = std::max(1.0, std::round(points.height() * scale));
    // Compared before the conversion to int, which a huge or infinite value would overflow. 40000
    // points at scale 2 make 80000, above 65536, so there is no size; 0.2 points are raised to 1
    // pixel.
    constexpr qreal limit = 1 << 16;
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

// Changes only the ratio Qt draws with, not the pixels. The image comes by value, so the caller's
// own keeps its ratio.
QImage atScale(QImage image, qreal scale) {
    image.setDevicePixelRatio(usable(scale) ? scale : 1);
    return image;
}

}  // namespace PixelScale
