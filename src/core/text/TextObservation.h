#pragma once

#include "text/TextFinder.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// One recognised line of text: its best reading, and boxes in the unit square of the picture it
// was read from, origin at the bottom left, y up (as `Geometry::fromNormalized` takes them).
struct TextObservation {
    QString text;
    QRectF box;
    // One box per UTF-16 unit of `text`; an empty box for a unit without ink (a space).
    QList<QRectF> characters;

    // The box of a range of `text`: from the left of its first inked character to the right of
    // its last, as tall as the line. Nothing for a range outside the text or without ink.
    std::optional<QRectF> boxOf(TextRange range) const;

    bool operator==(const TextObservation&) const = default;
};

namespace ReadingOrder {

// Lines as a reader visits them: top to bottom, and left to right within a line. Lines whose
// centres are within `tolerance` of the picture's height of the highest line not yet placed
// belong to its line. Lines without text are left out.
QList<TextObservation> lines(QList<TextObservation> observations, qreal tolerance = 0.01);

// The text of the lines in reading order, one per line, without a final line feed.
QString text(const QList<TextObservation>& observations);

}  // namespace ReadingOrder
