#include "core/ipc/InstanceSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace InstanceSocket {

namespace {

// A real folder (not a link) of this user's that nobody else may write into.
Folder checked(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Refused{path + " is not a folder"};
    if (info.st_uid != ::getuid()) return Refused{path + " belongs to another user"};
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return Refused{"others may write into " + path};
    return path;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "[host]:number[.screen]" split into host and number; nothing when it is not of that form.
std::optional<std::pair<std::string, std::string>> displayParts(const std::string& display) {
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string rest = display.substr(colon + 1);
    if (const auto dot = rest.find('.'); dot != std::string::npos) {
        if (!isDigits(rest.substr(dot + 1))) return std::nullopt;
        rest.resize(dot);
    }
    if (!isDigits(rest)) return std::nullopt;
    // The number as a number: ":087" is ":87".
    const auto first = rest.find_first_not_of('0');
    return std::pair{display.substr(0, colon),
                     first == std::string::npos ? std::string("0") : rest.substr(first)};
}

int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

}  // namespace

Folder folder() {
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return checked(runtime);
    // Without a runtime folder: one of this user's own in the shared temporary folder, which
    // another user may have made first (then it is refused, not used).
    std::string temp = environment("TMPDIR");
    if (temp.empty()) temp = "/tmp";
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    const std::string own = temp + "/kelvane-" + std::to_string(::getuid());
    ::mkdir(own.c_str(), 0700);
    return checked(own);
}

std::string socketName(const std::string& display) {
    std::string name;
    if (const auto parts = displayParts(display)) {
        const auto& [host, number] = *parts;
        // The local socket, however it is spelt: no host, "unix", or Xlib's protocol/host form
        // with the unix protocol ("unix/:0", whatever host follows the slash).
        const bool local = host.empty() || host == "unix" || host.starts_with("unix/");
        name = local ? number : host + '_' + number;
    } else {
        name = display.empty() ? "none" : display;
    }
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!plain) c = '_';
    }
    return "kelvane-" + name + ".socket";
}

namespace {
std::optional<std::string> ownDisplay;
}

void belongTo(std::string display) {
    ownDisplay = std::move(display);
}

Folder socketPath() {
    Folder where = folder();
    if (auto* path = std::get_if<std::string>(&where))
        return *path + '/' + socketName(ownDisplay ? *ownDisplay : environment("DISPLAY"));
    return where;
}

bool sameUser(int descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::getuid();
}

namespace {

// Owns a socket's descriptor.
struct Connection {
    int fd = -1;
    Connection() = default;
    explicit Connection(int descriptor) : fd(descriptor) {}
    Connection(Connection&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Connection& operator=(Connection&&) = delete;
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

// A connection to the running copy of this same user; none when there is no such copy. A copy
// that does not accept (stopped, or its queue full) refuses at once.
Connection connectToCopy() {
    const Folder path = socketPath();
    const auto* name = std::get_if<std::string>(&path);
    sockaddr_un address{};
    if (!name || name->size() >= sizeof address.sun_path) return {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name->data(), name->size());
    Connection connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (connection.fd < 0) return {};
    if (::connect(connection.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 ||
        !sameUser(connection.fd))
        return {};
    return connection;
}

}  // namespace

std::optional<std::string> ask(const std::string& request, int timeoutMs) {
    if (request.size() > maxLineBytes || request.find('\n') != std::string::npos)
        return std::nullopt;
    const Connection connection = connectToCopy();
    const int fd = connection.fd;
    if (fd < 0) return std::nullopt;
    const std::string line = request + '\n';
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        if (answer.size() > maxLineBytes) return std::nullopt;
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[512];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return std::nullopt;
        answer.append(chunk, size_t(got));
    }
    answer.resize(answer.find('\n'));
    return answer;
}

}  // namespace InstanceSocket
