/*
 * Splits HTTP serving between one polling thread and a pool of workers. The thread in loop()
 * accepts connections, gathers their first bytes in `waiting` and has RequestHead judge them: a
 * refused or late one gets a short error and lingers there, while an accepted one passes through
 * `ready` to a worker, which gives it to the router. A descriptor has one owner at a time,
 * `waiting`, `ready` or a worker, and a waiting entry gives it up by setting its `fd` to -1.
 * bind() must succeed before run(), which returns at once without a listening socket.
 */
#include "host/HostServer.h"

#include "host/ConnectionStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The router's request handling, given a connection of ours.
class Router : public httplib::Server {
public:
    // httplib writes an answer given piece by piece only while its own listening socket is
    // open; this router has none (connections come from HostServer), so it marks one as open.
    // The mark is never used as a socket: nothing here listens, stops or closes through it.
    Router() { svr_sock_ = 0; }

    // Several workers call this at once on the one router. The `true` tells httplib to close after
    // this answer, so a connection carries one request; closing the descriptor is left to the
    // caller.
    void serve(httplib::Stream& stream) {
        bool closed = false;
        process_request(stream, true, closed, [](httplib::Request&) {});
    }
};

// A connection whose head is still arriving, or one that was answered early and whose remaining
// bytes are read and dropped for a moment, so the client reads the answer before the close.
struct Waiting {
    int fd = -1;
    std::string address;
    std::string bytes;
    // The deadline for the whole head or, once `closing` is set, for dropping what still comes.
    Clock::time_point end;
    bool closing = false;
    long long toDrop = 0;
};

// Owns `fd` until a worker takes it. `bytes` holds the rebuilt head and the body bytes that came
// with it, which come before what is still on the socket.
struct Ready {
    int fd;
    std::string bytes;
    long long bodyBytes;
};

// After an early answer, what a client may still send is read and dropped for a while: many
// clients read the answer only once they have sent their whole request.
constexpr long long droppedAnyway = 1 << 20;
constexpr long long mostDropped = 1LL << 30;
constexpr milliseconds lingerTime{2000};

const char* reason(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        default:
            return "Service Unavailable";
    }
}

// The port is left out, so connections from one address compare equal in acceptAll().
std::string addressOf(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                  sizeof text);
    return text;
}

// A short answer fits the socket's buffer: it is sent without waiting.
void sendAnswer(int fd, int status, const std::string& why) {
    // `why` goes into the JSON unescaped, so it must hold no quotes, backslashes or control
    // characters.
    const std::string body = "{\"error\":\"" + why + "\"}";
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) + ' ' + reason(status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: "
        "no-store\r\nConnection: close\r\n\r\n" +
        body;
    // MSG_NOSIGNAL keeps a client that has gone from raising SIGPIPE. Shutting just the sending
    // side marks the answer's end while the client's bytes can still be read.
    [[maybe_unused]] const ssize_t sent =
        ::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
}

}  // namespace

struct HostServer::Inner {
    Limits limits;
    Router router;
    int listenFd = -1;
    int wakeFd = -1;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    // Used by run()'s thread alone, as is `acceptAgain`, so neither needs the mutex.
    std::vector<Waiting> waiting;
    Clock::time_point acceptAgain;

    // Guards `ready`, `serving` and `done`, which the polling thread and the workers share.
    std::mutex mutex;
    std::condition_variable readyChanged;
    std::deque<Ready> ready;
    std::set<int> serving;
    bool done = false;

    void acceptAll();
    void readHead(Waiting& w);
    void answerEarly(Waiting& w, int status, const std::string& why, long long bodyBytes = 0);
    void close(Waiting& w);
    void hand(Waiting& w, std::string bytes, long long bodyBytes);
    void work();
    int pollTimeout() const;
    void loop();
    void finish(std::vector<std::thread>& workers);
};

void HostServer::Inner::close(Waiting& w) {
    ::close(w.fd);
    // The entry stays in `waiting` until loop() erases it, so indexes still match poll's results.
    w.fd = -1;
}

