/*
 * Produces the final image of a selection. render validates its input, allocates a surface at the
 * screen's pixel scale, copies the screen into it and lets each annotation draw itself on top; png
 * encodes an image. Failures come back as nullopt.
 */
#include "annotation/Renderer.h"

#include "annotation/Geometry.h"
#include "images/Images.h"
#include "images/PixelScale.h"

#include <QPainter>

#include <cmath>

namespace Renderer {

namespace {

bool usable(QSizeF screenSize, const QRectF& selection) {
    // The negated comparisons also reject NaN.
    if (!(screenSize.width() > 0) || !(screenSize.height() > 0)) return false;
    if (!std::isfinite(screenSize.width()) || !std::isfinite(screenSize.height())) return false;
    if (!Geometry::isFinite(selection)) return false;
    if (!(selection.width() >= 1) || !(selection.height() >= 1)) return false;
    return selection.intersects(QRectF(QPointF(0, 0), screenSize));
}

}  // namespace

std::optional<QImage> render(const QImage& screen, QSizeF screenSize, const QRectF& selection,
                             const QList<Annotation>& annotations) {
    if (screen.isNull() || !usable(screenSize, selection)) return std::nullopt;
    const qreal scale = PixelScale::imageScale(screen, screenSize.width());
    const auto size = PixelScale::pictureSize(selection.size(), scale);
    if (!size) return std::nullopt;
    auto output = Images::makeSurface(*size, Images::Surface::Standard);
    if (!output) return std::nullopt;

    QPainter painter(&*output);
    painter.scale(scale, scale);
    // Points map to (p - topLeft) * scale: with the selection at (100, 50) and scale 2, (110, 50)
    // lands on pixel (20, 0). Marks can therefore keep using view coordinates.
    painter.translate(-selection.topLeft());
    // Source mode copies the screen's pixels, alpha included, instead of blending them with the
    // new surface.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(QPointF(0, 0), screenSize), screen);

    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    for (const Annotation& annotation : annotations) annotation.draw(painter, screen, screenSize);
    // The painter must let go of the image before it is moved out to the caller.
    painter.end();
    return output;
}

std::optional<QByteArray> png(const QImage& image) {
    auto encoded = Images::png(image);
    if (!encoded) return std::nullopt;
    return std::move(encoded).value();
}

}  // namespace Renderer
