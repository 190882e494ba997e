// A plain local-socket client for the tests: connects to a Unix socket, sends one line and prints
// what comes back until the other end closes. Run as another user (setpriv) to knock on a socket
// that is not its own.
//   kelvane-test-client SOCKET LINE

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOCKET LINE\n", argv[0]);
        return 2;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    const std::size_t length = std::strlen(argv[2]);
    if (::write(fd, argv[2], length) != ssize_t(length) || ::write(fd, "\n", 1) != 1) return 1;
    char reply[64];
    ssize_t got = 0;
    while ((got = ::read(fd, reply, sizeof reply)) > 0) std::fwrite(reply, 1, size_t(got), stdout);
    return 0;
}
