/*
 * Shapes and shades windows and puts them on every workspace by sending xcb requests for the
 * native window behind a QWindow, and tells whether a compositing manager runs. The methods that
 * change a window first gather what they depend on and return false, with nothing drawn or set,
 * when the connection, an extension, a reply or an atom is missing. Otherwise they queue unchecked
 * requests and flush them, so true means sent, not accepted by the server. shade() keeps the
 * picture formats it has looked up for the life of the process.
 */
#include "platform/x11/X11WindowShaper.h"

#include "platform/x11/X11Connection.h"

#include <QWindow>

#include <xcb/render.h>
#include <xcb/shape.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

bool X11WindowShaper::translucent() {
    xcb_connection_t* c = X11::connection();
    // The number at the end is the screen's, so this asks about screen 0 alone.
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
    // A QRegion yields its rectangles in bands from top to bottom, and left to right within a
    // band. The YX_BANDED ordering below promises the server just that. The protocol carries
    // 16-bit numbers, so the region must fit them.
    for (const QRect& r : devicePixels)
        rectangles.push_back(
            {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    const auto id = xcb_window_t(window.winId());
    // The bounding shape limits what is seen, the input shape where the pointer lands; with both
    // set, clicks outside the region reach whatever lies beneath. An empty region sends no
    // rectangles and leaves nothing to see or click.
    for (const auto kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_YX_BANDED, id, 0, 0,
                             uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(c);
    return true;
}

namespace {

// The render extension's picture format for a visual; none when the extension is missing.
xcb_render_pictformat_t formatFor(xcb_connection_t* c, xcb_visualid_t visual) {
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
    if (!render || !render->present) return XCB_NONE;
    const X11::Reply<xcb_render_query_pict_formats_reply_t> formats(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!formats) return XCB_NONE;
    // The reply nests visuals in depths and depths in screens. A visual's id is unique across the
    // server, so the first match is the answer.
    for (auto screen = xcb_render_query_pict_formats_screens_iterator(formats.get()); screen.rem;
         xcb_render_pictscreen_next(&screen)) {
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem;
             xcb_render_pictdepth_next(&depth)) {
            for (auto v = xcb_render_pictdepth_visuals_iterator(depth.data); v.rem;
                 xcb_render_pictvisual_next(&v))
                if (v.data->visual == visual) return v.data->format;
        }
    }
    return XCB_NONE;
}

}  // namespace

bool X11WindowShaper::shade(QWindow& window, double alpha) {
    xcb_connection_t* c = X11::connection();
    if (!c) return false;
    const auto id = xcb_window_t(window.winId());
    // Both requests go out before either reply is awaited, so the two cost one round trip.
    const auto attributesAsked = xcb_get_window_attributes(c, id);
    const auto geometryAsked = xcb_get_geometry(c, id);
    const X11::Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesAsked, nullptr));
    const X11::Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, geometryAsked, nullptr));
    if (!attributes || !geometry) return false;
    // Windows of one visual share a format; asked once per visual.
    static std::map<xcb_visualid_t, xcb_render_pictformat_t> formats;
    auto known = formats.find(attributes->visual);
    // A lookup that found nothing is stored as XCB_NONE too, so later calls for that visual return
    // false without asking again.
    if (known == formats.end())
        known = formats.emplace(attributes->visual, formatFor(c, attributes->visual)).first;
    if (known->second == XCB_NONE) return false;

    // The fill goes over what the window already shows, so shades add up: one call at 0.5 leaves
    // half the light, a second on the same content a quarter.
    const xcb_render_picture_t picture = xcb_generate_id(c);
    xcb_render_create_picture(c, picture, id, known->second, 0, nullptr);
    const xcb_render_picture_t black = xcb_generate_id(c);
    // 0.5 becomes 32767 of 65535. Black is zero in each colour channel whatever its alpha, so only
    // the alpha carries the strength.
    const auto a = uint16_t(std::clamp(alpha, 0.0, 1.0) * 0xffff);
    xcb_render_create_solid_fill(c, black, {0, 0, 0, a});  // premultiplied
    // Exactly the window's size: the server's damage tracking (which compositing managers
    // listen to) adds the window's position to the area in 16-bit coordinates, so a larger
    // area wraps around and is reported as nothing changed.
    xcb_render_composite(c, XCB_RENDER_PICT_OP_OVER, black, XCB_NONE, picture, 0, 0, 0, 0, 0, 0,
                         geometry->width, geometry->height);
    xcb_render_free_picture(c, black);
    xcb_render_free_picture(c, picture);
    xcb_flush(c);
    return true;
}

// The desktop number 0xFFFFFFFF and the sticky state, as the window-manager hints define them: as
// properties for a window not yet shown, and as requests to the window manager for a shown one.
bool X11WindowShaper::onEveryWorkspace(QWindow& window) {
    xcb_connection_t* c = X11::connection();
    const xcb_atom_t desktop = X11::atom("_NET_WM_DESKTOP"), state = X11::atom("_NET_WM_STATE"),
                     sticky = X11::atom("_NET_WM_STATE_STICKY");
    if (!c || desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return false;
    const auto id = xcb_window_t(window.winId());
    constexpr uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &everyDesktop);
    // Appended, since the window may already carry other states, which a replace would wipe out.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    if (window.isVisible()) {
        const xcb_window_t root = X11::defaultRoot();
        constexpr uint32_t add = 1, fromApplication = 1;
        const auto request = [&](xcb_atom_t type, std::array<uint32_t, 5> data) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = id;
            message.type = type;
            std::copy(data.begin(), data.end(), message.data.data32);
            // The message goes to the root with these two masks, which is where a window manager
            // listens; the window it is about travels inside the message.
            xcb_send_event(
                c, 0, root,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&message));
        };
        // The slots differ by type: the desktop message holds the desktop and the source, the
        // state message the action, one state, an empty second state and then the source.
        request(desktop, {everyDesktop, fromApplication, 0, 0, 0});
        request(state, {add, sticky, 0, fromApplication, 0});
    }
    xcb_flush(c);
    return true;
}
