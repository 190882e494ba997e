/*
 * Paints a synthetic desktop into one opaque image, back to front: wallpaper, two overlapping
 * windows, then a bar along the top. The helpers work in a 1440 × 900 space that the painter
 * doubles to pixels. They share one seeded generator, so an added or removed random draw changes
 * everything painted after it.
 */
#include "Scene.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

namespace {

void wallpaper(QPainter& p, QRandomGenerator& random) {
    QLinearGradient sky(0, 0, 1440, 900);
    sky.setColorAt(0, QColor(32, 64, 120));
    sky.setColorAt(0.6, QColor(180, 120, 90));
    sky.setColorAt(1, QColor(240, 200, 140));
    p.fillRect(0, 0, 1440, 900, sky);
    // The alpha of 60 lets the 400 ellipses blend over the gradient, which gives many slightly
    // different colours instead of flat areas.
    for (int i = 0; i < 400; ++i) {
        QColor c = QColor::fromHsv(random.bounded(360), 60 + random.bounded(120),
                                   120 + random.bounded(120), 60);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(random.bounded(1440), random.bounded(900)), 5 + random.bounded(60),
                      5 + random.bounded(60));
    }
}

void window(QPainter& p, QRandomGenerator& random, const QRect& frame, bool photo) {
    p.setPen(QColor(0, 0, 0, 60));
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(frame, 8, 8);
    p.fillRect(QRect(frame.left(), frame.top(), frame.width(), 28), QColor(232, 232, 236));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor::fromHsv(i * 40, 200, 230));
        p.drawEllipse(QPoint(frame.left() + 16 + i * 20, frame.top() + 14), 6, 6);
    }
    p.fillRect(QRect(frame.left(), frame.top() + 28, 180, frame.height() - 28),
               QColor(240, 242, 246));
    // No family is named, so the text takes the application's default font. Its 13 units become 26
    // pixels after scaling.
    QFont font;
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(40, 40, 48));
    const QStringList words{"capture", "window",    "screen",  "select",  "marker", "arrow",
                            "text",    "render",    "pixel",   "tray",    "menu",   "upload",
                            "share",   "recognise", "the",     "a",       "of",     "and",
                            "to",      "in",        "Kelvane", "settings"};
    // The first window, 560 high from y = 60, gets 25 lines, with baselines from 110 to 590. Lines
    // are not clipped to the frame.
    for (int y = frame.top() + 50; y < frame.bottom() - 10; y += 20) {
        QString line;
        const int count = 3 + random.bounded(12);
        for (int i = 0; i < count; ++i) line += words[random.bounded(words.size())] + ' ';
        p.drawText(frame.left() + 196, y, line);
        if (y < frame.top() + 400) p.drawText(frame.left() + 12, y, words[random.bounded(10)]);
    }
    if (photo) {
        const QRect picture(frame.left() + 420, frame.top() + 60, 320, 220);
        // Drawn after the text, so it covers the lines beneath. Each noise pixel becomes 2 × 2
        // screen pixels.
        QImage noise(picture.size(), QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y,
                               qRgb((x + random.bounded(40)) % 256, (y + random.bounded(40)) % 256,
                                    (x + y) / 3 % 256));
        p.drawImage(picture, noise);
    }
}

}  // namespace

QImage desktopScreenshot() {
    QImage screen(2880, 1800, QImage::Format_RGB32);
    QPainter p(&screen);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    QRandomGenerator random(7);
    wallpaper(p, random);
    window(p, random, QRect(60, 60, 820, 560), false);
    window(p, random, QRect(520, 240, 860, 600), true);
    p.fillRect(QRect(0, 0, 1440, 26), QColor(30, 30, 34, 230));
    return screen;
}
