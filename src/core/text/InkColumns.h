#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

// Where the letters of a word are, from the picture itself. A recogniser places its character
// boxes by guesswork where letters touch or sit close; the columns without ink are exact. When a
// word's box splits into as many runs of inked columns as it has characters, each run is one
// character.
namespace InkColumns {

// The runs of columns holding ink inside `word` of a greyscale picture, left to right, as
// pixel ranges [left, right); ink is what differs from the box's most common grey by more than
// half the strongest difference. Nothing when the box has no contrast worth the name.
std::optional<QList<QRect>> runs(const QImage& grey, const QRect& word);

// The runs when there are exactly `characters` of them; nothing otherwise.
std::optional<QList<QRect>> characters(const QImage& grey, const QRect& word, int characters);

}  // namespace InkColumns
