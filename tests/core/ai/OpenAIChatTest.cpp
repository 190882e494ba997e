// A chat server of the user's own, over real HTTP to a fake on 127.0.0.1.
#include "core/ai/OpenAIChat.h"

#include "HttpTestServer.h"
#include "Wait.h"

#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Records each request and gives the same answer to all of them until a test changes it. The
// handler captures this, so a Server must stay where it was built. The two fields it uses are
// declared before http, so they exist before the first request and outlive the listener.
struct Server {
    QList<HttpTestServer::Request> seen;
    QByteArray answer;
    HttpTestServer http{
        [this](const HttpTestServer::Request& request) -> std::optional<QByteArray> {
            seen.append(request);
            return answer;
        }};
};

// Turns the callback interface into a blocking call: waitFor keeps context and result alive until
// the callback has stored its outcome.
ClientResult<QString> ask(const OpenAIChat& chat, const QJsonArray& messages = {}) {
    QObject context;
    std::optional<ClientResult<QString>> result;
    chat.chat(messages, &context, [&](const ClientResult<QString>& r) { result = r; });
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    return *result;
}

}  // namespace

TEST(OpenAIChat, SendsTheMessagesWithABearerKeyAndReadsTheChoice) {
    Server server;
    server.answer = HttpTestServer::jsonResponse(
        200, R"({"id":"c1","choices":[{"index":0,"message":{"role":"assistant",)"
             R"("content":"A terminal with an error."}}]})");
    const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "What is it?"}}};
    // The key has a leading space and a trailing newline, and the header below must show it
    // trimmed. A newline left in would break the header line.
    const OpenAIChat chat(QUrl(server.http.url("/v1")), "llava:13b", " sk-local\n");
    const ClientResult<QString> answer = ask(chat, messages);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer.value(), "A terminal with an error.");
    // A reference into seen, used only until the next request, since appending may move the
    // elements.
    const auto& sent = server.seen.first();
    EXPECT_EQ(sent.path, "/v1/chat/completions");
    EXPECT_EQ(sent.header("Authorization"), "Bearer sk-local");
    // Compared as parsed objects, so member order and spacing don't matter, but an extra or
    // missing member fails.
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(),
              (QJsonObject{{"model", "llava:13b"}, {"messages", messages}, {"max_tokens", 1500}}));
    EXPECT_FALSE(sent.path.contains("sk-local"));

    // No key, no header; an address that already names the endpoint is used as it is.
    const OpenAIChat keyless(QUrl(server.http.url("/api/chat/completions")), "llava");
    ASSERT_TRUE(ask(keyless).ok());
    EXPECT_EQ(server.seen.last().path, "/api/chat/completions");
    EXPECT_TRUE(server.seen.last().header("Authorization").isEmpty());
}

TEST(OpenAIChat, FailuresNameTheServer) {
    Server server;
    const QUrl base(server.http.url("/v1"));
    // Host and port without the path, as the sentences name the server.
    const QString who = QStringLiteral("127.0.0.1:%1").arg(base.port());
    struct Case {
        QByteArray reply;
        QString sentence;
    };
    // The server's own words for 401 and 404 give way to advice, and the unreadable body of the
    // 500 to its status. A 200 with no choices is a failure too.
    const QList<Case> cases{
        {HttpTestServer::jsonResponse(401, R"({"error":{"message":"Incorrect API key provided"}})"),
         "The chat server at " + who + " didn't accept the API key. Check it in Settings."},
        {HttpTestServer::jsonResponse(404, R"({"error":{"message":"model 'llava' not found"}})"),
         "The chat server at " + who +
             " doesn't know that model, or has no chat at that address. Check both in Settings."},
        {HttpTestServer::jsonResponse(500, QByteArray(400, '<')),
         "the chat server at " + who + " answered HTTP 500."},
        {HttpTestServer::jsonResponse(200, R"({"choices":[]})"),
         "The model didn't answer. Try again, or pick another model in Settings."},
    };
    for (const Case& c : cases) {
        server.answer = c.reply;
        const OpenAIChat chat(base, "llava", "k");
        const ClientResult<QString> answer = ask(chat);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(chat.friendly(answer.failure()), c.sentence);
    }

    // Listening without naming a port lets the system pick a free one. The number has to be read
    // before close(), after which serverPort() gives 0 and connections are refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const OpenAIChat nobody(QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)), "m");
    const ClientResult<QString> answer = ask(nobody);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(nobody.friendly(answer.failure()),
              QStringLiteral("Couldn't reach the chat server at 127.0.0.1:%1. Check that it is "
                             "running and its address in Settings.")
                  .arg(port));
}

// Only problem() is asked here; nothing is sent.
TEST(OpenAIChat, RefusesAddressesThatWouldLeakTheKey) {
    struct Case {
        QString base, model, key;
        bool usable;
    };
    // Plain http may carry a key to this machine only; elsewhere it needs https or no key.
    // "localhost:11434" fails because QUrl takes "localhost" for the scheme, and the last case
    // because its model is blank.
    const QList<Case> cases{
        {"http://localhost:11434/v1", "llava", "k", true},
        {"http://127.0.0.1:8080/v1", "llava", "k", true},
        {"http://[::1]:8080/v1", "llava", "k", true},
        {"http://192.168.1.20:8080/v1", "llava", "", true},
        {"http://192.168.1.20:8080/v1", "llava", "k", false},  // the key in the clear
        {"https://models.example/v1", "llava", "k", true},
        {"file:///tmp/sock", "llava", "", false},
        {"localhost:11434", "llava", "", false},
        {"http://localhost:11434/v1", "  ", "", false},
    };
    for (const Case& c : cases) {
        const OpenAIChat chat(QUrl(c.base), c.model, c.key);
        EXPECT_EQ(!chat.problem().has_value(), c.usable) << c.base.toStdString();
    }
}
