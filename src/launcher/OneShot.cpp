#include "launcher/OneShot.h"

#include "core/base/FileSuffix.h"
#include "core/base/PlainNumber.h"
#include "core/images/LargeBuffer.h"
#include "core/images/PngWriter.h"
#include "core/ipc/InstanceSocket.h"
#include "platform/DisplayChoice.h"
#include "platform/x11/X11RootShot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

namespace OneShot {

namespace {

constexpr int maxScreen = 9999;
// How long the running copy may take to write its file.
constexpr int answerWaitMs = 60'000;

// A picture's name with nothing to clean up: no "." or ".." parts, no empty ones, no control
// characters, and a name before its .png, .jpg or .jpeg.
bool plainPicturePath(std::string_view path) {
    if (path.empty() || path.size() >= PATH_MAX || path.back() == '/') return false;
    for (const char c : path)
        if ((unsigned char)c < 0x20 || c == 0x7f) return false;
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string type = fileSuffix(name);
    if (name.front() == '.' || (type != "png" && type != "jpg" && type != "jpeg")) return false;
    size_t start = path.front() == '/' ? 1 : 0;
    while (start < path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::string> absolute(const std::string& path) {
    if (path.front() == '/') return path;
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder)) return std::nullopt;
    const std::string here(folder);
    return here == "/" ? "/" + path : here + "/" + path;
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool writeAll(int fd, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written, size -= size_t(written);
    }
    return true;
}

// Whether the file can be written the way save() does: a regular file or none, in a folder this
// user may write in. Checked before the grab, so that a path the program will refuse costs no
// picture taken twice.
bool writable(const std::string& path) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) return false;
    const std::string folder = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Written beside the target and renamed over it, on disk before the rename, with the
// permissions of the file it replaces (or the usual ones for a new file); nothing is left behind
// when any step fails.
bool save(const std::string& path, const unsigned char* bytes, size_t size) {
    struct stat existing {};
    const bool replaces = ::lstat(path.c_str(), &existing) == 0;
    if (replaces && !S_ISREG(existing.st_mode)) return false;  // a link, a folder …: Qt's business
    std::string temporary = path + ".XXXXXX";
    Descriptor file{::mkostemp(temporary.data(), O_CLOEXEC)};
    if (file.fd < 0) return false;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool ok = ::fchmod(file.fd, replaces ? existing.st_mode & 07777 : 0666 & ~mask) == 0 &&
                    writeAll(file.fd, bytes, size) && ::fdatasync(file.fd) == 0 &&
                    ::close(std::exchange(file.fd, -1)) == 0 &&
                    ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

std::optional<Request> takeOn(const CommandLine& command) {
    if (command.mode != CommandLine::Mode::full) return std::nullopt;
    const CommandLine::Full& full = command.full;
    if (full.area || full.window || (full.screen && *full.screen > maxScreen)) return std::nullopt;
    if (!full.output.empty() && !plainPicturePath(full.output)) return std::nullopt;
    return Request{full.screen, full.delaySeconds, full.output};
}

void wait(const Request& request) {
    if (request.delaySeconds > 0)
        std::this_thread::sleep_for(
            std::chrono::milliseconds((long long)(request.delaySeconds * 1000)));
}

std::optional<FullShotLine::Answer> askRunningCopy(const Request& request) {
    std::string path;
    if (!request.output.empty()) {
        const auto whole = absolute(request.output);
        if (!whole || !FullShotLine::isText(*whole)) return std::nullopt;
        path = *whole;
    }
    const auto line =
        InstanceSocket::ask(FullShotLine::request({request.screen, {}, false, path}), answerWaitMs);
    if (!line) return std::nullopt;
    return FullShotLine::readAnswer(*line);
}

std::optional<std::string> run(const Request& request) {
    if (request.output.empty() || fileSuffix(request.output) != "png") return std::nullopt;
    // The screens are read straight from the X server only in an X session.
    if (DisplayChoice::choose() != DisplayChoice::System::x11) return std::nullopt;
    const auto path = absolute(request.output);
    if (!path || !writable(*path)) return std::nullopt;
    const std::unique_ptr<X11RootShot> screens = X11RootShot::open();
    if (!screens) return std::nullopt;
    const auto area = screens->area(request.screen);
    if (!area) return std::nullopt;

    PngWriter::RowFilter filter(area->width, false, PngWriter::Filter::up);
    const size_t rowsSize = filter.rowBytes() * size_t(area->height);
    const LargeBuffer::Bytes rows = LargeBuffer::allocate(rowsSize);
    if (!rows) return std::nullopt;
    // Mapped in one call, not one fault per page as the rows come in.
    LargeBuffer::prefault(rows.get(), rowsSize);
    PngWriter::Options options;
    options.pixelsPerInch = 72 * screens->layout().scale;
    // Compressed in pieces as the rows come in: the X server sends them on one core, the rows are
    // filtered on another, and a piece is compressed whenever a core is free.
    ZlibPieces::Stream compressed(rows.get(), rowsSize, options.level);
    size_t filtered = 0;
    const bool read = screens->read(request.screen, [&](const std::uint32_t* pixels) {
        filter.add(pixels, rows.get() + filtered);
        filtered += filter.rowBytes();
        compressed.ready(filtered);
    });
    if (!read) return std::nullopt;

    const LargeBuffer::Bytes file = LargeBuffer::allocate(PngWriter::fileBound(rowsSize));
    if (!file) return std::nullopt;
    const size_t size =
        PngWriter::write(compressed, {area->width, area->height, false}, options, file.get());
    if (size == 0 || !save(*path, file.get(), size)) return std::nullopt;
    return path;
}

}  // namespace OneShot
