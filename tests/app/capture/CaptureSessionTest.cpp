#include "app/capture/CaptureSession.h"

#include "Fakes.h"
#include "app/base/Hud.h"
#include "app/base/Settings.h"
#include "app/capture/OverlayWindow.h"
#include "app/editor/OverlayView.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Delivered synchronously, so the view's hover state can be checked right after the call. Both
// button arguments are empty, which makes it a hover and not a drag.
void moveMouse(QWidget* widget, QPointF to) {
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Finds the alert among the top-level widgets because CaptureSession::explain hands none back.
// Null when no message box is visible, so callers assert before using it.
QMessageBox* openAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

}  // namespace

TEST(CaptureSession, OffersOnlyOrdinaryWindowsOfOtherProgramsAboveTheMinimumSize) {
    const qint64 own = 4242;
    struct Case {
        WindowInfo window;
        qreal scale;
        bool offered;
    };
    // Window rectangles are in pixels while the limit is in points: at scale 2, 80 pixels are 40
    // points and refused, 82 are 41 and taken. The 40 × 300 window shows that one short side is
    // enough to refuse it.
    const Case cases[] = {
        {{QRect(10, 10, 300, 200), 77, true}, 1, true},
        {{QRect(10, 10, 300, 200), own, true}, 1, false},  // our own
        {{QRect(0, 0, 1280, 30), 77, false}, 1, false},    // a dock or menu
        {{QRect(10, 10, 40, 300), 77, true}, 1, false},    // 40 points is not more than 40
        {{QRect(10, 10, 41, 41), 77, true}, 1, true},
        {{QRect(10, 10, 80, 300), 77, true}, 2, false},  // 40 points at scale 2
        {{QRect(10, 10, 82, 82), 0, true}, 2, true},     // owner unknown
    };
    for (const Case& c : cases) {
        // One window per call, so a size of 1 or 0 is the verdict on that window alone.
        const auto offered = CaptureSession::pickable({c.window}, own, c.scale);
        EXPECT_EQ(offered.size(), c.offered ? 1u : 0u)
            << c.window.pixels.width() << " at " << c.scale;
    }
    // Front-to-back order is kept.
    const auto order = CaptureSession::pickable(
        {{QRect(0, 0, 100, 100), 1, true}, {QRect(50, 50, 100, 100), 2, true}}, own, 1);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], QRect(0, 0, 100, 100));
}

TEST(CaptureSession, CoversTheScreenAndClosesOnceOnEscapeOrRightClick) {
    SolidScreenGrabber grabber;
    FixedWindowList windows;
    OverlayWindows overlays;
    windows.windows = {{QRect(100, 100, 200, 150), 77, true}};
    for (auto close :
         {+[](OverlayView* v) { QTest::keyClick(v, Qt::Key_Escape); },
          +[](OverlayView* v) { QTest::mouseClick(v, Qt::RightButton, {}, QPoint(5, 5)); }}) {
        int closed = 0;
        auto started = CaptureSession::start(grabber, windows, overlays, [&] { ++closed; });
        ASSERT_TRUE(started.ok());
        CaptureSession& session = *started.value();
        ASSERT_EQ(session.windows().size(), size_t(QGuiApplication::screens().size()));
        OverlayWindow* window = session.windows().front();
        OverlayView* view = window->overlay();
        EXPECT_EQ(window->geometry(), window->screen()->geometry());
        EXPECT_TRUE(window->isKey());
        ASSERT_EQ(view->document().windows().size(), 1u);
        EXPECT_EQ(view->document().windows()[0], QRectF(100, 100, 200, 150));

        // The frozen picture, dimmed, with the hovered window outlined.
        moveMouse(view, QPointF(150, 150));
        ASSERT_TRUE(view->hoveredWindow());
        const QImage painted = view->grab().toImage();
        const QColor dimmed = painted.pixelColor(20, 20);
        EXPECT_NEAR(dimmed.red(), 0x33 * 0.55, 2);
        EXPECT_NEAR(dimmed.blue(), 0x99 * 0.55, 2);
        EXPECT_EQ(painted.pixelColor(98, 150), view->palette().color(QPalette::Highlight));
        EXPECT_EQ(painted.pixelColor(150, 150), dimmed);

        close(view);
        EXPECT_EQ(closed, 1);
        EXPECT_TRUE(session.windows().empty());
        EXPECT_FALSE(window->isVisible());
        // The next capture reuses the window with an editor of its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window->overlay(), nullptr);
        EXPECT_EQ(overlays.forScreen(window->screen()), window);
    }
}

