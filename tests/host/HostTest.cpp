// The file host: uploads, links, raw bytes, deletes, expiry and its limits, over real HTTP.
#include "HostClient.h"
#include "TestHost.h"

#include "host/SharePage.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace HostClient;

// Each test gets a fixture of its own, so uploads and clock changes in one don't reach another.
// The host must stay declared before the client, whose initializer asks it for the port.
class HostTest : public ::testing::Test {
protected:
    TestHost host;
    httplib::Client client{"127.0.0.1", QUrl(host.url({})).port()};
};

}  // namespace

TEST_F(HostTest, AnUploadIsKeptUntilItExpiresAndServedAsStored) {
    const std::string sealed(400, 's');
    const Posted posted = post(client, sealed, "1", "43200");
    ASSERT_EQ(posted.status, 200);
    const QJsonObject& up = posted.body;
    const QString id = up.value("id").toString();
    EXPECT_EQ(id.size(), 22);
    EXPECT_EQ(up.value("deleteToken").toString().size(), 43);
    EXPECT_EQ(up.value("url").toString(), host.url("/f/" + id));
    // The host's clock stands at noon on 16 December, and 43200 seconds is 12 hours, which gives
    // midnight.
    EXPECT_EQ(up.value("expires").toString(), "2026-12-17T00:00:00.000Z");

    // The page for the browser, and the bytes exactly as uploaded.
    const auto page = client.Get(path(up).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), SharePage::policy().toStdString());
    EXPECT_NE(page->body.find("data-expires=\"2026-12-17T00:00:00.000Z\""), std::string::npos);
    EXPECT_EQ(page->body.find("src=\"http"), std::string::npos) << "nothing from elsewhere";
    const auto raw = client.Get((path(up) + "?raw=1").c_str());
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->body, sealed);
    EXPECT_EQ(raw->get_header_value("Content-Type"), "application/octet-stream");

    // An unencrypted upload is the picture itself, for image search engines to fetch.
    const Posted plain = post(client, png, "0", "172800");
    const auto picture = client.Get(path(plain.body).c_str());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->body, png);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");

    // Moves the host's clock to the very instant the first upload expires: the end is exclusive,
    // so it is already gone. The plain one was given 48 hours and has 36 left.
    host.setNow(QDateTime(QDate(2026, 12, 17), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(client.Get(path(up).c_str())->status, 404) << "expired on access";
    EXPECT_EQ(client.Get(path(plain.body).c_str())->status, 200);
    // The refused request itself removed the bytes; no sweep has run yet.
    EXPECT_FALSE(QFileInfo::exists(host.folder() + "/files/" + id + ".data"));
    // The schedule removes what nobody asked for again.
    EXPECT_EQ(host.store().sweep(host.now()).value(), 0);
    // Noon on 18 December is exactly 48 hours after the start. No request comes first this time,
    // so the sweep has to find the file itself.
    host.setNow(QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(host.store().sweep(host.now()).value(), 1);
    // Neither the data nor the JSON beside it may stay behind.
    EXPECT_EQ(QDir(host.folder() + "/files").entryList(QDir::Files), QStringList());
}

TEST_F(HostTest, OnlyTheRightTokenDeletes) {
    const QJsonObject up = post(client, png, "0").body;
    const std::string file = "/api/files/" + up.value("id").toString().toStdString();
    const std::string token = up.value("deleteToken").toString().toStdString();
    // In order: no header at all, a token one character short, one character too long, the right
    // token under another scheme, and the token with no scheme.
    for (const std::string& wrong : {std::string(), "Bearer " + token.substr(1),
                                     "Bearer " + token + "x", "Basic " + token, token}) {
        httplib::Headers headers;
        if (!wrong.empty()) headers.emplace("Authorization", wrong);
        EXPECT_EQ(client.Delete(file.c_str(), headers)->status, 403) << wrong;
    }
    // The refused attempts must have left the file in place.
    EXPECT_EQ(client.Get(path(up).c_str())->status, 200);
    const httplib::Headers right{{"Authorization", "Bearer " + token}};
    EXPECT_EQ(client.Delete(file.c_str(), right)->status, 204);
    EXPECT_EQ(client.Get(path(up).c_str())->status, 404);
    // The right token no longer matters once the file is gone: the answer is 404, not 403.
    EXPECT_EQ(client.Delete(file.c_str(), right)->status, 404);
    EXPECT_EQ(QDir(host.folder() + "/files").entryList(QDir::Files), QStringList());
    // The token is kept only as a hash.
    const QJsonObject other = post(client, png, "0").body;
    const QString facts = host.folder() + "/files/" + other.value("id").toString() + ".json";
    QFile json(facts);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    // Searches the whole file, so the token would be found under whatever name it was stored.
    EXPECT_FALSE(json.readAll().contains(other.value("deleteToken").toString().toUtf8()));
}

TEST_F(HostTest, LimitsAndRefusals) {
    // Lifetimes: the host's maximum, at least a minute, a day when unreadable.
    const struct {
        // When empty, post() leaves the X-Lifetime header out, so that row tests a missing header.
        std::string header;
        const char* expires;
    } lifetimes[] = {{"999999999", "2026-12-23T12:00:00.000Z"},
                     {"1", "2026-12-16T12:01:00.000Z"},
                     {"", "2026-12-17T12:00:00.000Z"},
                     {"12h", "2026-12-17T12:00:00.000Z"},
                     {"-5", "2026-12-16T12:01:00.000Z"}};
    // Counted from noon on 16 December: 999999999 is cut to seven days, 1 and -5 are raised to 60
    // seconds, and a missing header or "12h" gives one day. A negative number counts as readable.
    for (const auto& c : lifetimes)
        EXPECT_EQ(post(client, png, "0", c.header).body.value("expires").toString(), c.expires)
            << c.header;

    EXPECT_EQ(post(client, "not a picture", "0").status, 415);
    // A sealed body can't be checked for being a picture, but it can be too short: 27 bytes are
    // refused where the first test's 400 were taken.
    EXPECT_EQ(post(client, std::string(27, 's'), "1").status, 415);
    const auto kept = [&] { return QDir(host.folder() + "/files").entryList(QDir::Files); };
    // The lifetime uploads above are still stored, so the folder is compared with this list and
    // not with an empty one.
    const QStringList before = kept();
    // 51 MiB, sent in pieces; the refusal must leave no partial file behind.
    EXPECT_EQ(postStreamed(client, 51 << 20), 413);
    EXPECT_EQ(kept(), before);
    EXPECT_EQ(client.Get("/f/../../etc/passwd")->status, 404);
    EXPECT_EQ(client.Get("/f/short")->status, 404);
}

TEST(HostRateLimit, OneAddressUploadsAtMostTheLimitPerMinute) {
    HostService::Options options;
    // The three uploads in the loop use up the allowance, so the fourth, from the same address,
    // gets 429.
    options.uploadsPerMinute = 3;
    TestHost host(options);
    httplib::Client client("127.0.0.1", QUrl(host.url({})).port());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(post(client, png, "0").status, 200);
    const Posted refused = post(client, png, "0");
    EXPECT_EQ(refused.status, 429);
    EXPECT_FALSE(refused.body.value("error").toString().isEmpty());

    // The limiter on its own takes the time as an argument, so a minute passes without waiting.
    // With a limit of 2, "a" is allowed at 0 and 10 seconds and refused at 20, while "b" has its
    // own count; at 61 seconds the first use is over a minute old and "a" has room again.
    RateLimiter limiter(2);
    const auto start = RateLimiter::Clock::now();
    EXPECT_TRUE(limiter.allow("a", start));
    EXPECT_TRUE(limiter.allow("a", start + std::chrono::seconds(10)));
    EXPECT_FALSE(limiter.allow("a", start + std::chrono::seconds(20)));
    EXPECT_TRUE(limiter.allow("b", start + std::chrono::seconds(20)));
    EXPECT_TRUE(limiter.allow("a", start + std::chrono::seconds(61)));
}

TEST(HostProgram, FlagsAndTheAddressItServes) {
    QTemporaryDir dir;
    QProcess host;
    // Port 0 lets the system pick a free port, so the real one has to be read from the third word
    // of the line printed. The data folder doesn't exist yet; the program makes it.
    host.start(QStringLiteral(KELVANE_HOST),
               {"--data", dir.filePath("data"), "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(host.waitForReadyRead(10000));
    const QByteArray line = host.readLine();
    EXPECT_TRUE(line.startsWith("kelvane-host: serving http://127.0.0.1:")) << line.data();
    const int port = QUrl(QString::fromUtf8(line.split(' ').value(2))).port();
    httplib::Client client("127.0.0.1", port);
    EXPECT_EQ(post(client, png, "0").status, 200);
    EXPECT_TRUE(QFileInfo(dir.filePath("data/files")).isDir());
    // Being asked to terminate must end the program normally with exit code 0, not kill it.
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(10000));
    EXPECT_EQ(host.exitCode(), 0);

    // Missing, incomplete, refused or out-of-range arguments must each end the program with code 2
    // and a message under its own name.
    for (const QStringList& bad : {QStringList{}, QStringList{"--listen", "127.0.0.1"},
                                   QStringList{"--data"}, QStringList{"--data", "x", "--port", "1"},
                                   QStringList{"--data", "x", "--max-size-mb", "0"},
                                   QStringList{"--data", "x", "--public-url", "ftp://x"}}) {
        host.start(QStringLiteral(KELVANE_HOST), bad);
        // Arguments wrongly accepted would leave the program serving, so this wait would time out
        // and end the test. It also makes the same QProcess free for the next start.
        ASSERT_TRUE(host.waitForFinished(10000));
        EXPECT_EQ(host.exitCode(), 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(host.readAllStandardError().startsWith("kelvane-host: "));
    }
}
