#pragma once

#include <QString>

// Values fixed when Kelvane is built (addresses of outside services, identifiers). Each one can be
// replaced at run time by the environment variable KELVANE_<NAME>, so tests and self-hosters can
// point the program at their own servers.
namespace BuildSettings {

struct Entry {
    const char* name;  // KELVANE_<name> overrides it
    const char* fallback;
};

// The table of every build setting.
inline constexpr Entry WebSite{"WEBSITE", "https://kelvane.app"};
inline constexpr Entry Identifier{"IDENTIFIER", "app.kelvane.Kelvane"};
// The word that stands for this desktop system in release channels, file kinds and user agents.
inline constexpr Entry PlatformWord{"PLATFORM_WORD", "linux"};

QString value(const Entry& entry);
// An address of the web: the override counts only as an http or https address with a host (an
// address handed to the desktop's opener must not start a program or open a local file).
QString webAddress(const Entry& entry);

inline QString webSite() {
    return webAddress(WebSite);
}
inline QString identifier() {
    return value(Identifier);
}
inline QString platformWord() {
    return value(PlatformWord);
}

}  // namespace BuildSettings
