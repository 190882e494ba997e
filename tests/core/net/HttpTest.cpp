/*
 * Runs the HTTP client against real servers on the loopback address, so time-outs, redirects and
 * dropped connections are seen as they happen on a socket. Most tests start an HttpTestServer
 * whose handler picks the raw answer by path, send a request, and let the callback store its
 * result in an Outcome. The test then waits for that Outcome before reading it, since answers
 * arrive later; only a cancelled request must be answered without waiting. The server's counters
 * of requests and closed connections show what really went over the wire. Peers that must
 * misbehave over time are built by hand from Qt or plain sockets.
 */
#include "core/net/Http.h"

#include "HttpTestServer.h"
#include "Wait.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// Empty until the callback has run, which keeps "no answer yet" apart from "answered with a
// failure". Callbacks write to it by reference.
struct Outcome {
    std::optional<HttpResult> result;
    bool done() const { return result.has_value(); }
};

// The handler returns the complete bytes of an answer, head included; nullopt leaves the request
// open, which the time-out, cancel and lost-context tests rely on.
HttpTestServer::Handler routes() {
    return [](const HttpTestServer::Request& request) -> std::optional<QByteArray> {
        if (request.path.startsWith("/status/")) {
            // "/status/" is 8 characters long, so "/status/404" gives status 404 and the body
            // "body 404".
            const int status = request.path.mid(8).toInt();
            return HttpTestServer::response(status, "body " + request.path.mid(8),
                                            "X-Kind: test\r\n");
        }
        if (request.path == "/echo")
            return HttpTestServer::response(
                200, request.method + " " + request.header("X-Token") + " " + request.body);
        if (request.path == "/garbage") return QByteArray("this is not HTTP at all\r\n\r\n");
        // 3 << 20 is 3145728 bytes: above the 1 MiB limit and below the 4 MiB limit that the size
        // test sets.
        if (request.path == "/huge") return HttpTestServer::response(200, QByteArray(3 << 20, 'x'));
        if (request.path == "/unsized")  // no length: known to be long only as it arrives
            return QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") +
                   QByteArray(3 << 20, 'y');
        return std::nullopt;  // "/silent": never answers
    };
}

}  // namespace

// An HTTP error status is still a delivered answer: 404 or 500 must come back as ok() with its
// status. Failures are kept for exchanges that gave no usable reply.
TEST(Http, ReportsTheStatusOfEveryAnswer) {
    HttpTestServer server(routes());
    QObject context;
    for (int status : {200, 201, 204, 304, 400, 401, 404, 429, 500, 503}) {
        Outcome outcome;
        HttpRequest request;
        request.url = server.url(QStringLiteral("/status/%1").arg(status));
        Http::data(request, &context, [&](const HttpResult& r) { outcome.result = r; });
        ASSERT_TRUE(waitFor([&] { return outcome.done(); })) << status;
        ASSERT_TRUE(outcome.result->ok())
            << status << outcome.result->failure().message.toStdString();
        EXPECT_EQ(outcome.result->value().response.status, status);
        // HTTP gives 204 and 304 answers no body, so the text the route passes for them can't be
        // expected here.
        if (status != 204 && status != 304) {
            EXPECT_EQ(outcome.result->value().body, "body " + QByteArray::number(status));
        }
        // Sent as "X-Kind" and looked up as "x-kind": header names compare without regard to case.
        EXPECT_EQ(outcome.result->value().response.header("x-kind"), "test");
    }
}

TEST(Http, SendsMethodHeadersAndBody) {
    HttpTestServer server(routes());
    QObject context;
    Outcome posted, uploaded;
    HttpRequest request;
    request.url = server.url(QStringLiteral("/echo"));
    request.method = "POST";
    request.headers = {{"X-Token", "abc"}};
    request.body = QByteArray("hello");
    Http::data(request, &context, [&](const HttpResult& r) { posted.result = r; });
    // The request still carries the body "hello"; the echo must show "uploaded bytes", so the
    // bytes handed to upload take precedence. Both requests are started before either is waited
    // for.
    Http::upload(request, "uploaded bytes", &context,
                 [&](const HttpResult& r) { uploaded.result = r; });
    ASSERT_TRUE(waitFor([&] { return posted.done() && uploaded.done(); }));
    EXPECT_EQ(posted.result->value().body, "POST abc hello");
    EXPECT_EQ(uploaded.result->value().body, "POST abc uploaded bytes");
}

