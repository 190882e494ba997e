/*
 * Paints the given texts onto a white image, each at its own baseline start, all in one font and
 * one near-black pen.
 */
#include "TextPicture.h"

#include <QFont>
#include <QPainter>

QImage textPicture(QSize size, const QList<PlacedText>& texts, int pixelSize) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    for (const PlacedText& t : texts) painter.drawText(t.at, t.text);
    return image;
}
