// The tray icon over D-Bus (StatusNotifierItem), where a StatusNotifierWatcher runs as on KDE
// Plasma and GNOME with its extension. The older X tray protocol is what the trayer-driven tests
// (UpdateTest, EditorTest) use.
#include "Kelvane.h"

#include <QFile>
#include <QRegularExpression>

class TrayTest : public EndToEnd {};

TEST_F(TrayTest, TheIconAndItsMenuComeOverDBusWhereAWatcherRuns) {
    XServer x;
    ASSERT_TRUE(x.ok());
    FreshSession session(x);

    // A bus of its own: a watcher on the shared one would take the other tests' icons too.
    QProcess watcher;
    watcher.setProcessEnvironment(session.environment);
    watcher.start(QStringLiteral("dbus-run-session"),
                  {"--", TEST_SNI_WATCHER_BINARY, "--click", "Capture Area", KELVANE_BINARY});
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
    EXPECT_TRUE(lines.contains(QStringLiteral("status Active")));
    EXPECT_FALSE(
        lines.filter(QStringLiteral("icon ")).value(0).startsWith(QLatin1String("icon 0")));
    const QStringList menu = lines.filter(QRegularExpression(QStringLiteral("^menu ")));
    EXPECT_EQ(menu.value(0), QStringLiteral("menu Capture Area"));
    EXPECT_TRUE(menu.contains(QStringLiteral("menu Settings…")));
    EXPECT_EQ(menu.value(menu.size() - 1), QStringLiteral("menu Quit Kelvane"));

    // Its menu works: "Capture Area" opens the editor.
    EXPECT_TRUE(waitFor([&] {
        for (const auto& window : x.viewableTopLevels())
            if (window.name.startsWith(QStringLiteral("Kelvane Capture"))) return true;
        return false;
    }));
    // Closing its input ends the watcher, Kelvane and the bus.
    watcher.closeWriteChannel();
    EXPECT_TRUE(watcher.waitForFinished(10000));
}
