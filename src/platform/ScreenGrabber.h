#pragma once

#include "core/base/Result.h"

#include <QImage>
#include <QRect>
#include <QUrl>

class QScreen;

// Freezes a screen: one still image at the screen's full pixel size, without the pointer.
class ScreenGrabber {
public:
    // Whether more grabs follow (a running Kelvane), which makes keeping memory for them pay.
    enum class Use { repeated, once };

    virtual ~ScreenGrabber() = default;
    virtual Result<QImage> grab(QScreen* screen) = 0;
    // Part of a screen: `pixels` in device pixels from the screen's top-left corner.
    virtual Result<QImage> grab(QScreen* screen, const QRect& pixels) {
        Result<QImage> whole = grab(screen);
        if (!whole.ok()) return whole;
        return whole.value().copy(pixels);
    }
    // What the user should do when grabbing fails, as one or two sentences for the alert.
    virtual QString accessAdvice() const = 0;
    // The desktop's settings page that grants screen access; empty when there is none to open.
    virtual QUrl accessSettingsPage() const { return {}; }
    // Lets go of memory kept between grabs to make the next one fast.
    virtual void trim() {}
    // The caller will not look at the pixels of `picture` (a grab still held, such as an
    // editor's frozen screen once its result is rendered) again: their memory may be given back
    // at once, and it reads as black from then on. `warmUp()` makes it ready for the next grab.
    virtual void setAside(const QImage& picture) { (void)picture; }
    virtual void warmUp() {}
};
