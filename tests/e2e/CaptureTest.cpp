/*
 * Runs the real program on a private X server, sends it keys and clicks through xdotool, and
 * judges it by its windows, the pixels on screen and its exit codes. A test brings up the server,
 * then any other windows, then the program, and waits for each to be ready, because every one of
 * them is a separate process. Captures are recognised by the overlay's dimmed copy of the screen,
 * and each is closed before the next is asked for. The last tests are about starting: without a
 * display, many times at once, and beside a copy that is stuck.
 */
#include "Kelvane.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// What the tests expect to see wherever the screen is bare.
constexpr QRgb background = 0x336699;

// The overlay shows each colour channel at 55 per cent. The background's 51, 102 and 153 become
// 28, 56 and 84.
QRgb dimmed(QRgb color) {
    return qRgb(qRound(qRed(color) * 0.55), qRound(qGreen(color) * 0.55),
                qRound(qBlue(color) * 0.55));
}

class CaptureTest : public EndToEnd {
protected:
    bool press(const XServer& x, const QString& keys) {
        return x.run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    }
    bool moveTo(const XServer& x, int px, int py) {
        return x.run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QString::number(px), QString::number(py)});
    }
    // The overlay is up and painted when the screen shows the frozen picture dimmed.
    bool overlayPainted(const XServer& x, const Kelvane& k, size_t count, QPoint probe = {10, 10}) {
        return waitFor([&] {
            return k.overlays().size() == count && near(x.grab().pixel(probe), dimmed(background));
        });
    }
};

}  // namespace

TEST_F(CaptureTest, HotKeyMenuLessRequestsOpenOneOverlayAtATime) {
    XServer x;
    ASSERT_TRUE(x.ok());
    TestWindow other(x, QRect(200, 150, 400, 300), windowColor);
    // The window has to be drawn before the capture, or the frozen picture would lack it and the
    // comparisons below would be wrong.
    ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(300, 250), windowColor); }));
    Kelvane kelvane(x);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    // The undimmed screen, taken before the overlay exists, is what the overlay's pixels are
    // compared with.
    const QImage before = x.grab();

    ASSERT_TRUE(moveTo(x, 300, 250));
    ASSERT_TRUE(press(x, QStringLiteral("ctrl+shift+9")));
    ASSERT_TRUE(overlayPainted(x, kelvane, 1));
    const auto overlay = kelvane.overlays().front();
    EXPECT_EQ(overlay.geometry, QRect(0, 0, 1280, 800));
    // The overlay must hold the keyboard itself, or Escape would go to the window beneath it.
    EXPECT_EQ(x.focus(), overlay.id);
    // The window under the pointer is outlined just outside its edge.
    ASSERT_TRUE(waitFor([&] { return !near(x.grab().pixel(198, 300), dimmed(background), 10); }));
    const QImage shown = x.grab();
    // Away from the bottom centre, where the start-up heads-up message may still be showing.
    for (QPoint p : {QPoint(10, 10), QPoint(300, 250), QPoint(1279, 799), QPoint(100, 700)})
        EXPECT_TRUE(near(shown.pixel(p), dimmed(before.pixel(p)))) << p.x() << "," << p.y();

    // A second press while open changes nothing. Moving off the window afterwards shows that the
    // press has been handled: the outline goes only once the events before it are done.
    ASSERT_TRUE(press(x, QStringLiteral("ctrl+shift+9")));
    ASSERT_TRUE(moveTo(x, 1000, 700));
    ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(198, 300), dimmed(background)); }));
    ASSERT_EQ(kelvane.overlays().size(), 1u);
    EXPECT_EQ(kelvane.overlays().front().id, overlay.id);

    ASSERT_TRUE(press(x, QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    // The overlay's window can be gone before the screen beneath has been redrawn, so the
    // background is waited for before the next capture.
    ASSERT_TRUE(waitFor([&] { return near(x.grab().pixel(10, 10), background); }));

    ASSERT_TRUE(press(x, QStringLiteral("ctrl+shift+9")));
    ASSERT_TRUE(overlayPainted(x, kelvane, 1));
    // Button 3 is the right one: a right click closes the overlay just as Escape does.
    ASSERT_TRUE(x.run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));

    // From a second process, as a desktop's own shortcut settings would run it: handed over
    // before any GUI library is loaded.
    QProcess second;
    QProcessEnvironment traced = kelvane.environment();
    // This makes glibc's loader write each library it looks for to standard error. Finding libc
    // there proves that the trace works; without that, the absence of Qt would prove nothing.
    traced.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
    second.setProcessEnvironment(traced);
    second.start(QStringLiteral(KELVANE_BINARY), {QStringLiteral("--capture")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    const QByteArray loaded = second.readAllStandardError();
    EXPECT_TRUE(loaded.contains("libc.so.6")) << "the loader says what it loads";
    EXPECT_FALSE(loaded.contains("libQt6")) << loaded.toStdString();
    ASSERT_TRUE(overlayPainted(x, kelvane, 1));
    EXPECT_EQ(kelvane.runAgain({QStringLiteral("--capture")}), 0);  // taken, and ignored
    EXPECT_EQ(kelvane.overlays().size(), 1u);
    ASSERT_TRUE(press(x, QStringLiteral("Escape")));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));

    // A plain second start greets the running copy and leaves; with no tray to reach them, the
    // running copy opens its settings.
    EXPECT_EQ(kelvane.runAgain({}), 0);
    EXPECT_TRUE(waitFor(
        [&] { return x.find(QStringLiteral("Kelvane Settings"), true).has_value(); }, 15000));
}

