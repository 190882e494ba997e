#pragma once

#include <QRegion>

class QWindow;

// Round or irregular windows. Translucent pixels need a compositing manager; without one a
// window's outline must come from the window system itself, to the device pixel.
class WindowShaper {
public:
    virtual ~WindowShaper() = default;
    // Whether translucent windows show as translucent: a compositing manager runs.
    virtual bool translucent() = 0;
    // Cuts the window to a region in the window's device pixels; false when it cannot.
    virtual bool shape(QWindow& window, const QRegion& devicePixels) = 0;
};
