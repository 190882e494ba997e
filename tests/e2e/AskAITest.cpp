// Ask AI from the editor, end to end: the key stored from the command line in a real keyring, the
// question typed into the real window, the relay on 127.0.0.1, the answer read off the screen.
// It needs a keyring, so it runs under tests/support/with-keyring (KELVANE_TEST_KEYRING set).
#include "HttpTestServer.h"
#include "Kelvane.h"
#include "platform/tesseract/TesseractRecognizer.h"
#include "core/text/TextObservation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Drives the running program from outside: keys and pointer moves go in through xdotool, and
// results come back as overlay counts, window rectangles, requests recorded by a local relay, and
// text recognized from screen grabs. Each test starts its relay before Kelvane, because the
// relay's address is passed in the environment, then runs the binary a second time to set or clear
// the stored key. From there it selects an area, opens the chat, sends a question and checks the
// JSON body that reached the relay. Most steps are asynchronous, so each one waits for its visible
// effect before the next input is sent.
class AskAIEndToEnd : public EndToEnd {
protected:
    XServer x{QStringLiteral("2880x1800")};

    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so without the variable no key
        // is written to or removed from a keyring.
        if (qgetenv("KELVANE_TEST_KEYRING").isEmpty())
            GTEST_SKIP() << "needs a keyring: run under tests/support/with-keyring";
    }
    bool xdotool(const QStringList& arguments) const {
        return x.run(QStringLiteral("xdotool"), arguments);
    }
    // What the screen shows in a rectangle, as read text.
    QString readOnScreen(const QRect& area) {
        // The area is in the screen's device pixels, the same coordinates that x.find returns.
        const auto lines = recognizer.recognize(x.grab().copy(area));
        // A failed recognition reads as empty text, so a caller that polls simply tries again.
        return lines.ok() ? ReadingOrder::text(lines.value()) : QString();
    }
    TesseractRecognizer recognizer;
};

}  // namespace

