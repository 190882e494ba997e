// One palette for a whole animation: few colours come through exactly, many are shared out by
// how much they are used, and each pixel maps to the nearest.
#include "core/images/GifPalette.h"

#include <gtest/gtest.h>

TEST(GifPalette, FewColoursExactlyManySharedByUseAndEachPixelToTheNearest) {
    // Four flat colours (each a multiple of 8 plus 4, the middle of its 5-bit bin).
    QImage flat(40, 10, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(4, 4, 4), qRgb(252, 252, 252), qRgb(228, 36, 36),
                            qRgb(36, 100, 196)};
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 10; ++y) flat.setPixel(x, y, colours[x / 10]);
    const QList<QRgb> four = GifPalette::of({flat});
    ASSERT_EQ(four.size(), 4);
    for (QRgb colour : colours) EXPECT_TRUE(four.contains(colour)) << std::hex << colour;
    const GifPalette::Indexer indexer(four);
    for (QRgb colour : colours) EXPECT_EQ(four[indexer.index(colour)], colour);
    EXPECT_EQ(four[indexer.index(qRgb(240, 245, 250))], qRgb(252, 252, 252)) << "the nearest";

    // A gradient of every grey on a mostly red picture: at most 256 colours, red among them.
    QImage busy(256, 64, QImage::Format_RGB32);
    busy.fill(qRgb(228, 36, 36));
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 8; ++y) busy.setPixel(x, y, qRgb(x, x, x));
    for (int x = 0; x < 256; ++x) busy.setPixel(x, 8, qRgb(x, 255 - x, (x * 7) % 256));
    const QList<QRgb> palette = GifPalette::of({busy, flat});
    EXPECT_LE(palette.size(), GifPalette::maxColours);
    EXPECT_EQ(palette.front(), qRgb(228, 36, 36)) << "most used first";
    const GifPalette::Indexer shared(palette);
    for (int x = 0; x < 256; x += 15) {
        const QRgb got = palette[shared.index(qRgb(x, x, x))];
        EXPECT_LE(std::abs(qRed(got) - x) + std::abs(qGreen(got) - x) + std::abs(qBlue(got) - x),
                  24)
            << x;
    }
    EXPECT_EQ(GifPalette::of({}).size(), 1) << "an empty animation still has a colour";
}
