/*
 * Exercises a conversation that starts with one system message and grows by a question and its
 * answer at each success. ask() passes the messages and a reply callback to the sender it is
 * given; after a failure, or a rewind while the answer is out, neither question nor answer stays
 * in the history. ScriptedSend plays the sender: it keeps each array for inspection and either
 * replies at once or holds the callback for the test to call later.
 */
#include "core/ai/AskAIConversation.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

const QString uri = QStringLiteral("data:image/jpeg;base64,QUJD");

// A `send` that records what it was given and answers as told, at once or later.
struct ScriptedSend {
    QList<QJsonArray> sent;
    QList<AskAIConversation::Reply> pending;
    std::optional<ClientResult<QString>> answer = ClientResult<QString>(QStringLiteral("Hi."));

    AskAIConversation::Send send() {
        // The function captures this object, which therefore has to outlive each use of it.
        return [this](const QJsonArray& messages, AskAIConversation::Reply reply) {
            sent.append(messages);
            // Looked at on each call, so a test can change the answer between two questions; with
            // none set, the reply is parked in `pending`.
            if (answer)
                reply(*answer);
            else
                pending.append(std::move(reply));
        };
    }
};

QString roleOf(const QJsonValue& message) {
    return message.toObject().value("role").toString();
}

}  // namespace

TEST(AskAIConversation, TheScreenshotTravelsOnceInTheFirstQuestion) {
    AskAIConversation conversation(uri);
    ScriptedSend relay;
    QStringList replies;
    auto keep = [&](const ClientResult<QString>& r) { replies.append(r.value()); };
    conversation.ask("What is this?", relay.send(), keep);
    relay.answer = ClientResult<QString>(QStringLiteral("A chart."));
    conversation.ask("Which year?", relay.send(), keep);

    ASSERT_EQ(relay.sent.size(), 2);
    ASSERT_EQ(relay.sent[0].size(), 2);
    EXPECT_EQ(relay.sent[0][0].toObject(),
              (QJsonObject{{"role", "system"}, {"content", AskAIConversation::systemPrompt}}));
    const QJsonObject first{
        {"role", "user"},
        {"content",
         QJsonArray{QJsonObject{{"type", "text"}, {"text", "What is this?"}},
                    QJsonObject{{"type", "image_url"}, {"image_url", QJsonObject{{"url", uri}}}}}}};
    EXPECT_EQ(relay.sent[0][1].toObject(), first);
    // System message, first question, its answer and the new question. The picture stays in the
    // first question and is not attached to the second.
    ASSERT_EQ(relay.sent[1].size(), 4);
    EXPECT_EQ(relay.sent[1][1].toObject(), first);
    EXPECT_EQ(relay.sent[1][2].toObject(),
              (QJsonObject{{"role", "assistant"}, {"content", "Hi."}}));
    EXPECT_EQ(relay.sent[1][3].toObject(),
              (QJsonObject{{"role", "user"}, {"content", "Which year?"}}));
    EXPECT_EQ(conversation.messages().size(), 5);
    EXPECT_EQ(replies, (QStringList{"Hi.", "A chart."}));
}

TEST(AskAIConversation, AFailureLeavesTheHistoryForAnotherTry) {
    AskAIConversation conversation(uri);
    ScriptedSend relay;
    relay.answer = ClientResult<QString>(ClientError(Failure{"Nope", 500}));
    std::optional<ClientResult<QString>> heard;
    conversation.ask("Q", relay.send(), [&](const ClientResult<QString>& r) { heard = r; });
    ASSERT_TRUE(heard && !heard->ok());
    // Only the system message is left, so asking again does not send the question twice.
    EXPECT_EQ(conversation.messages().size(), 1);
    relay.answer = ClientResult<QString>(QStringLiteral("Yes."));
    conversation.ask("Q", relay.send(), [](auto&&) {});
    EXPECT_EQ(relay.sent[1].size(), 2);  // the screenshot again, in the two-part question
    EXPECT_EQ(conversation.messages().size(), 3);
}

TEST(AskAIConversation, RewindDropsAQuestionAndEverythingAfter) {
    AskAIConversation conversation(uri);
    ScriptedSend relay;
    for (const char* q : {"one", "two", "three"}) conversation.ask(q, relay.send(), [](auto&&) {});
    // One system message and three pairs: 1 + 3 × 2.
    ASSERT_EQ(conversation.messages().size(), 7);
    conversation.rewind(5);  // there are only three
    EXPECT_EQ(conversation.messages().size(), 7);
    // Questions count from 0, so this keeps the first pair: 1 + 2 = 3 messages.
    conversation.rewind(1);
    ASSERT_EQ(conversation.messages().size(), 3);
    EXPECT_EQ(roleOf(conversation.messages().last()), "assistant");
    conversation.rewind(0);
    EXPECT_EQ(conversation.messages().size(), 1);
    conversation.rewind(0);  // only the system message: nothing changes
    EXPECT_EQ(conversation.messages().size(), 1);
    conversation.ask("again", relay.send(), [](auto&&) {});
    // A list as content is the two-part form: with the first question gone, the next one has to
    // carry the screenshot again.
    EXPECT_TRUE(relay.sent.last()[1].toObject().value("content").isArray());
}

TEST(AskAIConversation, AnAnswerForARewoundHistoryIsNotRecorded) {
    AskAIConversation conversation(uri);
    ScriptedSend relay;
    conversation.ask("one", relay.send(), [](auto&&) {});
    relay.answer.reset();
    bool heard = false;
    conversation.ask("two", relay.send(), [&](auto&&) { heard = true; });
    conversation.rewind(0);  // the user edits the first question while the second is out
    // The caller still hears the late answer, but recording it would leave an answer without its
    // question in the history.
    relay.pending.first()(ClientResult<QString>(QStringLiteral("late")));
    EXPECT_TRUE(heard);
    EXPECT_EQ(conversation.messages().size(), 1);
}

TEST(AskAIConversation, PlainTurnsMarkdownIntoReadableText) {
    const QString answer = QStringLiteral(
        "## Summary  \r\n"
        "- The **build** failed in `main.cpp`\r\n"
        "```cpp\r\n"
        "int x = 1;\r\n"
        "```\r\n"
        "   * a __nested__ point\r\n");
    // Heading marks, emphasis, fence lines and trailing space go, while the code between the
    // fences stays. CRLF becomes a plain newline, and the bullet keeps its three spaces of indent.
    EXPECT_EQ(AskAIConversation::plain(answer),
              "Summary\n• The build failed in main.cpp\nint x = 1;\n   • a nested point");
    // Ten spaces of indent are cut to six.
    EXPECT_EQ(AskAIConversation::plain("intro\n          deep\n+ plus"),
              "intro\n      deep\n• plus");
    // A heading needs no space after its mark, but a bullet does. Blank lines survive inside the
    // text and not at its end.
    EXPECT_EQ(AskAIConversation::plain("#Title\n\n\n-not a bullet\n\n"),
              "Title\n\n\n-not a bullet");
}
