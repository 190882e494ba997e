// Kelvane in a Wayland session, end to end, with the desktop's own compositor and portals. These
// run inside tests/support/wl-session (ctest's WaylandEndToEnd.kde and WaylandEndToEnd.gnome,
// which set KELVANE_TEST_WAYLAND), each in a headless desktop of its own.
#include "Kelvane.h"
#include "portal/PortalRequest.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QUrl>

#include <signal.h>

#include <gtest/gtest.h>

namespace {

class WaylandEndToEnd : public EndToEnd {
protected:
    void SetUp() override {
        if (desktop.isEmpty())
            GTEST_SKIP() << "needs a Wayland desktop: run under tests/support/wl-session";
        if (desktop == u"gnome") {
            allowScreenshotsOnGnome();
            closeGnomeOverview();
        }
    }
    void TearDown() override {
        if (tray.state() != QProcess::NotRunning) {
            ::kill(pid_t(tray.processId()), SIGTERM);
            if (!tray.waitForFinished(10000)) tray.kill();
        }
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            window.waitForFinished();
        }
    }

    // GNOME asks once whether programs may take screenshots and keeps the answer: given here.
    static void allowScreenshotsOnGnome() {
        QDBusInterface store(QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                             QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
                             QStringLiteral("org.freedesktop.impl.portal.PermissionStore"));
        store.call(QStringLiteral("SetPermission"), QStringLiteral("screenshot"), true,
                   QStringLiteral("screenshot"), QString(), QStringList{QStringLiteral("yes")});
    }
    // GNOME Shell starts in its overview, in front of every window: Escape, through mutter's own
    // remote-desktop interface.
    static void closeGnomeOverview() {
        const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
        QDBusInterface remote(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service);
        const QDBusReply<QDBusObjectPath> session = remote.call(QStringLiteral("CreateSession"));
        if (!session.isValid()) return;
        QDBusInterface input(service, session.value().path(), service + QStringLiteral(".Session"));
        input.call(QStringLiteral("Start"));
        for (const bool down : {true, false})
            input.call(QStringLiteral("NotifyKeyboardKeysym"), 0xff1bu, down);
        input.call(QStringLiteral("Stop"));
    }

    // A full-screen window of `fill` with a square of `mark` at its top-left corner, drawn.
    bool showWindow(const QString& fill, const QString& mark) {
        window.start(QStringLiteral(TEST_FULLSCREEN_BINARY), {fill, mark});
        return waitFor(
            [&] {
                window.waitForReadyRead(100);
                return window.readAll().contains("exposed");
            },
            20000);
    }

    // What the compositor shows now, through the screenshot portal.
    static QImage onScreen() {
        const Result<QVariantMap> answer = PortalRequest::call(
            QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
            {QString()}, {{QStringLiteral("interactive"), false}}, QStringLiteral("a screenshot"),
            10000);
        if (!answer) return {};
        const QString file =
            QUrl(answer.value().value(QStringLiteral("uri")).toString()).toLocalFile();
        QImage image(file);
        QFile::remove(file);
        return image;
    }

    // The tray program, up and listening for later starts.
    bool startTray() {
        tray.start(QStringLiteral(KELVANE_BINARY), {});
        const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        return tray.waitForStarted() &&
               waitFor(
                   [&] {
                       return !runtime.entryList({QStringLiteral("kelvane-*.socket")}, QDir::System)
                                   .isEmpty();
                   },
                   20000);
    }
    // Whether the compositor shows the editor: the window below, frozen and dimmed.
    bool editorShown(int waitMs = 20000) {
        // Darker than the window's own colour, by a quarter to three quarters, in every channel.
        const auto dimmed = [](QRgb pixel, QRgb bright) {
            const auto top = [](QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}); };
            return qRed(pixel) <= qRed(bright) && qGreen(pixel) <= qGreen(bright) &&
                   qBlue(pixel) <= qBlue(bright) && top(pixel) * 4 > top(bright) &&
                   top(pixel) * 4 < top(bright) * 3;
        };
        return waitFor(
            [&] {
                const QImage shown = onScreen();
                return shown.size() == QSize(1280, 720) &&
                       dimmed(shown.pixel(1100, 650), qRgb(0, 0xc0, 0)) &&
                       dimmed(shown.pixel(200, 600), qRgb(0, 0xc0, 0)) &&
                       dimmed(shown.pixel(50, 50), qRgb(0, 0, 0xff));
            },
            waitMs);
    }

    const QString desktop = qEnvironmentVariable("KELVANE_TEST_WAYLAND");
    QProcess tray;
    QProcess window;
};

}  // namespace

