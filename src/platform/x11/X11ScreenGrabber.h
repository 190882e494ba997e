#pragma once

#include "ScreenGrabber.h"

#include <QRect>

// Reads a screen's pixels from the X server: through shared memory when the server offers it (no
// copy on either side), else through a plain GetImage.
class X11ScreenGrabber : public ScreenGrabber {
public:
    Result<QImage> grab(QScreen* screen) override;
    QString accessAdvice() const override;

private:
    Result<QImage> grabShared(QRect pixels);
    Result<QImage> grabPlain(QRect pixels);
    bool sharedMemoryWorks_ = true;
};
