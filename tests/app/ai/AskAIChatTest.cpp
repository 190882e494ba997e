// The Ask AI chat and its window against a relay on 127.0.0.1.
#include "app/ai/AskAIWindow.h"

#include "RelayServer.h"
#include "Wait.h"
#include "app/base/Hud.h"
#include "app/base/Settings.h"
#include "app/base/Windows.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The fixed size matters: the picture test further down checks that the viewer is handed an image
// of exactly 400 by 200.
QImage screenshot() {
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return image;
}

// A chat whose questions go to the test relay with a key, unless told there is none.
struct Chat {
    // Declared before the chat because members are destroyed in reverse order, so the chat goes
    // while its relay is still there. The service lambda keeps `this`, so a Chat must stay where
    // it was built and outlive a view that takes over its chat.
    RelayServer relay;
    // Read when the chat asks for its service, not when it is built, so a test can still change it
    // after constructing the Chat.
    bool haveKey = true;
    std::unique_ptr<AskAIChat> chat =
        std::make_unique<AskAIChat>(screenshot(), [this](QObject*, ChatSetup::Ready done) {
            if (!haveKey) return done(Failure{ChatSetup::addKeyFirst});
            done(ChatSetup::Service(std::make_shared<ZentrikChat>(
                ZentrikClient(relay.base()), QStringLiteral("zk-test"),
                QStringLiteral("anthropic/claude-haiku-5.5"))));
        });

    void askAndWait(const QString& question) {
        chat->ask(question);
        // Script a reply before calling this: a path without one holds the request open, and the
        // chat would stay busy until the wait gives up.
        EXPECT_TRUE(waitFor([&] { return !chat->busy(); }));
    }
    // The messages the relay was sent with the n-th chat request.
    QJsonArray sent(int n) const {
        // Counted from 0. An n past the last request gives an empty array instead of an index
        // failure, because value() falls back on a default request with no body.
        return RelayServer::body(relay.to("/v1/chat-completion").value(n))
            .value("messages")
            .toArray();
    }
    // First letters of the roles in the history kept for the model, such as "s", "u", "a". This is
    // not the list on screen, which also holds failed questions and their errors.
    QStringList roles() const {
        QStringList out;
        for (const QJsonValue& m : chat->conversation().messages())
            out << m.toObject().value("role").toString().left(1);
        return out;
    }
};

// True just for an opening question: the system message plus one user message whose content is an
// array of parts. A request that also carried an earlier exchange would have four messages and
// give false.
bool carriesScreenshot(const QJsonArray& messages) {
    return messages.size() == 2 && messages[1].toObject().value("content").isArray();
}

}  // namespace

TEST(AskAIChat, AnsweredQuestionsBuildTheHistoryAndEditingRewindsIt) {
    Chat t;
    // A single reply is not used up, so it answers both questions of this test.
    t.relay.script["/v1/chat-completion"] = {RelayServer::answer("**Paris**, of course.")};
    t.askAndWait("  Capital of France?\n");
    ASSERT_EQ(t.chat->messages().size(), 2);
    EXPECT_EQ(t.chat->messages()[0].text, "Capital of France?");
    EXPECT_TRUE(t.chat->messages()[0].answered);
    EXPECT_EQ(t.chat->messages()[1].text, "Paris, of course.");  // as plain text
    EXPECT_TRUE(carriesScreenshot(t.sent(0)));
    EXPECT_EQ(t.chat->status(),
              "Claude Haiku 5.5 through Zentrik · each message costs $0.02 plus "
              "the model's price");

    // Edit takes the first question back; sending it again carries the screenshot again.
    t.chat->editLast();
    EXPECT_EQ(t.chat->input(), "Capital of France?");
    EXPECT_TRUE(t.chat->messages().isEmpty());
    EXPECT_EQ(t.chat->status(), "Change your question and press Return to send it again.");
    t.askAndWait("Capital of Italy?");
    // Two messages again show that the rewind removed the first exchange from the history, not
    // just from the screen.
    EXPECT_TRUE(carriesScreenshot(t.sent(1)));
}

