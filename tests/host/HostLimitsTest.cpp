// The file host against hostile clients: heads too large or too many, bodies it did not agree to,
// ranges that multiply a file, slow heads, and a disk that fills up.
#include "FileSizeLimit.h"
#include "TestHost.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The eight signature bytes of a PNG and 100 bytes of filler, 108 in all. The full-disk test
// derives its file size limit from this length.
const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'p');

// A plain blocking socket to the loopback address, so that a test can send bytes no HTTP client
// would. The caller owns the descriptor and closes it. A failed connect is reported but does not
// stop the test, so later reads then come back empty.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Twenty seconds for each receive and each send: a host that never answers makes the test fail
    // instead of hanging it.
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take just part of the bytes, so the loop drops what was taken and goes on.
        // MSG_NOSIGNAL turns a connection the host has closed into an error here; without it
        // SIGPIPE would end the whole test program.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;  // the host may close early, having answered
        bytes.remove_prefix(size_t(n));
    }
}

// Everything the host sends until it closes the connection.
std::string readAll(int fd) {
    std::string answer;
    char buffer[65536];
    // Zero means the host closed, and a negative count a reset or the twenty-second limit. Either
    // way what had arrived is returned, so a silent host gives an empty string.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, size_t(n));
    return answer;
}

std::string askRaw(int port, std::string_view request) {
    const int fd = connectTo(port);
    // All of the request is sent before anything is read. sendAll returns early if the host has
    // already hung up, and its answer is then read as usual.
    sendAll(fd, request);
    std::string answer = readAll(fd);
    ::close(fd);
    return answer;
}

int statusOf(const std::string& answer) {
    // "HTTP/1.1 " is nine characters, so the number starts at offset 9: "HTTP/1.1 431 ..." gives
    // 431. An empty or foreign answer gives 0, which no case expects.
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// Each line ends itself, but the blank line that closes the head is left to the caller, so a case
// can leave the head open. The numbered names keep the lines distinct.
std::string headerLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += "X-Filler-" + std::to_string(i) + ": b\r\n";
    return lines;
}

// Nothing here states the body's length: each case says it in extra, rightly or wrongly. The lines
// in extra must end in CRLF, since the blank line follows them directly.
std::string upload(const std::string& extra, const std::string& body) {
    return "POST /api/files HTTP/1.1\r\nHost: x\r\nX-Encrypted: 1\r\n" + extra + "\r\n" + body;
}

class HostLimits : public ::testing::Test {
protected:
    HostLimits() {
        HostService::Options options;
        // 1 MiB, so that a 2 MiB body is past the limit and still quick to send.
        options.maxBytes = 1 << 20;
        host = std::make_unique<TestHost>(options);
        // The system picks the port, so it is read back from the host's own address.
        port = QUrl(host->url({})).port();
    }
    QStringList kept() const { return QDir(host->folder() + "/files").entryList(QDir::Files); }
    // Stores 64 KiB and returns the path of its link. A refusal carries no url and gives an empty
    // path, which the caller must check before using it.
    std::string uploaded() {
        const std::string answer =
            askRaw(port, upload("Content-Length: 65536\r\n", std::string(65536, 's')));
        const auto body = QJsonDocument::fromJson(
                              QByteArray::fromStdString(answer.substr(answer.find("\r\n\r\n") + 4)))
                              .object();
        return QUrl(body.value("url").toString()).path().toStdString();
    }

    std::unique_ptr<TestHost> host;
    int port = 0;
};

}  // namespace

// Every case gets a connection of its own, because a refusal may end it. The folder is looked at
// once, after all of them.
TEST_F(HostLimits, HeadsAndBodiesOutsideTheLimitsAreRefusedAndNothingIsKept) {
    const std::string get = "GET /f/aaaaaaaaaaaaaaaaaaaaaa HTTP/1.1\r\nHost: x\r\n";
    const std::string chunk(64 << 10, 'c');
    std::string chunked;
    // 0x10000 is 65536, the size of chunk, so 32 chunks make 2 MiB, twice the limit.
    for (int i = 0; i < 32; ++i) chunked += "10000\r\n" + chunk + "\r\n";
    // The Host line counts too: 99 fillers make 100 lines and get the ordinary 404 for an unknown
    // id, 100 fillers make 101 and get 431. The endless head never sends its blank line, so it
    // must be refused while still being read. Chunked bodies get 411 whatever their size, even
    // when the header follows a bare line feed. "4O" ends in the letter O.
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a hundred header lines", get + headerLines(99) + "\r\n", 404},
        {"one more", get + headerLines(100) + "\r\n", 431},
        {"endless short lines", get + headerLines(100000), 431},
        {"one long line", get + "X-Long: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"a chunked upload past the limit",
         upload("Transfer-Encoding: chunked\r\n", chunked + "0\r\n\r\n"), 411},
        {"chunks announced after a bare line feed",
         upload("X-A: b\nTransfer-Encoding: chunked\r\n",
                "10\r\n" + std::string(16, 's') + "\r\n0\r\n\r\n"),
         411},
        {"a small chunked upload",
         upload("Transfer-Encoding: chunked\r\n",
                "10\r\n" + std::string(16, 's') + "\r\n0\r\n\r\n"),
         411},
        {"a length past the limit",
         upload("Content-Length: 2097152\r\n", std::string(2 << 20, 's')), 413},
        {"two lengths",
         upload("Content-Length: 40\r\nContent-Length: 41\r\n", std::string(41, 's')), 400},
        {"a length that is no number", upload("Content-Length: 4O\r\n", std::string(40, 's')), 400},
    };
    for (const auto& c : cases) {
        const std::string answer = askRaw(port, c.request);
        EXPECT_EQ(statusOf(answer), c.status) << c.what << ": " << answer.substr(0, 200);
        // The 404 is a lookup that passed the limits, so it is not held to the JSON error that the
        // refusals must carry.
        if (c.status != 404) {
            EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << c.what;
        }
    }
    EXPECT_EQ(kept(), QStringList());
    // The same connection's limits leave ordinary uploads alone.
    EXPECT_EQ(statusOf(askRaw(port, upload("Content-Length: 40\r\n", std::string(40, 's')))), 200);
}

