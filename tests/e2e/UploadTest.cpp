// Ctrl+D in the editor against a kelvane-host started here: the link on the clipboard opens the
// picture in a real browser.
#include "Browser.h"
#include "Kelvane.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Uploads a picture and a screen recording from Kelvane to a kelvane-host process and opens the
// resulting links in a browser. SetUp() starts the host on a temporary data folder and reads its
// address from the first line it prints; each test passes that address to Kelvane in
// KELVANE_UPLOAD_SERVER. The link comes back through the clipboard, and the attributes of the
// loaded page tell whether the content was shown and at what size.
class UploadEndToEnd : public EndToEnd {
protected:
    XServer x;
    QTemporaryDir data;
    QProcess host;
    QString server;

    void SetUp() override {
        ASSERT_TRUE(x.ok());
        // Port 0 lets the system choose a free port, so the real address is known only from the
        // host's output.
        host.start(QStringLiteral(KELVANE_HOST_BINARY),
                   {"--data", data.path(), "--listen", "127.0.0.1:0"});
        ASSERT_TRUE(host.waitForReadyRead(10000));
        // "kelvane-host: serving http://127.0.0.1:PORT on …"
        server = QString::fromUtf8(host.readLine().split(' ').value(2));
        // The address is the third space-separated word; a shorter line gives an empty string and
        // fails here, before a test can use it.
        ASSERT_TRUE(server.startsWith("http://127.0.0.1:")) << server.toStdString();
    }
    // GoogleTest calls this even when SetUp() failed; with no host running, both calls return at
    // once.
    void TearDown() override {
        host.terminate();
        host.waitForFinished();
    }
    bool xdotool(const QStringList& arguments) const {
        return x.run(QStringLiteral("xdotool"), arguments);
    }
    QString clipboardText() const { return x.clipboardText(); }
};

}  // namespace

TEST_F(UploadEndToEnd, CtrlDPutsALinkThatOpensThePictureOnTheClipboard) {
    if (!Browser::available()) GTEST_SKIP() << "needs Debian's chromium";
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QStringLiteral("KELVANE_UPLOAD_SERVER"), server);
    Kelvane kelvane(x, env);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+9"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().size() == 1; }));
    // 300 × 200 points at scale 2.
    ASSERT_TRUE(xdotool({"mousemove", "400", "300", "mousedown", "1", "mousemove", "700", "500",
                         "mousemove", "1000", "700", "mouseup", "1"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+d"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().empty(); }));
    QString link;
    // The prefix keeps the wait from ending on other clipboard text.
    ASSERT_TRUE(waitFor([&] { return (link = clipboardText()).startsWith(server + "/f/"); }, 15000))
        << link.toStdString();
    // Everything after the first '#' is counted. Browsers don't send that part of a link to the
    // server.
    EXPECT_EQ(link.section(u'#', 1).size(), 43) << "the key rides in the fragment";

    const QString page = Browser::dom(link);
    EXPECT_EQ(Browser::attribute(page, QStringLiteral("data-state")), "shown")
        << page.toStdString();
    // The drag spans 1000 - 400 by 700 - 300 screen pixels, so the upload keeps the full 600x400
    // and not the 300x200 points.
    EXPECT_EQ(Browser::attribute(page, QStringLiteral("data-size")), "600x400");
}

// A screen recording uploaded from its result window (Ctrl+D): the link plays it in a real
// browser, at the area's size.
TEST_F(UploadEndToEnd, ARecordingsLinkPlaysItInABrowser) {
    if (!Browser::available()) GTEST_SKIP() << "needs Debian's chromium";
    // The window fills exactly the area dragged below: 200 + 320 = 520 and 150 + 240 = 390.
    TestWindow other(x, QRect(200, 150, 320, 240), windowColor);
    QTemporaryDir home;
    QProcessEnvironment env;
    env.insert(QStringLiteral("KELVANE_UPLOAD_SERVER"), server);
    env.insert(QStringLiteral("HOME"), home.path());
    Kelvane kelvane(x, env);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    ASSERT_EQ(kelvane.runAgain({"--record"}), 0);
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().size() == 1; }));
    ASSERT_TRUE(drag(x, {200, 150}, {520, 390}));
    ASSERT_TRUE(waitFor(
        [&] { return x.find(QStringLiteral("Kelvane recording"), true).has_value(); }, 10000));
    // The condition is never true, so this is a plain pause that gives the recording some length.
    waitFor([] { return false; }, 1000);
    // The same command that began the recording now ends it.
    ASSERT_EQ(kelvane.runAgain({"--record"}), 0);
    std::optional<QRect> result;
    ASSERT_TRUE(waitFor(
        [&] { return (result = x.find(QStringLiteral("Kelvane 2"), true)).has_value(); }, 20000));
    // The result window takes the keyboard where a desktop would give it.
    ASSERT_TRUE(xdotool({"mousemove", QString::number(result->center().x()),
                         QString::number(result->top() + 10), "click", "1"}));
    // With --sync, xdotool waits for the focus to move before it sends the key.
    ASSERT_TRUE(
        xdotool({"search", "--name", "^Kelvane 2", "windowfocus", "--sync", "key", "ctrl+d"}));
    QString link;
    ASSERT_TRUE(waitFor([&] { return (link = clipboardText()).startsWith(server + "/f/"); }, 15000))
        << link.toStdString();

    const QString page = Browser::dom(link);
    EXPECT_EQ(Browser::attribute(page, QStringLiteral("data-state")), "shown")
        << page.toStdString();
    EXPECT_EQ(Browser::attribute(page, QStringLiteral("data-kind")), "video");
    // No scale factor is set in this test, so the size equals the dragged area.
    EXPECT_EQ(Browser::attribute(page, QStringLiteral("data-size")), "320x240");
}
