#pragma once

#include <QRegion>

class QWindow;

// Round or irregular windows, and where the window manager shows them. Translucent pixels need a
// compositing manager; without one a window's outline must come from the window system itself, to
// the device pixel.
class WindowShaper {
public:
    virtual ~WindowShaper() = default;
    // Whether translucent windows show as translucent: a compositing manager runs.
    virtual bool translucent() = 0;
    // Cuts the window to a region in the window's device pixels; false when it cannot.
    virtual bool shape(QWindow& window, const QRegion& devicePixels) = 0;
    // Darkens whatever the window shows right now by `alpha` of black, in the window system
    // itself, ahead of the application's own first frame; false when it cannot.
    virtual bool shade(QWindow& window, double alpha) = 0;
    // Asks the window manager to show the window on every workspace (a floating reference
    // picture), before or after it is shown; false when it cannot.
    virtual bool onEveryWorkspace(QWindow& window) = 0;
};
