/*
 * Draws the icon from paths on a grid of 32 by 32 units, once for each size, so that small sizes
 * are drawn sharp instead of scaled down. The normal and the recording icon share the drawing and
 * differ in the dot.
 */
#include "app/base/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace AppIcon {

namespace {

const QColor light(240, 240, 240);
const QColor dark(28, 28, 30);

// Four separate brackets, each drawn through its corner: the first runs from (4, 11) over (4, 4)
// to (11, 4).
QPainterPath corners() {
    QPainterPath path;
    const qreal a = 4, b = 28, l = 7;
    path.moveTo(a, a + l), path.lineTo(a, a), path.lineTo(a + l, a);
    path.moveTo(b - l, a), path.lineTo(b, a), path.lineTo(b, a + l);
    path.moveTo(b, b - l), path.lineTo(b, b), path.lineTo(b - l, b);
    path.moveTo(a + l, b), path.lineTo(a, b), path.lineTo(a, b - l);
    return path;
}

QPainterPath camera() {
    QPainterPath path;
    path.addRoundedRect(QRectF(9, 12, 14, 10), 2, 2);
    path.addRect(QRectF(13, 10, 6, 3));
    // The body and the bump overlap by one unit; merging them leaves a single outline, so the rim
    // does not cross the inside.
    return path.simplified();
}

QPixmap draw(int size, bool recording) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    // Light shapes in a dark rim: the light reads on a dark panel, the rim on a light one.
    constexpr qreal stroke = 2.6, rim = 1.6;
    // Both rims come before the light shapes, or they would cover them. A pen is centred on its
    // path: 2.6 + 2 * 1.6 = 5.8 leaves 1.6 of dark on each side of a bracket, and the light fill
    // hides the inner half of the camera's rim.
    p.strokePath(corners(),
                 QPen(dark, stroke + 2 * rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(camera(), QPen(dark, 2 * rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(corners(), QPen(light, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(camera(), light);
    p.setBrush(dark);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(16, 17), 3, 3);
    if (recording) {
        // A red dot in the corner, ringed so it reads on any panel.
        p.setBrush(QColor(230, 40, 40));
        p.setPen(QPen(dark, 1.5));
        p.drawEllipse(QPointF(24, 24), 6.5, 6.5);
    }
    return pixmap;
}

}  // namespace

QIcon make() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(draw(size, false));
    return icon;
}

QIcon recording() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(draw(size, true));
    return icon;
}

}  // namespace AppIcon
