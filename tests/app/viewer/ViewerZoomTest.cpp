#include "app/viewer/ViewerZoom.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(ViewerZoom, FitLeavesTwelvePointsAround) {
    // A 3000 × 2000-pixel picture at scale 2 in a 1224 × 800 area.
    ViewerZoom zoom(QSizeF(1500, 1000), QSizeF(1224, 800));
    EXPECT_NEAR(zoom.magnification(), 0.776, 1e-9);
    EXPECT_TRUE(zoom.fitted());
    // Centred both ways: the picture is 1164 × 776.
    EXPECT_NEAR(zoom.pictureRect().left(), 30, 1e-9);
    EXPECT_NEAR(zoom.pictureRect().top(), 12, 1e-9);
    // A picture that fits is shown at actual size, centred, not blown up (it would look soft);
    // a huge one is not shrunk below 0.05.
    for (const QSizeF small : {QSizeF(2, 2), QSizeF(600, 400), QSizeF(1200, 776)}) {
        const ViewerZoom fits(small, QSizeF(1224, 800));
        EXPECT_EQ(fits.magnification(), 1) << small.width();
        EXPECT_TRUE(fits.fitted());
        EXPECT_EQ(fits.pictureRect().center(), QPointF(612, 400)) << small.width();
    }
    EXPECT_EQ(ViewerZoom(QSizeF(100000, 100000), QSizeF(1224, 800)).magnification(), 0.05);
}

TEST(ViewerZoom, WheelStepsAndBounds) {
    ViewerZoom zoom(QSizeF(1500, 1000), QSizeF(1224, 800));
    zoom.zoomTo(1);
    // A notch is one step; a touchpad's many small steps add up to as much, never more.
    for (int i = 0; i < 5; ++i) zoom.wheel(120, QPointF(600, 400));
    for (int i = 0; i < 40; ++i) zoom.wheel(3, QPointF(600, 400));
    EXPECT_NEAR(zoom.magnification(), std::pow(1.2, 6), 1e-9);  // about 2.99
    EXPECT_FALSE(zoom.fitted());
    for (int i = 0; i < 40; ++i) zoom.wheel(-3, QPointF(600, 400));
    EXPECT_NEAR(zoom.magnification(), std::pow(1.2, 5), 1e-9);
    for (int i = 0; i < 20; ++i) zoom.wheel(120, QPointF(600, 400));
    EXPECT_EQ(zoom.magnification(), 16);
    for (int i = 0; i < 60; ++i) zoom.wheel(-120, QPointF(600, 400));
    EXPECT_EQ(zoom.magnification(), 0.05);
    const qreal before = zoom.magnification();
    zoom.wheel(0, QPointF(600, 400));
    EXPECT_EQ(zoom.magnification(), before);
}

TEST(ViewerZoom, ZoomKeepsThePointUnderThePointer) {
    ViewerZoom zoom(QSizeF(1500, 1000), QSizeF(1224, 800));
    zoom.zoomTo(1);
    const QPointF at(300, 200);
    const QPointF under = zoom.origin() + at / zoom.magnification();
    zoom.zoomBy(2, at);
    EXPECT_NEAR((zoom.origin() + at / zoom.magnification()).x(), under.x(), 1e-9);
    EXPECT_NEAR((zoom.origin() + at / zoom.magnification()).y(), under.y(), 1e-9);
}

TEST(ViewerZoom, DoubleClickAndResize) {
    ViewerZoom zoom(QSizeF(1500, 1000), QSizeF(1224, 800));
    zoom.toggleActualSize(QPointF(100, 100));
    EXPECT_EQ(zoom.magnification(), 1);
    EXPECT_FALSE(zoom.fitted());
    zoom.setViewport(QSizeF(800, 600));  // a zoomed picture stays as it is
    EXPECT_EQ(zoom.magnification(), 1);
    zoom.toggleActualSize(QPointF(100, 100));
    EXPECT_TRUE(zoom.fitted());
    zoom.setViewport(QSizeF(624, 424));  // a fitted one follows the window
    EXPECT_NEAR(zoom.magnification(), 0.4, 1e-9);
}

TEST(ViewerZoom, DragStaysWithinAndSmallPicturesStayCentred) {
    ViewerZoom zoom(QSizeF(1500, 1000), QSizeF(1224, 800));
    zoom.zoomTo(1);
    zoom.drag(QPointF(-100000, -100000));  // as far as it goes: the bottom-right corner
    EXPECT_EQ(zoom.pictureRect().bottomRight(), QPointF(1224, 800));
    zoom.drag(QPointF(100000, 100000));
    EXPECT_EQ(zoom.pictureRect().topLeft(), QPointF(0, 0));
    zoom.zoomTo(0.1);
    for (const QPointF& by : {QPointF(50, 0), QPointF(0, -70)}) {
        zoom.drag(by);
        EXPECT_EQ(zoom.pictureRect().center(), QPointF(612, 400));
    }
}

}  // namespace
