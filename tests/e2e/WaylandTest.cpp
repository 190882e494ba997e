// Kelvane in a Wayland session, end to end, with the desktop's own compositor and portals. These
// run inside tests/support/wl-session (ctest's WaylandEndToEnd.kde and WaylandEndToEnd.gnome,
// which set KELVANE_TEST_WAYLAND), each in a headless desktop of its own.
#include "Kelvane.h"
#include "platform/portal/PortalRequest.h"
#include "platform/shortcut/ConfigShortcut.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <signal.h>

#include <iostream>

#include <gtest/gtest.h>

namespace {

// Measured with sway 1.7 and wtype 0.4: sway's own bindings take wtype's keys, the editor (a Qt
// window) only now and then (its Ctrl+A in some runs, its Return in none).
constexpr const char* swayEditorKeys = "keys typed by wtype reach a Qt window only now and then";
// Measured with KWin 5.27 and sway 1.7 here: no frames from their screen casts.
constexpr const char* noScrollingHere =
    "only GNOME gives programs a screen cast without asking, and a wheel";

class WaylandEndToEnd : public EndToEnd {
protected:
    void SetUp() override {
        if (desktop.isEmpty())
            GTEST_SKIP() << "needs a Wayland desktop: run under tests/support/wl-session";
        if (desktop == u"gnome") {
            allowScreenshotsOnGnome();
            closeGnomeOverview();
        }
        // The note of a first start has a test of its own.
        QSettings(QDir::home().filePath(QStringLiteral(".config/Kelvane/Kelvane.conf")),
                  QSettings::IniFormat)
            .setValue(QStringLiteral("WaylandNoteShown"), true);
    }
    void TearDown() override {
        for (QDBusInterface* session : {gnomeInput_.get(), gnomePointer_.get()})
            if (session) session->call(QStringLiteral("Stop"));
        // What the tray program said, for a failed test.
        if (HasFailure()) std::cerr << tray.readAllStandardError().toStdString();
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
    void closeGnomeOverview() { gnomeKeys({1}); }  // Escape

    // Keys pressed through mutter's own remote-desktop interface, pressed in order and released
    // in reverse: given as evdev key codes, sent as the X keysyms they type. The session and its
    // virtual keyboard last the whole test: a keyboard that appears only for the press reaches
    // no window (a headless seat has none of its own, and windows learn of the keyboard focus as
    // they get it).
    bool gnomeKeys(const QList<uint>& codes) {
        static const QHash<uint, uint> keysyms{{1, 0xff1b},  {10, 0x39},   {20, 0x74},
                                               {28, 0xff0d}, {29, 0xffe3}, {30, 0x61},
                                               {31, 0x73},   {42, 0xffe1}, {46, 0x63}};
        if (!startGnomeInput()) return false;
        bool sent = true;
        for (const uint code : codes)
            sent &=
                gnomeInput_->call(QStringLiteral("NotifyKeyboardKeysym"), keysyms.value(code), true)
                    .type() == QDBusMessage::ReplyMessage;
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            gnomeInput_->call(QStringLiteral("NotifyKeyboardKeysym"), keysyms.value(*code), false);
        return sent;
    }
    // A remote-desktop session of mutter's, started; with a cast of the screen linked to it when
    // pointer positions are to be given (on the cast's stream). The keyboard's session has no
    // cast: a cast running through a whole test made the editor miss its keys now and then.
    std::unique_ptr<QDBusInterface> gnomeSession(QString* stream = nullptr) {
        const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
        const QString cast = QStringLiteral("org.gnome.Mutter.ScreenCast");
        QDBusInterface remote(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service);
        const QDBusReply<QDBusObjectPath> session = remote.call(QStringLiteral("CreateSession"));
        if (!session.isValid()) return nullptr;
        auto started = std::make_unique<QDBusInterface>(service, session.value().path(),
                                                        service + QStringLiteral(".Session"));
        if (stream) {
            const QString id = started->property("SessionId").toString();
            QDBusInterface casts(cast, QStringLiteral("/org/gnome/Mutter/ScreenCast"), cast);
            const QDBusReply<QDBusObjectPath> casting =
                casts.call(QStringLiteral("CreateSession"),
                           QVariantMap{{QStringLiteral("remote-desktop-session-id"), id}});
            if (casting.isValid()) {
                QDBusInterface monitor(cast, casting.value().path(),
                                       cast + QStringLiteral(".Session"));
                const QDBusReply<QDBusObjectPath> recorded =
                    monitor.call(QStringLiteral("RecordMonitor"), QString(), QVariantMap());
                if (recorded.isValid()) *stream = recorded.value().path();
            }
        }
        started->call(QStringLiteral("Start"));
        return started;
    }
    bool startGnomeInput() {
        if (!gnomeInput_) gnomeInput_ = gnomeSession();
        return gnomeInput_ != nullptr;
    }
    bool startGnomePointer() {
        if (!gnomePointer_) gnomePointer_ = gnomeSession(&gnomeStream_);
        return gnomePointer_ && !gnomeStream_.isEmpty();
    }
    // A drag with the left button through mutter's remote desktop, in three moves.
    bool gnomeDrag(QPoint from, QPoint to) {
        if (!startGnomePointer()) return false;
        const auto move = [&](QPointF at) {
            gnomePointer_->call(QStringLiteral("NotifyPointerMotionAbsolute"), gnomeStream_, at.x(),
                                at.y());
            waitFor([] { return false; }, 100);
        };
        const auto button = [&](bool pressed) {
            return gnomePointer_->call(QStringLiteral("NotifyPointerButton"), 0x110, pressed)
                       .type() == QDBusMessage::ReplyMessage;
        };
        move(from);
        bool sent = button(true);
        move((QPointF(from) + QPointF(to)) / 2);
        move(to);
        sent &= button(false);
        return sent;
    }
    // Keys as a keyboard presses them, on either desktop (29 42 10 is Ctrl+Shift+9).
    bool keys(const QList<uint>& codes) {
        if (desktop == u"gnome") return gnomeKeys(codes);
        if (desktop == u"sway") return swayKeys(codes);
        QStringList arguments;
        for (const uint code : codes) arguments << QString::number(code);
        return QProcess::execute(QStringLiteral(TEST_KEYS_BINARY), arguments) == 0;
    }
    bool canPressKeys() const {
        return desktop != u"kde" || !QStringLiteral(TEST_KEYS_BINARY).isEmpty();
    }
    // On sway through its virtual keyboard (wtype): modifiers held around the other keys.
    static bool swayKeys(const QList<uint>& codes) {
        static const QHash<uint, const char*> modifiers{{29, "ctrl"}, {42, "shift"}};
        static const QHash<uint, const char*> names{
            {1, "Escape"}, {10, "9"}, {28, "Return"}, {30, "a"}};
        QStringList arguments, release;
        for (const uint code : codes) {
            if (modifiers.contains(code)) {
                arguments << QStringLiteral("-M") << QLatin1String(modifiers.value(code));
                release.prepend(QLatin1String(modifiers.value(code)));
                release.prepend(QStringLiteral("-m"));
            } else {
                arguments << QStringLiteral("-k") << QLatin1String(names.value(code));
            }
        }
        return QProcess::execute(QStringLiteral("wtype"), arguments + release) == 0;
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

    // What the compositor shows now: GNOME Shell's own reader there (its screenshot portal
    // stops answering while a full-screen window holds the keyboard), elsewhere the portal.
    QImage onScreen() const {
        if (desktop == u"gnome") return gnomeScreen();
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

    // GNOME Shell answers only the callers it knows, by the names they own; a test session has
    // the screenshot tool's name free.
    static QImage gnomeScreen() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.registerService(QStringLiteral("org.gnome.Screenshot"));
        const QString file = QDir::home().filePath(QStringLiteral("shown.png"));
        QDBusInterface shell(QStringLiteral("org.gnome.Shell.Screenshot"),
                             QStringLiteral("/org/gnome/Shell/Screenshot"),
                             QStringLiteral("org.gnome.Shell.Screenshot"), bus);
        const QDBusMessage reply = shell.call(QStringLiteral("Screenshot"), false, false, file);
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
            return {};
        QImage image(file);
        QFile::remove(file);
        return image;
    }

    // The editor, opened the way each desktop gives: Ctrl+Shift+9 through KDE's shortcuts
    // portal, pressed until the tray program has bound it; `kelvane --capture` on GNOME.
    bool openEditor() {
        if (desktop != u"kde") return captureByCommand();
        return pressHotKeyUntilEditor();
    }
    // Ctrl+Shift+9, pressed until the editor shows: the tray program or the desktop binds it a
    // moment after it starts.
    bool pressHotKeyUntilEditor() {
        return waitFor(
            [&] {
                keys({29, 42, 10});
                return editorShown(1500);
            },
            20000);
    }

    // `kelvane --capture`, and the editor shown. Asked again when it does not show: on a loaded
    // machine a capture came out with a heads-up message in its picture now and then, which
    // the pixel check takes for no editor.
    bool captureByCommand() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QProcess capture;
            capture.start(QStringLiteral(KELVANE_BINARY), {"--capture"});
            if (!capture.waitForFinished(20000) || capture.exitCode() != 0) {
                std::cerr << capture.readAllStandardError().toStdString();
                return false;
            }
            if (editorShown(7000)) return true;
            if (canPressKeys()) keys({1});  // Escape, for an editor open but not shown
        }
        return false;
    }

