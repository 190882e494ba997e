/*
 * Picks the display system from environment variables, read through a lookup function that a
 * caller can replace; the overloads without one read the process environment. `choose` gives the
 * system, which then goes to `displayName` for the display's name or to `qtPlatform` for Qt's
 * plugin.
 */
#include "platform/DisplayChoice.h"

#include <cstdlib>
#include <cstring>

namespace DisplayChoice {

namespace {

bool set(const char* value) {
    return value && *value;
}

bool is(const char* value, const char* expected) {
    return value && std::strcmp(value, expected) == 0;
}

const char* processEnvironment(const char* name) {
    return std::getenv(name);
}

}  // namespace

System choose(const Environment& environment) {
    // Any value but these two exact ones, such as "X11" in capitals, falls through to the next
    // test.
    const char* forced = environment("KELVANE_PLATFORM");
    if (is(forced, "x11")) return System::x11;
    if (is(forced, "wayland")) return System::wayland;
    if (const char* qt = environment("QT_QPA_PLATFORM"); set(qt)) {
        // Prefixes, so that "wayland-egl" counts as Wayland too.
        if (std::strncmp(qt, "xcb", 3) == 0) return System::x11;
        if (std::strncmp(qt, "wayland", 7) == 0) return System::wayland;
        return System::other;
    }
    // With WAYLAND_DISPLAY=wayland-0 and XDG_SESSION_TYPE=x11, DISPLAY=:0 gives X11, but an empty
    // DISPLAY still gives Wayland.
    if (set(environment("WAYLAND_DISPLAY")) &&
        (!is(environment("XDG_SESSION_TYPE"), "x11") || !set(environment("DISPLAY"))))
        return System::wayland;
    return System::x11;
}

System choose() {
    return choose(processEnvironment);
}

std::string displayName(System system, const Environment& environment) {
    if (system == System::wayland) {
        const char* wayland = environment("WAYLAND_DISPLAY");
        return set(wayland) ? wayland : "wayland-0";
    }
    // A std::string must not be built from null, so an unset DISPLAY becomes the empty string.
    const char* display = environment("DISPLAY");
    return display ? display : "";
}

std::string displayName(System system) {
    return displayName(system, processEnvironment);
}

const char* qtPlatform(System system) {
    switch (system) {
        case System::x11:
            return "xcb";
        case System::wayland:
            return "wayland";
        case System::other:
            break;
    }
    return nullptr;
}

}  // namespace DisplayChoice
