/*
 * Matches each new frame against the last stored one by hashing its rows and trying vertical
 * offsets until the hashes line up, then stores a strip from the frame's bottom. The first frame
 * fixes the width, the height and the ignored right margin. The first frame that moves settles
 * which columns are hashed and where the side areas begin, and later frames reuse both. A frame
 * judged same or lost changes no state, so the next one is still compared with the last stored
 * frame. Composing joins the first frame, the strips and one footer, and can be done between
 * frames.
 */
#include "core/scroll/ScrollStitcher.h"

#include "core/images/LargeImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Reads a pixel as one 32-bit word, so the image must have four bytes a pixel; frames pass through
// standard() before they get here.
const uint32_t* row(const QImage& image, int y) {
    return reinterpret_cast<const uint32_t*>(image.constScanLine(y));
}

QImage standard(const QImage& image) {
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Rows `from` ..< `to` of an image, in memory that does not cost a page fault per 4 KiB.
QImage rowsOf(const QImage& image, int from, int to) {
    const int rows = std::max(to - from, 0);
    auto out = LargeBuffer::image(QSize(image.width(), rows), image.format());
    if (!out) return image.copy(0, from, image.width(), rows);
    // Copied row by row because the two images may differ in bytes per line.
    for (int r = 0; r < rows; ++r)
        std::memcpy(out->scanLine(r), image.constScanLine(from + r), size_t(image.width()) * 4);
    return *out;
}

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int c = from; c < to; ++c) out.push_back(c);
    return out;
}

}  // namespace

ScrollStitcher::ScrollStitcher(int maxHeight) : maxHeight_(std::max(maxHeight, 1)) {}

// The first frame's rows plus what each strip adds: 800 rows and strips taking 300 and 250 give
// 1350. The sum is 64-bit and is capped before it is narrowed.
int ScrollStitcher::stitchedHeight() const {
    if (first_.isNull()) return 0;
    qint64 total = height_;
    for (const Strip& strip : strips_) total += strip.take;
    return int(std::min<qint64>(total, maxHeight_));
}

bool ScrollStitcher::samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    const QImage x = standard(a), y = standard(b);
    for (int r = 0; r < x.height(); ++r)
        if (std::memcmp(row(x, r), row(y, r), size_t(x.width()) * 4) != 0) return false;
    return true;
}

// The hash depends on the order of the columns, so two prints can be compared only when both were
// made over the same `cols`. With no columns, all rows get the same hash and count as uniform.
ScrollStitcher::RowPrint ScrollStitcher::print(const QImage& rows, int height,
                                               const std::vector<int>& cols) {
    RowPrint out;
    out.hashes.resize(size_t(height));
    out.uniform.resize(size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint32_t* line = row(rows, y);
        uint64_t h = 14695981039346656037ull;
        bool uniform = true;
        const uint32_t firstPixel = cols.empty() ? 0 : line[cols[0]];
        for (int c : cols) {
            h = (h ^ uint64_t(line[c])) * 1099511628211ull;
            uniform = uniform && line[c] == firstPixel;
        }
        out.hashes[size_t(y)] = h;
        out.uniform[size_t(y)] = uniform;
    }
    return out;
}

// Tries each shift s by laying row r of the current frame over row r + s of the previous one. The
// score is the share of compared rows whose hashes agree: 450 of 500 gives 0.90 and passes, 420 of
// 500 gives 0.84 and does not.
int ScrollStitcher::findShift(const RowPrint& previous, const RowPrint& current, int top,
                              int bottom, int expected) {
    int bestShift = 0, bestMatched = 0;
    float bestScore = 0;
    for (int s = 1; s < bottom - top; ++s) {
        if (bottom - s <= top) continue;
        int compared = 0, matched = 0;
        for (int r = top; r < bottom - s; ++r) {
            const size_t c = size_t(r), p = size_t(r + s);
            // Two blank rows agree at almost any shift and would lift wrong ones. A blank row
            // against one with content still counts as a mismatch.
            if (current.uniform[c] && previous.uniform[p]) continue;
            ++compared;
            if (current.hashes[c] == previous.hashes[p]) ++matched;
        }
        // A large shift leaves few rows to compare, where a high score means little. This also
        // keeps the division below from meeting zero.
        if (matched < 6) continue;
        const float score = float(matched) / float(compared);
        if (score < 0.85f) continue;
        bool better = false;
        if (bestShift == 0) {
            better = true;
        } else if (expected > 0 && std::abs(score - bestScore) < 0.02f) {
            // Evenly spaced content fits at several shifts. With 120 expected, a best of 40 at
            // 0.99 gives way to 120 at 0.98, since the scores differ by less than 0.02 and 120 is
            // nearer.
            better = std::abs(s - expected) < std::abs(bestShift - expected);
        } else {
            // On equal scores the larger number of matched rows decides; if that is equal too, the
            // smaller shift stays, because shifts are tried in rising order.
            better = score > bestScore + 0.0001f ||
                     (std::abs(score - bestScore) <= 0.0001f && matched > bestMatched);
        }
        if (better) {
            bestShift = s;
            bestScore = score;
            bestMatched = matched;
        }
    }
    return bestShift;
}