    // The tray program, up and listening for later starts.
    // A copy that a test before left quitting (the tray watcher's) takes the start's hello, and
    // the start leaves: started again until it is the one that runs.
    bool startTray() {
        const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
        const auto listening = [&] {
            return !runtime.entryList({QStringLiteral("kelvane-*.socket")}, QDir::System).isEmpty();
        };
        const bool started = waitFor(
            [&] {
                if (tray.state() == QProcess::NotRunning)
                    tray.start(QStringLiteral(KELVANE_BINARY), {});
                return tray.waitForStarted() && waitFor(listening, 5000) &&
                       !tray.waitForFinished(500);
            },
            20000);
        // Its start-up message (no tray here) goes first: these tests look at other things.
        waitFor([] { return false; }, 1700);
        return started;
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
                       std::all_of(windowColours.begin(), windowColours.end(), [&](auto spot) {
                           return dimmed(shown.pixel(spot.first), spot.second);
                       });
            },
            waitMs);
    }

    const QString desktop = qEnvironmentVariable("KELVANE_TEST_WAYLAND");
    QProcess tray;
    QProcess window;
    // The picture on the Wayland clipboard, read with wl-paste; null when there is none.
    static QImage pastedPicture() {
        QProcess paste;
        paste.start(QStringLiteral("wl-paste"), {"--no-newline", "--type", "image/png"});
        if (!paste.waitForFinished(5000)) paste.kill();
        return QImage::fromData(paste.readAllStandardOutput(), "PNG");
    }

    // A scrolling capture of the scroll area kelvane-test-scroll shows full-screen with
    // `arguments`, selected by a drag in the editor and started with S; the page it copies.
    QImage scrollCapture(const QStringList& arguments, std::function<void()> whileScrolling = {}) {
        QProcess page;
        page.start(QStringLiteral(TEST_SCROLL_BINARY), arguments + QStringList{"fullscreen"});
        static const QRegularExpression line(
            QStringLiteral("viewport (\\d+) (\\d+) (\\d+) (\\d+)"));
        QRect viewport;
        const bool shown = waitFor([&] {
            page.waitForReadyRead(100);
            if (const auto m = line.match(QString::fromUtf8(page.readLine())); m.hasMatch())
                viewport = QRect(m.captured(1).toInt(), m.captured(2).toInt(),
                                 m.captured(3).toInt(), m.captured(4).toInt());
            return !viewport.isEmpty();
        });
        const QRgb grey = qRgb(0x80, 0x80, 0x80);
        windowColours = {{{1250, 700}, grey}, {{1250, 20}, grey}};
        QImage copied;
        const auto pasted = [&] {
            copied = pastedPicture();
            // Another test's copy may still be there.
            return copied.width() == viewport.width() && copied.height() > viewport.height();
        };
        // The result window takes the keyboard as it opens: Ctrl+C copies the page.
        const bool captured =
            shown && startTray() && openEditor() &&
            gnomeDrag(viewport.topLeft(),
                      viewport.topLeft() + QPoint(viewport.width(), viewport.height())) &&
            waitFor([] { return false; }, 300) == false && keys({31}) &&  // S
            (whileScrolling ? (whileScrolling(), true) : true) &&
            waitFor(
                [&] {
                    keys({29, 46});  // Ctrl+C
                    return waitFor(pasted, 1000);
                },
                90000);
        EXPECT_TRUE(captured) << "shown " << shown;
        page.kill();
        page.waitForFinished();
        return copied.convertToFormat(QImage::Format_RGB32);
    }

    // Places of the window below the editor, with their own colours (showWindow's by default).
    QList<std::pair<QPoint, QRgb>> windowColours{{{1100, 650}, qRgb(0, 0xc0, 0)},
                                                 {{200, 600}, qRgb(0, 0xc0, 0)},
                                                 {{50, 50}, qRgb(0, 0, 0xff)}};
    std::unique_ptr<QDBusInterface> gnomeInput_, gnomePointer_;
    QString gnomeStream_;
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
    ASSERT_TRUE(showWindow(QStringLiteral("#00c000"), QStringLiteral("#0000ff")));
    ASSERT_TRUE(startTray());
    EXPECT_TRUE(captureByCommand());
}

