/*
 * Checks the state behind a pinned picture without opening a window: its frame, image, scale,
 * opacity and click-through flag. Each test builds a PinState from a picture and the frame it is
 * pinned at, applies turns, zooms, resizes or wheel steps, and compares the result with worked-out
 * numbers. The picture's pixel width over the pinned width gives the scale, and the pinned width
 * also sets the upper zoom bound.
 */
#include "app/pins/PinState.h"

#include <gtest/gtest.h>

namespace {

// 40 × 20 with a red top-left and a blue bottom-right pixel, white elsewhere.
QImage marked() {
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Both marks are opaque, so the premultiplied format keeps their colours exactly and they can
    // be compared after a turn.
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(39, 19, qRgb(0, 0, 255));
    return image;
}

TEST(PinState, TurnedSizesAndPixels) {
    // A right turn takes (x, y) to (19 - y, x), so red at (0, 0) lands on (19, 0) and blue at (39,
    // 19) on (0, 39). Two marks are needed to tell a turn from a mirrored one.
    const struct {
        Turn turn;
        QSize size;
        QPoint red, blue;  // where the marked corners go
    } cases[] = {
        {Turn::right, {20, 40}, {19, 0}, {0, 39}},
        {Turn::left, {20, 40}, {0, 39}, {19, 0}},
        {Turn::flipH, {40, 20}, {39, 0}, {0, 19}},
        {Turn::flipV, {40, 20}, {0, 19}, {39, 0}},
    };
    for (const auto& c : cases) {
        const auto turned = PinState::turned(marked(), c.turn);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->size(), c.size) << int(c.turn);
        EXPECT_EQ(turned->pixel(c.red), qRgb(255, 0, 0)) << int(c.turn);
        EXPECT_EQ(turned->pixel(c.blue), qRgb(0, 0, 255)) << int(c.turn);
    }
    // An empty picture gives no result instead of an empty image.
    EXPECT_FALSE(PinState::turned(QImage(), Turn::right));
}

TEST(PinState, TurningTheWindow) {
    PinState pin(QImage(600, 200, QImage::Format_RGB32), QRectF(50, 60, 300, 100));
    pin.turn(Turn::right);
    EXPECT_EQ(pin.frame(), QRectF(50, 60, 100, 300));  // same top-left corner
    // The least width is 48 and the height follows the turned shape: 48 × 300 / 100 = 144.
    EXPECT_EQ(pin.minimumSize(), QSizeF(48, 144));
    EXPECT_EQ(pin.image().size(), QSize(200, 600));
    pin.turn(Turn::flipH);
    EXPECT_EQ(pin.frame(), QRectF(50, 60, 100, 300));
}

TEST(PinState, ZoomStaysWithinItsBoundsAboutTheTopLeft) {
    // Pinned at 200 × 100 points from a scale-2 picture.
    PinState pin(QImage(400, 200, QImage::Format_RGB32), QRectF(10, 20, 200, 100));
    EXPECT_EQ(pin.scale(), 2);
    // Asks for a width of 2, which is raised to 48; the height of 24 keeps the shape.
    pin.zoom(0.01);
    EXPECT_EQ(pin.frame(), QRectF(10, 20, 48, 24));
    // The limit counts from the pinned width, 6 × 200 = 1200, and not from the current 48.
    pin.zoom(1000);
    EXPECT_EQ(pin.frame(), QRectF(10, 20, 1200, 600));  // six times the pinned width
    pin.actualSize();
    EXPECT_EQ(pin.frame(), QRectF(10, 20, 200, 100));
    // A factor that is not a number leaves the frame alone.
    pin.zoom(std::numeric_limits<qreal>::quiet_NaN());
    EXPECT_EQ(pin.frame(), QRectF(10, 20, 200, 100));

    // Narrower than 8 points: six times the width is less than 48, and wins.
    PinState tiny(QImage(10, 10, QImage::Format_RGB32), QRectF(0, 0, 5, 5));
    // Asks for 2.5 points; the limit of 6 × 5 = 30 holds, even though it makes the pin larger.
    tiny.zoom(0.5);
    EXPECT_EQ(tiny.frame().size(), QSizeF(30, 30));
}

TEST(PinState, ResizeKeepsTheShapeAndTheFixedCorner) {
    const struct {
        Qt::Corner fixed;
        QRectF expected;
    } cases[] = {
        {Qt::TopLeftCorner, QRectF(100, 100, 300, 150)},
        {Qt::TopRightCorner, QRectF(0, 100, 300, 150)},
        {Qt::BottomLeftCorner, QRectF(100, 50, 300, 150)},
        {Qt::BottomRightCorner, QRectF(0, 50, 300, 150)},
    };
    for (const auto& c : cases) {
        // A new pin for each corner, because a resize changes the frame that the next one would
        // start from.
        PinState pin(QImage(400, 200, QImage::Format_RGB32), QRectF(100, 100, 200, 100));
        pin.resize(300, c.fixed);
        EXPECT_EQ(pin.frame(), c.expected) << int(c.fixed);
    }
    PinState pin(QImage(400, 200, QImage::Format_RGB32), QRectF(100, 100, 200, 100));
    // The width stops at 48 and the corner at (300, 200) stays, so the frame starts at 300 - 48 =
    // 252 and 200 - 24 = 176.
    pin.resize(-50, Qt::BottomRightCorner);  // dragged past the fixed corner
    EXPECT_EQ(pin.frame(), QRectF(252, 176, 48, 24));
}

TEST(PinState, WheelZoomAndOpacity) {
    const struct {
        qreal delta;
        bool precise;
        qreal width;
    } cases[] = {{1, false, 110}, {5, true, 105}, {-1, false, 90}};
    // A plain step changes the width by a tenth, while 5 precise units add only 5 percent.
    for (const auto& c : cases) {
        PinState pin(QImage(200, 100, QImage::Format_RGB32), QRectF(0, 0, 100, 50));
        pin.wheel(c.delta, c.precise, false);
        EXPECT_DOUBLE_EQ(pin.frame().width(), c.width);
        EXPECT_DOUBLE_EQ(pin.frame().height(), c.width / 2);
    }
    PinState pin(QImage(200, 100, QImage::Format_RGB32), QRectF(0, 0, 100, 50));
    // Twenty steps are more than the range holds, so this also shows that the opacity stops at 0.2
    // and, on the way back, at 1.0.
    for (int i = 0; i < 20; ++i) pin.wheel(-1, false, true);
    EXPECT_DOUBLE_EQ(pin.opacity(), 0.2);
    for (int i = 0; i < 20; ++i) pin.wheel(1, false, true);
    EXPECT_DOUBLE_EQ(pin.opacity(), 1.0);
    EXPECT_EQ(pin.frame().width(), 100);  // Alt changes opacity only
}

TEST(PinState, ClickThroughOpacity) {
    PinState pin(QImage(20, 20, QImage::Format_RGB32), QRectF(0, 0, 20, 20));
    pin.setClickThrough(true);
    EXPECT_TRUE(pin.clickThrough());
    EXPECT_DOUBLE_EQ(pin.opacity(), 0.7);
    // Taking clicks again sets 0.9, not full opacity.
    pin.setClickThrough(false);
    EXPECT_DOUBLE_EQ(pin.opacity(), 0.9);
    for (int i = 0; i < 10; ++i) pin.wheel(-1, false, true);
    pin.setClickThrough(true);
    EXPECT_DOUBLE_EQ(pin.opacity(), 0.2);  // never raised by letting clicks through
}

}  // namespace
