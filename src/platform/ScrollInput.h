#pragma once

#include "core/base/Result.h"

#include <QPoint>

class QScreen;
class ScreenGrabber;

#include <functional>
#include <optional>

// Turning the mouse wheel for a scrolling capture while the user's own clicks and keys are held:
// while a hold lasts, every press the user makes comes to Kelvane (and stops the capture)
// instead of reaching the window under the pointer, where the desktop allows that.
class ScrollInput {
public:
    virtual ~ScrollInput() = default;
    // Whether the desktop lets a program turn the wheel at all; when not, why not.
    virtual std::optional<QString> unavailable() const = 0;
    // Starts holding the user's input for turning the wheel over `screen`; `pressed` runs on the
    // main thread for each press, and when the desktop ends the hold itself. Fails with a
    // sentence when the input cannot be held (another program holds it).
    virtual Status hold(QScreen* screen, std::function<void()> pressed) = 0;
    // Whether the user's presses come to Kelvane during a hold. Where not (Wayland lets no
    // program take them), the capture offers a button to stop instead.
    virtual bool holdsPresses() const { return true; }
    // Where the desktop shows the held screen to Kelvane only through the session that turns the
    // wheel (a screen cast on Wayland), that screen's frames, valid until `release`; null where
    // the usual screen grabber reads it.
    virtual ScreenGrabber* frames() { return nullptr; }
    // Puts the wheel over a point of the desktop, in device pixels.
    virtual void moveTo(QPoint devicePixels) = 0;
    // Turns the wheel: positive notches scroll down (the content moves up), negative back up.
    virtual void wheel(int notches) = 0;
    // Lets go of everything `hold` took. Safe to call at any time, and more than once.
    virtual void release() = 0;
    // Removes what an earlier run that was killed while holding left on the desktop (the pointer
    // it turned the wheel with). For the start of the program.
    virtual void removeLeftovers() {}
};
