#pragma once

#include "WindowShaper.h"

// The compositing manager owns the _NET_WM_CM_S0 selection; shapes go through the X shape
// extension, which works in device pixels.
class X11WindowShaper : public WindowShaper {
public:
    bool translucent() override;
    bool shape(QWindow& window, const QRegion& devicePixels) override;
};