TEST(AskAIChat, AFailedQuestionStaysOutOfTheHistory) {
    Chat t;
    // Taken from the front, one for each request: q1 gets "One.", q2 the 402 and q3 "Three.".
    t.relay.script["/v1/chat-completion"] = {RelayServer::answer("One."),
                                             RelayServer::json(402, R"({"error":"pay up"})"),
                                             RelayServer::answer("Three.")};
    t.askAndWait("q1");
    t.askAndWait("q2");
    // The order on screen is q1, "One.", q2, error, so index 2 below is the unanswered question
    // and index 3 the error that offers the retry.
    ASSERT_EQ(t.chat->messages().size(), 4);
    EXPECT_TRUE(t.chat->messages()[3].error);
    EXPECT_TRUE(t.chat->messages()[3].text.startsWith("Your Zentrik balance is empty."));
    EXPECT_FALSE(t.chat->messages()[2].answered);
    EXPECT_TRUE(t.chat->offersRetry(3));
    t.askAndWait("q3");
    // q2 leaves no "u" behind. With the system message at 0, q1 at 1 and "One." at 2, index 3 is
    // q3, sent as plain text without a picture.
    EXPECT_EQ(t.roles(), (QStringList{"s", "u", "a", "u", "a"}));
    EXPECT_EQ(t.chat->conversation().messages()[3].toObject().value("content"), "q3");

    // Editing q3 rewinds the history to just after the first answer.
    t.chat->editLast();
    // The edit drops one exchange from both lists: the history goes from five entries to three,
    // the screen from six to four.
    EXPECT_EQ(t.roles(), (QStringList{"s", "u", "a"}));
    ASSERT_EQ(t.chat->messages().size(), 4);  // q1, One., q2 and its error stay on screen
    EXPECT_EQ(t.chat->input(), "q3");

    // Try again resends the failed question.
    t.relay.script["/v1/chat-completion"] = {RelayServer::answer("Two.")};
    // The edit left q3 in the box. Emptying it means the question that retry sends has to come
    // from the failed bubble.
    t.chat->setInput({});
    t.chat->retry();
    ASSERT_TRUE(waitFor([&] { return !t.chat->busy(); }));
    EXPECT_EQ(t.chat->messages().last().text, "Two.");
    // Once answered, q2 joins the history like any other question, which makes five entries again.
    EXPECT_EQ(t.roles(), (QStringList{"s", "u", "a", "u", "a"}));
}

TEST(AskAIChat, StopPutsTheExactQuestionBack) {
    Chat t;  // the relay never answers
    t.chat->ask("  What does this error mean?  ");
    // Stop has to hit a request that is already under way; otherwise there might be no connection
    // for the relay to see closing at the end.
    ASSERT_TRUE(waitFor([&] { return t.relay.seen.size() == 1; }));
    ASSERT_TRUE(t.chat->busy());
    t.chat->stop();
    EXPECT_FALSE(t.chat->busy());
    EXPECT_TRUE(t.chat->messages().isEmpty());
    EXPECT_EQ(t.chat->input(), "What does this error mean?");
    EXPECT_EQ(t.chat->status(),
              "Stopped. Your question is back in the box to change or send again.");
    // What is left is the system message, so the next question starts afresh.
    EXPECT_EQ(t.chat->conversation().messages().size(), 1);
    // Stopping drops the request at the relay too, rather than leaving it to run on unheard.
    EXPECT_TRUE(waitFor([&] { return t.relay.http.connectionsClosed == 1; }));
}

TEST(AskAIChat, WithoutAKeyNothingIsSent) {
    Chat t;
    t.haveKey = false;
    t.chat->setInput("Hello?");
    // Nothing is waited for here: the refusal must be settled by the time ask() returns, with the
    // typed text still in the box.
    t.chat->ask("Hello?");
    EXPECT_FALSE(t.chat->busy());
    EXPECT_EQ(t.chat->status(), "Add your Zentrik API key in Settings first.");
    EXPECT_EQ(t.chat->input(), "Hello?");
    EXPECT_TRUE(t.chat->messages().isEmpty());
    EXPECT_TRUE(t.relay.seen.isEmpty());
}

TEST(AskAIChat, CopiedShowsOnTheLastCopiedBubbleForAWhile) {
    Chat t;
    t.chat->show("Question", "Answer");
    // With 1000 ms for a mark, the first copy runs out at about 1000 and the second, made at about
    // 500, at about 1500. The check at about 1200 falls between the two.
    t.chat->copiedMs = 1000;
    const auto question = t.chat->messages()[0];
    const auto answer = t.chat->messages()[1];
    t.chat->copy(question);
    EXPECT_EQ(QApplication::clipboard()->text(), "Question");
    QTest::qWait(500);
    t.chat->copy(answer);
    // The first copy's time is up, but the second's is not: only the answer shows it.
    QTest::qWait(700);
    EXPECT_EQ(t.chat->copied(), answer.id);
    EXPECT_TRUE(waitFor([&] { return !t.chat->copied(); }));
}

