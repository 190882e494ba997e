/*
 * Puts windows of known place and size on an X server of the test's own and checks which
 * rectangles CaptureSession::pickable leaves from X11WindowList's list. The same scene is checked
 * twice: on a bare server, where the exact list and its order are compared, and under openbox,
 * where sizes are matched by range because the frame adds to them. The server must be up before
 * the scene is built, and in the second test the window manager too.
 */
#include "Kelvane.h"
#include "app/capture/CaptureSession.h"
#include "platform/x11/X11WindowList.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>

#include <gtest/gtest.h>

namespace {

struct Scene {
    explicit Scene(const XServer& x)
        : app(x),
          gui(app.argc, app.argv),
          normal(x, QRect(50, 60, 300, 200), 0xff0000),
          dock(x, QRect(0, 770, 1280, 30), 0x00ff00, true),
          small(x, QRect(700, 100, 40, 40), 0x0000ff),
          barely(x, QRect(800, 100, 41, 50), 0xffff00) {
        own.setGeometry(400, 400, 300, 200);
        own.show();
    }
    // Declaration order matters: gui is built from app's argc and argv, and QGuiApplication needs
    // them for as long as it lives.
    OnDisplay app;
    QGuiApplication gui;
    // small and barely sit on either side of the size limit: 40x40 is left out, 41x50 is offered.
    TestWindow normal, dock, small, barely;
    QRasterWindow own;
};

// Whether a window manager has said it runs (the root's _NET_SUPPORTING_WM_CHECK).
bool managed(const XServer& x) {
    QProcess xprop;
    xprop.setProcessEnvironment(x.environment());
    xprop.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
    if (!xprop.waitForFinished(5000)) xprop.kill();
    return xprop.readAllStandardOutput().contains("window id");
}

std::string described(const std::vector<QRect>& windows) {
    std::string text;
    for (const QRect& r : windows)
        text += QStringLiteral("%1x%2+%3+%4 ")
                    .arg(r.width())
                    .arg(r.height())
                    .arg(r.x())
                    .arg(r.y())
                    .toStdString();
    return text;
}

std::vector<QRect> offered() {
    X11WindowList list;
    return CaptureSession::pickable(list.list(), QCoreApplication::applicationPid(), 1);
}

}  // namespace

TEST(WindowList, WithoutAWindowManagerOffersOtherProgramsWindows) {
    XServer x;
    ASSERT_TRUE(x.ok());
    Scene scene(x);
    // Until the window is exposed, its absence from the list would prove nothing.
    ASSERT_TRUE(waitFor([&] { return scene.own.isExposed(); }));
    // Front to back: the window mapped last is on top.
    EXPECT_EQ(offered(), (std::vector<QRect>{QRect(800, 100, 41, 50), QRect(50, 60, 300, 200)}));
}

TEST(WindowList, WithAWindowManagerOffersWholeFrames) {
    XServer x;
    ASSERT_TRUE(x.ok());
    QProcess wm;
    wm.setProcessEnvironment(x.environment());
    wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(wm.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return managed(x); }, 20000));
    Scene scene(x);
    // Managed and framed: the normal window is offered as its frame, larger than the client.
    const auto framed = [](const std::vector<QRect>& windows) {
        // Strictly above 300x200, so the bare client does not match before it is framed.
        return std::find_if(windows.begin(), windows.end(), [](QRect r) {
            return r.width() > 300 && r.width() < 340 && r.height() > 200 && r.height() < 260;
        });
    };
    std::vector<QRect> windows;
    ASSERT_TRUE(waitFor(
        [&] {
            windows = offered();
            return framed(windows) != windows.end();
        },
        20000))
        << "offered: " << described(windows);
    const QRect frame = *framed(windows);
    // Our own window is 300x200 too; only the position tells the frames apart.
    EXPECT_TRUE(frame.intersects(QRect(50, 60, 300, 200)));
    for (const QRect& window : windows) {
        // The dock's centre: 1280 / 2 and 770 + 30 / 2.
        EXPECT_FALSE(window.contains(QPoint(640, 785))) << "the dock is never offered";
        EXPECT_FALSE(window.contains(QPoint(550, 500))) << "our own window is never offered";
    }
    wm.kill();
    wm.waitForFinished();
}