// Counts for each column how many rows changed between the frames, and in how many rows either
// frame differs from the row above. The band runs between the outermost columns with enough
// changes, then grows over neighbours that changed at all. When no column has enough, the band
// comes back empty, with lo equal to hi.
ScrollStitcher::Band ScrollStitcher::scrolling(const QImage& previous, const QImage& current,
                                               int r0, int r1) const {
    const int n = width_ - ignoreRight_;
    std::vector<int> changed(size_t(std::max(n, 0)), 0), detail(size_t(std::max(n, 0)), 0);
    for (int r = r0; r < r1; ++r) {
        const uint32_t* p = row(previous, r);
        const uint32_t* c = row(current, r);
        const uint32_t* pAbove = r > r0 ? row(previous, r - 1) : nullptr;
        const uint32_t* cAbove = r > r0 ? row(current, r - 1) : nullptr;
        for (int j = 0; j < n; ++j) {
            if (p[j] != c[j]) ++changed[size_t(j)];
            if (pAbove && (p[j] != pAbove[j] || c[j] != cAbove[j])) ++detail[size_t(j)];
        }
    }
    // A fortieth of the rows, but at least 8: 800 rows need 20 changes in a column, 200 rows need
    // 8. Smaller changes, such as a blinking caret, do not start a band.
    const int threshold = std::max((r1 - r0) / 40, 8);
    int a = -1, b = -1;
    for (int j = 0; j < n; ++j)
        if (changed[size_t(j)] >= threshold) {
            if (a < 0) a = j;
            b = j;
        }
    if (a < 0) return {};
    while (a > 0 && changed[size_t(a - 1)] > 0) --a;
    while (b < n - 1 && changed[size_t(b + 1)] > 0) ++b;
    Band band;
    // Only columns with vertical detail are worth hashing: one that changed but is nearly flat
    // from row to row says little about how far the content moved.
    for (int j = a; j <= b; ++j)
        if (changed[size_t(j)] >= threshold && detail[size_t(j)] > 6) band.detailed.push_back(j);
    band.lo = a;
    band.hi = b + 1;
    return band;
}

// Lines that repeat (a listing's words, indentation, timestamps, "INFO") look the same at the
// same place after a shift by whole lines, so their columns never change and seem fixed. A
// column beside the band is fixed only when it matches itself in place better than it matches
// the shifted rows; otherwise it moves with the page.
std::pair<int, int> ScrollStitcher::widened(const QImage& previous, const QImage& current,
                                            std::pair<int, int> band, std::pair<int, int> rows,
                                            int shift) const {
    const auto moves = [&](int j) {
        int inPlace = 0, shifted = 0;
        for (int r = rows.first; r + shift < rows.second; ++r) {
            const uint32_t now = row(current, r)[j];
            inPlace += now == row(previous, r)[j];
            shifted += now == row(previous, r + shift)[j];
        }
        // A tie counts as moving, so a blank margin, which matches equally well both ways, joins
        // the band.
        return shifted >= inPlace;
    };
    // Each side grows until the first column that stays in place; columns beyond that one are not
    // tried.
    auto [lo, hi] = band;
    while (lo > 0 && moves(lo - 1)) --lo;
    while (hi < width_ - ignoreRight_ && moves(hi)) ++hi;
    return {lo, hi};
}

