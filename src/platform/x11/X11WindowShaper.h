#pragma once

#include "platform/WindowShaper.h"

// The compositing manager owns the _NET_WM_CM_S0 selection; shapes go through the X shape
// extension, which works in device pixels; shades are a translucent fill of the render
// extension, drawn by the X server.
class X11WindowShaper : public WindowShaper {
public:
    bool translucent() override;
    bool shape(QWindow& window, const QRegion& devicePixels) override;
    bool shade(QWindow& window, double alpha) override;
    bool onEveryWorkspace(QWindow& window) override;
};
