#pragma once

#include <QRect>

#include <vector>

// One top-level window on screen, as the desktop system reports it.
struct WindowInfo {
    QRect pixels;        // outer frame in global device pixels, decorations included
    qint64 pid = 0;      // owning process; 0 when unknown
    bool normal = true;  // an ordinary application window or dialog (not a dock, menu, desktop …)
    bool active = false;  // the one the desktop says has the keyboard
    bool operator==(const WindowInfo&) const = default;
};

class WindowList {
public:
    virtual ~WindowList() = default;
    // The windows now on screen, front to back.
    virtual std::vector<WindowInfo> list() = 0;
};