TEST_F(AskAIEndToEnd, AQuestionFromTheEditorGetsItsAnswerOnScreen) {
    ASSERT_TRUE(x.ok());
    // Declared before the relay, whose handler holds a reference to it, so the list outlives the
    // handler.
    QList<HttpTestServer::Request> chats;
    HttpTestServer relay([&](const HttpTestServer::Request& request) -> std::optional<QByteArray> {
        // Other paths get a 404 and are not recorded, so the size of chats counts chat requests
        // alone.
        if (request.path != "/v1/chat-completion") return HttpTestServer::response(404, "");
        chats.append(request);
        return HttpTestServer::response(
            200, R"({"choices":[{"message":{"content":"The capital of France is Paris."}}]})");
    });
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QStringLiteral("KELVANE_RELAY_BASE"), relay.url(QStringLiteral("/v1")));
    Kelvane kelvane(x, env);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();

    // The key goes in through standard input, never as an argument.
    QProcess store;
    store.setProcessEnvironment(kelvane.environment());
    store.start(QStringLiteral(KELVANE_BINARY), {"--zentrik-key"});
    ASSERT_TRUE(store.waitForStarted());
    // The spaces in front and the line end are deliberate: the relay must later receive the bare
    // "zk-e2e-key".
    store.write("  zk-e2e-key\n");
    store.closeWriteChannel();
    ASSERT_TRUE(store.waitForFinished(15000));
    ASSERT_EQ(store.exitCode(), 0) << store.readAllStandardError().toStdString();
    EXPECT_EQ(store.readAllStandardOutput(), "Saved in your keyring.\n");

    TextWindow text(x, QRect(400, 300, 1000, 200), {"Paris, France"});
    ASSERT_TRUE(text.shown());
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+9"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().size() == 1; }));
    // The drag starts 20 pixels outside the text window's top left corner (400, 300) and ends 20
    // past its far edges at (1400, 500), so the whole window is selected.
    ASSERT_TRUE(xdotool({"mousemove", "380", "280", "mousedown", "1", "mousemove", "900", "400",
                         "mousemove", "1420", "520", "mouseup", "1"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+a"}));
    std::optional<QRect> window;
    // The rectangle found is kept from inside the condition, since both the click position and the
    // screen reading below depend on it.
    ASSERT_TRUE(waitFor(
        [&] { return (window = x.find(QStringLiteral("Ask AI"), true)).has_value(); }, 15000));

    // The field sits above the status line at the bottom of the window.
    const QPoint field(window->left() + 200, window->bottom() - 98);
    ASSERT_TRUE(xdotool(
        {"mousemove", QString::number(field.x()), QString::number(field.y()), "click", "1"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "What city is this?"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    // Nothing may index chats before this holds; the request arrives some time after Return.
    ASSERT_TRUE(waitFor([&] { return chats.size() == 1; }, 15000));
    const QJsonObject body = QJsonDocument::fromJson(chats[0].body).object();
    EXPECT_EQ(body.value("apiKey"), "zk-e2e-key");
    // The question is the second message, at index 1; its content is a list with the text first
    // and the picture second.
    const QJsonArray first =
        body.value("messages").toArray()[1].toObject().value("content").toArray();
    EXPECT_EQ(first[0].toObject().value("text"), "What city is this?");
    EXPECT_TRUE(first[1]
                    .toObject()
                    .value("image_url")
                    .toObject()
                    .value("url")
                    .toString()
                    .startsWith("data:image/jpeg;base64,"));

    // Kept outside the condition so that a failure prints the last text read.
    QString shown;
    EXPECT_TRUE(waitFor(
        [&] {
            shown = readOnScreen(*window);
            return shown.contains(QStringLiteral("capital of France is Paris"));
        },
        15000))
        << shown.toStdString();
}

// Without a key, the settings ask for it by its field, and the capture's picture waits: once the
// key is typed in and Return pressed, the chat opens about that picture.
TEST_F(AskAIEndToEnd, WithoutAKeyTheSettingsTakeItAndThePictureWaits) {
    ASSERT_TRUE(x.ok());
    QList<HttpTestServer::Request> chats;
    HttpTestServer relay([&](const HttpTestServer::Request& request) -> std::optional<QByteArray> {
        if (request.path != "/v1/chat-completion") return HttpTestServer::response(404, "");
        chats.append(request);
        return HttpTestServer::response(200, R"({"choices":[{"message":{"content":"Paris."}}]})");
    });
    // Unlike the first test, this one sets no scale factor; the picture size expected at the end
    // equals the dragged distance in pixels.
    QProcessEnvironment env;
    env.insert(QStringLiteral("KELVANE_RELAY_BASE"), relay.url(QStringLiteral("/v1")));
    Kelvane kelvane(x, env);
    ASSERT_TRUE(kelvane.startedOk()) << kelvane.errors().toStdString();
    QProcess remove;
    remove.setProcessEnvironment(kelvane.environment());
    remove.start(QStringLiteral(KELVANE_BINARY), {"--zentrik-key"});
    ASSERT_TRUE(remove.waitForStarted());
    // An empty line clears the stored key, including one that an earlier test may have left in the
    // same keyring. With a key still there, the settings would not come up.
    remove.write("\n");
    remove.closeWriteChannel();
    ASSERT_TRUE(remove.waitForFinished(15000));
    ASSERT_EQ(remove.exitCode(), 0) << remove.readAllStandardError().toStdString();

    TextWindow text(x, QRect(200, 150, 500, 100), {"Paris, France"});
    ASSERT_TRUE(text.shown());
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+9"}));
    ASSERT_TRUE(waitFor([&] { return kelvane.overlays().size() == 1; }));
    ASSERT_TRUE(xdotool({"mousemove", "190", "140", "mousedown", "1", "mousemove", "450", "200",
                         "mousemove", "710", "260", "mouseup", "1"}));
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+a"}));
    ASSERT_TRUE(waitFor(
        [&] { return x.find(QStringLiteral("Kelvane Settings"), true).has_value(); }, 15000));
    // The chat must not open alongside the settings while the key is missing.
    EXPECT_FALSE(x.find(QStringLiteral("Ask AI"), true).has_value());
    waitFor([] { return false; }, 500);  // the window takes the keyboard
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "zk-late-key"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    std::optional<QRect> window;
    ASSERT_TRUE(waitFor(
        [&] { return (window = x.find(QStringLiteral("Ask AI"), true)).has_value(); }, 15000));
    // The condition never holds, so this is a plain half-second pause. The question is typed
    // without clicking the field first, so the new window must already have the keyboard.
    waitFor([] { return false; }, 500);
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Where?"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([&] { return chats.size() == 1; }, 15000));
    const QJsonObject body = QJsonDocument::fromJson(chats[0].body).object();
    EXPECT_EQ(body.value("apiKey"), "zk-late-key");
    const QJsonArray first =
        body.value("messages").toArray()[1].toObject().value("content").toArray();
    EXPECT_EQ(first[0].toObject().value("text"), "Where?");
    // Everything after the first comma is the base64 data; the part before it is the
    // "data:image/jpeg;base64" prefix.
    const QByteArray jpeg = QByteArray::fromBase64(first[1]
                                                       .toObject()
                                                       .value("image_url")
                                                       .toObject()
                                                       .value("url")
                                                       .toString()
                                                       .section(u',', 1)
                                                       .toLatin1());
    const QImage picture = QImage::fromData(jpeg, "JPEG");
    // The drag ran from (190, 140) to (710, 260): 710 − 190 = 520 wide and 260 − 140 = 120 high.
    EXPECT_EQ(picture.size(), QSize(520, 120));  // the area selected before the key was there
}
