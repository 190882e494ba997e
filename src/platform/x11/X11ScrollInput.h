#pragma once

#include "platform/ScrollInput.h"

#include <QSocketNotifier>

#include <memory>

typedef struct _XDisplay Display;

// The wheel through a pointer of Kelvane's own: a second master pointer (XInput 2) whose XTEST
// device sends the wheel clicks where it stands, so the user's pointer never moves. The user's
// pointer and keyboard are grabbed meanwhile (XIGrabDevice on the core devices): their presses
// come to Kelvane, while the private pointer's wheel clicks, which go through another master,
// still reach the window under it. Releasing ungrabs and removes the private pointer; a
// pointer left behind by a run that was killed is removed at the next start and by the next hold.
class X11ScrollInput : public ScrollInput {
public:
    X11ScrollInput();
    ~X11ScrollInput() override;

    std::optional<QString> unavailable() const override;
    Status hold(QScreen* screen, std::function<void()> pressed) override;
    void moveTo(QPoint devicePixels) override;
    void wheel(int notches) override;
    void release() override;
    void removeLeftovers() override;

private:
    void connect() const;
    void readEvents();
    void removeOurPointers();

    mutable Display* display_ = nullptr;
    mutable bool tried_ = false;
    mutable int xiOpcode_ = 0;
    int master_ = 0;
    void* device_ = nullptr;  // the XDevice of its XTEST pointer (an unnamed struct in Xlib)
    bool grabbed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> pressed_;
};