TEST_F(CaptureTest, EachScreenGetsAnOverlayAndTheOneUnderThePointerTakesTheKeys) {
    XServer x(QStringLiteral("2048x768"), {QRect(0, 0, 1024, 768), QRect(1024, 0, 1024, 768)});
    ASSERT_TRUE(x.ok());
    Kelvane kelvane(x);
    ASSERT_TRUE(kelvane.startedOk());
    ASSERT_TRUE(moveTo(x, 1500, 300));
    ASSERT_TRUE(press(x, QStringLiteral("ctrl+shift+9")));
    // One probe on each screen: (10, 10) is on the left one and (2000, 700) on the right. Checking
    // a single point could pass while the other overlay was still blank.
    ASSERT_TRUE(overlayPainted(x, kelvane, 2) && overlayPainted(x, kelvane, 2, QPoint(2000, 700)));
    std::vector<QRect> screens;
    uint32_t right = 0;
    for (const auto& overlay : kelvane.overlays()) {
        screens.push_back(overlay.geometry);
        // The right screen begins at x = 1024 and the pointer is at 1500, so the overlay starting
        // there is the one that must have the keyboard.
        if (overlay.geometry.x() == 1024) right = overlay.id;
    }
    // The order in which the overlays are listed doesn't matter, so they are compared from left to
    // right.
    std::sort(screens.begin(), screens.end(), [](QRect a, QRect b) { return a.x() < b.x(); });
    EXPECT_EQ(screens, (std::vector<QRect>{QRect(0, 0, 1024, 768), QRect(1024, 0, 1024, 768)}));
    EXPECT_EQ(x.focus(), right);
    ASSERT_TRUE(press(x, QStringLiteral("Escape")));
    EXPECT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
}

TEST_F(CaptureTest, CaptureAreaInTheTrayMenuFreezesTheScreenWithoutTheMenu) {
    XServer x;
    ASSERT_TRUE(x.ok());
    // A tray has to be running before the program starts, so that there is a place for its icon.
    QProcess tray;
    tray.setProcessEnvironment(x.environment());
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--widthtype"),
                QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("100")});
    ASSERT_TRUE(tray.waitForStarted());
    Kelvane kelvane(x);
    ASSERT_TRUE(kelvane.startedOk());
    std::optional<QRect> icon;
    ASSERT_TRUE(
        waitFor([&] { return (icon = x.find(QStringLiteral("Kelvane"))).has_value(); }, 10000));
    const QPoint at = icon->center();
    ASSERT_TRUE(moveTo(x, at.x(), at.y()));
    ASSERT_TRUE(x.run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")}));
    // The menu opens above the icon, covering the background there.
    const QPoint inMenu(at.x() + 40, at.y() - 60);
    ASSERT_TRUE(waitFor([&] { return !near(x.grab().pixel(inMenu), background, 10); }));
    // One step down selects the first entry, so this depends on the capture entry being at the top
    // of the menu.
    ASSERT_TRUE(press(x, QStringLiteral("Down")));
    ASSERT_TRUE(press(x, QStringLiteral("Return")));
    ASSERT_TRUE(overlayPainted(x, kelvane, 1));
    EXPECT_TRUE(near(x.grab().pixel(inMenu), dimmed(background)))
        << "the menu is not in the picture";
    ASSERT_TRUE(press(x, QStringLiteral("Escape")));
    EXPECT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    tray.kill();
    tray.waitForFinished();
}

