/*
 * Paints a white page of dark word-like bars and coloured blocks, with sizes and colours drawn
 * from one seeded generator.
 */
#include "LongPage.h"

#include <QPainter>

#include <random>

QImage longPage(int width, int height, unsigned seed) {
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(Qt::white);
    std::mt19937 random(seed);
    QPainter p(&out);
    for (int y = 6; y + 16 < height; y += 22) {
        if (random() % 13 == 0) {
            p.fillRect(12, y, width / 3, 70, QColor(int(random() % 200), 110, 160));
            // With the loop's own step of 22, the next line starts 92 rows below the picture's
            // top.
            y += 70;
            continue;
        }
        for (int x = 10; x < width - 30;) {
            const int word = 12 + int(random() % 60);
            p.fillRect(x, y + int(random() % 3), word, 12, QColor(25, 25, 30 + int(random() % 80)));
            x += word + 8;
        }
    }
    return out;
}
