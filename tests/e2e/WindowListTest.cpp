#include "CaptureSession.h"
#include "Kelvane.h"
#include "x11/X11WindowList.h"

#include <QGuiApplication>
#include <QRasterWindow>

#include <gtest/gtest.h>

namespace {

// The test process itself is a Qt program on the test's X server, like Kelvane.
struct OnDisplay {
    explicit OnDisplay(const XServer& x) {
        qputenv("DISPLAY", x.display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int argc = 1;
    char name[8] = "e2e";
    char* argv[1] = {name};
};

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
    OnDisplay app;
    QGuiApplication gui;
    TestWindow normal, dock, small, barely;
    QRasterWindow own;
};

std::vector<QRect> offered() {
    X11WindowList list;
    return CaptureSession::pickable(list.list(), QCoreApplication::applicationPid(), 1);
}

}  // namespace

TEST(WindowList, WithoutAWindowManagerOffersOtherProgramsWindows) {
    XServer x;
    ASSERT_TRUE(x.ok());
    Scene scene(x);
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
    Scene scene(x);
    std::vector<QRect> windows;
    // Managed and framed: each client sits inside a frame larger than itself.
    ASSERT_TRUE(waitFor([&] {
        windows = offered();
        return windows.size() == 2 && windows[1].width() > 300 && windows[0].width() > 41;
    }, 10000)) << windows.size();
    for (const QRect& frame : windows) {
        EXPECT_LT(frame.width(), 300 + 40);
        EXPECT_GT(frame.height(), 50);
    }
    EXPECT_EQ(windows[1].size().width() - 300, windows[0].size().width() - 41);  // same decorations
    wm.kill();
    wm.waitForFinished();
}