// `kelvane --full` reads the desktop through the screenshot portal: the picture is what the
// compositor shows, and the portal's own file does not stay behind.
TEST_F(WaylandEndToEnd, AWholeDesktopShotShowsWhatTheCompositorShows) {
    ASSERT_TRUE(showWindow(QStringLiteral("#00c000"), QStringLiteral("#0000ff")));
    waitFor([] { return false; }, 500);  // the compositor shows the window's frame
    const QString output = QDir::home().filePath(QStringLiteral("shot.png"));
    QProcess kelvane;
    kelvane.start(QStringLiteral(KELVANE_BINARY), {"--full", "--output", output});
    ASSERT_TRUE(kelvane.waitForFinished(30000));
    EXPECT_EQ(kelvane.exitCode(), 0) << kelvane.readAllStandardError().toStdString();
    const QImage shot(output);
    ASSERT_EQ(shot.size(), QSize(1280, 720));
    // Away from the middle, where KDE draws the pointer into the picture.
    EXPECT_TRUE(near(shot.pixel(50, 50), qRgb(0, 0, 0xff), 2)) << std::hex << shot.pixel(50, 50);
    for (const QPoint p : {QPoint(1100, 650), QPoint(200, 600), QPoint(1200, 40)})
        EXPECT_TRUE(near(shot.pixel(p), qRgb(0, 0xc0, 0), 2))
            << p.x() << "," << p.y() << ": " << std::hex << shot.pixel(p);
    const QStringList left = QDir(QDir::home().filePath(QStringLiteral("Pictures")))
                                 .entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// The tray program in a Wayland session: `kelvane --capture` opens the editor over the whole
// output, with the frozen picture dimmed until an area is chosen.
TEST_F(WaylandEndToEnd, TheEditorCoversTheOutputWithTheFrozenPicture) {
    // GNOME Shell puts a window that opens without the user's own action (an activation token
    // from the shortcut that started it) below the focused one: the editor opens behind the
    // full-screen window here, where no shortcut starts it.
    if (desktop == u"gnome") GTEST_SKIP() << "the editor needs an activation token on GNOME";
    ASSERT_TRUE(showWindow(QStringLiteral("#00c000"), QStringLiteral("#0000ff")));
    ASSERT_TRUE(startTray());
    QProcess capture;
    capture.start(QStringLiteral(KELVANE_BINARY), {"--capture"});
    ASSERT_TRUE(capture.waitForFinished(20000));
    EXPECT_EQ(capture.exitCode(), 0) << capture.readAllStandardError().toStdString();
    EXPECT_TRUE(editorShown());
}

// Ctrl+Shift+9 through the desktop's shortcuts portal (KDE Plasma here; GNOME 43 has none).
TEST_F(WaylandEndToEnd, TheHotKeyOpensTheEditor) {
    if (desktop == u"gnome") GTEST_SKIP() << "GNOME 43 offers no shortcuts portal";
    if (QStringLiteral(TEST_KEYS_BINARY).isEmpty()) GTEST_SKIP() << "built without fake input";
    ASSERT_TRUE(showWindow(QStringLiteral("#00c000"), QStringLiteral("#0000ff")));
    ASSERT_TRUE(startTray());
    // Pressed until the editor shows: the tray program binds its shortcut soon after it starts.
    EXPECT_TRUE(waitFor(
        [&] {
            QProcess::execute(QStringLiteral(TEST_KEYS_BINARY), {"29", "42", "10"});
            return editorShown(1500);
        },
        20000));
}

// Ctrl+A and Return copy the whole output and close the editor; the tray program keeps serving
// the picture on the Wayland clipboard.
TEST_F(WaylandEndToEnd, ACopyStaysOnTheClipboardAfterTheEditorCloses) {
    if (desktop == u"gnome") GTEST_SKIP() << "GNOME 43 offers no shortcuts portal";
    if (QStringLiteral(TEST_KEYS_BINARY).isEmpty()) GTEST_SKIP() << "built without fake input";
    ASSERT_TRUE(showWindow(QStringLiteral("#00c000"), QStringLiteral("#0000ff")));
    ASSERT_TRUE(startTray());
    const auto keys = [](const QStringList& codes) {
        return QProcess::execute(QStringLiteral(TEST_KEYS_BINARY), codes) == 0;
    };
    ASSERT_TRUE(waitFor(
        [&] {
            keys({"29", "42", "10"});
            return editorShown(1500);
        },
        20000));
    ASSERT_TRUE(keys({"29", "30"}));  // Ctrl+A
    ASSERT_TRUE(keys({"28"}));        // Return
    QImage copied;
    EXPECT_TRUE(waitFor(
        [&] {
            QProcess paste;
            paste.start(QStringLiteral("wl-paste"), {"--no-newline", "--type", "image/png"});
            if (!paste.waitForFinished(5000)) paste.kill();
            copied = QImage::fromData(paste.readAllStandardOutput(), "PNG");
            return copied.size() == QSize(1280, 720);
        },
        15000));
    ASSERT_EQ(copied.size(), QSize(1280, 720));
    EXPECT_TRUE(near(copied.pixel(50, 50), qRgb(0, 0, 0xff), 2))
        << std::hex << copied.pixel(50, 50);
    EXPECT_TRUE(near(copied.pixel(1100, 650), qRgb(0, 0xc0, 0), 2))
        << std::hex << copied.pixel(1100, 650);
    // The editor is gone: the compositor shows the window itself again.
    EXPECT_TRUE(waitFor([&] {
        const QImage shown = onScreen();
        return !shown.isNull() && near(shown.pixel(1100, 650), qRgb(0, 0xc0, 0), 2);
    }));
}
