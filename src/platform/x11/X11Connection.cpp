/*
 * Answers questions about the X server over the connection Qt holds: its root windows, where a
 * screen lies, atoms by name and 32-bit property values. The helpers ask connection() anew when
 * they need it, and without one the lists of roots and property values come back empty.
 */
#include "platform/x11/X11Connection.h"

#include "platform/x11/X11ScreenLayout.h"
#include "core/images/PixelScale.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

namespace X11 {

xcb_connection_t* connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::vector<xcb_window_t> roots() {
    std::vector<xcb_window_t> out;
    xcb_connection_t* c = connection();
    if (!c) return out;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        out.push_back(it.data->root);
    return out;
}

QRect screenArea(QScreen* screen) {
    if (const auto monitor =
            X11ScreenLayout::monitorArea(connection(), defaultRoot(), screen->name().toStdString()))
        return QRect(monitor->x, monitor->y, monitor->width, monitor->height);
    return PixelScale::screenPixels(screen->geometry(), screen->devicePixelRatio());
}

xcb_window_t defaultRoot() {
    const auto all = roots();
    return all.empty() ? xcb_window_t(XCB_WINDOW_NONE) : all.front();
}

xcb_atom_t atom(const char* name) {
    static QHash<QByteArray, xcb_atom_t> cache;
    const QByteArray key(name);
    if (auto it = cache.constFind(key); it != cache.cend()) return *it;
    xcb_connection_t* c = connection();
    if (!c) return XCB_ATOM_NONE;
    // The 0 is only_if_exists: the server makes the atom when no client has named it yet.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(key.size()), key.constData()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    cache.insert(key, value);
    return value;
}

std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    xcb_connection_t* c = connection();
    if (!c || property == XCB_ATOM_NONE) return {};
    // The length counts 32-bit units, so at most 4096 values are read.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes at this point: 12 bytes make 3 values.
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

}  // namespace X11
