#pragma once

#include <optional>
#include <string>
#include <variant>

// Where the running Kelvane listens, and how a later start asks it something. Plain C++ and
// system calls, no Qt: the small `kelvane` launcher hands a capture to the running copy with it
// before any of the GUI libraries are loaded.
namespace InstanceSocket {

// A folder's path, or why it is refused.
struct Refused {
    std::string why;
};
using Folder = std::variant<std::string, Refused>;

// The folder for the socket and its lock: $XDG_RUNTIME_DIR, else a folder of this user's own in
// the temporary folder. Refused, with the reason, when another user owns it or others may write
// into it.
Folder folder();
// The socket's file name for an X display as the X library reads the name: host and display
// number count, the screen does not (":87", ":87.0" and "unix:87" are one display).
std::string socketName(const std::string& display);
// The display this process belongs to, whose running copy it asks and as which it listens: the X
// display, or the Wayland one in a Wayland session (whose DISPLAY, XWayland's, programs may or
// may not see). $DISPLAY until told.
void belongTo(std::string display);
// The socket of this user and display.
Folder socketPath();

// Requests the running copy answers "ok" as it takes them.
inline constexpr const char* captureRequest = "capture";
inline constexpr const char* pinsClickableRequest = "pins-clickable";
// Does nothing: a copy that answers it is running and listening (an update waits for that).
inline constexpr const char* readyRequest = "ready";

// The longest request or answer line, without its line break.
constexpr std::size_t maxLineBytes = 8192;

// Gives `request` (one line, without its break) to a running copy of this same user and waits
// for its answer line; nothing when no copy took it or none answered in time.
std::optional<std::string> ask(const std::string& request, int timeoutMs);

// Whether the other end of a connected local socket runs as this user.
bool sameUser(int descriptor);

}  // namespace InstanceSocket
