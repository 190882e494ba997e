#include "core/images/PngEncoder.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage noisy(QImage::Format format, bool translucent) {
    QImage image(37, 23, format);  // odd sizes catch row-length slips
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = translucent ? (x * 11 + y * 7) % 256 : 255;
            image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 91) % 256, (x * y) % 256, alpha));
        }
    return image;
}

PngEncoder::Options options(int level, PngEncoder::Filter filter) {
    PngEncoder::Options chosen;
    chosen.level = level;
    chosen.filter = filter;
    return chosen;
}

int colourType(const QByteArray& png) {
    return png.size() > 25 ? int(uchar(png[25])) : -1;  // IHDR's colour type byte
}

}  // namespace

TEST(PngEncoder, RoundTripsWithEveryFilter) {
    using F = PngEncoder::Filter;
    struct Case {
        QImage::Format format;
        bool translucent;
        int colourType;
    };
    for (const Case& c :
         {Case{QImage::Format_RGB32, false, 2}, Case{QImage::Format_ARGB32_Premultiplied, false, 2},
          Case{QImage::Format_ARGB32, true, 6}, Case{QImage::Format_ARGB32_Premultiplied, true, 6},
          Case{QImage::Format_RGB888, false, 2}, Case{QImage::Format_Grayscale8, false, 2}}) {
        const QImage image = noisy(c.format, c.translucent);
        for (F filter : {F::none, F::sub, F::up, F::paeth, F::adaptive}) {
            const auto png = PngEncoder::encode(image, options(1, filter));
            ASSERT_TRUE(png);
            EXPECT_EQ(colourType(*png), c.colourType);
            QImage decoded;
            ASSERT_TRUE(decoded.loadFromData(*png, "PNG"));
            EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32),
                      image.convertToFormat(QImage::Format_ARGB32))
                << int(c.format) << " filter " << int(filter);
        }
    }
    EXPECT_EQ(PngEncoder::encode(QImage()), std::nullopt);
}

// A picture handed over to the encoder lends its pixels to the filtered rows: the same file as
// from a picture the caller keeps, whose pixels stay untouched.
TEST(PngEncoder, AHandedOverPictureGivesTheSameFile) {
    using F = PngEncoder::Filter;
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
        for (const int width : {1, 2, 37}) {
            for (F filter : {F::up, F::paeth, F::adaptive}) {
                QImage kept = noisy(format, false).copy(0, 0, width, 23);
                const QImage before = kept.copy();
                const auto fromKept = PngEncoder::encode(kept, options(1, filter));
                EXPECT_EQ(kept, before) << "the caller's picture is unchanged";
                QImage handed = before.copy();
                const auto fromHanded = PngEncoder::encode(std::move(handed), options(1, filter));
                ASSERT_TRUE(fromKept && fromHanded);
                EXPECT_EQ(*fromHanded, *fromKept)
                    << int(format) << " width " << width << " filter " << int(filter);
            }
        }
    }
    // Translucent pixels need more room than they had: the handed-over picture still encodes.
    QImage translucent = noisy(QImage::Format_ARGB32, true);
    const auto expected = PngEncoder::encode(translucent, options(1, F::paeth));
    EXPECT_EQ(PngEncoder::encode(std::move(translucent), options(1, F::paeth)), expected);
}

// A screen's worth is compressed in pieces on several threads: still one file that reads back
// to every pixel, with its density.
TEST(PngEncoder, AScreensWorthRoundTripsThroughThePieces) {
    QImage screen(1600, 1000, QImage::Format_RGB32);  // 4.8 MB of rows: two pieces
    for (int y = 0; y < screen.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(screen.scanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            row[x] =
                y < 500 ? qRgb(x % 7 * 30, y % 5 * 40, 200) : qRgb(x * y % 251, x % 256, y % 256);
    }
    PngEncoder::Options density;
    density.pixelsPerInch = 144;
    const auto png = PngEncoder::encode(screen, density);
    ASSERT_TRUE(png);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*png, "PNG"));
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), screen);
    EXPECT_EQ(decoded.dotsPerMeterX(), 5669);  // 144 per inch
}
