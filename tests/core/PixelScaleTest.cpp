#include "PixelScale.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PixelScale, ConvertsBetweenPointsAndPixels) {
    EXPECT_EQ(PixelScale::toPixels(QSizeF(1440, 900), 2), QSize(2880, 1800));
    EXPECT_EQ(PixelScale::toPixels(QSizeF(100.25, 0.5), 2), QSize(201, 1));
    EXPECT_EQ(PixelScale::toPixels(QSizeF(10, 10), std::numeric_limits<double>::quiet_NaN()),
              QSize(10, 10));

    // A screen keeps its device-pixel origin; only the size is in points.
    const QRect right = PixelScale::screenPixels(QRect(1024, 0, 512, 384), 2);
    EXPECT_EQ(right, QRect(1024, 0, 1024, 768));
    EXPECT_EQ(PixelScale::toScreenPoints(QRect(1124, 50, 400, 200), right, 2),
              QRectF(50, 25, 200, 100));
    // A window left of the screen lands at negative points.
    EXPECT_EQ(PixelScale::toScreenPoints(QRect(824, 0, 400, 200), right, 2),
              QRectF(-100, 0, 200, 100));

    QImage image(2880, 1800, QImage::Format_RGB32);
    EXPECT_DOUBLE_EQ(PixelScale::imageScale(image, 1440), 2.0);
    EXPECT_DOUBLE_EQ(PixelScale::imageScale(image, 0), 1.0);
    EXPECT_EQ(PixelScale::atScale(image, 2).deviceIndependentSize(), QSizeF(1440, 900));
}
