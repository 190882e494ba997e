// The file host with its uploads in a real S3-compatible store (OpenStack Swift on 127.0.0.1):
// the whole API, expiry on reading and by the sweep, two hosts on one bucket, and a store that
// refuses, stalls, stops and comes back.
#include "HostClient.h"
#include "HostProgram.h"
#include "host/S3Store.h"
#include "host/S3Xml.h"
#include "TestHost.h"
#include "TestS3Store.h"

#include <QCryptographicHash>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using namespace HostClient;

// The stores ctest brought up for these tests, or, run alone, ones of their own.
TestS3Store& store(TestS3Store::Kind kind) {
    static std::unique_ptr<TestS3Store> stores[2];
    auto& store = stores[int(kind)];
    if (!store) store = TestS3Store::sharedOrStarted(kind);
    if (!store) throw std::runtime_error("no S3 store: see tests/support/swift-s3 and ceph-rgw");
    return *store;
}

TestS3Store& swift() {
    return store(TestS3Store::Kind::swift);
}

QStringList keysIn(const S3Client::Config& config) {
    S3Client client(config);
    const auto answer = client.send("GET", {}, {{"list-type", "2"}});
    const auto listing =
        S3Xml::listing(QByteArrayView(answer.body.data(), qsizetype(answer.body.size())));
    return listing ? listing->keys : QStringList{"(no listing)"};
}

// What a store logs, kept for the test.
struct Log {
    std::mutex mutex;
    QStringList lines;
    std::function<void(const QString&)> sink() {
        return [this](const QString& line) {
            std::lock_guard lock(mutex);
            lines.append(line);
        };
    }
    QString all() {
        std::lock_guard lock(mutex);
        return lines.join(u'\n');
    }
};

std::string bodyOf(const httplib::Result& reply) {
    return reply ? reply->body : std::string("(no answer)");
}

QString errorOf(const httplib::Result& reply) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(bodyOf(reply)))
        .object()
        .value("error")
        .toString();
}

}  // namespace

// The tests that each store passes alike.
class S3Stores : public ::testing::TestWithParam<TestS3Store::Kind> {
protected:
    TestS3Store& store() { return ::store(GetParam()); }
};

