// The relay's protocol over real HTTP, against a server on 127.0.0.1 that replies as scripted.
#include "core/ai/ZentrikClient.h"

#include "HttpTestServer.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Request = HttpTestServer::Request;

// A body that isn't a JSON object comes back as an empty object, so it fails the comparison
// instead of passing unnoticed.
QJsonObject bodyOf(const Request& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// Holds what one call of the client ends with. The callback stores through this, so an Outcome has
// to outlive the call and must not be moved while it runs.
template <class T>
struct Outcome {
    std::optional<ClientResult<T>> result;
    bool done() const { return result.has_value(); }
    auto callback() {
        return [this](const ClientResult<T>& r) { result = r; };
    }
    // Valid only once done() is true and the call has failed.
    const ClientError& error() const { return result->failure(); }
    // std::get throws if the error is a transport failure or a cancellation, so this also checks
    // that the error is a Failure.
    QString refusal() const { return std::get<Failure>(error()).message; }
};

// A relay whose replies the test lists; every request is kept.
struct Relay {
    QList<Request> seen;
    // Given out in order; the last one stays and answers every later request, so a single entry
    // serves any number of polls.
    QList<QByteArray> replies;
    HttpTestServer server{[this](const Request& request) -> std::optional<QByteArray> {
        seen.append(request);
        // An empty list gives the fake server no reply to send.
        if (replies.isEmpty()) return std::nullopt;
        return replies.size() == 1 ? replies.first() : replies.takeFirst();
    }};
    // Declared last because its address comes from the server, which must already be listening.
    ZentrikClient client{QUrl(server.url("/v1"))};
};

// Holds characters with a meaning in a query: an unencoded & would start another item, and a bare
// + is often read as a space.
const QString key = QStringLiteral("zk live+key&=/");

}  // namespace

TEST(ZentrikClient, ChatPostsTheMessagesAndDigsOutTheAnswer) {
    Relay relay;
    // The output is itself a JSON string, so the client has to parse twice, then join the two text
    // parts: "It is " and "a cat." become one sentence.
    relay.replies = {HttpTestServer::jsonResponse(
        200, R"({"prediction":{"output":"{\"choices\":[{\"message\":)"
             R"({\"content\":[{\"text\":\"It is \"},{\"text\":\"a cat.\"}]}}]}"}})")};
    QObject context;
    Outcome<QString> outcome;
    const QJsonArray messages{QJsonObject{{"role", "system"}, {"content", "Be brief."}}};
    relay.client.chat(key, "anthropic/claude-haiku-5.5", messages, &context, outcome.callback());
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
    ASSERT_TRUE(outcome.result->ok());
    EXPECT_EQ(outcome.result->value(), "It is a cat.");

    const Request& sent = relay.seen.first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/chat-completion");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("User-Agent"), "Kelvane-Linux/1.0");
    // For a POST the key travels in the body, exactly as given, with no encoding of its own.
    EXPECT_EQ(bodyOf(sent), (QJsonObject{{"apiKey", key},
                                         {"model", "anthropic/claude-haiku-5.5"},
                                         {"messages", messages},
                                         {"max_tokens", 1500}}));
}

