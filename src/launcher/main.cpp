// `kelvane`: a capture asked of the running copy is handed over before anything else is loaded;
// everything else is the program proper, a module beside this launcher. Loading the GUI
// libraries costs a start about 35 ms here (a thousand page faults), most of what
// `kelvane --capture` would otherwise take.
#include "ipc/InstanceSocket.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int handOverTimeoutMs = 3000;

// A request the running copy answers "ok" as it takes it; nothing for any other command line.
const char* quickRequest(int argc, char** argv) {
    if (argc != 2) return nullptr;
    if (std::strcmp(argv[1], "--capture") == 0) return InstanceSocket::captureRequest;
    if (std::strcmp(argv[1], "--pins-clickable") == 0) return InstanceSocket::pinsClickableRequest;
    return nullptr;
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

}  // namespace

int main(int argc, char** argv) {
    if (const char* request = quickRequest(argc, argv))
        if (InstanceSocket::ask(request, handOverTimeoutMs) == "ok") return 0;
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
