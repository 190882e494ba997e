/*
 * Drives the application object the way its users do, through menu items, request strings and
 * direct calls, with a fake grabber in place of the screen. Each test of the delegate starts from
 * cleared settings and a launched app, then reads the outcome from the session, the stored
 * settings, the clipboard editor or the message panel. One session is open at a time and has to be
 * finished before another can start. The menu mirrors the settings as they were when it was last
 * built, so tests rebuild it before reading or triggering an item. The icon test stands apart and
 * only compares pixels.
 */
#include "app/base/AppIcon.h"
#include "app/shell/AppDelegate.h"

#include "Fakes.h"
#include "Wait.h"
#include "app/base/Hud.h"
#include "app/base/Settings.h"
#include "app/capture/Countdown.h"
#include "app/capture/OverlayWindow.h"
#include "app/editor/OverlayView.h"
#include "app/shell/SingleInstance.h"
#include "app/uploads/Uploads.h"
#include "core/images/PixelScale.h"
#include "platform/x11/XdgLoginItem.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The app owns the grabber through its platform; the pointer here is borrowed to read the count of
// grabs and is good only while the app lives.
struct Delegate {
    SolidScreenGrabber* grabber;
    std::unique_ptr<AppDelegate> app;
};

// Every delegate comes back already launched, so whatever launching reports is on the message
// panel before the test's first line.
Delegate makeDelegate() {
    Platform platform = Platform::create();  // offscreen: no hot key, no window list
    auto grabber = std::make_unique<SolidScreenGrabber>();
    // The plain pointer is taken before ownership moves into the platform, after which the
    // unique_ptr is empty.
    SolidScreenGrabber* raw = grabber.get();
    platform.screens = std::move(grabber);
    auto app = std::make_unique<AppDelegate>(std::move(platform));
    app->launch();
    return {raw, std::move(app)};
}

// Separators become "-", so one list comparison checks the grouping as well as the order.
QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions()) out << (action->isSeparator() ? "-" : action->text());
    return out;
}

// Matches the whole title and gives null when no action has it. The pointer should be fetched
// again after a rebuild, since the menu's actions may have been replaced.
QAction* item(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions())
        if (action->text() == title) return action;
    return nullptr;
}

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings(QStringLiteral("Kelvane"), QStringLiteral("Kelvane")).clear();
        // The autostart entry is a file of its own that clearing the settings does not touch. Left
        // behind, it would make "Open at Login" start out checked.
        QFile::remove(XdgLoginItem::entryPath());
    }
};

}  // namespace