TEST(ZentrikClient, ChatFailuresSayWhy) {
    // The status is part of the expectation: a refusal in the top-level error field keeps the HTTP
    // status, even 200, while one found inside an accepted reply has 0.
    struct Case {
        QByteArray reply;
        QString message;
        int status;
    };
    // In the last case maxServerWords - 1 letters and the ellipsis make exactly maxServerWords
    // characters.
    const QList<Case> cases{
        {HttpTestServer::jsonResponse(200, R"({"output":"just words"})"),
         "The model didn't answer. Try again, or pick another model in Settings.", 0},
        {HttpTestServer::jsonResponse(200, R"({"prediction":{"error":"Model overloaded"}})"),
         "Model overloaded", 0},
        {HttpTestServer::jsonResponse(200, R"({"error":"Insufficient balance"})"),
         "Insufficient balance", 200},
        {HttpTestServer::jsonResponse(401, R"({"error":{"message":"Invalid API key"}})"),
         "Invalid API key", 401},
        // A server's words are cut to what a message can show.
        {HttpTestServer::jsonResponse(500, R"({"error":")" + QByteArray(5000, 'w') + R"("})"),
         QString(maxServerWords - 1, u'w') + u'…', 500},
    };
    for (const Case& c : cases) {
        Relay relay;
        relay.replies = {c.reply};
        QObject context;
        Outcome<QString> outcome;
        relay.client.chat(key, "m", {}, &context, outcome.callback());
        ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
        ASSERT_FALSE(outcome.result->ok());
        // Message and status are compared together, and std::get makes sure that none of these
        // counts as a transport failure.
        EXPECT_EQ(std::get<Failure>(outcome.error()), (Failure{c.message, c.status}));
    }
}

TEST(ZentrikClient, AnAnswerPastItsLimitIsNotRead) {
    const QByteArray answer = R"({"choices":[{"message":{"content":"Yes."}}]})";
    // The limit is inclusive: a reply of exactly maxAnswerBytes is read, one byte more is refused.
    // JSON allows trailing spaces, so the padding changes the length and nothing else.
    for (const qint64 length : {ZentrikClient::maxAnswerBytes, ZentrikClient::maxAnswerBytes + 1}) {
        Relay relay;
        relay.replies = {HttpTestServer::jsonResponse(200, answer.leftJustified(length, ' '))};
        QObject context;
        Outcome<QString> outcome;
        relay.client.chat(key, "m", {}, &context, outcome.callback());
        ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
        if (length == ZentrikClient::maxAnswerBytes) {
            EXPECT_EQ(outcome.result->value(), "Yes.");
            continue;
        }
        ASSERT_FALSE(outcome.result->ok());
        // A reply over the limit is a transport failure, not a Failure with the server's words.
        EXPECT_EQ(std::get<HttpFailure>(outcome.error()).fault, HttpFault::tooLarge);
    }
}

TEST(ZentrikClient, SubmitGivesTheJobId) {
    // The id may be text or a number, and 4711 comes out as "4711". An empty id marks the case
    // that must be refused: a plain "id" field is not taken for the job's.
    for (const auto& [body, id] : {std::pair<QByteArray, QString>{R"({"job_id":"j-17"})", "j-17"},
                                   {R"({"job_id":4711})", "4711"},
                                   {R"({"id":"wrong-field"})", ""}}) {
        Relay relay;
        relay.replies = {HttpTestServer::jsonResponse(200, body)};
        QObject context;
        Outcome<QString> outcome;
        // Passed through unchanged under "input", beside the key and the model.
        const QJsonObject input{{"prompt", "p"}, {"image", "data:x"}};
        relay.client.submit(key, "google/nano-banana", input, &context, outcome.callback());
        ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
        EXPECT_EQ(relay.seen.first().path, "/v1/generate");
        EXPECT_EQ(
            bodyOf(relay.seen.first()),
            (QJsonObject{{"apiKey", key}, {"model", "google/nano-banana"}, {"input", input}}));
        if (id.isEmpty()) {
            EXPECT_EQ(outcome.refusal(), "Zentrik didn't return a job id.");
        } else {
            EXPECT_EQ(outcome.result->value(), id);
        }
    }
}

