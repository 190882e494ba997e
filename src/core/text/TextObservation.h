#pragma once

#include "core/text/TextFinder.h"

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
    // How sure the reading is of its least certain word, 0 to 100.
    float confidence = 100;

    // The box of a range of `text`: from the left of its first inked character to the right of
    // its last, as tall as the line. Nothing for a range outside the text or without ink.
    std::optional<QRectF> boxOf(TextRange range) const;
    // This observation, read from a part of a picture, with its boxes in the whole picture's unit
    // square; `part` is where that part lies in it.
    TextObservation placedIn(const QRectF& part) const;

    bool operator==(const TextObservation&) const = default;
};

namespace ReadingOrder {

// Lines as a reader visits them: top to bottom, and left to right within a line. Lines whose
// centres are within `tolerance` of the picture's height of the highest line not yet placed
// belong to its line. Lines without text are left out.
QList<TextObservation> lines(QList<TextObservation> observations, qreal tolerance = 0.01);

// The text of the lines in reading order, one per line, without a final line feed.
QString text(const QList<TextObservation>& observations);

// Pieces of one printed line that recognition read apart, put back together: evenly spaced text,
// as in a terminal, is often taken for columns, which cuts "jane.doe@example.com" into pieces. A
// piece joins the one before it when their heights overlap by at least half the smaller and it
// starts at most two line heights after it ends; the texts are joined by a space without ink.
// `aspect` is the picture's width over its height (the boxes are in the unit square).
QList<TextObservation> joined(QList<TextObservation> observations, qreal aspect);

}  // namespace ReadingOrder