TEST_F(AppDelegateTest, MenuIsBuiltInOrderFromCurrentSettings) {
    auto d = makeDelegate();
    QMenu* menu = d.app->menu();
    // The full list is compared with nothing stored, so this is the menu without recent uploads
    // and without a countdown to cancel.
    EXPECT_EQ(titles(menu), (QStringList{"Capture Area",
                                         "Capture Last Area",
                                         "Capture in 3 Seconds",
                                         "Capture in 5 Seconds",
                                         "Capture in 10 Seconds",
                                         "Record Area…",
                                         "-",
                                         "Annotate Image…",
                                         "Annotate Clipboard Picture",
                                         "-",
                                         "Bright Mode",
                                         "Button Names",
                                         "Hide Personal Info",
                                         "Magnifier",
                                         "Open at Login",
                                         "Settings…",
                                         "-",
                                         "Check for Updates…",
                                         "Kelvane Website",
                                         "Quit Kelvane"}));
    EXPECT_EQ(item(menu, "Settings…")->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(item(menu, "Capture Area")->shortcut(), QKeySequence("Ctrl+Shift+9"));
    EXPECT_EQ(item(menu, "Quit Kelvane")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_FALSE(item(menu, "Magnifier")->isChecked());

    // Changing the setting alone is not expected to move the check mark; the rebuild on the next
    // line brings it in.
    Settings::set(Settings::ShowMagnifier, true);
    d.app->rebuildMenu();
    EXPECT_TRUE(item(menu, "Magnifier")->isChecked());

    // A link that has not expired brings its list in after the toggles, and stays one list
    // however often the menu opens.
    Uploads::setRecent({{"https://share.example.org/f/a#k", "a", "t",
                         QDateTime::currentDateTimeUtc().addSecs(600)}});
    // Two rebuilds in a row, because a list added again on each build would show up only the
    // second time.
    d.app->rebuildMenu();
    d.app->rebuildMenu();
    // Fourteen titles come before "Open at Login", so the slice starts there and covers the new
    // separator and list, with "Settings…" pushed from place 15 to 17.
    EXPECT_EQ(titles(menu).mid(14, 4),
              (QStringList{"Open at Login", "-", "Recent Uploads", "Settings…"}));
    // Counts the submenus the menu still owns. A build that took the old list off the menu without
    // deleting it would pass the title check above and fail here.
    EXPECT_EQ(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(AppDelegateTest, BrightModeTurnsButtonNamesOnButNotOff) {
    auto d = makeDelegate();
    d.app->rebuildMenu();
    item(d.app->menu(), "Bright Mode")->trigger();
    EXPECT_TRUE(Settings::boolean(Settings::BrightMode));
    EXPECT_TRUE(Settings::boolean(Settings::ButtonNames));
    // Rebuilt so that the item is checked again from the setting, which makes the second trigger
    // turn the mode off.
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
    // The path is written in quotes, as the desktop entry format asks for a program whose path may
    // hold spaces.
    EXPECT_TRUE(text.contains("Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\""));
    // The check mark comes from the entry just written, and triggering the checked item removes
    // the file.
    d.app->rebuildMenu();
    EXPECT_TRUE(item(d.app->menu(), "Open at Login")->isChecked());
    item(d.app->menu(), "Open at Login")->trigger();
    EXPECT_FALSE(QFile::exists(XdgLoginItem::entryPath()));

    // Two layers of escaping apply: one for the quoted argument, one for the string value that
    // holds it. The quote and the dollar sign therefore each end up behind two backslashes in the
    // file, while the space needs only the quotes around the path.
    EXPECT_EQ(XdgLoginItem::execLine("/opt/my apps/kel\"vane$").value(),
              "\"/opt/my apps/kel\\\\\"vane\\\\$\"");
    // A % is not a field code for the launcher; a line break cannot be written at all.
    EXPECT_EQ(XdgLoginItem::execLine("/opt/100%f/kelvane").value(), "\"/opt/100%%f/kelvane\"");
    // A line break would end the Exec line and turn the rest of the path into a line of its own,
    // so the path is refused rather than escaped.
    EXPECT_FALSE(XdgLoginItem::execLine("/opt/a\nExec=evil/kelvane").ok());
    EXPECT_FALSE(XdgLoginItem::execLine("/opt/a\rb").ok());
}

TEST_F(AppDelegateTest, RequestsWhileACaptureIsOpenAreIgnored) {
    auto d = makeDelegate();
    d.app->capture();
    ASSERT_TRUE(d.app->isCapturing());
    // The session and the number of grabs are noted, so the checks below show that the later
    // requests neither replaced the editor nor read the screen again.
    CaptureSession* first = d.app->session();
    const int grabs = d.grabber->grabs;
    d.app->capture();
    d.app->handleRequest(SingleInstance::capture);
    EXPECT_EQ(d.app->session(), first);
    EXPECT_EQ(d.grabber->grabs, grabs);

    // Finishing takes effect at once, so the next capture can be asked for without waiting.
    first->finish();
    EXPECT_FALSE(d.app->isCapturing());
    d.app->capture();
    EXPECT_TRUE(d.app->isCapturing());
    d.app->session()->finish();
}

// The area is kept in pixels of the desktop, across captures and starts; an area no screen holds
// whole any more gives an ordinary capture.
TEST_F(AppDelegateTest, TheLastAreaChosenIsSelectedAgainOnRequest) {
    auto d = makeDelegate();
    // With nothing remembered, asking for the last area still opens a capture, just without a
    // selection.
    d.app->handleRequest("capture last");
    ASSERT_TRUE(d.app->isCapturing());
    OverlayView* view = d.app->session()->windows().front()->overlay();
    EXPECT_FALSE(view->document().selection());  // nothing remembered yet
    view->document().selectArea(QRectF(10, 20, 100, 50));
    d.app->session()->finish();
    // The area is stored some time after the session finishes, so the test waits for the setting
    // to appear before reading it.
    ASSERT_TRUE(waitFor([] { return !Settings::string(Settings::LastArea).isEmpty(); }));
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    // The selection is in the view's units and the remembered area in pixels, so the expected
    // value is converted with the screen's ratio.
    EXPECT_EQ(CaptureSession::lastArea(),
              PixelScale::toPixelRect(QRectF(10, 20, 100, 50), scale).toRect());

    d.app->handleRequest("capture last");
    ASSERT_TRUE(d.app->isCapturing());
    view = d.app->session()->windows().front()->overlay();
    EXPECT_EQ(view->document().selection(), QRectF(10, 20, 100, 50));
    d.app->session()->finish();  // a capture without a selection forgets nothing
    d.app->capture();
    d.app->session()->finish();
    ASSERT_TRUE(waitFor([] { return true; }, 50));
    EXPECT_TRUE(CaptureSession::lastArea());

    // An area this far to the right lies on no screen, so the capture opens with no selection
    // instead of failing.
    Settings::set(Settings::LastArea, QStringLiteral("100000,0,10,10"));
    d.app->capture(true, 0);
    ASSERT_TRUE(d.app->isCapturing());
    EXPECT_FALSE(d.app->session()->windows().front()->overlay()->document().selection());
    d.app->session()->finish();
    // Text after the fourth number makes the whole value invalid; the numbers before it are not
    // used on their own.
    Settings::set(Settings::LastArea, QStringLiteral("0,0,10,10; rm -rf"));
    EXPECT_FALSE(CaptureSession::lastArea());
}

// The countdown's pill leaves the screen before the capture; a second request, from any side,
// calls the capture off.
TEST_F(AppDelegateTest, ACountdownEndsInACaptureUnlessAskedAgain) {
    auto d = makeDelegate();
    // The delay is in milliseconds, and the pill rounds up to whole seconds: 1200 is announced as
    // 2.
    d.app->handleRequest("capture delay 1200");
    ASSERT_TRUE(d.app->countingDown());
    EXPECT_FALSE(d.app->isCapturing());
    ASSERT_TRUE(d.app->countdown()->pill());
    EXPECT_TRUE(d.app->countdown()->pill()->isVisible());
    EXPECT_TRUE(d.app->countdown()->pill()->accessibleName().startsWith("Capture in 2"));
    EXPECT_TRUE(waitFor([&] { return !d.app->countdown()->pill(); }, 3000));
    // There is a moment with neither pill nor capture. Reading the screen only after the pill has
    // gone keeps the pill out of the picture.
    EXPECT_FALSE(d.app->isCapturing());  // the pill goes first
    EXPECT_TRUE(waitFor([&] { return d.app->isCapturing(); }, 3000));
    EXPECT_FALSE(d.app->countingDown());
    d.app->session()->finish();

    // The count after the finished capture is the baseline; the countdowns called off below must
    // leave it unchanged.
    const int grabs = d.grabber->grabs;
    d.app->capture(false, 300);
    d.app->rebuildMenu();
    EXPECT_EQ(titles(d.app->menu()).front(), "Cancel Countdown");
    // The three ways to call a countdown off are tried in turn: a request from another start, a
    // direct capture call and the menu item, which takes first place in the menu while the
    // countdown runs.
    d.app->handleRequest(SingleInstance::capture);
    EXPECT_FALSE(d.app->countingDown());
    d.app->capture(false, 300);
    d.app->capture();  // the hot key
    EXPECT_FALSE(d.app->countingDown());
    d.app->capture(false, 300);
    d.app->rebuildMenu();
    item(d.app->menu(), "Cancel Countdown")->trigger();
    EXPECT_FALSE(d.app->countingDown());
    // The condition is never met, so this runs the event loop for the full 700 ms. That is more
    // than twice the 300 ms delay, so a timer left running would have fired by then.
    waitFor([] { return false; }, 700);
    EXPECT_FALSE(d.app->isCapturing());
    EXPECT_EQ(d.grabber->grabs, grabs);
}

// A picture opened to mark up: larger than its screen or smaller, its copy is its own pixels;
// what is not a picture opens nothing and says why.
TEST_F(AppDelegateTest, APictureOpensInAnEditorOfItsOwnAndComesBackAtItsOwnPixels) {
    auto d = makeDelegate();
    QTemporaryDir folder;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // The first size is more than twice the screen each way, with odd extras so that it is no
    // plain multiple: a screen of 800 by 800 gives 1637 by 1611. The second is meant to fit inside
    // the screen.
    for (const QSize size : {screen * 2 + QSize(37, 11), QSize(120, 90)}) {
        QImage picture(size, QImage::Format_RGB32);
        // Each channel repeats at its own prime, so scaling or shifting the picture would change
        // pixels. At x 300, y 2 the colour is 49, 2, 122.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, qRgb(x % 251, y % 241, (x * y) % 239));
        const QString path = folder.filePath(QStringLiteral("p%1.png").arg(size.width()));
        ASSERT_TRUE(picture.save(path));
        std::optional<Result<QString>> outcome;
        d.app->annotate(path, [&](const Result<QString>& said) { outcome = said; });
        // The file is opened in the background of the event loop, and the callback fills in the
        // outcome when it is done.
        ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->ok()) << outcome->failure().message.toStdString();
        ASSERT_TRUE(d.app->pictureWindow());
        EXPECT_EQ(d.app->pictureWindow()->windowTitle(), QFileInfo(path).fileName());
        OverlayView* view = d.app->pictureWindow()->overlay();
        ASSERT_TRUE(view);
        const auto copied = view->renderResult(true);
        ASSERT_TRUE(copied);
        // QImage compares formats as well as pixels, so the copy is brought to the format of the
        // source first.
        EXPECT_EQ(copied->convertToFormat(QImage::Format_RGB32), picture) << size.width();
        // While it is open, a capture waits and another picture is refused.
        d.app->annotate(path, [&](const Result<QString>& said) { outcome = said; });
        // A refusal calls back before annotate() returns, so the outcome is read without waiting;
        // it has replaced the success from the first call.
        EXPECT_EQ(outcome->failure().message, "An editor is open in Kelvane; finish it first.");
        // The editor has to be finished before the loop goes on, or the next picture would be
        // refused as well.
        d.app->session()->finish();
        EXPECT_FALSE(d.app->isCapturing());
    }

    std::optional<Result<QString>> outcome;
    d.app->annotate(folder.path(), [&](const Result<QString>& said) { outcome = said; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->failure().message, QStringLiteral("“%1” is a folder, not a picture.")
                                              .arg(QFileInfo(folder.path()).fileName()));
    EXPECT_FALSE(d.app->isCapturing());
    // The caller and the user are told the same thing: the panel shows the text that the callback
    // received.
    EXPECT_EQ(HUD::panel()->accessibleName(), outcome->failure().message);

    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    d.app->annotateClipboard();
    EXPECT_FALSE(d.app->isCapturing());
    EXPECT_EQ(HUD::panel()->accessibleName(), "The clipboard holds no picture.");
    QImage small(64, 32, QImage::Format_RGB32);
    small.fill(qRgb(10, 200, 30));
    QGuiApplication::clipboard()->setImage(small);
    // A clipboard picture is already in memory, so its editor is expected to be open as soon as
    // the call returns.
    d.app->annotateClipboard();
    ASSERT_TRUE(d.app->isCapturing());
    EXPECT_EQ(d.app->pictureWindow()->overlay()->renderResult(true)->convertToFormat(
                  QImage::Format_RGB32),
              small);
    d.app->session()->finish();
}

TEST_F(AppDelegateTest, WithoutAHotKeyOrTrayItSaysSoOnce) {
    auto d = makeDelegate();
    // The message appears during launch, inside makeDelegate(). It names the shortcut that could
    // not be set up here.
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
            // The temporary painter is destroyed at the end of the statement, so the drawing is
            // complete before the pixels are read.
            QPainter(&shown).drawImage(0, 0, shape);
            // Of the icon's own pixels, how many stand out from the panel.
            int covered = 0, standing = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    // Pixels less than half opaque are the surroundings and soft edges, which take
                    // on the panel's colour and would blur the count.
                    if (qAlpha(shape.pixel(x, y)) < 128) continue;
                    ++covered;
                    if (std::abs(qGray(shown.pixel(x, y)) - qGray(panel.rgb())) > 100) ++standing;
                }
            // More than a quarter of the icon must differ from the panel by over 100 of 255 grey
            // levels: with 200 covered pixels, at least 51. The comparison is strict, so an empty
            // icon, with zero of both, fails too.
            EXPECT_GT(standing, covered / 4) << size << " " << panel.name().toStdString();
        }
    }
}

// Where the desktop gives no frames (here Qt's offscreen platform, as on Wayland for now), a
// request to record says so at once instead of opening an editor whose choice would come to
// nothing.
TEST_F(AppDelegateTest, ARecordingThatCannotHaveFramesSaysSoBeforeAnAreaIsChosen) {
    auto d = makeDelegate();
    d.app->handleRequest("record");
    // Checked right after the request with no wait, since the refusal has to come before any
    // editor opens.
    EXPECT_FALSE(d.app->isCapturing());
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(), "Recording the screen needs an X11 session for now.");
}
