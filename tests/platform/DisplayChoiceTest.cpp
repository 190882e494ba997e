/*
 * Checks how the display system is chosen from environment variables, and that this choice leads
 * each start to the right running copy. The variables come from a map through a lookup function,
 * so the test process's own environment plays no part. The first test goes through a table of
 * environments and the Qt platform names; the second chains choose, displayName and socketName and
 * compares the resulting names.
 */
#include "platform/DisplayChoice.h"
#include "core/ipc/InstanceSocket.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using DisplayChoice::System;

TEST(DisplayChoice, AWaylandSessionRunsOnWaylandUnlessTold) {
    using Environment = std::map<std::string, std::string>;
    // Together the cases fix an order: KELVANE_PLATFORM beats QT_QPA_PLATFORM, which beats the
    // session's own variables. Among those, WAYLAND_DISPLAY means Wayland even beside DISPLAY,
    // unless XDG_SESSION_TYPE says x11; a type of tty does not count against it.
    const struct {
        const char* what;
        Environment environment;
        System system;
    } cases[] = {
        {"an X session", {{"DISPLAY", ":0"}}, System::x11},
        {"nothing at all: X, which then says DISPLAY is not set", {}, System::x11},
        {"a Wayland session with XWayland",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}},
         System::wayland},
        {"a compositor without X", {{"WAYLAND_DISPLAY", "wayland-1"}}, System::wayland},
        {"a compositor with XWayland, started from a text console",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_SESSION_TYPE", "tty"}},
         System::wayland},
        {"a compositor with XWayland, no session type",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}},
         System::wayland},
        {"a nested compositor in an X session",
         {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_SESSION_TYPE", "x11"}},
         System::x11},
        {"KELVANE_PLATFORM=x11 in a Wayland session",
         {{"DISPLAY", ":0"},
          {"WAYLAND_DISPLAY", "wayland-0"},
          {"XDG_SESSION_TYPE", "wayland"},
          {"KELVANE_PLATFORM", "x11"}},
         System::x11},
        {"KELVANE_PLATFORM=wayland wins over Qt's forced platform",
         {{"KELVANE_PLATFORM", "wayland"}, {"QT_QPA_PLATFORM", "xcb"}},
         System::wayland},
        {"Qt forced to xcb", {{"WAYLAND_DISPLAY", "w"}, {"QT_QPA_PLATFORM", "xcb"}}, System::x11},
        {"Qt forced to wayland-egl", {{"QT_QPA_PLATFORM", "wayland-egl"}}, System::wayland},
        {"Qt forced offscreen",
         {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}},
         System::other},
        {"an unknown KELVANE_PLATFORM is not a choice", {{"KELVANE_PLATFORM", "mir"}}, System::x11},
        {"empty values count as unset",
         {{"WAYLAND_DISPLAY", ""}, {"KELVANE_PLATFORM", ""}},
         System::x11},
    };
    for (const auto& c : cases) {
        // Answers as getenv does: null for a variable that is not set, but an empty string for one
        // set to nothing, which the last case depends on. The pointer stays valid as long as the
        // case's map does.
        const auto read = [&](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(DisplayChoice::choose(read), c.system) << c.what;
    }
    EXPECT_STREQ(DisplayChoice::qtPlatform(System::x11), "xcb");
    EXPECT_STREQ(DisplayChoice::qtPlatform(System::wayland), "wayland");
    // For any other system there is no name to give, so the result is a null pointer and is
    // compared as one, not as text.
    EXPECT_EQ(DisplayChoice::qtPlatform(System::other), nullptr);
}

// The running copy is found by its display: every start in one Wayland session finds the same
// one, whether or not it sees XWayland's DISPLAY (a compositor's own commands do, a login
// service's may not).
TEST(DisplayChoice, StartsInOneSessionNameTheSameRunningCopy) {
    using Environment = std::map<std::string, std::string>;
    // Takes the steps that lead from an environment to a socket name: choose the system, get its
    // display's name, then name the socket after it.
    const auto socket = [](const Environment& environment) {
        const auto read = [&](const char* name) -> const char* {
            const auto it = environment.find(name);
            return it == environment.end() ? nullptr : it->second.c_str();
        };
        return InstanceSocket::socketName(
            DisplayChoice::displayName(DisplayChoice::choose(read), read));
    };
    // The name seen by a start that knows nothing of XWayland; the others are held against it.
    const std::string wayland = socket({{"WAYLAND_DISPLAY", "wayland-1"}});
    EXPECT_EQ(socket({{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}}), wayland);
    // Neither the X display's number nor a session type of tty may change the name.
    EXPECT_EQ(
        socket({{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":5"}, {"XDG_SESSION_TYPE", "tty"}}),
        wayland);
    // Another display must give another name, or a start in one session would find the copy
    // running in a different one.
    EXPECT_NE(socket({{"WAYLAND_DISPLAY", "wayland-2"}}), wayland);
    EXPECT_NE(socket({{"DISPLAY", ":1"}}), wayland);
    // On X the socket is named after DISPLAY as it stands.
    EXPECT_EQ(socket({{"DISPLAY", ":0"}}), InstanceSocket::socketName(":0"));
}
