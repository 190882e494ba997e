#include "core/scroll/ScrollStitcher.h"

#include "LongPage.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <random>

namespace {

// A window onto the page at a scroll offset: a sticky header, the page's rows, a sticky footer,
// a fixed sidebar with its own text on the left and a scroll bar on the right whose thumb moves.
struct Layout {
    int width = 520, height = 360;
    int header = 30, footer = 40, sidebar = 70, scrollBar = 16;
    int content() const { return height - header - footer; }
};

QImage frame(const QImage& source, const Layout& l, int offset) {
    QImage out(l.width, l.height, QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(240, 240, 240));
    QPainter p(&out);
    p.drawImage(QPoint(l.sidebar, l.header),
                source.copy(0, offset, l.width - l.sidebar - l.scrollBar, l.content()));
    p.fillRect(0, 0, l.width, l.header, QColor(30, 60, 120));
    p.fillRect(12, 9, 140, 12, Qt::white);  // the header's title
    p.fillRect(0, l.height - l.footer, l.width, l.footer, QColor(50, 50, 50));
    p.fillRect(20, l.height - 28, 90, 14, QColor(220, 220, 90));
    p.fillRect(0, l.header, l.sidebar, l.content(), QColor(225, 232, 240));
    for (int y = l.header + 10; y < l.height - l.footer - 12; y += 24)
        p.fillRect(8, y, 40 + (y % 20), 10, QColor(60, 60, 60));  // the sidebar's links
    const int track = l.content();
    const int thumb = track * l.content() / source.height();
    p.fillRect(l.width - l.scrollBar + 3, l.header + offset * track / source.height(), 10, thumb,
               QColor(120, 120, 120));
    return out;
}

// Rows of one image against rows of another over columns 0 ..< columns.
bool sameRows(const QImage& a, int aRow, const QImage& b, int bRow, int rows, int fromColumn,
              int toColumn) {
    for (int r = 0; r < rows; ++r) {
        const auto* x = reinterpret_cast<const uint32_t*>(a.constScanLine(aRow + r));
        const auto* y = reinterpret_cast<const uint32_t*>(b.constScanLine(bRow + r));
        for (int c = fromColumn; c < toColumn; ++c)
            if (x[c] != y[c]) return false;
    }
    return true;
}

}  // namespace

TEST(ScrollStitcher, ComposesThePageRowForRowWithStickyPartsOnce) {
    const Layout l;
    const QImage source = longPage(l.width - l.sidebar - l.scrollBar, 2600);
    ScrollStitcher stitcher;
    // Irregular steps, as a wheel and a settling page give them; the last one reaches the end.
    std::vector<int> offsets{0, 97, 230, 351, 470, 611, 732, 880};
    const int end = source.height() - l.content();
    for (int o = 1000; o < end; o += 167) offsets.push_back(o);
    offsets.push_back(end);
    EXPECT_EQ(stitcher.add(frame(source, l, 0), 0), StitchStep::added);
    for (size_t i = 1; i < offsets.size(); ++i) {
        const int shift = offsets[i] - offsets[i - 1];
        ASSERT_EQ(stitcher.add(frame(source, l, offsets[i]), i % 2 ? shift : 0), StitchStep::added)
            << "frame " << i;
        EXPECT_EQ(stitcher.lastShift(), shift) << "frame " << i;
    }
    // The end of the page: nothing moves any more.
    EXPECT_EQ(stitcher.add(frame(source, l, end), 0), StitchStep::same);

    const QImage out = stitcher.compose();
    ASSERT_EQ(out.height(), l.header + source.height() + l.footer);
    const QImage first = frame(source, l, 0), last = frame(source, l, end);
    const int right = l.width - stitcher.ignoreRight();
    // The header once at the top, the whole page below it, the footer once at the bottom.
    EXPECT_TRUE(sameRows(out, 0, first, 0, l.header, 0, right));
    EXPECT_TRUE(sameRows(out, l.header, frame(source, l, 0), l.header, l.content(), 0, right));
    for (int y = 0; y < source.height(); y += 100) {
        const int rows = std::min(100, source.height() - y);
        QImage column = out.copy(l.sidebar, l.header + y, source.width(), rows);
        EXPECT_TRUE(sameRows(column, 0, source, y, rows, 0, source.width())) << "page row " << y;
    }
    EXPECT_TRUE(
        sameRows(out, out.height() - l.footer, last, l.height - l.footer, l.footer, 0, right));
    // The sidebar shows its links once, in the first frame's rows; below, its background.
    const QRgb sidebar = qRgb(225, 232, 240);
    EXPECT_EQ(out.pixel(20, l.height - l.footer + 200), sidebar);
    EXPECT_EQ(out.pixel(20, out.height() - l.footer - 1), sidebar);
    EXPECT_NE(out.pixel(10, l.header + 12), sidebar);  // a link of the first frame
}

TEST(ScrollStitcher, FirstFrames) {
    ScrollStitcher limited(100);
    QImage tall(300, 150, QImage::Format_RGB32);
    tall.fill(Qt::white);
    EXPECT_EQ(limited.add(tall), StitchStep::full);
    EXPECT_EQ(limited.compose().height(), 100);

    for (auto [width, ignored] : {std::pair{199, 0}, {200, 20}, {320, 32}, {500, 32}}) {
        ScrollStitcher stitcher;
        QImage image(width, 50, QImage::Format_RGB32);
        image.fill(Qt::gray);
        EXPECT_EQ(stitcher.add(image), StitchStep::added);
        EXPECT_EQ(stitcher.ignoreRight(), ignored) << width;
        // One frame composes to itself.
        EXPECT_TRUE(ScrollStitcher::samePixels(stitcher.compose(), image));
    }
}

