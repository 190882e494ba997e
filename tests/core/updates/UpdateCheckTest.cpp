// What the program and the update-check helper say to each other: both directions survive the
// trip, and what could change the helper's request (a header that ends its line, an address that
// is not the web) or pass off a half answer is refused.
#include "core/updates/UpdateCheck.h"

#include <gtest/gtest.h>

namespace {

// A request that decodes without complaint. The refusal cases each spoil one thing in it, so its
// values must match the text they search for: 1 << 20 appears there as 1048576.
UpdateCheck::Request request() {
    UpdateCheck::Request r;
    r.url = QUrl(QStringLiteral("https://kelvane.app/v1/latest?channel=linux"));
    r.headers = {{"User-Agent", "Kelvane/1.0.0"},
                 {"X-Kelvane-Install", "0123456789abcdef0123456789abcdef"}};
    r.channel = QStringLiteral("linux");
    r.publicKeyPEM = QStringLiteral("-----BEGIN PUBLIC KEY-----\nMFkw…\n-----END PUBLIC KEY-----");
    r.timeout = 30;
    r.maxBytes = 1 << 20;
    return r;
}

// The request with one field replaced in its JSON text.
QByteArray requestWith(const char* from, const QByteArray& to) {
    QByteArray bytes = UpdateCheck::encode(request());
    // Without this check, a change in the encoded text would leave the request as it was, and the
    // case would no longer test what it says.
    EXPECT_TRUE(bytes.contains(from)) << from;
    return bytes.replace(from, to);
}

}  // namespace

TEST(UpdateCheck, BothDirectionsSurviveTheTrip) {
    EXPECT_EQ(UpdateCheck::decodeRequest(UpdateCheck::encode(request())), request());

    // The notes hold a line break, quotes and non-ASCII letters, which JSON must escape or encode.
    // The checksum has 64 characters, two of them upper-case, and must come back with its case
    // kept.
    const Release release{QStringLiteral("2.0.0"), QStringLiteral("Line one\n\"quoted\" ünïcode"),
                          QStringLiteral("Kelvane-2.0.0-linux.zip"), 19'800'000,
                          QStringLiteral("AB") + QString(62, u'0')};
    // From an answer with nothing set, through a 404 and a 200 without a release, to a complete
    // one.
    for (const UpdateCheck::Answer& answer :
         {UpdateCheck::Answer{}, UpdateCheck::Answer{true, 404, {}},
          UpdateCheck::Answer{true, 200, {}}, UpdateCheck::Answer{true, 200, release}})
        EXPECT_EQ(UpdateCheck::decodeAnswer(UpdateCheck::encode(answer)), answer)
            << UpdateCheck::encode(answer).constData();
}

TEST(UpdateCheck, RefusesWhatCouldChangeTheRequestOrPassOffAHalfAnswer) {
    // The doubled backslashes leave JSON escapes in the text, so the JSON stays valid and the line
    // break appears only once it is decoded. The last case is padded with spaces, which JSON
    // permits, to one byte past the limit, so only its length is wrong.
    const struct {
        const char* what;
        QByteArray bytes;
    } requests[] = {
        {"a header value that ends its line",
         requestWith("Kelvane/1.0.0", "Kelvane/1.0.0\\r\\nX-Other: 1")},
        {"a header name with a colon", requestWith("\"User-Agent\"", "\"User-Agent: x\"")},
        {"a header value past Latin-1", requestWith("Kelvane/1.0.0", "Kelvane/\\u20ac")},
        {"a local file", requestWith("https://kelvane.app", "file:///etc")},
        {"no host", requestWith("https://kelvane.app", "https://")},
        {"no time limit", requestWith("\"timeout\":30", "\"timeout\":0")},
        {"a limit past the manifest's", requestWith("\"maxBytes\":1048576", "\"maxBytes\":1e12")},
        {"no key", requestWith("\"publicKey\"", "\"key\"")},
        {"cut", UpdateCheck::encode(request()).chopped(1)},
        {"too long",
         UpdateCheck::encode(request()).leftJustified(UpdateCheck::maxRequestBytes + 1)},
    };
    for (const auto& c : requests) EXPECT_FALSE(UpdateCheck::decodeRequest(c.bytes)) << c.what;

    // A complete answer for the cases below to cut or alter.
    const QByteArray whole = UpdateCheck::encode(UpdateCheck::Answer{
        true, 200, Release{"2.0.0", "", "Kelvane-2.0.0-linux.zip", 1, QString(64, u'a')}});
    // In the cases with a replacement, the JSON still parses and one field is wrong or missing.
    // The last two hold no release, so the status or the type of `reached` decides.
    const struct {
        const char* what;
        QByteArray bytes;
    } answers[] = {
        {"nothing", ""},
        {"cut", whole.left(whole.size() / 2)},
        {"a release without a 200", QByteArray(whole).replace("200", "404")},
        {"a release without its checksum", QByteArray(whole).replace("sha256", "sha")},
        {"a size that is not a count", QByteArray(whole).replace("\"size\":1", "\"size\":1.5")},
        {"a status past 999", R"({"reached":true,"status":1000})"},
        {"reached as a number", R"({"reached":1,"status":200})"},
    };
    for (const auto& c : answers) EXPECT_FALSE(UpdateCheck::decodeAnswer(c.bytes)) << c.what;
}
