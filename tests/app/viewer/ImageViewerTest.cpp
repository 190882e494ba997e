/*
 * Checks that there is one viewer per picture and that keys and double-clicks change its zoom,
 * copy or close it. Viewers are held in one static list, so the fixture empties it after each
 * test, even a failed one. A picture is recognised by its shared image data and not by its pixels:
 * a copied QImage finds its viewer again, while an equal one painted anew gets another.
 */
#include "app/viewer/ImageViewer.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Viewers : ::testing::Test {
    ~Viewers() override { ImageViewer::closeAll(); }
};

QImage picture() {
    QImage image(3000, 2000, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

TEST_F(Viewers, OnePerPictureAndEscapeCloses) {
    const QImage first = picture();
    const QImage copy = first;  // the same picture
    ImageViewer* viewer = ImageViewer::show(first, "Ask AI screenshot");
    EXPECT_EQ(ImageViewer::show(copy, "Ask AI screenshot"), viewer);
    EXPECT_EQ(ImageViewer::viewers().size(), 1u);
    ImageViewer* other = ImageViewer::show(picture(), "Ask AI screenshot");  // looks the same
    EXPECT_NE(other, viewer);
    EXPECT_EQ(ImageViewer::viewers().size(), 2u);
    EXPECT_TRUE(viewer->help().endsWith("3000 × 2000"));
    EXPECT_EQ(viewer->windowTitle(), "Ask AI screenshot");

    // Keys go to the picture inside the viewer, yet Escape must close the whole viewer.
    QTest::keyClick(&viewer->picture(), Qt::Key_Escape);
    EXPECT_EQ(ImageViewer::viewers().size(), 1u);
    ImageViewer::close(picture());  // no viewer shows that one
    EXPECT_EQ(ImageViewer::viewers().size(), 1u);
}

TEST_F(Viewers, KeysZoomFitAndCopy) {
    ImageViewer* viewer = ImageViewer::show(picture(), "Picture");
    PictureView& view = viewer->picture();
    // The fitted magnification depends on the size of the view, so the window has to be up before
    // it is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_TRUE(view.zoom().fitted());
    const qreal fitted = view.zoom().magnification();
    QTest::keyClick(&view, Qt::Key_Plus);
    // Plus multiplies by 1.25 and Minus divides by it, which leads back to the start.
    EXPECT_NEAR(view.zoom().magnification(), fitted * 1.25, 1e-9);
    QTest::keyClick(&view, Qt::Key_Minus);
    EXPECT_NEAR(view.zoom().magnification(), fitted, 1e-9);
    QTest::keyClick(&view, Qt::Key_1);
    EXPECT_EQ(view.zoom().magnification(), 1);
    QTest::keyClick(&view, Qt::Key_0);
    EXPECT_TRUE(view.zoom().fitted());
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(3000, 2000));
    // Double-click: actual size, then fitted again.
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(view.zoom().magnification(), 1);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(view.zoom().fitted());
}

}  // namespace
