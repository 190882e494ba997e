/*
 * Finishes an update from outside the copies it replaces: run() checks its arguments, waits for
 * the previous copy, starts the new one and polls its socket. Only an answer of "ok" lets the old
 * folder be deleted; otherwise the folders are swapped back by renaming. The result is 0 for a
 * finished update, 1 for a failed one and 2 for wrong arguments.
 */
#include "launcher/UpdateFinish.h"

#include "core/ipc/InstanceSocket.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace UpdateFinish {

namespace {

using namespace std::chrono_literals;
constexpr auto pause = 200ms;
// Five pauses of 200 ms make a second, so 30 seconds are 150 tries; change both constants
// together.
constexpr int tries = waitSeconds * 5;

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool alive(pid_t pid) {
    // Signal 0 is only a check and disturbs nothing. EPERM means the process exists but belongs to
    // another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Contents come before their folder, so rmdir() finds it empty, and links are removed without
// being followed.
void removeTree(const std::string& folder) {
    ::nftw(
        folder.c_str(),
        [](const char* path, const struct stat*, int kind, FTW*) {
            return kind == FTW_DP ? ::rmdir(path) : ::unlink(path);
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// Output that went to the ending copy's reader (a pipe) would now stop a writer with SIGPIPE:
// it goes nowhere instead. A terminal or a log file stays.
void leavePipes() {
    const int nowhere = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (const int fd : {0, 1, 2}) {
        struct stat info {};
        if (nowhere >= 0 && ::fstat(fd, &info) == 0 &&
            (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
            ::dup2(nowhere, fd);
    }
    // If a standard descriptor was closed at the start, open() may have returned 0, 1 or 2, which
    // then has to stay open.
    if (nowhere > 2) ::close(nowhere);
}

// The program of `folder` in a session of its own, so it outlives this process.
pid_t start(const std::string& folder, bool failed) {
    const std::string program = folder + "/bin/kelvane";
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setsid();
    if (failed) ::setenv(failedVariable, "1", 1);
    ::execl(program.c_str(), "kelvane", static_cast<char*>(nullptr));
    ::_exit(127);
}

// Whether the copy started as `pid` comes to listen before it ends or the time is up.
bool listens(pid_t pid) {
    for (int i = 0; i < tries; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
        if (InstanceSocket::ask(InstanceSocket::readyRequest, 1000) == "ok") return true;
        std::this_thread::sleep_for(pause);
    }
    return false;
}

}  // namespace

int run(const std::string& installed, const std::string& aside, pid_t previous) {
    const std::string prefix = installed + ".old-";
    // For /opt/kelvane, /opt/kelvane.old-7 passes and /opt/kelvane.old-7/bin does not. The check
    // is strict because this folder is later deleted whole. A process number of 0 or less would
    // make kill() address a group.
    if (aside.compare(0, prefix.size(), prefix) != 0 ||
        aside.find('/', prefix.size()) != std::string::npos || !isFolder(installed) ||
        !isFolder(aside) || previous <= 0) {
        std::fprintf(stderr,
                     "kelvane: %s takes an installed folder, the old one beside it and "
                     "the old copy's process\n",
                     option);
        return 2;
    }
    leavePipes();
    for (int i = 0; i < tries && alive(previous); ++i) std::this_thread::sleep_for(pause);

    const pid_t next = start(installed, false);
    if (next > 0 && listens(next)) {
        removeTree(aside);
        return 0;
    }
    if (next > 0) {
        ::kill(next, SIGKILL);
        ::waitpid(next, nullptr, 0);
    }
    std::fprintf(stderr, "kelvane: the new version did not start; going back to the old one\n");
    const std::string failed = installed + ".failed-" + std::to_string(::getpid());
    if (::rename(installed.c_str(), failed.c_str()) != 0) return 1;
    // If the old folder can't be moved back, the new one returns to its place, so that the
    // installed path isn't left empty.
    if (::rename(aside.c_str(), installed.c_str()) != 0) {
        ::rename(failed.c_str(), installed.c_str());
        return 1;
    }
    removeTree(failed);
    start(installed, true);
    return 1;
}

}  // namespace UpdateFinish