TEST_F(CaptureTest, WithoutADisplayItSaysWhyInOneLine) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each of these could give Qt another way to start, so all are removed. The first round then
    // has no display named at all, and the second names one where no server is expected.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& display : {QString(), QStringLiteral(":4321")}) {
        if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KELVANE_BINARY), {});
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QByteArray error = process.readAllStandardError();
        EXPECT_TRUE(error.contains("DISPLAY")) << error.toStdString();
        // One line break means one line: the program's own message, without further lines from Qt.
        EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    }
}

TEST_F(CaptureTest, ABurstOfStartsLeavesExactlyOneCopy) {
    XServer x;
    ASSERT_TRUE(x.ok());
    // All the starts share one session in which no copy is running yet, so they compete to become
    // the first.
    FreshSession session(x);
    const QProcessEnvironment env = session.environment;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 20; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        starts.back()->setProcessEnvironment(env);
        starts.back()->start(QStringLiteral(KELVANE_BINARY), {QStringLiteral("--capture")});
        // 20 ms apart, the starts overlap: later ones arrive while the first is still loading and
        // may not be ready to answer.
        QThread::msleep(20);
    }
    const auto running = [&] {
        return std::count_if(starts.begin(), starts.end(),
                             [](const auto& p) { return p->state() != QProcess::NotRunning; });
    };
    // One copy has to stay: zero would mean that they all gave way to each other.
    ASSERT_TRUE(waitFor([&] { return running() == 1; }, 30000)) << running() << " still running";
    // The copies that left must have handed their request over, so they end with 0 rather than an
    // error.
    for (const auto& start : starts)
        if (start->state() == QProcess::NotRunning) {
            EXPECT_EQ(start->exitCode(), 0) << start->readAllStandardError().toStdString();
        }
    // The one copy shows one capture, however many asked.
    EXPECT_TRUE(waitFor([&] {
        int overlays = 0;
        for (const auto& window : x.viewableTopLevels())
            if (window.name.startsWith(QStringLiteral("Kelvane Capture"))) ++overlays;
        return overlays == 1;
    }));
    // All are killed before any is waited for, so they shut down together. For those that have
    // already ended this does nothing.
    for (const auto& start : starts) start->kill();
    for (const auto& start : starts) start->waitForFinished();
}

TEST_F(CaptureTest, ACopyThatDoesNotAnswerIsNotReplaced) {
    XServer x;
    ASSERT_TRUE(x.ok());
    Kelvane kelvane(x);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    // A stopped process still exists and keeps what it holds, but can't answer. To a new start
    // that looks different from no copy at all.
    ASSERT_EQ(::kill(pid_t(kelvane.pid()), SIGSTOP), 0);
    QByteArray errors;
    // The new start gives up with an error. Taking over would leave two copies once the first one
    // wakes.
    EXPECT_EQ(kelvane.runAgain({QStringLiteral("--capture")}, &errors), 1);
    EXPECT_TRUE(errors.contains("does not answer")) << errors.toStdString();
    ::kill(pid_t(kelvane.pid()), SIGCONT);
    // Awake again, it is still the copy that answers.
    EXPECT_EQ(kelvane.runAgain({QStringLiteral("--capture")}), 0);
    // The request made while it was stopped may still be waiting when it wakes, but there must be
    // one overlay all the same.
    EXPECT_TRUE(waitFor([&] { return kelvane.overlays().size() == 1; }));
}