// Ctrl+Shift+9 through the desktop's shortcuts portal on KDE Plasma; on sway, which has none,
// through the configuration line Kelvane gives for it (applied as sway reads its file), which
// runs `kelvane --capture` with sway's own environment (XWayland's DISPLAY among it).
TEST_F(WaylandEndToEnd, TheHotKeyOpensTheEditor) {
    if (desktop == u"gnome") GTEST_SKIP() << "the first start's note sets it up on GNOME";
    if (!canPressKeys()) GTEST_SKIP() << "built without fake input";
    ASSERT_TRUE(showWindow(QStringLiteral("#00c000"), QStringLiteral("#0000ff")));
    ASSERT_TRUE(startTray());
    if (desktop == u"sway") {
        const QString line =
            ConfigShortcut(ConfigShortcut::Desktop::sway)
                .instructions(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_9),
                              {QStringLiteral(KELVANE_BINARY), QStringLiteral("--capture")})
                .line;
        ASSERT_EQ(QProcess::execute(QStringLiteral("swaymsg"), {line}), 0) << line.toStdString();
    }
    EXPECT_TRUE(pressHotKeyUntilEditor());
}

// Ctrl+A and Return copy the whole output and close the editor; the tray program keeps serving
// the picture on the Wayland clipboard.
TEST_F(WaylandEndToEnd, ACopyStaysOnTheClipboardAfterTheEditorCloses) {
    if (!canPressKeys()) GTEST_SKIP() << "built without fake input";
    if (desktop == u"sway") GTEST_SKIP() << swayEditorKeys;
    ASSERT_TRUE(showWindow(QStringLiteral("#00c000"), QStringLiteral("#0000ff")));
    ASSERT_TRUE(startTray());
    ASSERT_TRUE(openEditor());
    QImage copied;
    const auto pasted = [&] {
        copied = pastedPicture();
        return copied.size() == QSize(1280, 720);
    };
    // Pressed again until the copy is there: the editor shows a moment before the compositor
    // gives it the keyboard, and keys before that go to the window below (harmless there).
    EXPECT_TRUE(waitFor(
        [&] {
            keys({29, 30});  // Ctrl+A
            keys({28});      // Return
            return waitFor(pasted, 2000);
        },
        20000));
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

// GNOME 43 lets no program have a key of its own. The note of the first start sets Ctrl+Shift+9
// up as one of GNOME's custom shortcuts (asked first), and from then on the key, run by GNOME's
// keys daemon, opens the editor.
TEST_F(WaylandEndToEnd, OnGnomeTheFirstStartSetsUpTheShortcut) {
    if (desktop != u"gnome") GTEST_SKIP() << "KDE gives the key through its shortcuts portal";
    if (qEnvironmentVariable("GSETTINGS_BACKEND") != u"dconf")
        GTEST_SKIP() << "needs GNOME's settings through dconf";
    QSettings(QDir::home().filePath(QStringLiteral(".config/Kelvane/Kelvane.conf")),
              QSettings::IniFormat)
        .remove(QStringLiteral("WaylandNoteShown"));
    const auto setting = [](const QStringList& where) {
        QProcess gsettings;
        gsettings.start(QStringLiteral("gsettings"), QStringList{QStringLiteral("get")} + where);
        gsettings.waitForFinished(10000);
        return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
    };
    const QString path =
        QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kelvane/");
    ASSERT_TRUE(showWindow(QStringLiteral("#00c000"), QStringLiteral("#0000ff")));
    ASSERT_TRUE(startTray());
    // The note's "Set Up the Shortcut…", then the question's "Add Shortcut": each the default
    // button, pressed with Return.
    for (int answer = 0; answer < 2; ++answer) {
        waitFor([] { return false; }, 1500);
        ASSERT_TRUE(keys({28}));
    }
    EXPECT_TRUE(waitFor([&] {
        return setting({QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
                        QStringLiteral("custom-keybindings")})
            .contains(path);
    }));
    const QString entry =
        QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:") + path;
    EXPECT_EQ(setting({entry, QStringLiteral("binding")}), QStringLiteral("'<Control><Shift>9'"));
    EXPECT_EQ(setting({entry, QStringLiteral("command")}),
              QStringLiteral("'%1 --capture'").arg(QStringLiteral(KELVANE_BINARY)));
    // Once the heads-up message saying so (1.6 s) has gone: it would be in the frozen picture.
    waitFor([] { return false; }, 2100);
    EXPECT_TRUE(pressHotKeyUntilEditor());
}

// The tray icon on Wayland is a StatusNotifierItem, where the desktop runs a watcher (KDE
// Plasma's panel, GNOME's tray extension; a stand-in here): the icon and its menu come over
// D-Bus, and the menu's "Capture Area" opens the editor.
TEST_F(WaylandEndToEnd, TheTrayIconAndItsMenuComeOverDBus) {
    ASSERT_TRUE(showWindow(QStringLiteral("#00c000"), QStringLiteral("#0000ff")));
    QProcess watcher;
    watcher.start(QStringLiteral(TEST_SNI_WATCHER_BINARY),
                  {"--click", "Capture Area", KELVANE_BINARY});
    QStringList lines;
    ASSERT_TRUE(waitFor(
        [&] {
            watcher.waitForReadyRead(50);
            while (watcher.canReadLine()) lines << QString::fromUtf8(watcher.readLine()).trimmed();
            return lines.contains(QStringLiteral("done"));
        },
        20000))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("title Kelvane")));
    EXPECT_TRUE(lines.contains(QStringLiteral("menu Capture Area")));
    EXPECT_TRUE(editorShown());
    watcher.closeWriteChannel();
    EXPECT_TRUE(watcher.waitForFinished(10000));
}

