#include "core/images/PixelScale.h"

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

TEST(PixelScale, ThePixelUnderAPoint) {
    struct Case {
        QPointF points;
        qreal scale;
        std::optional<QPoint> pixel;
    };
    const qreal nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {
             Case{{606.5, 269.5}, 2, QPoint(1213, 539)},
             Case{{606.99, 269.74}, 2, QPoint(1213, 539)},
             Case{{0, 0}, 2, QPoint(0, 0)},
             Case{{-0.25, 3}, 2, QPoint(-1, 6)},  // left of the picture, not its first column
             Case{{1, 1}, 1, QPoint(1, 1)},
             Case{{nan, 0}, 2, std::nullopt},
             Case{{1e300, 0}, 2, std::nullopt},
         })
        EXPECT_EQ(PixelScale::pixelAt(c.points, c.scale), c.pixel)
            << c.points.x() << "," << c.points.y() << " @" << c.scale;
    // Every device pixel's corner, through points and back, at scales whose points are not
    // exact binary fractions.
    for (const qreal scale : {1.25, 1.5, 1.75, 2.5, 3.0})
        for (int pixel = 0; pixel < 4000; ++pixel) {
            const QPointF corner = PixelScale::toScreenPoint(QPoint(pixel, 7), QPoint(0, 0), scale);
            ASSERT_EQ(PixelScale::pixelAt(corner, scale), QPoint(pixel, 7)) << scale;
        }
}

// A picture opened to mark up: at one pixel per device pixel when it fits, smaller otherwise; the
// canvas keeps the picture's own pixels, so its area in points renders back to exactly them.
TEST(PixelScale, PicturesFitTheirRoomAtTheirOwnPixels) {
    struct Case {
        QSize picture;
        QSizeF room;
        qreal screenScale;
        qreal scale;  // canvas pixels per point
    };
    const Case cases[] = {
        {{800, 600}, {1400, 850}, 2, 2},               // small: as it is
        {{4000, 3000}, {1400, 850}, 2, 3000 / 770.0},  // tall for the room: its height fits
        {{2880, 1800}, {1440, 900}, 2, 1800 / 820.0},
        {{1, 1}, {200, 200}, 1.5, 1.5},
        {{30000, 20}, {1920, 1080}, 1, 30000 / 1840.0},
    };
    for (const Case& c : cases) {
        const auto fit = PixelScale::fitPicture(c.picture, c.room, c.screenScale, 40);
        ASSERT_TRUE(fit);
        EXPECT_NEAR(fit->scale, c.scale, 1e-9);
        EXPECT_GE(fit->canvas.width(), c.picture.width());
        EXPECT_GE(fit->frame.width(), c.room.width() - 1e-9);
        EXPECT_LT(fit->frame.width(), c.room.width() + 1 / fit->scale + 1e-9);
        EXPECT_EQ(fit->canvas.width() / fit->frame.width(), fit->scale);
        EXPECT_EQ(PixelScale::pictureSize(fit->area.size(), fit->scale), c.picture);
        EXPECT_EQ(PixelScale::toPixelRect(fit->area, fit->scale).toRect(),
                  QRect(fit->offset, c.picture));
        EXPECT_GE(fit->area.left(), 0);
        EXPECT_LE(fit->area.right(), fit->frame.width() + 1e-9);
    }
    EXPECT_FALSE(PixelScale::fitPicture({}, {800, 600}, 2, 40));
    EXPECT_FALSE(PixelScale::fitPicture({10, 10}, {80, 60}, 2, 40));
    EXPECT_FALSE(PixelScale::fitPicture({10, 10}, {800, 600}, 0, 40));
}
