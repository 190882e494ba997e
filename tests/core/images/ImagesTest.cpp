/*
 * Checks the picture helpers on images small enough to work out by hand: making surfaces,
 * cropping, encoding, decoding and reading single pixels. Three of the four tests start from one
 * two-colour picture, so a wrong offset shows up as a wrong colour or size. Bad input must come
 * back as an empty or failed result, checked beside the good cases.
 */
#include "core/images/Images.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Red fills columns 0 to 19 and blue columns 20 to 39, so a pixel's colour tells which half it
// came from.
QImage quarters() {
    QImage image(40, 20, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 20, 20, Qt::red);
    p.fillRect(20, 0, 20, 20, Qt::blue);
    return image;
}

}  // namespace

TEST(Images, SurfacesUseTheStandardAndOpaqueFormats) {
    auto standard = Images::makeSurface(QSize(3, 2), Images::Surface::Standard);
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(standard->pixel(1, 1), 0u);  // cleared to transparent
    // One pixel read as a 32-bit word is 0xAARRGGBB.
    standard->setPixelColor(0, 0, QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(standard->constBits())[0], 0xff112233u);

    auto opaque = Images::makeSurface(QSize(3, 2), Images::Surface::Opaque);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->format(), QImage::Format_RGB32);

    EXPECT_FALSE(Images::makeSurface(QSize(0, 5), Images::Surface::Standard));
    EXPECT_FALSE(Images::makeSurface(QSize(-1, 5), Images::Surface::Opaque));

    // Four bytes a pixel, three pixels a row and two rows; a row is therefore 12 bytes, the length
    // passed below. The buffer has to outlive the surface drawn over it.
    std::vector<uchar> buffer(4 * 3 * 2, 0);
    auto over = Images::makeSurface(buffer.data(), QSize(3, 2), 12, Images::Surface::Standard);
    ASSERT_TRUE(over);
    over->fill(QColor(255, 0, 0));
    // Word 5 is the last pixel: row 1 times 3, plus column 2.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(buffer.data())[5], 0xffff0000u);  // drew into it
    // Three pixels need 12 bytes, so rows of 8 would overlap.
    EXPECT_FALSE(Images::makeSurface(buffer.data(), QSize(3, 2), 8, Images::Surface::Standard));
}

TEST(Images, CropTakesThePixelsInsideTheImage) {
    const QImage image = quarters();
    auto right = Images::crop(image, QRect(20, 0, 20, 20));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->size(), QSize(20, 20));
    EXPECT_EQ(right->pixelColor(0, 0), QColor(Qt::blue));

    // Only columns 30 to 39 and rows 10 to 19 lie inside the picture, hence 10 by 10.
    auto overhanging = Images::crop(image, QRect(30, 10, 50, 50));
    ASSERT_TRUE(overhanging);
    EXPECT_EQ(overhanging->size(), QSize(10, 10));

    EXPECT_FALSE(Images::crop(image, QRect(40, 0, 5, 5)));
    EXPECT_FALSE(Images::crop(image, QRect(-10, -10, 5, 5)));
    EXPECT_FALSE(Images::crop(QImage(), QRect(0, 0, 1, 1)));
}

TEST(Images, EncodesAndDecodesRoundTrip) {
    const QImage image = quarters();
    auto png = Images::png(image);
    ASSERT_TRUE(png.ok());
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    auto back = Images::decode(png.value());
    ASSERT_TRUE(back);
    // PNG is lossless, so the pixels must match exactly once both pictures have the same format.
    EXPECT_EQ(back->convertToFormat(QImage::Format_RGB32), image);

    auto jpeg = Images::jpeg(image);
    ASSERT_TRUE(jpeg.ok());
    EXPECT_TRUE(jpeg->startsWith("\xff\xd8"));
    auto decoded = Images::decode(jpeg.value());
    ASSERT_TRUE(decoded);
    // JPEG is lossy, so red may drift a little; the pixel lies well away from the colour edge at
    // column 20.
    EXPECT_LT(std::abs(decoded->pixelColor(5, 5).red() - 255), 8);
    // A lower quality gives a smaller file: the factor reaches the encoder.
    QImage noisy(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            noisy.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    EXPECT_LT(Images::jpeg(noisy, 0.3)->size(), Images::jpeg(noisy)->size());

    EXPECT_FALSE(Images::png(QImage()).ok());
    EXPECT_FALSE(Images::decode("not an image"));
    EXPECT_FALSE(Images::decode({}));
}

TEST(Images, ReadsPixelsOnlyInsideTheImage) {
    const QImage image = quarters();
    EXPECT_EQ(Images::pixelColor(image, QPoint(39, 19)), QColor(Qt::blue));
    EXPECT_FALSE(Images::pixelColor(image, QPoint(40, 0)));
    EXPECT_FALSE(Images::pixelColor(image, QPoint(0, -1)));
}
