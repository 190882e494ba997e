#include "X11WindowShaper.h"

#include "X11Connection.h"

#include <QWindow>

#include <xcb/shape.h>

#include <vector>

bool X11WindowShaper::translucent() {
    xcb_connection_t* c = X11::connection();
    const xcb_atom_t selection = X11::atom("_NET_WM_CM_S0");
    if (!c || selection == XCB_ATOM_NONE) return false;
    const X11::Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

bool X11WindowShaper::shape(QWindow& window, const QRegion& devicePixels) {
    xcb_connection_t* c = X11::connection();
    if (!c) return false;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present) return false;
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& r : devicePixels)
        rectangles.push_back(
            {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    const auto id = xcb_window_t(window.winId());
    for (const auto kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_YX_BANDED, id, 0, 0,
                             uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(c);
    return true;
}
