#pragma once

#include "platform/Platform.h"

#include <QColor>
#include <QScreen>

// Screens for the offscreen platform, which has no pixels of its own: each grab returns a solid
// picture at the screen's pixel size, or fails when told to.
class SolidScreenGrabber : public ScreenGrabber {
public:
    bool fail = false;
    int grabs = 0;
    QColor color = QColor(0x33, 0x66, 0x99);

    Result<QImage> grab(QScreen* screen) override {
        ++grabs;
        if (fail) return Failure{QStringLiteral("grab refused")};
        QImage image(screen->geometry().size() * screen->devicePixelRatio(), QImage::Format_RGB32);
        image.fill(color);
        return image;
    }
    QString accessAdvice() const override { return QStringLiteral("Advice."); }
};

class FixedWindowList : public WindowList {
public:
    std::vector<WindowInfo> windows;
    std::vector<WindowInfo> list() override { return windows; }
};