// The bottom count stops where the top count ended, so the two never overlap; identical frames
// give the whole height as top and 0 as bottom.
std::pair<int, int> ScrollStitcher::sameEnds(const RowPrint& previous,
                                             const RowPrint& current) const {
    int top = 0;
    while (top < height_ && previous.hashes[size_t(top)] == current.hashes[size_t(top)]) ++top;
    int bottom = 0;
    while (bottom < height_ - top && previous.hashes[size_t(height_ - 1 - bottom)] ==
                                         current.hashes[size_t(height_ - 1 - bottom)])
        ++bottom;
    return {top, bottom};
}

StitchStep ScrollStitcher::addFirst(const QImage& frame) {
    width_ = frame.width();
    height_ = std::min(maxHeight_, frame.height());
    // Left out on the right is a tenth of the width, at most 32 columns: 25 of 250, 32 of 1920,
    // none below 200.
    ignoreRight_ = width_ >= 200 ? std::min(width_ / 10, 32) : 0;
    cols_ = range(0, width_ - ignoreRight_);
    // Until movement has been seen the band covers all compared columns, which leaves
    // paintSideAreas nothing to paint.
    bandLo_ = 0;
    bandHi_ = width_ - ignoreRight_;
    first_ = frame.height() > height_ ? frame.copy(0, 0, width_, height_) : frame;
    previous_ = first_;
    // A first frame exactly as tall as the limit still counts as added; the next usable frame then
    // gets `full` before anything is compared.
    return frame.height() > height_ ? StitchStep::full : StitchStep::added;
}

StitchStep ScrollStitcher::add(const QImage& input, int expectedShift) {
    if (input.isNull()) return StitchStep::lost;
    const QImage frame = standard(input);
    if (first_.isNull()) return addFirst(frame);
    if (frame.width() != width_ || frame.height() < height_) return StitchStep::lost;
    if (stitchedHeight() >= maxHeight_) return StitchStep::full;
    const QImage current = frame.height() > height_ ? frame.copy(0, 0, width_, height_) : frame;

    // Worked on as a copy: cols_ must stay as it was if this frame turns out to be the same or
    // lost.
    std::vector<int> cols = cols_;
    // The last stored frame's print over the settled columns is kept between frames.
    RowPrint previousPrint =
        colsKnown_ && previousPrint_ ? *previousPrint_ : print(previous_, height_, cols);
    RowPrint currentPrint = print(current, height_, cols);
    auto [top, bottom] = sameEnds(previousPrint, currentPrint);
    // Seven or fewer rows between the equal ends are too few to tell a scroll from a small change
    // in place.
    if (height_ - top - bottom <= 7) return StitchStep::same;
    int lo = bandLo_, hi = bandHi_;
    // Done until one frame has been matched. Hashing only the moving columns keeps a fixed sidebar
    // from spoiling the match, but both prints and the equal ends have to be worked out again,
    // since they were made over other columns.
    if (!colsKnown_) {
        const Band band = scrolling(previous_, current, top, height_ - bottom);
        if (band.lo >= band.hi) return StitchStep::same;
        lo = band.lo;
        hi = band.hi;
        cols = band.detailed.empty() ? range(lo, hi) : band.detailed;
        previousPrint = print(previous_, height_, cols);
        currentPrint = print(current, height_, cols);
        std::tie(top, bottom) = sameEnds(previousPrint, currentPrint);
        if (height_ - top - bottom <= 7) return StitchStep::same;
    }
    const int shift = findShift(previousPrint, currentPrint, top, height_ - bottom, expectedShift);
    if (shift < 1) return StitchStep::lost;

    // Taken before the strip is added, because the strip counts towards stitchedHeight(). From
    // here on the frame is accepted and the members change.
    const int room = maxHeight_ - stitchedHeight();
    cols_ = std::move(cols);
    if (!colsKnown_)
        std::tie(bandLo_, bandHi_) =
            widened(previous_, current, {lo, hi}, {top, height_ - bottom}, shift);
    colsKnown_ = true;
    // The header and footer are the smallest equal ends seen so far, as content can agree by
    // chance in one pair of frames: tops of 60, 48 and 60 give a header of 48. The footer starts
    // at the largest int, so its first measurement replaces it.
    header_ = strips_.empty() ? top : std::min(header_, top);
    footerRows_ = std::min(footerRows_, bottom);
    // The strip holds the new rows and the footer below them. At height 800, footer 50 and shift
    // 200 it starts at row 550: 550 to 749 are new, 750 to 799 are footer. Should the footer later
    // shrink to 30, the new rows become 570 to 769, which the strip still holds.
    const int start = std::max(height_ - footerRows_ - shift, 0);
    strips_.push_back({rowsOf(current, start, height_), start, shift, std::min(room, shift)});
    // The image and its print must be replaced together, since the next call takes the print as
    // that of previous_ over cols_.
    previous_ = current;
    previousPrint_ = std::move(currentPrint);
    lastShift_ = shift;
    if (room < shift) return StitchStep::full;
    return stitchedHeight() < maxHeight_ ? StitchStep::added : StitchStep::full;
}

