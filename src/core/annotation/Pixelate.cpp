#include "core/annotation/Pixelate.h"

#include "core/annotation/Geometry.h"
#include "core/images/PixelScale.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Pixelate {

namespace {

// The pixels of a part of the image without copying them (the image outlives the view).
QImage view(const QImage& image, const QRect& part) {
    if (image.depth() != 32) return image.copy(part);
    const uchar* first =
        image.constBits() + qsizetype(part.y()) * image.bytesPerLine() + qsizetype(part.x()) * 4;
    return QImage(first, part.width(), part.height(), image.bytesPerLine(), image.format());
}

}  // namespace

void draw(QPainter& painter, const QImage& screen, QSizeF screenSize, const QRectF& rect,
          bool oval) {
    if (!(rect.width() >= 1) || !(rect.height() >= 1) || !Geometry::isFinite(rect)) return;
    if (!(screenSize.width() > 0) || !std::isfinite(screenSize.width()) || screen.isNull()) return;
    const qreal scale = PixelScale::imageScale(screen, screenSize.width());
    // Intersect before rounding so that far-off rectangles never overflow whole pixels.
    const QRectF inImage = PixelScale::toPixelRect(rect, scale) & QRectF(screen.rect());
    const QRect pixels = inImage.toAlignedRect() & screen.rect();
    if (pixels.isEmpty()) return;

    // Block size: at most 12 points, at least 4 pixels, about three across the shorter side.
    const qreal block =
        std::max(std::min(std::min(pixels.width(), pixels.height()) / 3.0, 12 * scale), 4.0);
    const int columns = std::max(1, int(pixels.width() / block));
    const int rows = std::max(1, int(pixels.height() / block));
    const QImage tiny =
        view(screen, pixels).scaled(columns, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (tiny.isNull()) return;

    const QRectF target = PixelScale::toPoints(QRectF(pixels), scale);
    painter.save();
    if (oval) {
        QPainterPath clip;
        clip.addEllipse(target);
        painter.setClipPath(clip, Qt::IntersectClip);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    painter.drawImage(target, tiny);
    painter.restore();
}

}  // namespace Pixelate
