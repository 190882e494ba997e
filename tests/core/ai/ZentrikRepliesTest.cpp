// How replies of the relay and the providers behind it are read: no network here.
#include "core/ai/ZentrikClient.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Takes objects and arrays only. Text that doesn't parse turns into an empty array, so a typo in a
// table shows up as a wrong result, not as a parse error.
QJsonValue json(const char* text) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Sets only the status and the body; everything else keeps its default.
HttpReply reply(int status, const QByteArray& body) {
    HttpReply out;
    out.response.status = status;
    out.body = body;
    return out;
}

// Gives gtest something printable, and keeps a missing value apart from an empty string.
std::string text(const std::optional<QString>& value) {
    return value ? value->toStdString() : "<nothing>";
}

}  // namespace

// read() is the gate before any digging: it wants a success status, valid UTF-8, an object or
// array, and no error text at the top level.
TEST(ZentrikReplies, ReadAcceptsOnlyCleanSuccesses) {
    const QByteArray html = "<html><body>" + QByteArray(400, 'x') + "</body></html>";
    struct Case {
        int status;
        QByteArray body;
        std::optional<Failure> error;  // none: accepted
    };
    // A refused reply is quoted when it is short, readable text, even if that is raw JSON as in
    // the 404 case. Markup, an empty body or broken UTF-8 gives a sentence instead: with the
    // status for an HTTP error, with what was wrong for a 200. Status 0 is no success, however
    // good the body.
    const QList<Case> cases{
        {200, R"({"choices":[]})", std::nullopt},
        {201, "[1,2]", std::nullopt},
        {200, R"({"error":"Insufficient balance on your account"})",
         Failure{"Insufficient balance on your account", 200}},
        {200, R"({"error":{"message":"Bad model","code":7}})", Failure{"Bad model", 200}},
        {200, R"({"error":"   "})", std::nullopt},  // a blank error is no error
        {500, html, Failure{"Zentrik answered HTTP 500.", 500}},
        {500, "Service is down for maintenance", Failure{"Service is down for maintenance", 500}},
        {404, R"({"detail":"Not here"})", Failure{R"({"detail":"Not here"})", 404}},
        {200, "not json", Failure{"not json", 200}},
        {200, "\"a bare string\"", Failure{"\"a bare string\"", 200}},
        {502, "", Failure{"Zentrik answered HTTP 502.", 502}},
        {503, "\xff\xfe\xfd", Failure{"Zentrik answered HTTP 503.", 503}},
        // A character cut off at the end is not UTF-8 either.
        {503, "Down for maintenance \xe2\x80", Failure{"Zentrik answered HTTP 503.", 503}},
        {0, R"({"ok":true})", Failure{R"({"ok":true})", 0}},
        // Nested past what the JSON reader follows.
        {200, QByteArray(100000, '[') + QByteArray(100000, ']'),
         Failure{"Zentrik answered with data nested too deeply to read.", 200}},
        {200, QByteArray(100000, '{'),
         Failure{"Zentrik answered with something other than JSON.", 200}},
        // A success that cannot be read never reads like one.
        {200, "{\"answer\":\"caf\xe9\"}",
         Failure{"Zentrik answered with text that isn't UTF-8.", 200}},
        {200, "", Failure{"Zentrik answered with nothing.", 200}},
        {200, html, Failure{"Zentrik answered with something other than JSON.", 200}},
    };
    for (const Case& c : cases) {
        const Result<QJsonValue> read = ZentrikClient::read(reply(c.status, c.body));
        // Cut to 60 bytes because the nested case alone is 200,000 bytes long.
        SCOPED_TRACE(c.body.left(60).toStdString());
        // An ASSERT, since failure() below may only be asked of a read that failed.
        ASSERT_EQ(read.ok(), !c.error.has_value());
        if (c.error) {
            EXPECT_EQ(read.failure(), *c.error) << read.failure().message.toStdString();
        }
    }
    // The second argument takes the place of "Zentrik" at the head of the sentence, letter case
    // included, so other chat servers can be named by the same code.
    EXPECT_EQ(ZentrikClient::read(reply(500, html), "the chat server at x").failure().message,
              "the chat server at x answered HTTP 500.");
}

