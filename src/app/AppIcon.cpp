/*
 * Draws the program's icon in code, so no image file is needed. One drawing routine works on a
 * 32-unit grid and is run once for each of seven pixel sizes, and the results are gathered in a
 * single icon. Qt then picks the size that fits.
 */
#include "AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace AppIcon {

namespace {

QPixmap draw(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on all coordinates are in 32nds of the icon; at 64 pixels the 2.6 pen is 5.2
    // pixels wide.
    p.scale(size / 32.0, size / 32.0);
    QPen pen(QColor(240, 240, 240), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Four corner brackets.
    QPainterPath corners;
    const qreal a = 4, b = 28, l = 7;
    corners.moveTo(a, a + l), corners.lineTo(a, a), corners.lineTo(a + l, a);
    corners.moveTo(b - l, a), corners.lineTo(b, a), corners.lineTo(b, a + l);
    corners.moveTo(b, b - l), corners.lineTo(b, b), corners.lineTo(b - l, b);
    corners.moveTo(a + l, b), corners.lineTo(a, b), corners.lineTo(a, b - l);
    p.drawPath(corners);
    // A small camera in the middle.
    p.setBrush(QColor(240, 240, 240));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(9, 12, 14, 10), 2, 2);
    p.drawRect(QRectF(13, 10, 6, 3));
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QPointF(16, 17), 3, 3);
    return pixmap;
}

}  // namespace

QIcon make() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(draw(size));
    return icon;
}

}  // namespace AppIcon