TEST(Http, TimesOutWhenTheServerStaysSilent) {
    HttpTestServer server(routes());
    QObject context;
    Outcome outcome;
    HttpRequest request;
    request.url = server.url(QStringLiteral("/silent"));
    request.timeout = 0.3;
    Http::data(request, &context, [&](const HttpResult& r) { outcome.result = r; });
    // The wait is allowed far longer than the request's 0.3 seconds, so the request's own time-out
    // is what ends it.
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }, 10000));
    ASSERT_FALSE(outcome.result->ok());
    EXPECT_EQ(outcome.result->failure().fault, HttpFault::timedOut);
}

TEST(Http, CancellingFailsAtOnceAndDropsTheConnection) {
    HttpTestServer server(routes());
    QObject context;
    Outcome outcome;
    CancelToken cancel;
    HttpRequest request;
    request.url = server.url(QStringLiteral("/silent"));
    // Long enough that a time-out can't be mistaken for the cancellation.
    request.timeout = 60;
    Http::data(
        request, &context, [&](const HttpResult& r) { outcome.result = r; }, cancel);
    // Cancelling only after the server has seen the request makes sure there is an open connection
    // to drop.
    ASSERT_TRUE(waitFor([&] { return server.requestsSeen == 1; }));
    cancel.cancel();
    // The answer is given while cancel() returns, not at some later time-out.
    ASSERT_TRUE(outcome.done());
    ASSERT_FALSE(outcome.result->ok());
    EXPECT_EQ(outcome.result->failure().fault, HttpFault::cancelled);
    // The server learns of the closed connection later than the caller gets its answer, hence a
    // wait here and none above.
    EXPECT_TRUE(waitFor([&] { return server.connectionsClosed == 1; }));

    // A token cancelled beforehand never lets the request out.
    Outcome early, earlyUpload;
    // The token stays cancelled after use. Both data and upload must give their answer before they
    // return, as done() is asserted with no wait in between.
    Http::data(
        request, &context, [&](const HttpResult& r) { early.result = r; }, cancel);
    Http::upload(
        request, "bytes", &context, [&](const HttpResult& r) { earlyUpload.result = r; }, cancel);
    ASSERT_TRUE(early.done() && earlyUpload.done());
    EXPECT_EQ(early.result->failure().fault, HttpFault::cancelled);
    EXPECT_EQ(earlyUpload.result->failure().fault, HttpFault::cancelled);
    // Expects the wait to run out: requestsSeen has to stay at 1 for the whole period, which gives
    // a request that slipped out time to show up.
    EXPECT_FALSE(waitFor([&] { return server.requestsSeen > 1; }, 300));
}

// A file URL has no status line, so status 0 stands for "not HTTP" while ok() and the body work as
// usual. Callers that test for 200 alone would reject such a reply.
TEST(Http, ReadsANonHttpReplyAsStatusZero) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("local bytes");
    // The client opens the file by name, so the bytes have to leave this object's buffer first.
    file.flush();
    QObject context;
    Outcome outcome;
    Http::data(QUrl::fromLocalFile(file.fileName()), &context,
               [&](const HttpResult& r) { outcome.result = r; });
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
    ASSERT_TRUE(outcome.result->ok());
    EXPECT_EQ(outcome.result->value().response.status, 0);
    EXPECT_EQ(outcome.result->value().body, "local bytes");
}

TEST(Http, FailsCleanlyOnBrokenPeers) {
    HttpTestServer server(routes());
    QObject context;
    Outcome garbage, refused;
    HttpRequest request;
    request.url = server.url(QStringLiteral("/garbage"));
    Http::data(request, &context, [&](const HttpResult& r) { garbage.result = r; });
    // A port nobody listens on.
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Closing the listener again leaves a number where a
    // connection is refused.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    Http::data(request, &context, [&](const HttpResult& r) { refused.result = r; });
    ASSERT_TRUE(waitFor([&] { return garbage.done() && refused.done(); }));
    // Only failing is required for garbage; which fault it reports is left open, unlike the
    // refused connection below.
    EXPECT_FALSE(garbage.result->ok());
    ASSERT_FALSE(refused.result->ok());
    EXPECT_EQ(refused.result->failure().fault, HttpFault::cannotConnect);
}