// Lays down the first frame without its footer, each strip's new rows, then the footer once. At
// height 800, footer 50 and one shift of 200 that is 750 + 200 + 50 = 1000 rows, which is what
// stitchedHeight() gives.
QImage ScrollStitcher::compose() const {
    if (first_.isNull()) return {};
    const int w = width_, h = stitchedHeight(), f = footer();
    std::optional<QImage> made =
        LargeBuffer::image(QSize(w, h), QImage::Format_ARGB32_Premultiplied);
    if (!made) made = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    QImage& out = *made;
    if (out.isNull()) return {};
    // Every row is written once: copied, or cleared when its source has no such row.
    int cursor = 0;
    auto copyRows = [&](const QImage& from, int a, int k) {
        for (int i = 0; i < k && cursor < h; ++i, ++cursor) {
            if (a + i < 0 || a + i >= from.height())
                std::memset(out.scanLine(cursor), 0, size_t(w) * 4);
            else
                std::memcpy(out.scanLine(cursor), from.constScanLine(a + i), size_t(w) * 4);
        }
    };
    copyRows(first_, 0, height_ - f);
    // What stood just above the footer moved up by the shift, so the continuation begins at frame
    // row height_ - f - shift. Subtracting `start` turns that into a row of the strip. The footer
    // known now is used, not the one known when the strip was stored.
    for (const Strip& strip : strips_)
        if (strip.take > 0)
            copyRows(strip.pixels, height_ - f - strip.shift - strip.start, strip.take);
    // The footer comes from the newest frame, so it shows its latest state.
    if (!strips_.empty()) {
        const Strip& last = strips_.back();
        copyRows(last.pixels, height_ - f - last.start, f);
    } else {
        copyRows(first_, height_ - f, f);
    }
    for (; cursor < h; ++cursor) std::memset(out.scanLine(cursor), 0, size_t(w) * 4);
    // Only the rows between the first frame's content and the final footer are painted; both ends
    // keep their side areas.
    paintSideAreas(out, std::max(height_ - f, 0), std::max(h - f, 0));
    return out;
}

// A fixed sidebar with text shows once, in the first frame's rows; below them its columns are
// plain background instead of the same sidebar again and again.
void ScrollStitcher::paintSideAreas(QImage& out, int rowsFrom, int rowsTo) const {
    const int n = width_ - ignoreRight_;
    const int e = height_ - footer();
    // One column with more than six colour changes down the first frame, between header and
    // footer, makes the whole area busy. Plainer areas keep the pixels copied from the strips.
    auto busy = [&](int from, int to) {
        for (int j = from; j < to; ++j) {
            int edges = 0;
            for (int r = header_ + 1; r < e; ++r)
                if (row(first_, r)[j] != row(first_, r - 1)[j]) ++edges;
            if (edges > 6) return true;
        }
        return false;
    };
    // The column's most frequent colour between header and footer in the first frame. Each column
    // has its own, so a vertical border line carries on downwards. When header and footer leave no
    // rows between them, the top pixel serves.
    auto background = [&](int j) {
        if (header_ >= e) return row(first_, 0)[j];
        std::unordered_map<uint32_t, int> counts;
        uint32_t best = row(first_, header_)[j];
        int most = 0;
        for (int r = header_; r < e; ++r) {
            const int count = ++counts[row(first_, r)[j]];
            if (count > most) {
                most = count;
                best = row(first_, r)[j];
            }
        }
        return best;
    };
    for (auto [from, to] : {std::pair{0, bandLo_}, std::pair{bandHi_, n}}) {
        if (from >= to || !busy(from, to)) continue;
        for (int j = from; j < to; ++j) {
            const uint32_t colour = background(j);
            for (int r = rowsFrom; r < rowsTo; ++r)
                reinterpret_cast<uint32_t*>(out.scanLine(r))[j] = colour;
        }
    }
}