TEST(ZentrikClient, WaitReportsEveryPollUntilTheResult) {
    Relay relay;
    // One reply for each poll. The second has both status fields, to show which one wins.
    relay.replies = {
        HttpTestServer::jsonResponse(200, R"({"status":"starting"})"),
        HttpTestServer::jsonResponse(200,
                                     R"({"replicate_status":"PROCESSING","status":"ignored"})"),
        HttpTestServer::jsonResponse(200, R"({"status":"Booting"})"),
        HttpTestServer::jsonResponse(200, R"({"status":""})"),
        HttpTestServer::jsonResponse(
            200,
            R"({"status":"succeeded","output":["https://x.test/1.png","https://x.test/2.png"]})")};
    // Scales the pauses and the time limit alike: the 600 seconds given below become 6, and a
    // two-second pause becomes 20 ms.
    relay.client.pauseScale = 0.01;
    QObject context;
    QStringList progress;
    Outcome<QString> outcome;
    relay.client.wait(
        key, "job/7", 600, [&](const QString& text) { progress.append(text); }, &context,
        outcome.callback());
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
    ASSERT_TRUE(outcome.result->ok());
    // Of several result addresses only the first is returned.
    EXPECT_EQ(outcome.result->value(), "https://x.test/1.png");
    // Known states become sentences, whatever their case; an unknown one is shown in lower case,
    // and an empty one reads as queued. replicate_status wins over status, so "ignored" never
    // shows. The final state is reported too, before the result.
    EXPECT_EQ(progress, (QStringList{"Starting the model…", "Generating…", "booting", "Queued…",
                                     "succeeded"}));
    // Exactly five: the last reply would answer a sixth poll as well, so this proves that polling
    // stops at success. It is an ASSERT because first() below needs an entry.
    ASSERT_EQ(relay.seen.size(), 5);
    // The key and the job id as query items, in that order, each encoded whole.
    EXPECT_EQ(relay.seen.first().path,
              "/v1/prediction-status?apiKey=zk%20live%2Bkey%26%3D%2F&job_id=job%2F7");
    EXPECT_EQ(relay.seen.first().method, "GET");
}

TEST(ZentrikClient, WaitEndsOnFailedRunsAndMissingFiles) {
    struct Case {
        QByteArray reply;
        QString message;
    };
    // Both spellings of cancelled end the wait, in either case. The reason is taken from error or
    // detail, with a fixed sentence when neither is there. A completed run without a file is a
    // failure as well.
    const QList<Case> cases{
        {R"({"status":"failed","error":"NSFW content"})", "NSFW content"},
        {R"({"status":"canceled","detail":"Cancelled by the provider"})",
         "Cancelled by the provider"},
        {R"({"status":"CANCELLED"})", "The model run failed."},
        {R"({"status":"completed","output":{"files":[]}})",
         "The model finished but returned no file."},
    };
    for (const Case& c : cases) {
        Relay relay;
        relay.replies = {HttpTestServer::jsonResponse(200, c.reply)};
        QObject context;
        Outcome<QString> outcome;
        // The progress callback may be null. The first poll goes out at once, so these cases need
        // no shortened pauses.
        relay.client.wait(key, "j", 600, nullptr, &context, outcome.callback());
        ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
        EXPECT_EQ(outcome.refusal(), c.message);
    }
}

TEST(ZentrikClient, WaitGivesUpAtTheFirstPollPastTheDeadline) {
    Relay relay;
    relay.replies = {HttpTestServer::jsonResponse(200, R"({"status":"processing"})")};
    // Pauses of 2, 2.5 and 3 tenths of a second: polls at 0, 0.2, 0.45 and 0.75 s; the deadline
    // at 0.6 s falls during the third pause.
    relay.client.pauseScale = 0.1;
    QObject context;
    Outcome<QString> outcome;
    // The limit of 6 seconds is scaled to 0.6.
    relay.client.wait(key, "j", 6, nullptr, &context, outcome.callback());
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
    EXPECT_EQ(outcome.refusal(), "The model is taking too long. Try again in a moment.");
    // The deadline doesn't cut a pause short: the fourth poll is still sent at 0.75 s, and only
    // its "processing" ends the wait.
    EXPECT_EQ(relay.seen.size(), 4);
}

// pauseScale is left alone, so the pause is long enough to cancel in.
TEST(ZentrikClient, CancellingAWaitStopsWithinThePause) {
    Relay relay;
    relay.replies = {HttpTestServer::jsonResponse(200, R"({"status":"processing"})")};
    QObject context;
    CancelToken cancel;
    int polls = 0;
    Outcome<QString> outcome;
    relay.client.wait(
        key, "j", 600, [&](const QString&) { ++polls; }, &context, outcome.callback(), cancel);
    // Progress is reported once the first reply has been handled, so from here on the client is
    // pausing.
    ASSERT_TRUE(waitFor([&] { return polls == 1; }));
    cancel.cancel();  // during the first two-second pause
    // No waitFor here: the callback must have run by the time cancel() returns.
    ASSERT_TRUE(outcome.done());
    EXPECT_TRUE(isCancellation(outcome.error()));
    // Success means that this wait runs out. Its 2600 ms outlast the two-second pause, so a poll
    // that survived the cancellation would be seen.
    EXPECT_FALSE(waitFor([&] { return relay.seen.size() > 1; }, 2600));
}

TEST(ZentrikClient, DownloadsResultsAndRefusesWhatIsNotOne) {
    Relay relay;
    relay.replies = {HttpTestServer::response(200, "PNGBYTES")};
    QObject context;
    Outcome<QByteArray> fetched, data, damaged, local;
    relay.client.download(relay.server.url("/out.png"), &context, fetched.callback());
    // A data address carries its result with it: the eight base64 characters decode to the four
    // bytes "PNG!" without a request.
    relay.client.download("data:image/png;base64,UE5HIQ==", &context, data.callback());
    relay.client.download("data:image/png;base64,%%%not base64", &context, damaged.callback());
    relay.client.download("file:///etc/passwd", &context, local.callback());
    // The calls run side by side, and the one scripted reply serves the only one that needs the
    // server.
    ASSERT_TRUE(waitFor([&] { return fetched.done() && data.done() && damaged.done(); }));
    EXPECT_EQ(fetched.result->value(), "PNGBYTES");
    EXPECT_EQ(data.result->value(), "PNG!");
    // Damaged base64 is reported as a success with no bytes, so a caller has to look for an empty
    // result itself.
    ASSERT_TRUE(damaged.result->ok());
    EXPECT_TRUE(damaged.result->value().isEmpty());
    EXPECT_EQ(local.refusal(), "The model returned an address that can't be opened.");

    // A 404 page is not a result.
    relay.replies = {HttpTestServer::response(404, "<html>Not Found</html>")};
    Outcome<QByteArray> missing;
    relay.client.download(relay.server.url("/gone.mp4"), &context, missing.callback());
    ASSERT_TRUE(waitFor([&] { return missing.done(); }));
    ASSERT_FALSE(missing.result->ok());
    EXPECT_EQ(std::get<Failure>(missing.error()).status, 404);

    // Nor is a reply larger than the caller allows.
    relay.replies = {HttpTestServer::response(200, QByteArray(4096, 'v'))};
    Outcome<QByteArray> huge;
    // The last argument is the most bytes accepted: 4096 come back where 1000 are allowed.
    relay.client.download(relay.server.url("/huge"), &context, huge.callback(), {}, 1000);
    ASSERT_TRUE(waitFor([&] { return huge.done(); }));
    EXPECT_EQ(std::get<HttpFailure>(huge.error()).fault, HttpFault::tooLarge);
}

TEST(ZentrikClient, DownloadToFileKeepsOnlyWholeResults) {
    Relay relay;
    QTemporaryDir folder;
    const QString video = folder.filePath("clip.mp4");
    // 3 MiB, or 3,145,728 bytes: accepted with the default limit here, but three times the limit
    // of the last transfer below.
    const QByteArray bytes(3 << 20, 'm');
    relay.replies = {HttpTestServer::response(200, bytes)};
    QObject context;
    Outcome<Done> saved;
    relay.client.downloadTo(relay.server.url("/clip.mp4"), video, &context, saved.callback());
    ASSERT_TRUE(waitFor([&] { return saved.done(); }));
    ASSERT_TRUE(saved.result->ok());
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);

    // A refusal or a reply over the limit leaves nothing behind, not even a part.
    const QString other = folder.filePath("other.mp4");
    relay.replies = {HttpTestServer::response(500, "oops")};
    Outcome<Done> refused, tooBig;
    relay.client.downloadTo(relay.server.url("/x"), other, &context, refused.callback());
    // Waiting here keeps the two transfers apart: changing replies earlier could hand the first
    // request the second one's body.
    ASSERT_TRUE(waitFor([&] { return refused.done(); }));
    EXPECT_EQ(std::get<Failure>(refused.error()).status, 500);
    relay.replies = {HttpTestServer::response(200, bytes)};
    relay.client.downloadTo(relay.server.url("/x"), other, &context, tooBig.callback(), {},
                            1 << 20);
    ASSERT_TRUE(waitFor([&] { return tooBig.done(); }));
    EXPECT_FALSE(tooBig.result->ok());
    // Listing the folder, rather than looking for other.mp4 alone, also shows a part left under
    // another name.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"clip.mp4"});

    Outcome<Done> fromData;
    // Decoded and written before downloadTo returns, so the outcome is checked without waiting.
    // "TVA0" is four base64 characters for the three bytes "MP4".
    relay.client.downloadTo("data:video/mp4;base64,TVA0", other, &context, fromData.callback());
    ASSERT_TRUE(fromData.done() && fromData.result->ok());
    QFile decoded(other);
    ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
    EXPECT_EQ(decoded.readAll(), "MP4");
}

TEST(ZentrikClient, BalanceReadsNumbersAndDecimalText) {
    struct Case {
        QByteArray body;
        // Empty when the reply holds no usable number. That is still a success, so callers can
        // tell an unknown balance from zero.
        std::optional<double> balance;
    };
    // Text is read after trimming, so " 12.25" gives 12.25. Both numbers are exact in binary, so
    // they can be compared with ==.
    for (const Case& c : {Case{R"({"balance":3.5})", 3.5}, Case{R"({"balance":" 12.25"})", 12.25},
                          Case{R"({"balance":"lots"})", std::nullopt},
                          Case{R"({"balance":null})", std::nullopt}, Case{R"({})", std::nullopt}}) {
        Relay relay;
        relay.replies = {HttpTestServer::jsonResponse(200, c.body)};
        QObject context;
        Outcome<std::optional<double>> outcome;
        relay.client.balance(key, &context, outcome.callback());
        ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
        ASSERT_TRUE(outcome.result->ok()) << c.body.toStdString();
        EXPECT_EQ(outcome.result->value(), c.balance) << c.body.toStdString();
        EXPECT_EQ(relay.seen.first().path, "/v1/balance?apiKey=zk%20live%2Bkey%26%3D%2F");
    }
}

TEST(ZentrikClient, TheKeyNeverReachesAnError) {
    // Nothing listens on the relay's port: every failure is the transport's, and none quotes
    // the key, not even percent-encoded.
    QTcpServer probe;
    // Borrows a free port from the system and gives it back, so that connecting to it is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    ZentrikClient client(QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)));
    QObject context;
    Outcome<std::optional<double>> balance;
    Outcome<QString> chat;
    // The two calls carry the key differently, balance in the address and chat in the body, so
    // both ways are covered.
    client.balance(key, &context, balance.callback());
    client.chat(key, "m", {}, &context, chat.callback());
    ASSERT_TRUE(waitFor([&] { return balance.done() && chat.done(); }));
    for (const ClientError& error : {balance.error(), chat.error()}) {
        const QString message = std::get<HttpFailure>(error).message;
        // "live" is the stretch of the key that percent-encoding leaves alone, so one search finds
        // the key in either form.
        EXPECT_FALSE(message.contains("live")) << message.toStdString();
        EXPECT_EQ(ZentrikClient::friendly(error),
                  "Couldn't reach Zentrik. Check your internet connection.");
    }
}