TEST_P(S3Stores, TheWholeApiWithItsUploadsInABucket) {
    const S3Client::Config bucket = store().newBucket();
    Log log;
    TestHost host({}, {}, std::make_unique<S3Store>(bucket, log.sink()));
    httplib::Client client("127.0.0.1", QUrl(host.url({})).port());

    // Large enough to be read from the store and sent in many pieces.
    std::string sealed(3 << 20, '\0');
    for (size_t i = 0; i < sealed.size(); ++i) sealed[i] = char(i * 7 + i / 4096);
    const Posted up = post(client, sealed, "1", "43200");
    ASSERT_EQ(up.status, 200) << log.all().toStdString();
    EXPECT_EQ(up.body.value("expires").toString(), "2026-12-17T00:00:00.000Z");
    const auto page = client.Get(path(up.body).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("data-expires=\"2026-12-17T00:00:00.000Z\""), std::string::npos);
    const auto raw = client.Get((path(up.body) + "?raw=1").c_str());
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(raw->body == sealed) << "the bytes exactly as uploaded";
    const auto part =
        client.Get((path(up.body) + "?raw=1").c_str(), {{"Range", "bytes=1048570-1048589"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, sealed.substr(1048570, 20));
    const Posted plain = post(client, png, "0", "172800");
    const auto picture = client.Get(path(plain.body).c_str());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->body, png);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");

    // One object each, under its expiry time, with its facts; the token only as its hash.
    const QStringList keys = keysIn(bucket);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0], "uploads/001797465600/" + up.body.value("id").toString().left(22));
    const auto head = S3Client(bucket).send("HEAD", keys[0].toLatin1());
    const QByteArray token = up.body.value("deleteToken").toString().toLatin1();
    EXPECT_EQ(head.header("x-amz-meta-expires"), "2026-12-17T00:00:00.000Z");
    EXPECT_EQ(head.header("x-amz-meta-encrypted"), "1");
    EXPECT_EQ(head.header("x-amz-meta-token-sha256"),
              QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex().toStdString());
    for (const auto& [name, value] : head.headers)
        EXPECT_EQ(value.find(token.toStdString()), std::string::npos) << name;

    // Deletes: only the right token.
    for (const std::string& wrong : {std::string(), "Bearer " + token.toStdString().substr(1),
                                     "Basic " + token.toStdString()}) {
        httplib::Headers headers;
        if (!wrong.empty()) headers.emplace("Authorization", wrong);
        EXPECT_EQ(client.Delete(deletePath(plain.body).c_str(), headers)->status, 403) << wrong;
    }
    const Posted third = post(client, png, "0", "3600");
    EXPECT_EQ(client.Delete(deletePath(third.body).c_str(), bearer(third.body))->status, 204);
    EXPECT_EQ(client.Get(path(third.body).c_str())->status, 404);
    EXPECT_EQ(client.Delete(deletePath(third.body).c_str(), bearer(third.body))->status, 404);
    EXPECT_EQ(keysIn(bucket).size(), 2);

    // Expiry: refused and removed on reading; the rest by the sweep.
    host.setNow(QDateTime(QDate(2026, 12, 17), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(client.Get(path(up.body).c_str())->status, 404);
    EXPECT_EQ(keysIn(bucket).size(), 1);
    EXPECT_EQ(client.Get(path(plain.body).c_str())->status, 200);
    EXPECT_EQ(host.store().sweep(host.now()).value(), 0);
    host.setNow(QDateTime(QDate(2026, 12, 18), QTime(12, 0, 0, 500), Qt::UTC));
    EXPECT_EQ(host.store().sweep(host.now()).value(), 0) << "not yet a whole second past";
    host.setNow(QDateTime(QDate(2026, 12, 18), QTime(12, 0, 1), Qt::UTC));
    EXPECT_EQ(host.store().sweep(host.now()).value(), 1);
    EXPECT_EQ(keysIn(bucket), QStringList());

    // Limits are checked before anything is stored; links that name no key are not found.
    EXPECT_EQ(postStreamed(client, 51 << 20), 413);
    EXPECT_EQ(post(client, "not a picture", "0").status, 415);
    EXPECT_EQ(keysIn(bucket), QStringList());
    for (const char* link : {"/f/short", "/f/aaaaaaaaaaaaaaaaaaaaaa0123",
                             "/f/aaaaaaaaaaaaaaaaaaaaaa", "/f/aaaaaaaaaaaaaaaaaaaaaa1797465600"})
        EXPECT_EQ(client.Get(link)->status, 404) << link;
    EXPECT_EQ(log.all(), QString());
}

TEST_P(S3Stores, TwoHostsOnOneBucketGiveTheSameAnswers) {
    const S3Client::Config bucket = store().newBucket();
    HostProgram a(store().arguments(bucket.bucket), store().environment());
    HostProgram b(store().arguments(bucket.bucket), store().environment());
    ASSERT_NE(a.port(), 0);
    ASSERT_NE(b.port(), 0);
    EXPECT_TRUE(a.line().endsWith(QStringLiteral("files in bucket %1 at %2\n")
                                      .arg(QString::fromLatin1(bucket.bucket), store().endpoint())))
        << a.line().toStdString();
    EXPECT_EQ(a.health(), 200);
    EXPECT_EQ(b.health(), 200);

    // Uploads on either host, from several clients at once; each read on the other.
    std::vector<Posted> uploads(8);
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", (i % 2 ? a : b).port());
            uploads[i] = post(client, png + std::string(size_t(i) * 1000, char('a' + i)), "0");
        });
    for (auto& client : clients) client.join();
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(uploads[i].status, 200) << i;
        httplib::Client& other = (i % 2 ? b : a).client();
        EXPECT_EQ(bodyOf(other.Get(path(uploads[i].body).c_str())),
                  png + std::string(size_t(i) * 1000, char('a' + i)))
            << i;
    }
    // Deleted on one, gone on both.
    for (int i = 0; i < 4; ++i) {
        httplib::Client& other = (i % 2 ? b : a).client();
        EXPECT_EQ(
            other.Delete(deletePath(uploads[i].body).c_str(), bearer(uploads[i].body))->status,
            204);
        EXPECT_EQ(a.client().Get(path(uploads[i].body).c_str())->status, 404);
        EXPECT_EQ(b.client().Get(path(uploads[i].body).c_str())->status, 404);
    }
    EXPECT_EQ(keysIn(bucket).size(), 4);
    EXPECT_EQ(a.log(), QString());
}