TEST(ZentrikReplies, ErrorTextLooksAtErrorFieldsFirst) {
    struct Case {
        const char* reply;
        // When true, only "error" is looked at, so an ordinary reply that happens to have a
        // message or an output isn't taken for a refusal.
        bool onlyErrorFields;
        std::optional<QString> text;
    };
    // An error object gives its message or, lacking one, its whole JSON text. Blank text counts as
    // missing and the search moves on, as from "  " to "m". Fields that aren't text are skipped,
    // which is why "o" is found despite the message 5, and an array at the top has no fields to
    // look at.
    const QList<Case> cases{
        {R"({"error":"boom","message":"m"})", true, "boom"},
        {R"({"error":{"message":"inner"}})", true, "inner"},
        {R"({"error":{"code":3}})", true, R"({"code":3})"},
        {R"({"error":"  ","message":"m"})", true, std::nullopt},
        {R"({"error":"  ","message":"m"})", false, "m"},
        {R"({"detail":"d","output":"o"})", false, "d"},
        {R"({"output":"o","message":5})", false, "o"},
        {R"({"output":["o"]})", false, std::nullopt},
        {R"(["error"])", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(ZentrikClient::errorText(json(c.reply), c.onlyErrorFields)), text(c.text))
            << c.reply;
}

// answer() looks for choices holding a message, and otherwise steps into a wrapper and tries
// again, parsing wrappers that are JSON in a string.
TEST(ZentrikReplies, AnswerDigsThroughWrappers) {
    struct Case {
        const char* reply;
        std::optional<QString> answer;
    };
    // Parts are joined before trimming: "Hel" and "lo " give "Hello". The limit is inclusive, so
    // three "data" levels still reach the text. A choice with no message object doesn't stop the
    // search, so "y" is found in the result beside it. Content that is neither text nor parts
    // gives nothing, and an array at the top isn't entered.
    const QList<Case> cases{
        {R"({"choices":[{"message":{"content":"  Hello \n"}}]})", "Hello"},
        {R"({"choices":[{"message":{"content":[{"type":"text","text":"Hel"},{"text":"lo "}]}}]})",
         "Hello"},
        // Two wrapper levels, one of them a JSON string.
        {R"({"prediction":{"output":" {\"choices\":[{\"message\":{\"content\":\"Deep\"}}]}"}})",
         "Deep"},
        {R"({"data":{"result":{"choices":[{"message":{"content":"Two down"}}]}}})", "Two down"},
        // Four levels of wrapping is past the limit of three.
        {R"({"data":{"data":{"data":{"data":{"choices":[{"message":{"content":"x"}}]}}}}})",
         std::nullopt},
        {R"({"data":{"data":{"data":{"choices":[{"message":{"content":"three"}}]}}}})", "three"},
        {R"({"output":"a bare string"})", std::nullopt},
        {R"({"output":"{not json"})", std::nullopt},
        // A message object ends the search, even an empty one.
        {R"({"choices":[{"message":{"content":"   "}}],"output":{"choices":[{"message":{"content":"x"}}]}})",
         std::nullopt},
        {R"({"choices":[{"text":"old style"}],"result":{"choices":[{"message":{"content":"y"}}]}})",
         "y"},
        {R"({"choices":[{"message":{"content":42}}]})", std::nullopt},
        {R"([{"choices":[{"message":{"content":"in an array"}}]}])", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(ZentrikClient::answer(json(c.reply))), text(c.answer)) << c.reply;
}

// The output's shape differs from model to model, so firstURL() walks lists, objects and JSON held
// in strings until an address turns up.
TEST(ZentrikReplies, FirstURLFindsTheResultAddress) {
    struct Case {
        const char* output;
        std::optional<QString> address;
    };
    // Only an http, https or data address counts here, so the ftp one is passed over for the uri
    // beside it. Lists are tried in order, skipping null, numbers and other words. Members are
    // followed by name: "files" isn't one of them, so its address is not found. Text that starts
    // like JSON but doesn't parse is dropped.
    const QList<Case> cases{
        {R"(["https://a.example/1.mp4","https://a.example/2.mp4"])", "https://a.example/1.mp4"},
        {R"({"video":{"url":"data:video/mp4;base64,AAAA"}})", "data:video/mp4;base64,AAAA"},
        {R"({"uri":"http://b.example/x","url":"ftp://no"})", "http://b.example/x"},
        {R"([null, 3, "no", ["[\"https://c.example/nested\"]"]])", "https://c.example/nested"},
        {R"({"output":"{\"image\":\"https://d.example/i.png\"}"})", "https://d.example/i.png"},
        {R"({"files":["https://e.example"]})", std::nullopt},
        {R"(["[broken"])", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(ZentrikClient::firstURL(json(c.output))), text(c.address)) << c.output;
    // Built directly because json() can't make a bare string.
    EXPECT_EQ(text(ZentrikClient::firstURL(QJsonValue("https://plain"))), "https://plain");
    EXPECT_EQ(text(ZentrikClient::firstURL(QJsonValue())), "<nothing>");
}

TEST(ZentrikReplies, FriendlySentencesInTheirOrder) {
    // friendly() puts this site into its sentences, so it must be set before the loop. It is
    // removed at the end so that other tests in the process don't see it; the loop uses EXPECT,
    // which lets a failed case run on to that line.
    qputenv("KELVANE_RELAY_SITE", "relay.test");
    struct Case {
        ClientError error;
        QString sentence;
    };
    const QString balance = "Your Zentrik balance is empty. Top up at relay.test/billing.";
    const QString key = "Zentrik didn't accept the API key. Check it in Settings.";
    const QString offline = "Couldn't reach Zentrik. Check your internet connection.";
    // The first matching rule wins. "Unauthorized: OpenRouter key missing" has status 401, yet
    // must ask for the provider's key and not blame the relay's, so the provider rules come before
    // the 401 rule. An empty balance is known by status 402 or by its words, even with a 200.
    // Among transport failures only those of the connection become the offline sentence; the rest
    // keep their own message.
    const QList<Case> cases{
        {Failure{"whatever", 402}, balance},
        {Failure{"Insufficient Balance on your account", 200}, balance},
        {Failure{"No Replicate API key connected", 400},
         "Add your Replicate token under Connected Provider Credentials at relay.test/api_keys."},
        {Failure{"Unauthorized: OpenRouter key missing", 401},
         "Add your OpenRouter key under Connected Provider Credentials at relay.test/api_keys."},
        {Failure{"foo/bar is not a valid model ID", 400},
         "OpenRouter doesn't know that model, or it can't read images. Pick another in Settings."},
        {Failure{"No endpoints found that support image input", 404},
         "OpenRouter doesn't know that model, or it can't read images. Pick another in Settings."},
        {Failure{"anything at all", 401}, key},
        {Failure{"Invalid API key", 403}, key},
        {Failure{"The model run failed.", 0}, "The model run failed."},
        {HttpFailure{HttpFault::cannotConnect, "Connection refused"}, offline},
        {HttpFailure{HttpFault::timedOut, "The request timed out."}, offline},
        {HttpFailure{HttpFault::tooLarge, "The reply was too large."}, "The reply was too large."},
    };
    for (const Case& c : cases) EXPECT_EQ(ZentrikClient::friendly(c.error), c.sentence);
    qunsetenv("KELVANE_RELAY_SITE");
}