void HostServer::Inner::answerEarly(Waiting& w, int status, const std::string& why,
                                    long long bodyBytes) {
    sendAnswer(w.fd, status, why);
    w.closing = true;
    // The time to linger grows with the bytes to drop. By the default limits, no known body counts
    // as 1 MiB and gives 16 + 30 = 46 s, and one of 100 MiB gives 1600 + 30 = 1630 s. The upper
    // bound keeps a huge Content-Length from stretching this further.
    w.toDrop = std::clamp(bodyBytes, droppedAnyway, mostDropped);
    w.end = Clock::now() +
            std::max<Clock::duration>(
                lingerTime,
                limits.baseTime + std::chrono::seconds(w.toDrop / limits.slowestBytesPerSecond));
}

void HostServer::Inner::acceptAll() {
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        // When descriptors or memory run out, the connection stays queued and poll would report it
        // again at once; the pause keeps the loop from spinning.
        if (fd < 0) {
            // Out of descriptors: the waiting connections end or time out first.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                acceptAgain = Clock::now() + milliseconds(100);
            return;
        }
        Waiting w{fd, addressOf(address), {}, Clock::now() + limits.headTime};
        // Connections that are `closing` do not count against their address, but they do fill the
        // total.
        const auto same = std::count_if(waiting.begin(), waiting.end(), [&](const Waiting& o) {
            return o.fd >= 0 && !o.closing && o.address == w.address;
        });
        if (int(waiting.size()) >= limits.waiting || same >= limits.waitingPerAddress) {
            sendAnswer(fd, 503, "the host is busy; try again soon");
            ::close(fd);
            continue;
        }
        waiting.push_back(std::move(w));
    }
}

void HostServer::Inner::hand(Waiting& w, std::string bytes, long long bodyBytes) {
    std::unique_lock lock(mutex);
    if (int(ready.size()) >= limits.waiting) {
        // Unlocked first, so that workers are not held up while the answer is sent.
        lock.unlock();
        return answerEarly(w, 503, "the host is busy; try again soon");
    }
    ready.push_back({w.fd, std::move(bytes), bodyBytes});
    w.fd = -1;
    readyChanged.notify_one();
}

void HostServer::Inner::readHead(Waiting& w) {
    char buffer[16 << 10];
    const ssize_t n = ::recv(w.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) return close(w);
    if (w.closing) {
        w.toDrop -= n;
        if (w.toDrop <= 0) close(w);
        return;
    }
    w.bytes.append(buffer, size_t(n));
    const RequestHead head = RequestHead::check(w.bytes, limits.head);
    if (head.verdict == RequestHead::Verdict::refused) {
        answerEarly(w, head.status, head.why, head.bodyBytes);
        // Body bytes that came with the head are already read, so they come off the count.
        if (head.length > 0) w.toDrop -= (long long)(w.bytes.size() - head.length);
        return;
    }
    if (head.verdict == RequestHead::Verdict::accepted)
        hand(w, head.head + w.bytes.substr(head.length), head.bodyBytes);
}

void HostServer::Inner::work() {
    for (;;) {
        std::unique_lock lock(mutex);
        readyChanged.wait(lock, [&] { return done || !ready.empty(); });
        if (done) return;
        Ready next = std::move(ready.front());
        ready.pop_front();
        // Done under the same lock as the pop, so finish() finds the descriptor in either `ready`
        // or `serving`, never in neither.
        serving.insert(next.fd);
        lock.unlock();

        const auto now = Clock::now();
        const auto allowed = [&](long long bytes) {
            return limits.baseTime + std::chrono::seconds(bytes / limits.slowestBytesPerSecond);
        };
        // The first deadline follows this request's own body, the second the largest body allowed.
        // By the default limits, a 10 MiB upload gets 30 + 160 = 190 s for the first and 30 + 800
        // = 830 s for the second.
        ConnectionStream stream(next.fd, std::move(next.bytes), now + allowed(next.bodyBytes),
                                now + allowed(limits.head.maxBody));
        router.serve(stream);
        ::shutdown(next.fd, SHUT_WR);

        // Erased and closed under one lock: the system may reuse the number right after the close,
        // and a stale entry would have finish() shut down something else.
        lock.lock();
        serving.erase(next.fd);
        ::close(next.fd);
    }
}

