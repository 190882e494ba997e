#pragma once

#include <functional>

// Which display system Kelvane talks to. Plain C++: the launcher decides with it before any GUI
// library is loaded.
namespace DisplayChoice {

enum class System {
    x11,      // the X server (also XWayland, when asked for)
    wayland,  // the Wayland compositor and the desktop portals
    other,    // a Qt platform the user forced (offscreen in tests); no desktop services
};

using Environment = std::function<const char*(const char*)>;

// KELVANE_PLATFORM (x11 or wayland) when set; else what QT_QPA_PLATFORM forces; else Wayland in a
// Wayland session (WAYLAND_DISPLAY set, and XDG_SESSION_TYPE=wayland or no DISPLAY), even where
// XWayland offers DISPLAY too; else X11.
System choose(const Environment& environment);
System choose();  // from the process environment

// The Qt platform plugin for a system; null for `other` (Qt's own choice stands).
const char* qtPlatform(System system);

}  // namespace DisplayChoice
