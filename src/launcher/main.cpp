// `kelvane`: a capture asked of the running copy is handed over before anything else is loaded,
// and a whole screen into a PNG file with no copy running is taken here; everything else is the
// program proper, a module beside this launcher. Loading the GUI libraries costs a start about
// 35 ms here (a thousand page faults), most of what `kelvane --capture` would otherwise take.
#include "platform/DisplayChoice.h"
#include "launcher/OneShot.h"
#include "launcher/UpdateFinish.h"
#include "core/ipc/CaptureLine.h"
#include "core/ipc/InstanceSocket.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int handOverTimeoutMs = 3000;

// A request the running copy answers "ok" as it takes it; nothing for any other command line.
std::optional<std::string> quickRequest(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--pins-clickable") == 0)
        return InstanceSocket::pinsClickableRequest;
    if (argc == 2 && std::strcmp(argv[1], "--record") == 0)
        return std::string(CaptureLine::recordRequest);
    if (const auto capture = CaptureLine::fromArguments(argc - 1, argv + 1))
        return CaptureLine::request(*capture);
    return std::nullopt;
}

// lib/kelvane beside bin/, in the build tree as installed.
std::string programModule() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    std::string folder(self, size_t(length));
    folder.resize(folder.rfind('/'));
    return folder + "/../lib/kelvane/libkelvane-app.so";
}

// The command line without its --delay and the delay's value (the wait is over).
std::vector<char*> withoutDelay(int argc, char** argv) {
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    return kept;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], UpdateFinish::option) == 0)
        return UpdateFinish::run(argv[2], argv[3], pid_t(std::atol(argv[4])));
    InstanceSocket::belongTo(DisplayChoice::displayName(DisplayChoice::choose()));
    if (const auto request = quickRequest(argc, argv))
        if (InstanceSocket::ask(*request, handOverTimeoutMs) == "ok") return 0;
    // A whole-screen shot goes to the running copy (which then serves the clipboard); without
    // one, a plain PNG needs nothing of the program.
    std::vector<char*> remaining;
    if (const auto shot = OneShot::parse(argc, argv)) {
        OneShot::wait(*shot);
        if (const auto answer = OneShot::askRunningCopy(*shot)) {
            if (!answer->ok) {
                std::fprintf(stderr, "kelvane: %s\n", answer->text.c_str());
                return 1;
            }
            if (!answer->text.empty()) std::printf("%s\n", answer->text.c_str());
            return 0;
        }
        if (const auto written = OneShot::run(*shot)) {
            std::printf("%s\n", written->c_str());
            return 0;
        }
        if (shot->delaySeconds > 0) {
            remaining = withoutDelay(argc, argv);
            argc = int(remaining.size()) - 1;
            argv = remaining.data();
        }
    }
    const std::string module = programModule();
    void* program = module.empty() ? nullptr : ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!program) {
        std::fprintf(stderr, "kelvane: cannot load the program: %s\n",
                     module.empty() ? "its own path is unknown" : ::dlerror());
        return 1;
    }
    using Main = int (*)(int, char**);
    const auto run = reinterpret_cast<Main>(::dlsym(program, "kelvane_main"));
    if (!run) {
        std::fprintf(stderr, "kelvane: %s is not Kelvane's program\n", module.c_str());
        return 1;
    }
    return run(argc, argv);
}
