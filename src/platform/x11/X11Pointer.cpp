/*
 * Asks the server for the pointer's place on the default root, and gives nothing when there is no
 * connection, no root, no reply or another screen holds the pointer.
 */
#include "platform/x11/X11Pointer.h"

#include "platform/x11/X11Connection.h"

std::optional<QPoint> X11Pointer::devicePosition() {
    xcb_connection_t* c = X11::connection();
    const xcb_window_t root = X11::defaultRoot();
    if (!c || root == XCB_WINDOW_NONE) return std::nullopt;
    const X11::Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    // Not on this root's screen: the position means nothing here.
    if (!reply || !reply->same_screen) return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}
