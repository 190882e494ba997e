#pragma once

#include "platform/ScreenGrabber.h"

// Grabs through Qt's own screen access: the backend for desktops without a native one here.
class QtScreenGrabber : public ScreenGrabber {
public:
    using ScreenGrabber::grab;
    Result<QImage> grab(QScreen* screen) override;
    QString accessAdvice() const override;
};
