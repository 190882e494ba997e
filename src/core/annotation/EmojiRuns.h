#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

// Where a text holds emoji, so they can be set in a colour emoji font while the letters, digits
// and spaces around them stay in the text's own face (Qt 6.4 takes any character its face covers
// from the face: DejaVu's black-and-white smileys, the emoji font's digits). An emoji is a
// pictograph of the supplementary planes (U+1F000 to U+1FAFF), or a character of the basic plane
// past ASCII asked for as an emoji by a following U+FE0F ("❤️"), with everything that joins it
// into one picture: variation selectors, skin tones, tags and zero width joiners with the emoji
// after them. Keycaps ("1️⃣") stay with the face.
namespace EmojiRuns {

// Half-open UTF-16 ranges [begin, end) of the text's emoji, in order, adjacent emoji merged.
// `covered` says whether the emoji font has a code point; a run whose first code point it lacks
// is left to the face.
std::vector<std::pair<qsizetype, qsizetype>> find(const QString& text,
                                                  const std::function<bool(char32_t)>& covered);

}  // namespace EmojiRuns