// A pin is a window of its own on Wayland: Ctrl+A and Ctrl+T pin the whole output, and the
// picture stays on screen after the editor closed and the window in it has gone.
TEST_F(WaylandEndToEnd, APinKeepsThePictureOnScreen) {
    if (!canPressKeys()) GTEST_SKIP() << "built without fake input";
    if (desktop == u"sway") GTEST_SKIP() << swayEditorKeys;
    ASSERT_TRUE(showWindow(QStringLiteral("#00c000"), QStringLiteral("#0000ff")));
    ASSERT_TRUE(startTray());
    ASSERT_TRUE(openEditor());
    const auto green = [&] {
        const QImage shown = onScreen();
        return !shown.isNull() && near(shown.pixel(640, 400), qRgb(0, 0xc0, 0), 2);
    };
    EXPECT_TRUE(waitFor(
        [&] {
            keys({29, 30});  // Ctrl+A
            keys({29, 20});  // Ctrl+T
            return waitFor(green, 2000);
        },
        20000));
    window.kill();
    window.waitForFinished();
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(green());
}

// On GNOME a scrolling capture watches the screen through mutter's screen cast and turns the
// wheel through its remote desktop: another program's long page comes out whole, pixel for
// pixel, with nothing of Kelvane's own in it.
TEST_F(WaylandEndToEnd, OnGnomeAScrollingCaptureStitchesTheWholePage) {
    if (desktop != u"gnome") GTEST_SKIP() << noScrollingHere;
    QTemporaryDir folder;
    const QString pagePath = folder.filePath(QStringLiteral("page.png"));
    const QImage copied = scrollCapture({"100", "80", "600", "500", "3000", pagePath});
    const QImage expected = QImage(pagePath).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.size(), expected.size());
    int different = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (copied.pixel(x, y) != expected.pixel(x, y)) ++different;
    EXPECT_EQ(different, 0);
}