TEST_F(HostLimits, AtMostOneRangeIsServed) {
    const std::string file = uploaded();
    ASSERT_FALSE(file.empty());
    const std::string get = "GET " + file + "?raw=1 HTTP/1.1\r\nHost: x\r\n";
    // The first range and 1000 more, each the whole file: served literally, 1001 times 65536
    // bytes, about 65 MB.
    std::string many = "Range: bytes=0-";
    for (int i = 0; i < 1000; ++i) many += ",0-";
    const std::string whole = askRaw(port, get + many + "\r\n\r\n");
    EXPECT_EQ(statusOf(whole), 200);
    // The file's 65536 bytes leave less than 464 for the head, so a second copy cannot fit.
    EXPECT_LT(whole.size(), 66000u) << "the file once, not once a range";
    // Both ends of a range are included: 10-19 is ten bytes.
    const std::string one = askRaw(port, get + "Range: bytes=10-19\r\n\r\n");
    EXPECT_EQ(statusOf(one), 206);
    EXPECT_EQ(one.substr(one.find("\r\n\r\n") + 4), std::string(10, 's'));
}

TEST(HostSlowClients, SlowHeadsTakeNoWorkerAndEndAtTheirDeadline) {
    HostServer::Limits limits;
    // Twelve open heads against two workers: if a waiting head held a worker, both would be taken
    // when the normal request comes.
    limits.workers = 2;
    limits.headTime = std::chrono::milliseconds(1500);
    TestHost host({}, limits);
    const int port = QUrl(host.url({})).port();
    std::vector<int> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(connectTo(port));
        // No blank line follows, so the host cannot treat the head as finished.
        sendAll(slow.back(), "GET / HTTP/1.1\r\nX-a: b\r\n");
    }
    httplib::Client client("127.0.0.1", port);
    const auto answered = client.Get("/f/aaaaaaaaaaaaaaaaaaaaaa");
    ASSERT_TRUE(answered) << "a normal request is served while slow heads wait";
    EXPECT_EQ(answered->status, 404);
    for (const int fd : slow) {
        // readAll returns once the host has answered and closed, so this waits for the deadline
        // without a sleep of its own.
        EXPECT_EQ(statusOf(readAll(fd)), 408);
        ::close(fd);
    }
}

TEST(HostSlowClients, OneAddressCannotHoldEveryWaitingPlace) {
    HostServer::Limits limits;
    // The four unfinished heads below use up this address's places.
    limits.waitingPerAddress = 4;
    TestHost host({}, limits);
    const int port = QUrl(host.url({})).port();
    std::vector<int> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(connectTo(port));
        sendAll(slow.back(), "GET / HTTP/1.1\r\n");
    }
    // The host sees the fifth only after the four: it answers once it has read the head.
    const int fifth = connectTo(port);
    // The fifth connection sends nothing, so its 503 answers the mere act of connecting.
    EXPECT_EQ(statusOf(readAll(fifth)), 503);
    ::close(fifth);
    for (const int fd : slow) ::close(fd);
}

// A file size limit stands in for a full disk: the write of the upload's facts fails after its
// data was written.
TEST(HostFullDisk, AnUploadWhoseFactsCannotBeWrittenIsRefusedAndNothingIsKept) {
    TestHost host;
    httplib::Client client("127.0.0.1", QUrl(host.url({})).port());
    // The lambda keeps the limit object's scope to this one request. The host runs in this same
    // process, so its writes are the ones that meet the limit.
    const auto reply = [&] {
        // 116 bytes: the picture's 108 fit, and the facts need to be longer than 116 for the
        // second write to fail.
        const FileSizeLimit nearlyFull(png.size() + 8);
        EXPECT_TRUE(nearlyFull.set());
        return client.Post("/api/files", {{"X-Encrypted", "0"}}, png, "image/png");
    }();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 507);
    EXPECT_EQ(reply->body.find("\"url\""), std::string::npos);
    // The data file was already written when the facts failed, so an empty folder shows that it
    // was taken back.
    EXPECT_EQ(QDir(host.folder() + "/files").entryList(QDir::Files), QStringList());
}