TEST(Http, NoAnswerReachesAContextThatIsGone) {
    HttpTestServer server(routes());
    // Declared outside the inner scope so it outlives the context and a late callback would still
    // have a valid place to write.
    bool called = false;
    {
        QObject context;
        HttpRequest request;
        request.url = server.url(QStringLiteral("/silent"));
        Http::data(request, &context, [&](const HttpResult&) { called = true; });
        // The context must go while the request is under way; leaving the scope earlier could end
        // it before anything was sent.
        ASSERT_TRUE(waitFor([&] { return server.requestsSeen == 1; }));
    }
    // Destroying the context has to drop the connection too, not just silence the callback. The
    // wait also gives a stray callback time to show itself before the check below.
    EXPECT_TRUE(waitFor([&] { return server.connectionsClosed == 1; }));
    EXPECT_FALSE(called);
}

TEST(Http, RepliesHaveASizeLimitAndRequestsADeadline) {
    HttpTestServer server(routes());
    QObject context;
    // Too long, whether the length is announced or only seen arriving.
    for (const char* path : {"/huge", "/unsized"}) {
        Outcome outcome;
        HttpRequest request;
        request.url = server.url(QString::fromLatin1(path));
        // 1048576 bytes, a third of what either path sends.
        request.maxBytes = 1 << 20;
        Http::data(request, &context, [&](const HttpResult& r) { outcome.result = r; });
        ASSERT_TRUE(waitFor([&] { return outcome.done(); }, 10000)) << path;
        ASSERT_FALSE(outcome.result->ok()) << path;
        EXPECT_EQ(outcome.result->failure().fault, HttpFault::tooLarge) << path;
    }
    // Within the limit it arrives whole.
    Outcome fits;
    HttpRequest roomy;
    roomy.url = server.url(QStringLiteral("/huge"));
    // 4194304 bytes, so the same "/huge" answer that failed above now fits; only the limit
    // differs.
    roomy.maxBytes = 4 << 20;
    Http::data(roomy, &context, [&](const HttpResult& r) { fits.result = r; });
    ASSERT_TRUE(waitFor([&] { return fits.done(); }, 10000));
    ASSERT_TRUE(fits.result->ok());
    EXPECT_EQ(fits.result->value().body.size(), 3 << 20);

    // A server that sends one byte every 100 ms never trips the transfer time-out, but the
    // deadline ends it.
    QTcpServer dripping;
    ASSERT_TRUE(dripping.listen(QHostAddress::LocalHost));
    QObject::connect(&dripping, &QTcpServer::newConnection, &dripping, [&] {
        QTcpSocket* socket = dripping.nextPendingConnection();
        // Announces 100000 bytes that arrive at ten a second, which would take 10000 seconds, so
        // the reply can't complete within the test.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        // Owned by the socket, so the timer stops when the socket is deleted and never writes to a
        // dead one.
        auto* drip = new QTimer(socket);
        QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write("z"); });
        drip->start(100);
    });
    Outcome slow;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(dripping.serverPort()));
    // A byte every 0.1 seconds keeps this 5 second limit from running out, while the deadline of
    // 0.8 seconds counts the whole request. Both limits report the same fault, timedOut.
    request.timeout = 5;
    request.deadline = 0.8;
    Http::data(request, &context, [&](const HttpResult& r) { slow.result = r; });
    ASSERT_TRUE(waitFor([&] { return slow.done(); }, 10000));
    ASSERT_FALSE(slow.result->ok());
    EXPECT_EQ(slow.result->failure().fault, HttpFault::timedOut);
}

