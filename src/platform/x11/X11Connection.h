#pragma once

#include "platform/x11/X11Reply.h"

#include <QByteArray>
#include <QList>
#include <QRect>

#include <xcb/xcb.h>

#include <vector>

class QScreen;

// Small helpers over Qt's own XCB connection. Only meaningful when Qt runs on xcb.
namespace X11 {

xcb_connection_t* connection();
xcb_window_t defaultRoot();
std::vector<xcb_window_t> roots();
// Where a screen is in the root window's pixels: its RandR monitor (Qt names screens after
// them), else its geometry at its scale.
QRect screenArea(QScreen* screen);

xcb_atom_t atom(const char* name);  // cached per name

// The 32-bit values of a property (CARDINAL, WINDOW, ATOM lists …); empty when it is not set.
std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

}  // namespace X11