TEST(AskAIWindow, SuggestionsKeysAndTheButton) {
    Chat t;
    // Taken before the view becomes the owner. After the move t.chat is null, so askAndWait and
    // the other helpers of Chat can't be used here.
    AskAIChat* chat = t.chat.get();
    AskAIView view(std::move(t.chat), Handoff{});
    view.resize(640, 760);
    view.show();
    EXPECT_FALSE(view.suggestions().isHidden());
    EXPECT_FALSE(view.askButton().isEnabled());  // blank field
    // Spaces alone count as blank. They stay in front of "Why?" below, and are gone when Stop puts
    // the question back.
    QTest::keyClicks(&view.field(), "   ");
    EXPECT_FALSE(view.askButton().isEnabled());
    QTest::keyClicks(&view.field(), "Why?");
    EXPECT_TRUE(view.askButton().isEnabled());

    // Return asks; while the relay works the suggestions are gone and the button is Stop.
    QTest::keyClick(&view.field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return t.relay.seen.size() == 1; }));
    EXPECT_TRUE(view.suggestions().isHidden());
    EXPECT_EQ(view.askButton().text(), "Stop");
    EXPECT_FALSE(view.field().isEnabled());
    // Escape stops: the only question goes, so the suggestions come back.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(chat->busy());
    EXPECT_FALSE(view.suggestions().isHidden());
    EXPECT_EQ(view.field().text(), "Why?");  // the question as it was sent

    // Up moves the caret in a field with text, and takes the last question back in an empty one.
    t.relay.script["/v1/chat-completion"] = {RelayServer::answer("Because.")};
    // Stop left "Why?" in the field, so Return alone asks it again. The relay looks up its script
    // on each request, so the reply set just now applies to this one.
    QTest::keyClick(&view.field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !chat->busy() && chat->messages().size() == 2; }));
    ASSERT_EQ(view.bubbles().size(), 2);
    EXPECT_EQ(view.bubbles()[1]->findChild<QLabel*>("bubbleText")->text(), "Because.");
    QTest::keyClicks(&view.field(), "draft");
    QTest::keyClick(&view.field(), Qt::Key_Up);
    EXPECT_EQ(chat->messages().size(), 2);
    EXPECT_EQ(view.field().text(), "draft");
    view.field().clear();
    QTest::keyClick(&view.field(), Qt::Key_Up);
    EXPECT_TRUE(chat->messages().isEmpty());
    EXPECT_EQ(view.field().text(), "Why?");
}

TEST(AskAIWindow, ClosingDuringAQuestionEndsItQuietly) {
    Chat t;
    AskAIChat* chat = t.chat.get();
    auto view = std::make_unique<AskAIView>(std::move(t.chat), Handoff{});
    int changes = 0;
    QObject::connect(chat, &AskAIChat::changed, [&] { ++changes; });
    chat->ask("Still there?");
    ASSERT_TRUE(waitFor([&] { return t.relay.seen.size() == 1; }));
    // Counted once the request has arrived, so the changes that asking itself causes are not
    // mistaken for changes made by closing.
    const int before = changes;
    view.reset();                // the window closes with its chat
    EXPECT_EQ(changes, before);  // no error bubble, no stop: nothing at all
    EXPECT_TRUE(waitFor([&] { return t.relay.http.connectionsClosed == 1; }));
}

TEST(AskAIWindow, ThePictureOpensTheViewerAndItsViewerClosesWithTheWindow) {
    Chat t;
    QStringList opened, closed;
    Handoff handoff;
    handoff.zoom = [&](const QImage& image, const QString& title) {
        opened << title;
        EXPECT_EQ(image.size(), QSize(400, 200));
    };
    handoff.closeZoom = [&](const QImage&) { closed << "closed"; };
    {
        // The inner scope ends the view's life before the last check, while the lists its handlers
        // write to are still alive.
        AskAIView view(std::move(t.chat), handoff);
        view.resize(640, 760);
        view.show();
        const QPoint centre = view.picture().rect().center();
        QTest::mouseClick(&view.picture(), Qt::LeftButton, {}, centre);
        EXPECT_EQ(opened, QStringList{"Ask AI screenshot"});
    }
    EXPECT_EQ(closed, QStringList{"closed"});
}

TEST(AskAIChat, TheSettingsCanPointItAtAChatServerOfTheUsersOwn) {
    RelayServer server;
    // A chat server of the user's own is asked at a different path from the relay's, so a request
    // to the wrong one would go unanswered.
    server.script["/v1/chat/completions"] = {RelayServer::answer("A local answer.")};
    Settings::set(Settings::AiChatProvider, QStringLiteral("openai-compatible"));
    Settings::set(Settings::AiChatServer, server.base().toString());
    Settings::set(Settings::AiChatServerModel, QStringLiteral("llava:13b"));
    const QString who = QStringLiteral("llava:13b through the chat server at 127.0.0.1:%1")
                            .arg(server.base().port());
    AskAIChat chat(screenshot());  // the settings' own service, no key needed
    EXPECT_EQ(chat.status(), who + " · change it in Settings");
    chat.ask("What is it?");
    ASSERT_TRUE(waitFor([&] { return !chat.busy(); }));
    ASSERT_EQ(chat.messages().size(), 2);
    EXPECT_EQ(chat.messages()[1].text, "A local answer.");
    // The hint about Settings shows before the first question and is gone after an answer.
    EXPECT_EQ(chat.status(), who);
    EXPECT_TRUE(server.seen.first().header("Authorization").isEmpty());
    for (const auto* key :
         {&Settings::AiChatProvider, &Settings::AiChatServer, &Settings::AiChatServerModel})
        Settings::set(*key, QVariant());
}

