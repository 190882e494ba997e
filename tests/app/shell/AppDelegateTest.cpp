/*
 * Runs the application object on an offscreen platform with a fake screen grabber that counts its
 * grabs, and checks its menu, its login entry, its captures and its first message. Most tests get
 * a launched delegate from one helper, then change a setting or trigger a menu item and look at
 * the menu, the settings or the files. The menu shows the state of its last build, so the tests
 * rebuild it before reading it again. The last test needs no delegate: it paints the icon on
 * several panel colours and measures the contrast.
 */
#include "shell/AppDelegate.h"
#include "shell/AppIcon.h"

#include "Fakes.h"
#include "shell/Hud.h"
#include "shell/Settings.h"
#include "shell/SingleInstance.h"
#include "uploads/Uploads.h"
#include "x11/XdgLoginItem.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// The grabber belongs to the platform that was moved into the app, so this plain pointer is good
// only while `app` lives.
struct Delegate {
    SolidScreenGrabber* grabber;
    std::unique_ptr<AppDelegate> app;
};

Delegate makeDelegate() {
    Platform platform = Platform::create();  // offscreen: no hot key, no window list
    auto grabber = std::make_unique<SolidScreenGrabber>();
    // Taken before the move below, which leaves the unique_ptr empty.
    SolidScreenGrabber* raw = grabber.get();
    platform.screens = std::move(grabber);
    auto app = std::make_unique<AppDelegate>(std::move(platform));
    app->launch();
    return {raw, std::move(app)};
}

// Separators become "-", so a comparison covers the grouping as well as the order.
QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions()) out << (action->isSeparator() ? "-" : action->text());
    return out;
}

// The title must match exactly, down to the "…". No match gives null, which the tests use
// unchecked. They look an item up again after each rebuild and do not keep the pointer.
QAction* item(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title) return action;
    return nullptr;
}

class AppDelegateTest : public ::testing::Test {
protected:
    // Open at Login lives in a file of its own, which clearing the settings does not touch, so it
    // is removed separately.
    void SetUp() override {
        QSettings(QStringLiteral("Kelvane"), QStringLiteral("Kelvane")).clear();
        QFile::remove(XdgLoginItem::entryPath());
    }
};

}  // namespace

