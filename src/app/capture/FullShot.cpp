/*
 * Takes a screenshot as one image without opening an editor. A request for a screen, or for
 * nothing in particular, goes to the simpler grab(); an area or the active window is cut out of
 * the picture everyScreen() puts together. That picture travels with its origin, since desktop
 * coordinates may start left of or above zero and must be shifted before they index the image.
 * Failures come back as messages that say what was asked and what there is.
 */
#include "app/capture/FullShot.h"

#include "app/base/Hud.h"
#include "core/images/Images.h"
#include "core/images/PixelScale.h"
#include "core/ipc/FullShotLine.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowList.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <optional>

namespace FullShot {

namespace {

// Every screen where the desktop puts it, and where the picture's top-left corner is in pixels
// of the desktop.
struct Desktop {
    QImage image;
    QPoint origin;
};

Result<Desktop> everyScreen(ScreenGrabber& grabber) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return Failure{QStringLiteral("there is no screen to capture")};
    struct Placed {
        QImage image;
        QPoint at;
    };
    QList<Placed> placed;
    QRect all;
    for (QScreen* each : screens) {
        Result<QImage> image = grabber.grab(each);
        // One unreadable screen fails the whole shot, where CaptureSession::start() would go on
        // without it.
        if (!image) return image.failure();
        // Qt scales a screen's size, not its place: the top left corner is in pixels already.
        const QPoint at =
            PixelScale::screenPixels(each->geometry(), each->devicePixelRatio()).topLeft();
        // Built from the size of the image actually grabbed, so the canvas holds every pixel of
        // it.
        all |= QRect(at, image.value().size());
        placed.append({image.value(), at});
    }
    // A single screen needs no canvas, so its image is passed on without a second full-size one.
    if (placed.size() == 1) {
        placed[0].image.setDevicePixelRatio(screens[0]->devicePixelRatio());
        return Desktop{placed[0].image, placed[0].at};
    }
    auto canvas = Images::makeSurface(all.size(), Images::Surface::Opaque);
    if (!canvas) return Failure{QStringLiteral("not enough memory for a picture of every screen")};
    // Screens of different sizes leave parts of the bounding rectangle uncovered, and these stay
    // black.
    canvas->fill(Qt::black);
    QPainter painter(&*canvas);
    // With screens at (0, 0) and (-1280, 0), the bounds start at (-1280, 0), so the first is drawn
    // at (1280, 0) and the second at (0, 0).
    for (const Placed& each : placed) painter.drawImage(each.at - all.topLeft(), each.image);
    painter.end();
    // Set after painting, because QPainter would otherwise take the positions above as points and
    // scale them. The first screen's ratio stands for the whole picture, even where others differ.
    canvas->setDevicePixelRatio(screens[0]->devicePixelRatio());
    return Desktop{*canvas, all.topLeft()};
}

QString described(const QRect& area) {
    return QString::fromStdString(
        FullShotLine::writeArea({area.x(), area.y(), area.width(), area.height()}));
}

// The frame of the window the desktop says is active, else of the frontmost ordinary window.
std::optional<QRect> activeWindow(const std::vector<WindowInfo>& windows) {
    // Two passes, so an active window wins over ordinary ones listed before it.
    for (const WindowInfo& window : windows)
        if (window.active) return window.pixels;
    for (const WindowInfo& window : windows)
        if (window.normal) return window.pixels;
    return std::nullopt;
}

}  // namespace

Result<QImage> grab(ScreenGrabber& grabber, WindowList& windows, const FullShotRequest& what) {
    // A named screen wins over an area or window in the same request; further down, the window
    // wins over the area.
    if (what.screen || (!what.area && !what.window)) return grab(grabber, what.screen);
    std::optional<QRect> area = what.area;
    if (what.window) {
        area = activeWindow(windows.list());
        if (!area)
            return Failure{QStringLiteral(
                "this desktop tells Kelvane of no window; --area or --screen can name what to "
                "capture")};
    }
    const HUD::Hold quiet;
    const Result<Desktop> desktop = everyScreen(grabber);
    if (!desktop) return desktop.failure();
    const QRect bounds(desktop.value().origin, desktop.value().image.size());
    if (what.window) {
        // A window may hang over the edge and is cut to the desktop: (-100, 50) of 800 x 600 on a
        // desktop from (0, 0) becomes (0, 50) of 700 x 600. A named area is refused instead of
        // cut.
        area = area->intersected(bounds);
        if (area->isEmpty()) return Failure{QStringLiteral("the active window is off the screens")};
    } else if (!bounds.contains(*area)) {
        return Failure{QStringLiteral("the area %1 is not all on the desktop, which is %2")
                           .arg(described(*area), described(bounds))};
    }
    // From desktop to image pixels: with the origin at (-1280, 0), an area at (-1000, 100) is
    // copied from (280, 100).
    QImage out = desktop.value().image.copy(area->translated(-bounds.topLeft()));
    if (out.isNull()) return Failure{QStringLiteral("not enough memory for the picture")};
    out.setDevicePixelRatio(desktop.value().image.devicePixelRatio());
    return out;
}

Result<QImage> grab(ScreenGrabber& grabber, std::optional<int> screen) {
    // Kelvane's own messages are not part of the screen (see CaptureSession::start).
    const HUD::Hold quiet;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return Failure{QStringLiteral("there is no screen to capture")};
    if (screen) {
        // Screens count from 0, so with two of them 2 is refused and the message names 0 to 1.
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
    const Result<Desktop> desktop = everyScreen(grabber);
    if (!desktop) return desktop.failure();
    return desktop.value().image;
}

}  // namespace FullShot
