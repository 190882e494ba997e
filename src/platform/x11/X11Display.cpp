/*
 * Tests the display by opening a throwaway connection to it and reporting a failure as a message.
 */
#include "platform/x11/X11Display.h"

#include <QByteArray>

#include <xcb/xcb.h>

namespace X11 {

Status reachDisplay() {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) return Failure{QStringLiteral("cannot reach an X display: DISPLAY is not set")};
    // xcb_connect returns an object even on failure, so it is disconnected either way.
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool reachable = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (!reachable)
        return Failure{QStringLiteral("cannot open the X display \"%1\" named by DISPLAY")
                           .arg(QString::fromLocal8Bit(display))};
    return succeeded();
}

}  // namespace X11
