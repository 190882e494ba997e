/*
 * Scans a text once from front to back and collects the ranges to set in the emoji font. At each
 * step it decides from one code point and the next whether a picture begins, then takes in what
 * joins it. Positions count UTF-16 units, so a surrogate pair moves the scan on by two.
 */
#include "core/annotation/EmojiRuns.h"

namespace EmojiRuns {

namespace {

constexpr char32_t variationSelector = 0xFE0F;
constexpr char32_t textSelector = 0xFE0E;
constexpr char32_t zeroWidthJoiner = 0x200D;
constexpr char32_t keycap = 0x20E3;

bool pictograph(char32_t c) {
    return c >= 0x1F000 && c <= 0x1FAFF;
}

// What continues the picture begun before it.
bool joining(char32_t c) {
    return c == variationSelector || c == keycap || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

// The text read as code points, each with where it starts.
struct CodePoints {
    const QString& text;

    char32_t at(qsizetype i) const {
        const QChar high = text.at(i);
        // A surrogate without its partner is returned as it stands and counts as one unit.
        if (high.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(high, text.at(i + 1));
        return high.unicode();
    }
    qsizetype after(qsizetype i) const { return i + (at(i) > 0xFFFF ? 2 : 1); }
};

}  // namespace

std::vector<std::pair<qsizetype, qsizetype>> find(const QString& text,
                                                  const std::function<bool(char32_t)>& covered) {
    const CodePoints points{text};
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = points.at(i);
        const qsizetype next = points.after(i);
        const bool asked = next < text.size() && points.at(next) == variationSelector;
        // U+FE0E after a pictograph asks for its text form, so it stays with the face.
        const bool keepsText = next < text.size() && points.at(next) == textSelector;
        // Keycaps ("1️⃣") stay with the face: Qt 6.4 does not join the emoji font's keycap.
        const bool picture = (pictograph(c) && !keepsText) || (c >= 0x80 && c <= 0xFFFF && asked);
        if (!picture || !covered(c)) {
            i = next;
            continue;
        }
        qsizetype end = next;
        while (end < text.size()) {
            const char32_t more = points.at(end);
            if (joining(more)) {
                end = points.after(end);
            } else if (more == zeroWidthJoiner && points.after(end) < text.size()) {
                // A joiner brings in the whole code point after it: person, joiner, laptop is 2 +
                // 1 + 2 units, one run [0, 5). A joiner that ends the text is not taken.
                end = points.after(points.after(end));
            } else {
                break;
            }
        }
        // Touching runs become one: [0, 2) and [2, 4) give [0, 4). This also keeps the two
        // regional indicators of a flag together.
        if (!runs.empty() && runs.back().second == i) {
            runs.back().second = end;
        } else {
            runs.emplace_back(i, end);
        }
        i = end;
    }
    return runs;
}

}  // namespace EmojiRuns