TEST(CaptureSession, ScreensThatCannotBeReadAreLeftOutAndNoneIsAnError) {
    SolidScreenGrabber grabber;
    grabber.fail = true;
    FixedWindowList windows;
    OverlayWindows overlays;
    auto started = CaptureSession::start(grabber, windows, overlays, [] {});
    ASSERT_FALSE(started.ok());
    // The general sentence comes first, then the grabber's own reason.
    EXPECT_EQ(started.failure().message, "No screen could be captured. grab refused");

    // However often it is asked, one alert, with the reason.
    for (int press = 0; press < 5; ++press) CaptureSession::explain(started.failure(), grabber);
    int alerts = 0;
    // Counted here because openAlert stops at the first visible box and would not notice a second.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) ++alerts;
    EXPECT_EQ(alerts, 1);
    QMessageBox* alert = openAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Kelvane can't see the screen yet");
    EXPECT_EQ(alert->informativeText(), "Advice.\n\n(No screen could be captured. grab refused)");
    EXPECT_EQ(alert->buttons().size(), 1);  // nothing to open in settings here: just "Cancel"
    // Left open, it would be found by any later search of the top-level widgets.
    alert->close();
}

TEST(CaptureSession, ASelectionOnOneScreenClearsTheOthers) {
    SolidScreenGrabber grabber;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage image = grabber.grab(screen).value();
    // Built without start, so that two overlays on the same screen can play the part of two
    // screens.
    CaptureSession session([] {});
    OverlayWindow first(screen), second(screen);
    for (OverlayWindow* window : {&first, &second}) {
        window->begin(image, {}, &session);
        session.add(window);
    }
    OverlayView* a = first.overlay();
    OverlayView* b = second.overlay();
    a->document().selectArea(QRectF(10, 10, 100, 100));
    b->document().selectArea(QRectF(20, 20, 50, 50));
    // Both areas exist at this point; the window passed in keeps its own and the other one loses
    // it.
    session.began(&second);
    EXPECT_FALSE(a->document().selection());
    EXPECT_TRUE(b->document().selection());
}

// A grab that waits for the desktop (a portal) keeps the event loop running: past a second it
// says what is happening, and the message goes when the picture is there.
TEST(CaptureSession, ASlowGrabSaysSoAndTheMessageGoesWithIt) {
    struct SlowGrabber : SolidScreenGrabber {
        QString saidMeanwhile;
        Result<QImage> grab(QScreen* screen) override {
            // Longer than the one second after which the message is due, and it lets the timers
            // run.
            QTest::qWait(1300);
            // Read during the grab, since the message is gone once start has returned. The panel
            // can be null.
            if (HUD::panel()) saidMeanwhile = HUD::panel()->accessibleName();
            return SolidScreenGrabber::grab(screen);
        }
    } grabber;
    FixedWindowList windows;
    OverlayWindows overlays;
    int closed = 0;
    auto session = CaptureSession::start(grabber, windows, overlays, [&] { ++closed; });
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(grabber.saidMeanwhile, "Taking the screenshot…");
    QTest::qWait(50);
    EXPECT_FALSE(HUD::panel() && HUD::panel()->isVisible());
    session.value()->finish();
}