INSTANTIATE_TEST_SUITE_P(Each, S3Stores,
                         ::testing::Values(TestS3Store::Kind::swift, TestS3Store::Kind::rgw),
                         [](const auto& info) {
                             return info.param == TestS3Store::Kind::swift ? "Swift" : "RGW";
                         });

TEST(S3Host, AStoreThatRefusesIsReportedAndNothingIsStored) {
    const S3Client::Config bucket = swift().newBucket();
    S3Client::Config wrongKey = bucket, noBucket = bucket;
    wrongKey.credentials.secretKey = "not-the-secret-key-at-all";
    noBucket.bucket = "no-such-bucket-here";
    const struct {
        const char* what;
        S3Client::Config config;
        const char* logged;
    } cases[] = {{"a wrong secret key", wrongKey, "403"}, {"a missing bucket", noBucket, "404"}};
    for (const auto& c : cases) {
        Log log;
        TestHost host({}, {}, std::make_unique<S3Store>(c.config, log.sink()));
        httplib::Client client("127.0.0.1", QUrl(host.url({})).port());
        const auto health = client.Get("/healthz");
        ASSERT_TRUE(health) << c.what;
        EXPECT_EQ(health->status, 503) << c.what;
        EXPECT_TRUE(errorOf(health).contains(QLatin1String(c.logged)))
            << errorOf(health).toStdString();
        const auto refused = client.Post("/api/files", {{"X-Encrypted", "0"}}, png, "image/png");
        EXPECT_EQ(refused->status, 503) << c.what;
        EXPECT_TRUE(errorOf(refused).contains(u"try again")) << bodyOf(refused);
        EXPECT_EQ(client.Get("/f/aaaaaaaaaaaaaaaaaaaaaa1797465600")->status, 503) << c.what;
        // What the store said is logged, without the keys or the upload's name.
        EXPECT_TRUE(log.all().contains(QStringLiteral("storing an upload: %1").arg(c.logged)))
            << log.all().toStdString();
        EXPECT_FALSE(log.all().contains(QLatin1String(c.config.credentials.secretKey)));
        EXPECT_FALSE(log.all().contains(u"aaaaaaaaaaaaaaaaaaaaaa"));
    }
    EXPECT_EQ(keysIn(bucket), QStringList());
}

namespace {

// Asks for `path` on a socket of its own, reads `first` bytes, lets `meanwhile` run, then reads
// the rest; what was announced, and what came.
struct Download {
    long long announced = -1, received = 0;
};
Download downloadWith(int port, const std::string& path, size_t first,
                      const std::function<void()>& meanwhile) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    if (::write(fd, request.data(), request.size()) != ssize_t(request.size())) return {};
    std::string all;
    char buffer[65536];
    bool waited = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        all.append(buffer, size_t(got));
        if (!waited && all.size() >= first) {
            meanwhile();
            waited = true;
        }
    }
    ::close(fd);
    Download download;
    const size_t end = all.find("\r\n\r\n");
    const size_t length = all.find("Content-Length: ");
    if (end == std::string::npos || length == std::string::npos) return download;
    download.announced = std::stoll(all.substr(length + 16));
    download.received = (long long)(all.size() - end - 4);
    return download;
}

}  // namespace

