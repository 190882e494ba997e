#pragma once

#include "platform/x11/X11RootBands.h"

#include <xcb/xcb.h>

#include <optional>
#include <string_view>
#include <vector>

// The screens of an X display as Qt lists them, read with plain XCB: a start that has not loaded
// Qt numbers and scales screens as the running program does. The screens are the RandR monitors,
// a primary one moved to the front (or the whole root when there is none); the scale is the
// QT_SCALE_FACTOR of the environment times the X resources' Xft.dpi over 96 (never below 1).
struct X11ScreenLayout {
    std::vector<PixelArea> screens;
    double scale = 1;

    // Nothing where Qt might see the display otherwise: more than one X screen, a RandR older
    // than 1.5, or scale settings in the environment that this does not read.
    static std::optional<X11ScreenLayout> read(xcb_connection_t* c);

    // The area of the RandR monitor named `name` (Qt names its screens after them), or the whole
    // root when there is no monitor; nothing when no monitor has that name.
    static std::optional<PixelArea> monitorArea(xcb_connection_t* c, xcb_window_t root,
                                                std::string_view name);

    // The scale of Xft.dpi in the X resources (the RESOURCE_MANAGER text), as Qt reads it: lines
    // "Xft.dpi:\t<number>", the last one counting. Nothing for a value it might read otherwise.
    static std::optional<double> resourceScale(const char* resources, size_t length);
    // QT_SCALE_FACTOR's value as a number; nothing for one Qt might read otherwise.
    static std::optional<double> scaleFactor(const char* value);
};
