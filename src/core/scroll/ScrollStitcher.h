#pragma once

#include <QImage>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// What adding a frame did.
enum class StitchStep {
    added,  // the content moved; the new rows were stored and there is still room
    same,   // the same content as before (or too little changed to tell); nothing stored
    lost,   // the frame cannot be matched: another width, too short, or no shift fits
    full,   // the height limit is reached; stop
};

// Stitches the frames of a scrolling capture into one tall picture: for each frame, how many
// rows the content moved up since the last stored one, keeping only the rows that came into view.
// Rows that never move (a sticky header or footer, a fixed sidebar, the scroll bar's zone) appear
// once. Pixels are compared only for exact equality, through 64-bit row fingerprints (FNV-1a over
// whole pixels). One thread at a time.
class ScrollStitcher {
public:
    static constexpr int defaultMaxHeight = 30000;
    explicit ScrollStitcher(int maxHeight = defaultMaxHeight);

    // Offers the next frame. `expectedShift` (0 or less: none) only breaks near-ties.
    StitchStep add(const QImage& frame, int expectedShift = 0);
    // The stitched picture so far; a null image before the first frame.
    QImage compose() const;

    int frames() const { return first_.isNull() ? 0 : 1 + int(strips_.size()); }
    int stitchedHeight() const;
    int footer() const { return footerRows_ == unknown ? 0 : footerRows_; }
    int lastShift() const { return lastShift_; }
    int header() const { return header_; }
    int maxHeight() const { return maxHeight_; }
    int width() const { return width_; }
    int ignoreRight() const { return ignoreRight_; }

    // Two pictures of the same size with the same pixels.
    static bool samePixels(const QImage& a, const QImage& b);

    // The fingerprint of every row over some columns, and which rows are blank over them.
    struct RowPrint {
        std::vector<uint64_t> hashes;
        std::vector<uint8_t> uniform;  // bytes: read in the shift search's inner loop
    };
    static RowPrint print(const QImage& rows, int height, const std::vector<int>& cols);
    // The shift (rows the content moved up) that best matches the rows top ..< bottom; 0 when
    // none does.
    static int findShift(const RowPrint& previous, const RowPrint& current, int top, int bottom,
                         int expected);

private:
    static constexpr int unknown = std::numeric_limits<int>::max();

    struct Strip {
        QImage pixels;  // the frame's rows from `start` to the bottom
        int start = 0;
        int shift = 0;
        int take = 0;  // rows this strip adds to the picture
    };
    struct Band {
        std::vector<int> detailed;
        int lo = 0, hi = 0;
    };
    // The columns that changed between the frames over rows r0 ..< r1.
    Band scrolling(const QImage& previous, const QImage& current, int r0, int r1) const;
    // The band `lo ..< hi` with the columns beside it that move with the page over rows
    // `top ..< bottom` of the two frames.
    std::pair<int, int> widened(const QImage& previous, const QImage& current,
                                std::pair<int, int> band, std::pair<int, int> rows,
                                int shift) const;
    // Rows equal from the top and from the bottom.
    std::pair<int, int> sameEnds(const RowPrint& previous, const RowPrint& current) const;
    StitchStep addFirst(const QImage& frame);
    void paintSideAreas(QImage& out, int rowsFrom, int rowsTo) const;

    int maxHeight_;
    int width_ = 0, height_ = 0, ignoreRight_ = 0;
    QImage first_, previous_;
    std::optional<RowPrint> previousPrint_;  // of previous_, over cols_ once they are known
    std::vector<int> cols_;
    bool colsKnown_ = false;
    int bandLo_ = 0, bandHi_ = 0;
    std::vector<Strip> strips_;
    int footerRows_ = unknown;
    int lastShift_ = 0;
    int header_ = 0;
};