TEST(Http, ASecretGoesOnlyWhereItWasSent) {
    // Repeats the Authorization header it received, so a leaked secret would appear in the
    // answer's body. It differs from the first server only by port, and that is enough to count as
    // another place.
    HttpTestServer elsewhere([](const HttpTestServer::Request& request) {
        return HttpTestServer::response(200, "elsewhere " + request.header("Authorization"));
    });
    const QByteArray away = elsewhere.url(QStringLiteral("/take")).toUtf8();
    HttpTestServer server([&](const HttpTestServer::Request& request) -> std::optional<QByteArray> {
        // "/away/" is 6 characters long, so "/away/307" redirects to the other server with status
        // 307.
        if (request.path.startsWith("/away/"))
            return HttpTestServer::response(request.path.mid(6).toInt(), "",
                                            "Location: " + away + "\r\n");
        // A relative Location stays on this server, and 307 keeps method and body, so the secret
        // may follow: "/echo" answers "POST Bearer k same place".
        if (request.path == "/here")
            return HttpTestServer::response(307, "", "Location: /echo\r\n");
        return HttpTestServer::response(
            200, request.method + " " + request.header("Authorization") + " " + request.body);
    });
    QObject context;
    // A secret can sit in the header or in the body: the 308 row sends no Authorization at all and
    // must still be refused, because its body would be sent on.
    const struct {
        const char* path;
        QByteArray method;
        QByteArray authorization;
        std::optional<QByteArray> body;
        std::optional<QByteArray> answer;  // none: refused
    } cases[] = {
        {"/away/307", "POST", "Bearer k", QByteArray("{\"messages\":[]}"), std::nullopt},
        {"/away/302", "GET", "Bearer k", std::nullopt, std::nullopt},
        {"/away/308", "POST", "", QByteArray("{\"apiKey\":\"k\"}"), std::nullopt},
        {"/away/301", "DELETE", "Bearer token", std::nullopt, std::nullopt},
        {"/here", "POST", "Bearer k", QByteArray("same place"), "POST Bearer k same place"},
        // Nothing secret: a download may come from wherever its address sends it.
        {"/away/302", "GET", "", std::nullopt, "elsewhere "},
    };
    for (const auto& c : cases) {
        Outcome outcome;
        HttpRequest request;
        request.url = server.url(QString::fromLatin1(c.path));
        request.method = c.method;
        if (!c.authorization.isEmpty()) request.headers = {{"Authorization", c.authorization}};
        request.body = c.body;
        Http::data(request, &context, [&](const HttpResult& r) { outcome.result = r; });
        ASSERT_TRUE(waitFor([&] { return outcome.done(); })) << c.path;
        SCOPED_TRACE(std::string(c.path) + " " + c.method.toStdString());
        if (c.answer) {
            ASSERT_TRUE(outcome.result->ok()) << outcome.result->failure().message.toStdString();
            EXPECT_EQ(outcome.result->value().body, *c.answer);
        } else {
            ASSERT_FALSE(outcome.result->ok());
            // The refusal names the host the redirect pointed to, so a user can tell where the
            // request would have gone.
            EXPECT_TRUE(outcome.result->failure().message.contains("127.0.0.1"));
        }
    }
    // Counted on the receiving side: the refused rows must not even contact the other server, and
    // the last row accounts for the single request.
    EXPECT_EQ(elsewhere.requestsSeen, 1) << "only the request without a secret went there";
}

TEST(Http, AnEndlessFastReplyStopsAtItsLimit) {
    // A server on a thread of its own sends as fast as the connection takes it, and counts.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so bind picks a free one and getsockname reads it back into the same
    // structure for the URL below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Written by the server thread and read by the test's thread.
    std::atomic<long long> sent{0};
    std::thread endless([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        timeval stalled{10, 0};  // a client that stops reading ends it too
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &stalled, sizeof stalled);
        // The request is read before answering, as a server would; its content doesn't matter.
        char head[4096];
        [[maybe_unused]] const ssize_t read = ::recv(fd, head, sizeof head, 0);
        const std::string start = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        // Chunk sizes are written in hexadecimal: 10000 is 0x10000, or 65536 bytes of data.
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'e') + "\r\n";
        // Ends when the client goes, or, were it never to, after 4 GB.
        while (sent < (4LL << 30)) {
            const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            // Once the client has closed, send returns an error, with MSG_NOSIGNAL keeping SIGPIPE
            // from ending the process. A client that merely stops reading gets here through the 10
            // second send time-out.
            if (n <= 0) break;
            sent += n;
        }
        ::close(fd);
    });
    QObject context;
    Outcome outcome;
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(ntohs(address.sin_port)));
    request.maxBytes = 1 << 20;
    Http::data(request, &context, [&](const HttpResult& r) { outcome.result = r; });
    // Kept in a variable and asserted after the join: an ASSERT returns from the test, and
    // destroying a thread that is still joinable terminates the program.
    const bool done = waitFor([&] { return outcome.done(); }, 30000);
    endless.join();
    ::close(listener);
    ASSERT_TRUE(done);
    ASSERT_FALSE(outcome.result->ok());
    EXPECT_EQ(outcome.result->failure().fault, HttpFault::tooLarge);
    // What the connection's buffers hold beyond the limit, and no more.
    EXPECT_LT(sent.load(), 48LL << 20);
}
