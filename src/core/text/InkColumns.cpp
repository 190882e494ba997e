/*
 * Finds the inked columns of a word by measuring each column's strongest difference from the box's
 * commonest grey and cutting at half the overall strongest. The per-character form accepts the
 * result only when the number of runs fits.
 */
#include "core/text/InkColumns.h"

#include <array>
#include <cstdlib>

namespace InkColumns {

namespace {

constexpr int minContrast = 48;

// The box must lie inside the picture, which the caller ensures by clipping. On equal counts the
// darker grey wins.
int background(const QImage& grey, const QRect& box) {
    std::array<int, 256> counts{};
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = box.left(); x <= box.right(); ++x) ++counts[row[x]];
    }
    int best = 0;
    for (int value = 1; value < 256; ++value) {
        if (counts[value] > counts[best]) best = value;
    }
    return best;
}

}  // namespace

std::optional<QList<QRect>> runs(const QImage& grey, const QRect& word) {
    const QRect box = word & grey.rect();
    if (box.isEmpty() || grey.format() != QImage::Format_Grayscale8) return std::nullopt;
    const int paper = background(grey, box);
    // Each column's strongest difference from the paper.
    QList<int> strength(box.width(), 0);
    int strongest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = box.left(); x <= box.right(); ++x) {
            int& column = strength[x - box.left()];
            // The absolute difference makes dark text on light and light text on dark work alike.
            column = std::max(column, std::abs(row[x] - paper));
        }
    }
    for (int s : strength) strongest = std::max(strongest, s);
    if (strongest < minContrast) return std::nullopt;
    QList<QRect> found;
    int start = -1;
    // Goes one step past the last column, so that a run touching the right edge is closed too.
    for (int i = 0; i <= box.width(); ++i) {
        // With a strongest difference of 200 a column needs more than 100; exactly 100 is not ink.
        const bool ink = i < box.width() && strength[i] * 2 > strongest;
        if (ink && start < 0) start = i;
        if (!ink && start >= 0) {
            found.append(QRect(box.left() + start, box.top(), i - start, box.height()));
            start = -1;
        }
    }
    return found;
}

std::optional<QList<QRect>> characters(const QImage& grey, const QRect& word, int characters) {
    auto found = runs(grey, word);
    if (!found || found->size() != characters) return std::nullopt;
    return found;
}

}  // namespace InkColumns
