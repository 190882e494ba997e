#pragma once

#include "X11Reply.h"

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <vector>

// Small helpers over Qt's own XCB connection. Only meaningful when Qt runs on xcb.
namespace X11 {

xcb_connection_t* connection();
xcb_window_t defaultRoot();
std::vector<xcb_window_t> roots();

xcb_atom_t atom(const char* name);  // cached per name

// The 32-bit values of a property (CARDINAL, WINDOW, ATOM lists …); empty when it is not set.
std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

}  // namespace X11
