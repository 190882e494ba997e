/*
 * Takes one screen, or all of them, through the grabber and returns a single picture. For several
 * screens it first grabs each one and notes its pixel position, then paints them onto one canvas
 * just large enough for their bounding rectangle. The first failure ends the shot.
 */
#include "capture/FullShot.h"

#include "ScreenGrabber.h"
#include "images/Images.h"
#include "images/PixelScale.h"
#include "shell/Hud.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <optional>

namespace FullShot {

Result<QImage> grab(ScreenGrabber& grabber, std::optional<int> screen) {
    // Kelvane's own messages are not part of the screen (see CaptureSession::start).
    std::optional<HUD::Hold> quiet;
    // The hold lasts until the function returns, so it covers every grab in the loop below.
    if (grabber.hiddenWindowsAreGone()) quiet.emplace();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return Failure{QStringLiteral("there is no screen to capture")};
    if (screen) {
        if (*screen >= screens.size())
            return Failure{
                screens.size() == 1
                    ? QStringLiteral("there is no screen %1; the only one is 0").arg(*screen)
                    : QStringLiteral("there is no screen %1; the screens are 0 to %2")
                          .arg(*screen)
                          .arg(screens.size() - 1)};
        Result<QImage> one = grabber.grab(screens[*screen]);
        if (one) one.value().setDevicePixelRatio(screens[*screen]->devicePixelRatio());
        return one;
    }
    // Every screen where the desktop puts it, in pixels.
    struct Placed {
        QImage image;
        QPoint at;
    };
    QList<Placed> placed;
    QRect all;
    for (QScreen* each : screens) {
        Result<QImage> image = grabber.grab(each);
        // A picture with a screen missing is not returned: one failed grab fails the whole shot.
        if (!image) return image;
        // Qt scales a screen's size, not its place: the top left corner is in pixels already.
        const QPoint at =
            PixelScale::screenPixels(each->geometry(), each->devicePixelRatio()).topLeft();
        // Screens left of or above the origin make this corner negative. With 1920 pixel wide
        // screens at x = -1920 and x = 0, `all` starts at -1920 and is 3840 wide.
        all |= QRect(at, image.value().size());
        placed.append({image.value(), at});
    }
    if (placed.size() == 1) {
        placed[0].image.setDevicePixelRatio(screens[0]->devicePixelRatio());
        return placed[0].image;
    }
    auto canvas = Images::makeSurface(all.size(), Images::Surface::Opaque);
    if (!canvas) return Failure{QStringLiteral("not enough memory for a picture of every screen")};
    // Screens of different sizes leave parts of the rectangle uncovered; those stay black.
    canvas->fill(Qt::black);
    QPainter painter(&*canvas);
    // Subtracting the corner moves the leftmost screen to x = 0, so -1920 becomes 0 and 0 becomes
    // 1920.
    for (const Placed& each : placed) painter.drawImage(each.at - all.topLeft(), each.image);
    painter.end();
    canvas->setDevicePixelRatio(screens[0]->devicePixelRatio());
    return *canvas;
}

}  // namespace FullShot
