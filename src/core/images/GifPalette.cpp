/*
 * Builds a palette by counting sample pixels in 32768 colour bins, then splitting boxes of bins
 * until there are 256 or none can be split. The Indexer then works out the nearest palette entry
 * for each bin once, so that mapping a pixel is a single table lookup. Both halves rely on the
 * same packing of a pixel into a bin.
 */
#include "core/images/GifPalette.h"

#include <algorithm>

namespace GifPalette {

namespace {

constexpr int bins = 1 << 15;

// Five bits each of red, green and blue, red highest: (255, 128, 0) becomes 31, 16, 0 and so bin
// 32256. Indexer::index() packs the same way and has to change along with this.
int binOf(QRgb pixel) {
    return ((qRed(pixel) >> 3) << 10) | ((qGreen(pixel) >> 3) << 5) | (qBlue(pixel) >> 3);
}

int channel(int bin, int which) {
    return (bin >> (10 - 5 * which)) & 31;
}

// A box of colours (bins) in the 15-bit cube.
struct Box {
    std::vector<int> colours;
    quint64 count = 0;
    int widest = 0;  // the channel with the largest range
    int range = 0;
};

Box boxOf(std::vector<int> colours, const std::vector<quint32>& counts) {
    // The range starts below zero so that the first channel is always taken; a box of one colour
    // ends with range 0, which bars it from being split. On a tie the earlier channel stays.
    Box box{std::move(colours), 0, 0, -1};
    for (int which = 0; which < 3; ++which) {
        int low = 31, high = 0;
        for (int bin : box.colours) {
            low = std::min(low, channel(bin, which));
            high = std::max(high, channel(bin, which));
        }
        if (high - low > box.range) box.range = high - low, box.widest = which;
    }
    for (int bin : box.colours) box.count += counts[size_t(bin)];
    return box;
}

}  // namespace

QList<QRgb> of(const QList<QImage>& samples) {
    std::vector<quint32> counts(bins, 0);
    for (const QImage& sample : samples) {
        const QImage image =
            sample.format() == QImage::Format_RGB32 || sample.format() == QImage::Format_ARGB32
                ? sample
                : sample.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                quint32& count = counts[size_t(binOf(row[x]))];
                // Stops at the largest value, since wrapping round to 0 would drop a very common
                // colour from the palette.
                if (count < 0xffffffffu) ++count;
            }
        }
    }
    std::vector<int> used;
    for (int bin = 0; bin < bins; ++bin)
        if (counts[size_t(bin)]) used.push_back(bin);
    std::vector<Box> boxes;
    if (!used.empty()) boxes.push_back(boxOf(std::move(used), counts));
    // Split the box whose colours are most used and spread widest, at its weighted median.
    while (int(boxes.size()) < maxColours) {
        auto worst = boxes.end();
        quint64 worstScore = 0;
        for (auto box = boxes.begin(); box != boxes.end(); ++box) {
            const quint64 score = box->count * quint64(box->range);
            if (box->colours.size() > 1 && box->range > 0 && score > worstScore)
                worst = box, worstScore = score;
        }
        // Every box is down to one colour, so the palette stays shorter than 256.
        if (worst == boxes.end()) break;
        const int which = worst->widest;
        std::vector<int> colours = std::move(worst->colours);
        // Ties are settled by bin number, so the same samples give the same cut.
        std::sort(colours.begin(), colours.end(), [&](int a, int b) {
            return channel(a, which) < channel(b, which) ||
                   (channel(a, which) == channel(b, which) && a < b);
        });
        quint64 half = 0, total = 0;
        for (int bin : colours) total += counts[size_t(bin)];
        size_t cut = 1;
        // Colours before the cut hold at least half the pixels. With counts 1, 1, 1, 5 that never
        // happens and the cut runs to 4; the clamp below brings it back to 3 so that the upper box
        // is not empty.
        for (; cut < colours.size(); ++cut) {
            half += counts[size_t(colours[cut - 1])];
            if (half * 2 >= total) break;
        }
        cut = std::clamp<size_t>(cut, 1, colours.size() - 1);
        Box low = boxOf({colours.begin(), colours.begin() + qsizetype(cut)}, counts);
        Box high = boxOf({colours.begin() + qsizetype(cut), colours.end()}, counts);
        *worst = std::move(low);
        // Comes after the assignment through the iterator, because growing the vector may
        // invalidate it.
        boxes.push_back(std::move(high));
    }
    // The most used colours come first, and Indexer gives ties to the lower index.
    std::sort(boxes.begin(), boxes.end(),
              [](const Box& a, const Box& b) { return a.count > b.count; });
    QList<QRgb> palette;
    for (const Box& box : boxes) {
        quint64 sums[3] = {0, 0, 0}, weight = 0;
        for (int bin : box.colours) {
            // Each 5-bit step covers eight 8-bit values and is counted as their middle: step 16
            // stands for 132, step 31 for 252.
            const quint64 n = counts[size_t(bin)];
            for (int which = 0; which < 3; ++which)
                sums[which] += n * quint64(channel(bin, which) * 8 + 4);
            weight += n;
        }
        // The weight is above zero, because a box holds at least one bin and only bins with a
        // count were collected.
        palette.append(qRgb(int(sums[0] / weight), int(sums[1] / weight), int(sums[2] / weight)));
    }
    // Without any sample pixels there is still one entry to map to.
    if (palette.isEmpty()) palette.append(qRgb(0, 0, 0));
    return palette;
}

Indexer::Indexer(const QList<QRgb>& palette) : table_(bins, 0) {
    for (int bin = 0; bin < bins; ++bin) {
        const int r = channel(bin, 0) * 8 + 4, g = channel(bin, 1) * 8 + 4,
                  b = channel(bin, 2) * 8 + 4;
        int best = 0, bestDistance = 1 << 30;
        // The limit keeps the index within a byte.
        for (int i = 0; i < palette.size() && i < maxColours; ++i) {
            const int dr = qRed(palette[i]) - r, dg = qGreen(palette[i]) - g,
                      db = qBlue(palette[i]) - b;
            // Differences in green weigh most, then blue, then red. The largest possible sum is
            // far below the starting distance, so the first entry is always accepted.
            const int distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
            if (distance < bestDistance) best = i, bestDistance = distance;
        }
        table_[size_t(bin)] = uint8_t(best);
    }
}

// The caller provides stride times height bytes, with a stride no smaller than the frame's width;
// bytes beyond the width are left untouched.
void Indexer::map(const QImage& frame, uint8_t* indices, int stride) const {
    for (int y = 0; y < frame.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        uint8_t* out = indices + qsizetype(y) * stride;
        for (int x = 0; x < frame.width(); ++x) out[x] = index(row[x]);
    }
}

}  // namespace GifPalette