TEST(S3Host, AStoreThatStallsOrStopsIsSaidSoAndNothingIsLostOrServedInPart) {
    const std::unique_ptr<TestS3Store> own = TestS3Store::start(TestS3Store::Kind::swift);
    ASSERT_TRUE(own);
    const S3Client::Config bucket = own->newBucket();
    const QStringList deadline{"--s3-timeout-seconds", "2"};
    HostProgram a(own->arguments(bucket.bucket) + deadline, own->environment());
    ASSERT_NE(a.port(), 0);
    const Posted kept = post(a.client(), png, "0");
    ASSERT_EQ(kept.status, 200);
    const std::string large(48 << 20, 'L');
    const Posted big = post(a.client(), large, "1");
    ASSERT_EQ(big.status, 200);

    // Frozen: within the deadline, 503 and a sentence; thawed, served again.
    own->signalGateway(SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    const Posted stalled = post(a.client(), png, "0");
    EXPECT_EQ(stalled.status, 503);
    EXPECT_LT(clock.elapsed(), 10000);
    own->signalGateway(SIGCONT);
    EXPECT_EQ(a.health(), 200);
    EXPECT_EQ(bodyOf(a.client().Get(path(kept.body).c_str())), png);

    // A download whose store stalls midway ends short of its announced length: never taken for
    // the whole.
    const Download cut = downloadWith(a.port(), path(big.body) + "?raw=1", 1 << 20,
                                      [&] { own->signalGateway(SIGSTOP); });
    own->signalGateway(SIGCONT);
    EXPECT_EQ(cut.announced, qint64(large.size()));
    EXPECT_GT(cut.received, 0);
    EXPECT_LT(cut.received, cut.announced);
    EXPECT_TRUE(a.log().contains(u"store: sending an upload")) << a.log().toStdString();

    // Stopped: the health address says so, every call is refused with a sentence, and a host
    // started now serves anyway.
    own->signalGateway(SIGKILL);
    EXPECT_EQ(a.health(), 503);
    EXPECT_EQ(post(a.client(), png, "0").status, 503);
    EXPECT_EQ(a.client().Get(path(kept.body).c_str())->status, 503)
        << "not the page of a gone file";
    EXPECT_EQ(a.client().Delete(deletePath(kept.body).c_str(), bearer(kept.body))->status, 503);
    HostProgram b(own->arguments(bucket.bucket) + deadline, own->environment());
    ASSERT_NE(b.port(), 0);
    EXPECT_EQ(b.health(), 503);
    EXPECT_TRUE(a.log().contains(u"store: storing an upload: no answer")) << a.log().toStdString();

    // Back: both hosts serve what was kept, and take new uploads.
    ASSERT_TRUE(own->restartGateway());
    QElapsedTimer back;
    back.start();
    while ((a.health() != 200 || b.health() != 200) && back.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(a.health(), 200);
    EXPECT_EQ(b.health(), 200);
    EXPECT_EQ(bodyOf(b.client().Get(path(kept.body).c_str())), png);
    EXPECT_TRUE(bodyOf(b.client().Get((path(big.body) + "?raw=1").c_str())) == large);
    const Posted after = post(b.client(), png, "0");
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(a.client().Delete(deletePath(kept.body).c_str(), bearer(kept.body))->status, 204);
    // The upload refused while the store was frozen may have been stored when it thawed: no link
    // names it, and the sweep takes it when it expires.
    const QStringList keys = keysIn(bucket);
    EXPECT_FALSE(keys.contains(S3Store::keyOf(kept.body.value("id").toString())));
    EXPECT_TRUE(keys.contains(S3Store::keyOf(big.body.value("id").toString())));
    EXPECT_TRUE(keys.contains(S3Store::keyOf(after.body.value("id").toString())));
}

TEST(S3Host, TheProgramTakesItsKeysFromTheEnvironmentOnly) {
    QProcess host;
    const QStringList s3 = swift().arguments("shots");
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    bare.remove("KELVANE_S3_ACCESS_KEY");
    bare.remove("KELVANE_S3_SECRET_KEY");
    const struct {
        QStringList arguments;
        bool keys;
        const char* said;
    } cases[] = {
        {s3, false, "set KELVANE_S3_ACCESS_KEY and KELVANE_S3_SECRET_KEY"},
        {QStringList{"--store", "s3", "--s3-bucket", "shots"}, true, "endpoint must be"},
        {QStringList{"--store", "s3", "--s3-endpoint", "ftp://x", "--s3-bucket", "shots"}, true,
         "endpoint must be"},
        {QStringList{"--store", "s3", "--s3-endpoint", "http://x/path", "--s3-bucket", "shots"},
         true, "endpoint must be"},
        {QStringList{"--store", "s3", "--s3-endpoint", "http://x", "--s3-bucket", "../x"}, true,
         "is not a bucket name"},
        {s3 + QStringList{"--data", "/tmp/x"}, true, "exclude each other"},
        {QStringList{"--store", "tape"}, true, "--store takes s3 or folder"},
        {s3 + QStringList{"--s3-secret-key", "x"}, true, "unknown option"},
    };
    for (const auto& c : cases) {
        host.setProcessEnvironment(c.keys ? swift().environment() : bare);
        host.start(QStringLiteral(KELVANE_HOST), c.arguments);
        ASSERT_TRUE(host.waitForFinished(10000));
        EXPECT_EQ(host.exitCode(), 2) << c.said;
        const QString said = QString::fromUtf8(host.readAllStandardError());
        EXPECT_TRUE(said.startsWith(u"kelvane-host: ") && said.contains(QLatin1String(c.said)))
            << said.toStdString();
    }
}
