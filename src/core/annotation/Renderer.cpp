/*
 * Makes the finished picture in one of two ways. render() paints the selection onto a new surface;
 * renderInPlace() wraps the screen's own memory, and returns nothing when its conditions fail.
 * Both check their input with usable() and set up the painter so that marks given in points land
 * on the picture's pixels.
 */
#include "core/annotation/Renderer.h"

#include "core/annotation/Geometry.h"
#include "core/images/Images.h"
#include "core/images/PixelScale.h"

#include <QPainter>

#include <cmath>
#include <memory>
#include <variant>

namespace Renderer {

namespace {

bool usable(QSizeF screenSize, const QRectF& selection) {
    // Written as negated comparisons so that NaN fails as well; infinity passes these and is
    // caught by the next check.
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
    // Scale comes before translate so that the shift is in points. At scale 2 with the selection
    // at (100, 50), the point (110, 60) lands on pixel (20, 20).
    painter.scale(scale, scale);
    painter.translate(-selection.topLeft());
    // The screen replaces the surface's pixels instead of blending with them, and without
    // smoothing they stay sharp.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(QPointF(0, 0), screenSize), screen);

    // Marks have to blend again, for their soft edges and translucent colours.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    for (const Annotation& annotation : annotations) annotation.draw(painter, screen, screenSize);
    painter.end();
    return output;
}

std::optional<QImage> renderInPlace(const QImage& screen, QSizeF screenSize,
                                    const QRectF& selection, const QList<Annotation>& annotations) {
    if (screen.isNull() || !usable(screenSize, selection)) return std::nullopt;
    // Opaque 32-bit pixels read the same as premultiplied ones, which render() draws on.
    if (screen.format() != QImage::Format_RGB32 &&
        screen.format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    // A pixelate mark reads the screen while drawing, and here that memory already holds the marks
    // drawn before it.
    for (const Annotation& mark : annotations)
        if (std::holds_alternative<Annotation::Pixelate>(mark.kind)) return std::nullopt;
    const qreal scale = PixelScale::imageScale(screen, screenSize.width());
    const auto size = PixelScale::pictureSize(selection.size(), scale);
    const QRectF exact = PixelScale::toPixelRect(selection, scale);
    // At scale 1.5 a selection at x = 10 falls on pixel 15 and passes; x = 11 gives 16.5 and is
    // left to render().
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (!size || !whole(exact.x()) || !whole(exact.y()) || !whole(exact.width()) ||
        !whole(exact.height()))
        return std::nullopt;
    const QRect pixels(QPoint(int(std::lround(exact.x())), int(std::lround(exact.y()))), *size);
    if (!screen.rect().contains(pixels)) return std::nullopt;

    // The picture holds a reference to the screen's pixels for as long as it lives.
    auto keeper = std::make_unique<QImage>(screen);
    const qsizetype stride = keeper->bytesPerLine();
    // constBits() does not detach, while bits() would copy the whole image because keeper shares
    // its pixels. At a stride of 7680, pixel (10, 2) is 2 * 7680 + 10 * 4 = 15400 bytes in.
    auto* start = const_cast<uchar*>(keeper->constBits()) + qsizetype(pixels.y()) * stride +
                  qsizetype(pixels.x()) * 4;
    // The screen's stride makes each row skip the pixels beside the selection. The cleanup
    // function owns the released keeper and deletes it when the last image on this buffer goes.
    // The pointer has to be non-const, or Qt would treat the buffer as read-only and copy it on
    // the first write.
    QImage output(
        start, pixels.width(), pixels.height(), stride, QImage::Format_ARGB32_Premultiplied,
        [](void* held) { const std::unique_ptr<QImage> gone(static_cast<QImage*>(held)); },
        keeper.release());
    if (annotations.isEmpty()) return output;
    QPainter painter(&output);
    painter.scale(scale, scale);
    painter.translate(-selection.topLeft());
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    for (const Annotation& annotation : annotations) annotation.draw(painter, screen, screenSize);
    painter.end();
    return output;
}

std::optional<QByteArray> png(const QImage& image) {
    auto encoded = Images::png(image);
    if (!encoded) return std::nullopt;
    return std::move(encoded).value();
}

}  // namespace Renderer