int HostServer::Inner::pollTimeout() const {
    auto next = Clock::time_point::max();
    for (const Waiting& w : waiting) next = std::min(next, w.end);
    if (acceptAgain > Clock::now()) next = std::min(next, acceptAgain);
    if (next == Clock::time_point::max()) return -1;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the loop would spin until the
    // deadline. A deadline already past gives 0.
    const auto left = std::chrono::ceil<milliseconds>(next - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60'000));
}

void HostServer::Inner::loop() {
    std::vector<pollfd> fds;
    while (!stopping) {
        // Two fixed slots come first, so waiting[i] is polled at i + 2. poll skips negative
        // descriptors, which is how accepting pauses until `acceptAgain`.
        fds.assign({{wakeFd, POLLIN, 0}, {acceptAgain > Clock::now() ? -1 : listenFd, POLLIN, 0}});
        for (const Waiting& w : waiting) fds.push_back({w.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), pollTimeout()) < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        for (size_t i = 0; i < waiting.size(); ++i)
            if (fds[i + 2].revents) readHead(waiting[i]);
        const auto now = Clock::now();
        for (Waiting& w : waiting) {
            if (w.fd < 0 || w.end > now) continue;
            if (w.closing) {
                close(w);
            } else {
                // This sets `closing` and a new `end`, so a later pass closes the connection.
                answerEarly(w, 408, "the request's head took too long");
            }
        }
        std::erase_if(waiting, [](const Waiting& w) { return w.fd < 0; });
        // Comes last because it adds to `waiting`, and new entries have no slot in `fds` yet.
        if (fds[1].revents) acceptAll();
    }
}

void HostServer::Inner::finish(std::vector<std::thread>& workers) {
    for (Waiting& w : waiting) close(w);
    waiting.clear();
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so a worker cannot test `done`, miss the change and then sleep
        // through the notification.
        done = true;
        for (const Ready& r : ready) ::close(r.fd);
        ready.clear();
        // Requests under way end at their next read or write.
        for (const int fd : serving) ::shutdown(fd, SHUT_RDWR);
    }
    readyChanged.notify_all();
    for (std::thread& worker : workers) worker.join();
}

HostServer::HostServer() : HostServer(Limits{}) {}

HostServer::HostServer(Limits limits) : inner_(std::make_unique<Inner>()) {
    inner_->limits = limits;
    inner_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    inner_->router.set_payload_max_length(size_t(limits.head.maxBody));
}

HostServer::~HostServer() {
    if (inner_->listenFd >= 0) ::close(inner_->listenFd);
    if (inner_->wakeFd >= 0) ::close(inner_->wakeFd);
}

// Add routes before run(): the workers read them without a lock.
httplib::Server& HostServer::routes() {
    return inner_->router;
}

int HostServer::bind(const std::string& host, int port, std::string* problem) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        error != 0) {
        *problem = gai_strerror(error);
        return -1;
    }
    *problem = "no address to listen on";
    // Tries the addresses in turn until one listens. `problem` is written even when a later one
    // succeeds, so it means something only with -1.
    for (const addrinfo* a = found; a && inner_->listenFd < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int yes = 1;
        if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
            ::bind(fd, a->ai_addr, a->ai_addrlen) == 0 &&
            ::listen(fd, inner_->limits.backlog) == 0) {
            inner_->listenFd = fd;
        } else {
            *problem = std::strerror(errno);
            if (fd >= 0) ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (inner_->listenFd < 0) return -1;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(inner_->listenFd, reinterpret_cast<sockaddr*>(&bound), &length);
    return bound.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
}

void HostServer::run() {
    if (inner_->listenFd < 0 || inner_->wakeFd < 0) return;
    std::vector<std::thread> workers;
    for (int i = 0; i < std::max(1, inner_->limits.workers); ++i)
        workers.emplace_back([this] { inner_->work(); });
    inner_->running = true;
    inner_->loop();
    inner_->finish(workers);
    inner_->running = false;
}

void HostServer::stop() {
    // Nothing reads the eventfd, so it stays readable and the flag stays set: a stop() that comes
    // before run() still ends it.
    inner_->stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(inner_->wakeFd, &one, sizeof one);
}

bool HostServer::running() const {
    return inner_->running;
}