// Without a key, the settings ask for one and the picture waits: once there is a way to ask,
// the chat opens about it.
TEST(AskAIWindow, WithoutAKeyThePictureWaitsForTheKey) {
    const auto before = Windows::open().size();
    QStringList asked;
    std::function<void()> keySaved;
    Handoff handoff;
    handoff.addKey = [&](const QString& why, std::function<void()> then) {
        asked << why;
        // Kept rather than run, so the test decides when the settings report back and can first
        // check that no window has opened.
        keySaved = std::move(then);
    };
    const QImage picture = screenshot();
    AskAIView::open(picture, handoff);
    ASSERT_TRUE(waitFor([&] { return !asked.isEmpty(); }));
    EXPECT_EQ(asked, QStringList{"Add your Zentrik API key to ask AI"});
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(), "Add your Zentrik API key to ask AI");
    EXPECT_EQ(Windows::open().size(), before);

    // No key is saved at all: choosing a provider that needs none is also a way to ask, and the
    // callback just tells the chat to look again.
    Settings::set(Settings::AiChatProvider, QStringLiteral("openai-compatible"));
    keySaved();
    AskAIView* view = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The assignment inside the condition is intended: view stays null for windows without an
        // AskAIView, and the QPointer is null for a window that has already gone.
        for (const QPointer<QWidget>& window : Windows::open())
            if (window && (view = window->findChild<AskAIView*>())) return true;
        return false;
    }));
    EXPECT_EQ(view->chat().image(), picture);
    view->window()->close();
    Settings::set(Settings::AiChatProvider, QVariant());
}

TEST(AskAIWindow, ALongAnswerShowsItsBeginningAndTheWholeIsOneClickAway) {
    QString words;
    // The running numbers make every word different, so a skipped or repeated stretch could not
    // pass for the right text.
    for (int i = 0; words.size() < 600'000; ++i) words += QStringLiteral("word%1 ").arg(i);
    const QString unbroken(300'000, u'x');
    for (const QString& answer : {words.trimmed(), unbroken}) {
        // A new relay and chat for each answer, so the script and the bubble count start over.
        Chat t;
        t.relay.script["/v1/chat-completion"] = {RelayServer::answer(answer)};
        AskAIChat* chat = t.chat.get();
        AskAIView view(std::move(t.chat), Handoff{});
        view.resize(640, 760);
        view.show();
        chat->ask(QStringLiteral("Everything?"));
        ASSERT_TRUE(waitFor([&] { return !chat->busy() && view.bubbles().size() == 2; }));
        const QString shown = view.bubbles()[1]->findChild<QLabel*>("bubbleText")->text();
        // The extra one percent leaves room for the ellipsis and the zero-width spaces, which are
        // added to the answer's own characters.
        EXPECT_LE(shown.size(), AskAIView::longestShown * 101 / 100);
        EXPECT_TRUE(shown.endsWith(u'…'));
        // Without the zero-width spaces and the final ellipsis, what is shown must be the exact
        // start of the answer: "word0 word1…" becomes "word0 word1". The removal works on a copy
        // because shown is checked again below.
        EXPECT_TRUE(answer.startsWith(QString(shown).remove(QChar(0x200B)).chopped(1)));
        if (answer == unbroken) {
            EXPECT_TRUE(shown.contains(QChar(0x200B))) << "a place to wrap";
        }

        QPushButton* all = nullptr;
        for (QPushButton* button : view.bubbles()[1]->findChildren<QPushButton*>())
            if (button->text() == u"Show All") all = button;
        ASSERT_NE(all, nullptr);
        all->click();
        QPlainTextEdit* whole = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (const QPointer<QWidget>& window : Windows::open())
                if (window && (whole = window->findChild<QPlainTextEdit*>("wholeAnswer")))
                    return true;
            return false;
        }));
        // The window has the answer itself, with no ellipsis and no added places to wrap.
        EXPECT_EQ(whole->toPlainText(), answer);
        // Closed before the next round, whose search by object name could otherwise find this
        // window with the previous answer.
        whole->window()->close();
        chat->copy(chat->messages()[1]);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), answer) << "Copy takes all of it";
    }
}
