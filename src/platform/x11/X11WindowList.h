#pragma once

#include "platform/WindowList.h"

#include <xcb/xcb.h>

#include <optional>

// Top-level windows from the window manager's stacking list (EWMH), or, when no window manager
// runs, from the root window's children.
class X11WindowList : public WindowList {
public:
    std::vector<WindowInfo> list() override;

private:
    std::optional<std::vector<xcb_window_t>> managedBottomToTop();
    std::vector<xcb_window_t> childrenBottomToTop();
    std::optional<WindowInfo> describe(xcb_window_t window, bool managed);
};
