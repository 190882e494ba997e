/*
 * Lets httplib read and write an accepted socket under two absolute deadlines. Reads drain the
 * bytes handed to the constructor before they touch the socket. Every transfer on the socket first
 * waits in poll and then makes a non-blocking call, so waiting for the peer happens in one place.
 * The descriptor is borrowed: nothing here closes it.
 */
#include "host/ConnectionStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// For any other address family the ip becomes empty and the port keeps its value.
void describe(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

ConnectionStream::ConnectionStream(int fd, std::string already, Clock::time_point readsEnd,
                                   Clock::time_point writesEnd)
    : fd_(fd), already_(std::move(already)), readsEnd_(readsEnd), writesEnd_(writesEnd) {}

bool ConnectionStream::wait(short events, Clock::time_point end) const {
    for (;;) {
        // Recomputed on each pass, so a poll interrupted by a signal may restart the stall limit
        // but never moves the deadline.
        const auto left = std::min<Clock::duration>(end - Clock::now(), stall);
        if (left <= Clock::duration::zero()) return false;
        pollfd one{fd_, events, 0};
        // Rounded up, because 0.4 ms cut to 0 would make poll give up before the deadline.
        const int ready =
            ::poll(&one, 1, int(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        if (ready < 0 && errno == EINTR) continue;
        // A hangup or socket error also counts as ready; the recv or send that follows reports it.
        return ready > 0;
    }
}

bool ConnectionStream::is_readable() const {
    return taken_ < already_.size() || wait(POLLIN, readsEnd_);
}

bool ConnectionStream::is_writable() const {
    return wait(POLLOUT, writesEnd_);
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    // Buffered bytes are served even after the read deadline. A read never mixes them with socket
    // bytes: with 10 left and a size of 16 it returns 10.
    if (taken_ < already_.size()) {
        const size_t n = std::min(size, already_.size() - taken_);
        std::memcpy(ptr, already_.data() + taken_, n);
        taken_ += n;
        return ssize_t(n);
    }
    for (;;) {
        if (!wait(POLLIN, readsEnd_)) return -1;
        const ssize_t n = ::recv(fd_, ptr, size, MSG_DONTWAIT);
        // Readiness can be gone by the time of the call; going back to wait keeps the deadline in
        // force. A return of 0 means the peer has finished sending.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return n;
    }
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    for (;;) {
        if (!wait(POLLOUT, writesEnd_)) return -1;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process. The count returned may be less than size.
        const ssize_t n = ::send(fd_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return n;
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // When the lookup fails, ip and port stay as the caller set them.
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        describe(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        describe(address, ip, port);
}
