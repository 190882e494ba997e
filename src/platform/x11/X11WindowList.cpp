/*
 * Lists the top-level windows front to back, each with its rectangle in root pixels, its process
 * id and whether it is active and ordinary. The window ids come from the window manager's stacking
 * property while a live manager vouches for it, else from the root's children. Both sources run
 * bottom to top, so list() walks them backwards and asks the server about each window in turn.
 * Windows that have vanished or are not viewable drop out on the way.
 */
#include "platform/x11/X11WindowList.h"

#include "platform/x11/X11Connection.h"

#include <algorithm>

namespace {

// The first window type we know decides: ordinary windows and dialogs are the ones to offer.
// Unknown types (a desktop's private ones, listed first by some toolkits) are passed over.
bool isNormalType(xcb_window_t window) {
    const xcb_atom_t normal = X11::atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dialog = X11::atom("_NET_WM_WINDOW_TYPE_DIALOG");
    static const char* const others[] = {
        "_NET_WM_WINDOW_TYPE_DESKTOP",       "_NET_WM_WINDOW_TYPE_DOCK",
        "_NET_WM_WINDOW_TYPE_TOOLBAR",       "_NET_WM_WINDOW_TYPE_MENU",
        "_NET_WM_WINDOW_TYPE_UTILITY",       "_NET_WM_WINDOW_TYPE_SPLASH",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
        "_NET_WM_WINDOW_TYPE_TOOLTIP",       "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_WINDOW_TYPE_COMBO",         "_NET_WM_WINDOW_TYPE_DND"};
    // A private type followed by NORMAL gives true, while DOCK followed by NORMAL gives false. A
    // window that declares no type, or only unknown ones, falls through the loop and counts as
    // ordinary.
    for (uint32_t type : X11::cardinals(window, X11::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM)) {
        if (type == normal || type == dialog) return true;
        for (const char* other : others)
            if (type == X11::atom(other)) return false;
    }
    return true;
}

bool isHidden(xcb_window_t window) {
    const auto states = X11::cardinals(window, X11::atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    return std::find(states.begin(), states.end(), X11::atom("_NET_WM_STATE_HIDDEN")) !=
           states.end();
}

}  // namespace

std::vector<WindowInfo> X11WindowList::list() {
    std::vector<WindowInfo> out;
    if (!X11::connection()) return out;
    const auto managed = managedBottomToTop();
    const auto windows = managed ? *managed : childrenBottomToTop();
    const auto active =
        X11::cardinals(X11::defaultRoot(), X11::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (auto info = describe(*it, managed.has_value())) {
            // With the property missing or empty, no window is marked active.
            info->active = !active.empty() && active[0] == *it;
            out.push_back(*info);
        }
    return out;
}

std::optional<std::vector<xcb_window_t>> X11WindowList::managedBottomToTop() {
    const xcb_window_t root = X11::defaultRoot();
    const xcb_atom_t check = X11::atom("_NET_SUPPORTING_WM_CHECK");
    // A window manager that exited leaves its list behind: trust it only while its check window
    // still points at itself.
    const auto wm = X11::cardinals(root, check, XCB_ATOM_WINDOW);
    // The whole lists are compared: if the root holds [W], window W must hold [W] as well.
    if (wm.empty() || X11::cardinals(wm[0], check, XCB_ATOM_WINDOW) != wm) return std::nullopt;
    const auto list = X11::cardinals(root, X11::atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    // An empty list counts as no list, so list() falls back to the root's children.
    if (list.empty()) return std::nullopt;
    return std::vector<xcb_window_t>(list.begin(), list.end());
}

std::vector<xcb_window_t> X11WindowList::childrenBottomToTop() {
    xcb_connection_t* c = X11::connection();
    X11::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, X11::defaultRoot()), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children,
                                     children + xcb_query_tree_children_length(tree.get()));
}

std::optional<WindowInfo> X11WindowList::describe(xcb_window_t window, bool managed) {
    xcb_connection_t* c = X11::connection();
    X11::Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes) return std::nullopt;                                      // gone meanwhile
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;  // other desktop
    if (managed && isHidden(window)) return std::nullopt;
    X11::Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // The geometry's own x and y are relative to the parent, which is the frame when the window
    // manager has reparented the window. Translating the window's corner 0,0 to the root gives its
    // place on the screen, so only the size is taken from the geometry.
    X11::Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, X11::defaultRoot(), 0, 0), nullptr));
    if (!geometry || !origin) return std::nullopt;

    WindowInfo info;
    info.pixels = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    if (managed) {
        const auto extents =
            X11::cardinals(window, X11::atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        // The rectangle grows outwards by the frame: 800 × 600 at 100,100 with extents 1, 1, 30, 1
        // becomes 802 × 631 at 99,70. Any other count of values leaves the bare window.
        if (extents.size() == 4)  // left, right, top, bottom
            info.pixels.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]),
                               int(extents[3]));
    }
    const auto pid = X11::cardinals(window, X11::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    info.pid = pid.empty() ? 0 : pid[0];
    // Override-redirect windows bypass the window manager, as menus and tooltips do, so they are
    // not ordinary whatever type they declare.
    info.normal = !attributes->override_redirect && isNormalType(window);
    return info;
}
