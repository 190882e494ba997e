/*
 * Takes a screen's picture with Qt's `grabWindow` and turns an empty result into a failure that
 * names the Qt platform.
 */
#include "platform/qt/QtScreenGrabber.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

Result<QImage> QtScreenGrabber::grab(QScreen* screen) {
    if (!screen) return Failure{QStringLiteral("The screen is gone.")};
    // Window 0 stands for the whole screen; a grab that fails gives a null image.
    QImage image = screen->grabWindow(0).toImage();
    if (image.isNull()) {
        return Failure{QStringLiteral("This desktop (%1) does not let programs read the screen.")
                           .arg(QGuiApplication::platformName())};
    }
    return image;
}

QString QtScreenGrabber::accessAdvice() const {
    return QStringLiteral(
        "Kelvane reads the screen through the X server. Log in to an X11 session, or one with "
        "XWayland, then try again.");
}
