#pragma once

#include <functional>
#include <string>

// Which display system Kelvane talks to. Plain C++: the launcher decides with it before any GUI
// library is loaded.
namespace DisplayChoice {

enum class System {
    x11,      // the X server (also XWayland, when asked for)
    wayland,  // the Wayland compositor and the desktop portals
    other,    // a Qt platform the user forced (offscreen in tests); no desktop services
};

using Environment = std::function<const char*(const char*)>;

// KELVANE_PLATFORM (x11 or wayland) when set; else what QT_QPA_PLATFORM forces; else Wayland
// where a compositor runs (WAYLAND_DISPLAY set) unless the session says it is an X11 one and has
// an X display, even where XWayland offers DISPLAY too; else X11. A compositor started from a
// text console (sway, Hyprland) leaves XDG_SESSION_TYPE as "tty" or unset.
System choose(const Environment& environment);
System choose();  // from the process environment

// The display a system is reached through, which names the running copy: WAYLAND_DISPLAY
// ("wayland-0" when unset) on Wayland, DISPLAY otherwise.
std::string displayName(System system, const Environment& environment);
std::string displayName(System system);

// The Qt platform plugin for a system; null for `other` (Qt's own choice stands).
const char* qtPlatform(System system);

}  // namespace DisplayChoice
