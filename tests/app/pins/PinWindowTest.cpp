#include "app/base/Hud.h"
#include "app/pins/PinWindow.h"
#include "app/vision/VisionTools.h"
#include "platform/tesseract/TesseractRecognizer.h"

#include "TextPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every test leaves no pin behind.
struct Pins : ::testing::Test {
    ~Pins() override { PinWindow::closeAll(); }
    static PinWindow* open() {
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        return PinWindow::open(picture, QRectF(30, 40, 200, 100));
    }
};

TEST_F(Pins, KeysTurnNudgeAndClose) {
    PinWindow* pin = open();
    ASSERT_EQ(PinWindow::pins().size(), 1u);
    EXPECT_EQ(pin->geometry(), QRect(30, 40, 200, 100));
    QTest::keyClick(pin, Qt::Key_R);
    EXPECT_EQ(pin->geometry(), QRect(30, 40, 100, 200));
    QTest::keyClick(pin, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(pin, Qt::Key_Up);
    EXPECT_EQ(pin->geometry().topLeft(), QPoint(40, 39));
    QTest::keyClick(pin, Qt::Key_Escape);
    EXPECT_TRUE(PinWindow::pins().empty());
}

// A white pin over a white window, or a black one over a black window, still shows its edge.
TEST_F(Pins, TheEdgeShowsOnWhiteAndOnBlack) {
    for (const QColor fill : {QColor(Qt::white), QColor(Qt::black)}) {
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(fill);
        PinWindow* pin = PinWindow::open(picture, QRectF(30, 40, 200, 100));
        const QImage shown = pin->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int middle = qGray(shown.pixel(shown.width() / 2, shown.height() / 2));
        const int outer = qGray(shown.pixel(shown.width() / 2, 0));
        const int inner = qGray(shown.pixel(shown.width() / 2, int(shown.devicePixelRatio())));
        EXPECT_EQ(middle, qGray(fill.rgb()));
        EXPECT_GT(std::max(std::abs(outer - middle), std::abs(inner - middle)), 40)
            << fill.name().toStdString() << " " << outer << " " << inner;
        pin->close();
    }
}

TEST_F(Pins, AltWheelChangesTheOpacityAsQtDeliversIt) {
    PinWindow* pin = open();
    const auto turn = [&](QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(50, 50), pin->mapToGlobal(QPointF(50, 50)), QPoint(), angle,
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pin, &event);
    };
    // With Alt held, Qt turns the wheel's vertical notch into a horizontal one.
    turn(QPoint(-120, 0), Qt::AltModifier);
    EXPECT_LT(pin->state().opacity(), 1.0);
    EXPECT_EQ(pin->geometry().size(), QSize(200, 100)) << "Alt changes opacity only";
    const qreal lower = pin->state().opacity();
    turn(QPoint(0, 120), Qt::AltModifier);  // a wheel that stays vertical works as well
    EXPECT_GT(pin->state().opacity(), lower);
    turn(QPoint(-120, 0), Qt::NoModifier);  // a sideways scroll without Alt does nothing
    EXPECT_EQ(pin->geometry().size(), QSize(200, 100));
}

