/*
 * Replaces a file by filling a temporary one and renaming it over the target. The order matters: a
 * rename before the fsync could, after a crash, leave the name on a file whose bytes never reached
 * the disk.
 */
#include "core/base/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool failed(std::string* problem, const std::string& what, int error) {
    if (problem) *problem = what + ": " + std::strerror(error);
    return false;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A signal that arrived before anything was written is no failure.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so the caller is given one to report.
            if (written == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(size_t(written));
    }
    return true;
}

// The rename is only durable once the folder that holds the name is synced too.
void syncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/a/b" gives "/a", "/b" gives "/", and a bare name gives the current folder.
    const std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* problem,
                    mode_t mode) {
    // Same folder as the target, since rename() cannot cross file systems.
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return failed(problem, "cannot make a file beside " + path, errno);
    const std::string temporary(name.data());
    const auto abandon = [&](const std::string& what) {
        // Saved first, because close() and unlink() may overwrite errno.
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return failed(problem, what, error);
    };
    if (::fchmod(fd, mode) != 0) return abandon("cannot set the mode of " + temporary);
    if (!writeAll(fd, bytes)) return abandon("cannot write " + path);
    if (::fsync(fd) != 0) return abandon("cannot write " + path);
    // A failed close does not go through abandon(), which would close the descriptor a second
    // time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failed(problem, "cannot write " + path, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failed(problem, "cannot replace " + path, error);
    }
    syncFolderOf(path);
    return true;
}