TEST(ScrollStitcher, TooLittleChangeIsTheSameAndOtherShapesAreLost) {
    const QImage source = longPage(400, 1200);
    const QImage a = source.copy(0, 0, 400, 300);
    for (auto [rows, step] :
         {std::pair{0, StitchStep::same}, {7, StitchStep::same}, {8, StitchStep::lost}}) {
        ScrollStitcher stitcher;
        stitcher.add(a);
        QImage b = a.copy();
        QPainter(&b).fillRect(0, 150, 400, rows, Qt::red);  // a blinking caret line, or more
        EXPECT_EQ(stitcher.add(b), step) << rows << " rows changed";
    }
    ScrollStitcher stitcher;
    stitcher.add(a);
    EXPECT_EQ(stitcher.add(source.copy(0, 50, 399, 300)), StitchStep::lost);  // narrower
    EXPECT_EQ(stitcher.add(source.copy(0, 50, 400, 299)), StitchStep::lost);  // shorter
    // A taller frame is cut to the first one's height.
    EXPECT_EQ(stitcher.add(source.copy(0, 50, 400, 340)), StitchStep::added);
    EXPECT_EQ(stitcher.lastShift(), 50);
    EXPECT_EQ(stitcher.stitchedHeight(), 350);

    // Content that only moved among blank rows never matches: blank pairs do not count.
    ScrollStitcher blank;
    QImage up(400, 300, QImage::Format_RGB32), down(400, 300, QImage::Format_RGB32);
    up.fill(Qt::white);
    down.fill(Qt::white);
    QPainter(&up).fillRect(100, 50, 200, 20, Qt::black);
    QPainter(&down).fillRect(100, 150, 200, 20, Qt::black);
    blank.add(up);
    EXPECT_EQ(blank.add(down), StitchStep::lost);
}

TEST(ScrollStitcher, TheLimitCutsTheLastStrip) {
    const QImage source = longPage(400, 2000);
    ScrollStitcher stitcher(400);
    stitcher.add(source.copy(0, 0, 400, 300));
    EXPECT_EQ(stitcher.add(source.copy(0, 120, 400, 300), 120), StitchStep::full);
    const QImage out = stitcher.compose();
    ASSERT_EQ(out.height(), 400);
    EXPECT_TRUE(sameRows(out, 0, source, 0, 400, 0, 400 - stitcher.ignoreRight()));
    EXPECT_EQ(stitcher.add(source.copy(0, 240, 400, 300)), StitchStep::full);
}

TEST(ScrollStitcher, TheExpectedShiftBreaksNearTies) {
    // A page whose rows repeat every 22 rows, broken now and then: shifts 22 apart all nearly
    // fit; the true one, 120, fits exactly.
    const int rows = 1200;
    ScrollStitcher::RowPrint previous, current;
    std::mt19937_64 random(3);
    std::vector<uint64_t> period(22);
    for (auto& h : period) h = random();
    for (int r = 0; r < rows; ++r) {
        previous.hashes.push_back(r % 150 == 0 ? random() : period[size_t(r % 22)]);
        previous.uniform.push_back(false);
    }
    for (int r = 0; r < rows; ++r) {
        current.hashes.push_back(r + 120 < rows ? previous.hashes[size_t(r + 120)]
                                                : period[size_t((r + 120) % 22)]);
        current.uniform.push_back(false);
    }
    EXPECT_EQ(ScrollStitcher::findShift(previous, current, 0, rows, 100), 98);
    EXPECT_EQ(ScrollStitcher::findShift(previous, current, 0, rows, 0), 120);
    EXPECT_EQ(ScrollStitcher::findShift(previous, current, 0, rows, 125), 120);
}

// A listing whose lines differ only in a number ("item 017 of the list"): after a shift by whole
// lines, the words stand at the same place in both frames, yet they move with the page.
TEST(ScrollStitcher, RepeatedWordsOfAListingMoveWithThePage) {
    const int lineHeight = 16, lines = 200, width = 300;
    QImage page(width, lines * lineHeight, QImage::Format_ARGB32_Premultiplied);
    page.fill(QColor(20, 20, 20));
    QPainter p(&page);
    const auto glyph = [&](int x, int y, int code) {
        p.fillRect(x, y + 3, 2, 10, QColor(220, 220, 220));
        p.fillRect(x + 2 + code % 3, y + 3 + code % 7, 4, 2, QColor(220, 220, 220));
    };
    for (int i = 0; i < lines; ++i) {
        const int y = i * lineHeight;
        for (int k = 0; k < 5; ++k) glyph(8 + k * 9, y, k);                        // "item "
        for (int k = 0, n = i; k < 3; ++k, n /= 10) glyph(80 - k * 9, y, n % 10);  // the number
        for (int k = 0; k < 16; ++k) glyph(100 + k * 9, y, 5 + k);                 // " of the list"
    }
    p.end();
    const int viewport = 20 * lineHeight;
    ScrollStitcher stitcher;
    stitcher.add(page.copy(0, 0, width, viewport));
    int offset = 0;
    for (int step = 3; offset + viewport < page.height(); step = 3 + (step + 4) % 7) {
        offset = std::min(offset + step * lineHeight, page.height() - viewport);
        ASSERT_EQ(stitcher.add(page.copy(0, offset, width, viewport)), StitchStep::added) << offset;
    }
    const QImage out = stitcher.compose();
    ASSERT_EQ(out.height(), page.height());
    for (int y = 0; y < page.height(); y += lineHeight)
        EXPECT_TRUE(sameRows(out, y, page, y, lineHeight, 0, width - stitcher.ignoreRight()))
            << "line " << y / lineHeight;
}