TEST_F(AppDelegateTest, MenuIsBuiltInOrderFromCurrentSettings) {
    auto d = makeDelegate();
    QMenu* menu = d.app->menu();
    EXPECT_EQ(titles(menu),
              (QStringList{"Capture Area", "-", "Bright Mode", "Button Names", "Hide Personal Info",
                           "Magnifier", "Open at Login", "Settings…", "-", "Check for Updates…",
                           "Kelvane Website", "Quit Kelvane"}));
    EXPECT_EQ(item(menu, "Settings…")->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(item(menu, "Capture Area")->shortcut(), QKeySequence("Ctrl+Shift+9"));
    EXPECT_EQ(item(menu, "Quit Kelvane")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_FALSE(item(menu, "Magnifier")->isChecked());

    Settings::set(Settings::ShowMagnifier, true);
    d.app->rebuildMenu();
    EXPECT_TRUE(item(menu, "Magnifier")->isChecked());

    // A link that has not expired brings its list in after the toggles, and stays one list
    // however often the menu opens.
    Uploads::setRecent({{"https://share.example.org/f/a#k", "a", "t",
                         QDateTime::currentDateTimeUtc().addSecs(600)}});
    // Built twice on purpose: a list added again instead of replaced would show up in the titles
    // or in the count of submenus below.
    d.app->rebuildMenu();
    d.app->rebuildMenu();
    // Entry 6 is "Open at Login", after the capture item, a separator and four toggles; the four
    // entries from there show where the list went in.
    EXPECT_EQ(titles(menu).mid(6, 4),
              (QStringList{"Open at Login", "-", "Recent Uploads", "Settings…"}));
    EXPECT_EQ(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(AppDelegateTest, BrightModeTurnsButtonNamesOnButNotOff) {
    auto d = makeDelegate();
    d.app->rebuildMenu();
    item(d.app->menu(), "Bright Mode")->trigger();
    EXPECT_TRUE(Settings::boolean(Settings::BrightMode));
    EXPECT_TRUE(Settings::boolean(Settings::ButtonNames));
    d.app->rebuildMenu();
    item(d.app->menu(), "Bright Mode")->trigger();
    EXPECT_FALSE(Settings::boolean(Settings::BrightMode));
    EXPECT_TRUE(Settings::boolean(Settings::ButtonNames));
}

TEST_F(AppDelegateTest, OpenAtLoginWritesAndRemovesTheAutostartEntry) {
    auto d = makeDelegate();
    d.app->rebuildMenu();
    item(d.app->menu(), "Open at Login")->trigger();
    QFile entry(XdgLoginItem::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\""));
    d.app->rebuildMenu();
    EXPECT_TRUE(item(d.app->menu(), "Open at Login")->isChecked());
    item(d.app->menu(), "Open at Login")->trigger();
    EXPECT_FALSE(QFile::exists(XdgLoginItem::entryPath()));

    // A quote or a dollar sign takes a backslash inside a quoted Exec argument, and that backslash
    // is doubled because the entry's string escapes are undone first. So kel"vane$ is written
    // kel\\"vane\\$, while the space needs only the outer quotes.
    EXPECT_EQ(XdgLoginItem::execLine("/opt/my apps/kel\"vane$").value(),
              "\"/opt/my apps/kel\\\\\"vane\\\\$\"");
    // A % is not a field code for the launcher; a line break cannot be written at all.
    EXPECT_EQ(XdgLoginItem::execLine("/opt/100%f/kelvane").value(), "\"/opt/100%%f/kelvane\"");
    // Written as it is, this path would end the Exec line and begin a second one.
    EXPECT_FALSE(XdgLoginItem::execLine("/opt/a\nExec=evil/kelvane").ok());
    EXPECT_FALSE(XdgLoginItem::execLine("/opt/a\rb").ok());
}

TEST_F(AppDelegateTest, RequestsWhileACaptureIsOpenAreIgnored) {
    auto d = makeDelegate();
    d.app->capture();
    ASSERT_TRUE(d.app->isCapturing());
    CaptureSession* first = d.app->session();
    // The count after the first capture. If it stays the same, a second request is turned away
    // before the screen is grabbed, not just before a session opens.
    const int grabs = d.grabber->grabs;
    d.app->capture();
    d.app->handleRequest(SingleInstance::capture);
    EXPECT_EQ(d.app->session(), first);
    EXPECT_EQ(d.grabber->grabs, grabs);

    first->finish();
    EXPECT_FALSE(d.app->isCapturing());
    d.app->capture();
    EXPECT_TRUE(d.app->isCapturing());
    // Ends the second session before the delegate is destroyed.
    d.app->session()->finish();
}

TEST_F(AppDelegateTest, WithoutAHotKeyOrTrayItSaysSoOnce) {
    auto d = makeDelegate();
    // The launch in makeDelegate has already shown the message; its text is read through the
    // panel's accessible name.
    ASSERT_TRUE(HUD::panel());
    EXPECT_TRUE(HUD::panel()->accessibleName().contains("Ctrl+Shift+9"));
}

TEST(AppIconTest, ReadsOnLightAndDarkPanels) {
    const QIcon icon = AppIcon::make();
    for (const int size : {22, 32}) {
        const QImage shape = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (const QColor panel :
             {QColor(Qt::white), QColor(235, 235, 235), QColor(30, 30, 30), QColor(Qt::black)}) {
            QImage shown(shape.size(), QImage::Format_ARGB32);
            shown.fill(panel);
            // The painter is a temporary that ends with this statement, so the drawing is complete
            // before the pixels are read.
            QPainter(&shown).drawImage(0, 0, shape);
            // Of the icon's own pixels, how many stand out from the panel.
            int covered = 0, standing = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    // Pixels less than half opaque, such as soft edges, are mostly panel and are
                    // not counted.
                    if (qAlpha(shape.pixel(x, y)) < 128) continue;
                    ++covered;
                    if (std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) > 100) ++standing;
                }
            // With 200 covered pixels at least 51 must differ from the panel by more than 100 grey
            // levels. An empty icon fails too, as 0 is not greater than 0.
            EXPECT_GT(standing, covered / 4) << size << " " << panel.name().toStdString();
        }
    }
}
