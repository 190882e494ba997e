#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include <optional>

// A made-up desktop for the self-test: a gradient wallpaper and one white document window with a
// title band, traffic-light dots, a bold title and lines of text. Measures are points from the
// top-left corner; the picture has `scale` pixels per point.
struct SyntheticDesktop {
    QSizeF size;
    qreal scale = 1;
    QRectF window;
    QStringList lines;
    QString title = QStringLiteral("Quarterly report");

    // 1440 × 900 points at scale 2, the window at (180, 120), 820 × 560, with the report's five
    // lines.
    static SyntheticDesktop standard();
    // The same with two lines about fish dishes.
    static SyntheticDesktop fish();
    // A tiny one (40 × 20 points at scale 1) for picture turning.
    static SyntheticDesktop tiny();

    // Where the first `part` of line `line` is drawn: from its first to its last letter, as high
    // as the font's ascent and descent. Empty when the line has no such part.
    QRectF textBox(int line, const QString& part) const;

    // The picture at size × scale pixels, opaque; nothing when it cannot be allocated.
    std::optional<QImage> draw() const;
};
