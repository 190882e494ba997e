// `kelvane`: a capture asked of the running copy is handed over before anything else is loaded,
// and a whole screen into a PNG file with no copy running is taken here; everything else is the
// program proper, a module beside this launcher. Loading the GUI libraries costs a start about
// 35 ms here (a thousand page faults), most of what `kelvane --capture` would otherwise take.
#include "core/ipc/CommandLine.h"
#include "core/ipc/InstanceSocket.h"
#include "launcher/OneShot.h"
#include "launcher/UpdateFinish.h"
#include "platform/DisplayChoice.h"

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

// lib/kelvane beside bin/, in the build tree as installed.
std::string programModule() {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    std::string folder(self, size_t(length));
    folder.resize(folder.rfind('/'));
    return folder + "/../lib/kelvane/libkelvane-app.so";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], UpdateFinish::option) == 0)
        return UpdateFinish::run(argv[2], argv[3], pid_t(std::atol(argv[4])));
    InstanceSocket::belongTo(DisplayChoice::displayName(DisplayChoice::choose()));
    // The command line is read here once; the program gets it as read.
    CommandLine command = CommandLine::parse(argc - 1, argv + 1);
    if (const auto request = command.quickRequest())
        if (InstanceSocket::ask(*request, handOverTimeoutMs) == "ok") return 0;
    // A whole-screen shot goes to the running copy (which then serves the clipboard); without
    // one, a plain PNG needs nothing of the program.
    if (const auto shot = OneShot::takeOn(command)) {
        OneShot::wait(*shot);
        command.full.delaySeconds = 0;  // waited for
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
    }
    const std::string module = programModule();
    void* program = module.empty() ? nullptr : ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!program) {
        std::fprintf(stderr, "kelvane: cannot load the program: %s\n",
                     module.empty() ? "its own path is unknown" : ::dlerror());
        return 1;
    }
    using Main = int (*)(int, char**, const CommandLine*);
    const auto run = reinterpret_cast<Main>(::dlsym(program, "kelvane_main"));
    if (!run) {
        std::fprintf(stderr, "kelvane: %s is not Kelvane's program\n", module.c_str());
        return 1;
    }
    return run(argc, argv, &command);
}