TEST_F(Pins, EdgesResizeKeepingTheShape) {
    PinWindow* pin = open();  // 200 × 100 at (30, 40)
    const auto dragBy = [&](QPoint from, QPoint by) {
        QTest::mousePress(pin, Qt::LeftButton, {}, from);
        const QPointF to = from + by;
        QMouseEvent move(QEvent::MouseMove, to, pin->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(pin, &move);
        QTest::mouseRelease(pin, Qt::LeftButton, {}, (from + by));
    };
    // The bottom-right corner (grabbed 2 points inside) to 100 points further right: the moving
    // edge follows the pointer, the height keeps the shape.
    dragBy({198, 98}, {100, 0});
    EXPECT_EQ(pin->geometry(), QRect(30, 40, 298, 149));
    // The left edge (1 point inside) 151 points in: the right edge stays where it was.
    dragBy({1, 75}, {151, 0});
    EXPECT_EQ(pin->geometry(), QRect(182, 40, 146, 73));
}

TEST_F(Pins, AHugePictureFitsItsScreen) {
    // A long scrolling capture: 400 × 60,000 pixels at scale 2.
    QImage tall(400, 60000, QImage::Format_RGB32);
    tall.fill(Qt::white);
    PinWindow* pin = PinWindow::open(tall, QRectF(0, 0, 200, 30000));
    const QRect screen = pin->screen()->geometry();
    EXPECT_LE(pin->height(), screen.height());
    EXPECT_LE(pin->width(), screen.width());
    EXPECT_TRUE(screen.intersects(pin->geometry()));
    // Shrunk to fit, it still knows its real size: scale 2, and Actual Size is 200 points wide.
    EXPECT_EQ(pin->state().scale(), 2);
    QTest::keyClick(pin, Qt::Key_0);
    EXPECT_NEAR(pin->state().frame().width(), 200, 1e-9);
}

TEST_F(Pins, AnyNumberOpenAndDoubleClickClosesOne) {
    PinWindow* first = open();
    open();
    ASSERT_EQ(PinWindow::pins().size(), 2u);
    QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(PinWindow::pins().size(), 1u);
    EXPECT_NE(PinWindow::pins().front(), first);
}

TEST_F(Pins, ClickThroughAndBackFromTheMenu) {
    PinWindow* pin = open();
    EXPECT_FALSE(PinWindow::anyClickThrough());
    QTest::keyClick(pin, Qt::Key_T);
    EXPECT_TRUE(PinWindow::anyClickThrough());
    // No tray here: the message says what brings the clicks back.
    ASSERT_TRUE(HUD::panel());
    EXPECT_TRUE(HUD::panel()->accessibleName().contains("kelvane --pins-clickable"));
    EXPECT_TRUE(pin->windowHandle()->flags() & Qt::WindowTransparentForInput);
    EXPECT_NEAR(pin->windowOpacity(), 0.7, 0.01);  // windows keep 256 levels
    PinWindow::makeAllClickable();
    EXPECT_FALSE(PinWindow::anyClickThrough());
    EXPECT_FALSE(pin->windowHandle()->flags() & Qt::WindowTransparentForInput);
    EXPECT_NEAR(pin->windowOpacity(), 0.9, 0.01);
    EXPECT_EQ(pin->geometry(), QRect(30, 40, 200, 100));
}

TEST_F(Pins, CopyTakesThePictureAsTurned) {
    PinWindow* pin = open();
    QTest::keyClick(pin, Qt::Key_L);
    QTest::keyClick(pin, Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(200, 400));
    EXPECT_EQ(PinWindow::pins().size(), 1u);  // copying does not close it
    // The context menu has its items in order.
    QStringList titles;
    for (QAction* item : pin->contextMenu()->actions())
        if (!item->isSeparator()) titles << item->text();
    EXPECT_EQ(titles, (QStringList{"Copy", "Copy Text", "Save…", "Rotate Right", "Rotate Left",
                                   "Flip Horizontally", "Flip Vertically", "Actual Size",
                                   "Let Clicks Through", "Opacity", "Close"}));
}

// Where the window manager takes Alt and the wheel for itself, the menu sets the opacity.
TEST_F(Pins, TheMenuStepsTheOpacity) {
    PinWindow* pin = open();
    QMenu* opacity = nullptr;
    for (QAction* item : pin->contextMenu()->actions())
        if (item->text() == u"Opacity") opacity = item->menu();
    ASSERT_TRUE(opacity);
    QStringList steps;
    for (QAction* step : opacity->actions()) steps << step->text();
    EXPECT_EQ(steps, (QStringList{"100%", "80%", "60%", "40%", "20%"}));
    opacity->actions()[3]->trigger();
    EXPECT_NEAR(pin->windowOpacity(), 0.4, 0.01);
    emit opacity->aboutToShow();
    EXPECT_TRUE(opacity->actions()[3]->isChecked());
    EXPECT_FALSE(opacity->actions()[0]->isChecked());
}

TEST_F(Pins, CopyTextReadsThePicture) {
    VisionTools vision(std::make_unique<TesseractRecognizer>());
    const QImage picture = textPicture({800, 120}, {{"Pinned words to copy", {30, 75}}}, 36);
    PinWindow* pin = PinWindow::open(picture, QRectF(10, 10, 400, 60));
    QApplication::clipboard()->clear();
    QTest::keyClick(pin, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return !QApplication::clipboard()->text().isEmpty(); }, 20000));
    EXPECT_EQ(QApplication::clipboard()->text(), "Pinned words to copy");
}

}  // namespace