// The shortcut GNOME runs (`kelvane --capture`) stops a scrolling capture, since GNOME lets no
// program take the Escape key or a click: the page so far comes out.
TEST_F(WaylandEndToEnd, OnGnomeTheCaptureCommandStopsAScrollingCapture) {
    if (desktop != u"gnome") GTEST_SKIP() << noScrollingHere;
    QTemporaryDir folder;
    const QImage page =
        scrollCapture({"100", "80", "600", "500", "30000", folder.filePath("page.png")}, [] {
            waitFor([] { return false; }, 2500);
            QProcess::execute(QStringLiteral(KELVANE_BINARY), {"--capture"});
        });
    EXPECT_GT(page.height(), 500);
    EXPECT_LT(page.height(), 30000);
}

// A real document in a text view, read back line by line: every section once, in order.
TEST_F(WaylandEndToEnd, OnGnomeADocumentInATextViewComesOutWhole) {
    if (desktop != u"gnome") GTEST_SKIP() << noScrollingHere;
    const QImage page = scrollCapture(
        {"100", "60", "800", "560", "--text", "/usr/share/common-licenses/Apache-2.0"});
    ASSERT_GT(page.height(), 560);
    const QStringList lines = readLines(page, 20);  // the scroll bar aside
    static const QRegularExpression section(QStringLiteral("^(\\d)\\. [A-Z]"));
    QList<int> sections;
    for (const QString& line : lines)
        if (const auto m = section.match(line.trimmed()); m.hasMatch())
            sections << m.captured(1).toInt();
    // Tesseract may misread a line; a stitching fault loses or repeats whole screens.
    EXPECT_EQ(sections, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9})) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("END OF TERMS AND CONDITIONS")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("limitations under the License.")).size(), 1);
}