// Kelvane's own messages stay out of the picture: the one showing goes before the grab, one asked
// for while the grab waits (through a portal) shows after it.
TEST(CaptureSession, MessagesWaitWhileTheCompositorTakesThePicture) {
    struct PortalLikeGrabber : SolidScreenGrabber {
        bool messageMeanwhile = false;
        Result<QImage> grab(QScreen* screen) override {
            HUD::show(QStringLiteral("Copied to clipboard"));  // from a queued event
            QTest::qWait(100);
            messageMeanwhile = HUD::panel() && HUD::panel()->isVisible();
            return SolidScreenGrabber::grab(screen);
        }
    } grabber;
    FixedWindowList windows;
    OverlayWindows overlays;
    HUD::show(QStringLiteral("Kelvane is running"));
    auto session = CaptureSession::start(grabber, windows, overlays, [] {});
    ASSERT_TRUE(session.ok());
    EXPECT_FALSE(grabber.messageMeanwhile);
    QTest::qWait(50);
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(), "Copied to clipboard");
    session.value()->finish();
    HUD::hide();
}

// The first three captures say how to choose an area, on the pointer's screen, until an area is
// chosen; where no window can be picked (Wayland) the hint leaves that out.
TEST(CaptureSession, TheFirstCapturesSayHowToChoose) {
    Settings::set(Settings::CaptureHintsShown, 0);
    SolidScreenGrabber grabber;
    FixedWindowList windows;
    OverlayWindows overlays;
    const auto hintOfACapture = [&] {
        auto started = CaptureSession::start(grabber, windows, overlays, [] {});
        EXPECT_TRUE(started.ok());
        if (!started.ok()) return std::optional<QString>();
        OverlayView* view = nullptr;
        for (OverlayWindow* window : started.value()->windows())
            if (window->isKey()) view = window->overlay();
        const std::optional<QString> hint = view ? view->hintMessage() : std::nullopt;
        if (hint) {
            // Drawn near the bottom, in the middle; gone once an area is chosen.
            const QImage painted = view->grab().toImage();
            const QPoint middle(view->width() / 2, view->height() - 72 - 12);
            EXPECT_NE(painted.pixelColor(middle), painted.pixelColor(20, 20));
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            const QImage chosen = view->grab().toImage();
            EXPECT_NE(chosen.pixelColor(middle), painted.pixelColor(middle));
        }
        QTest::keyClick(view, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return hint;
    };
    windows.windows = {{QRect(100, 100, 200, 150), 77, true}};
    EXPECT_EQ(hintOfACapture(), "Drag to select · click a window · Esc to cancel");
    windows.windows = {};
    EXPECT_EQ(hintOfACapture(), "Drag to select · Esc to cancel");
    EXPECT_TRUE(hintOfACapture());
    EXPECT_FALSE(hintOfACapture());
    EXPECT_EQ(Settings::integer(Settings::CaptureHintsShown), 3);
}

// A copy on one screen ends the capture on all of them, and lets the other screens' pictures go:
// a key already on its way to another screen's editor takes nothing from it.
TEST(CaptureSession, AResultOnOneScreenRetiresTheOtherScreensEditors) {
    SolidScreenGrabber grabber;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage image = grabber.grab(screen).value();
    int closed = 0;
    CaptureSession session([&] { ++closed; });
    OverlayWindow first(screen), second(screen);
    for (OverlayWindow* window : {&first, &second}) {
        window->begin(image, {}, &session);
        session.add(window);
    }
    const QPointer<OverlayView> other = second.overlay();
    first.overlay()->document().selectArea(QRectF(10, 10, 100, 100));
    other->document().selectArea(QRectF(20, 20, 50, 50));
    QTest::keyClick(first.overlay(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(closed, 1);
    const QSize copied = QGuiApplication::clipboard()->image().size();
    ASSERT_FALSE(copied.isEmpty());
    ASSERT_TRUE(other);  // deleted only once the event loop runs
    QTest::keyClick(other, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(other->renderResult(true));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), copied);
}
