#pragma once

#include "platform/FrameSource.h"

#include <QRect>

class QScreen;

#include <xcb/xcb.h>

#include <memory>

// Frames of an area of the X desktop through a shared-memory segment of the area's size on a
// connection of its own (or sent over it, where the server shares no memory), with the pointer's
// image from XFixes drawn where the pointer is: the server's pictures never show it.
class X11FrameSource : public FrameSource {
public:
    // `area` in the root window's pixels.
    static Result<std::unique_ptr<FrameSource>> create(const QRect& area, bool pointer);
    // Where `pixels` of `screen` (from its top-left corner) are in the root window: the
    // screen's place is its RandR monitor's.
    static QRect onDesktop(QScreen* screen, const QRect& pixels);
    ~X11FrameSource() override;

    Status read(QImage& frame) override;
    QSize size() const override { return area_.size(); }

private:
    X11FrameSource() = default;
    Status readShared(QImage& frame);
    Status readSent(QImage& frame);
    void drawPointer(QImage& frame);

    xcb_connection_t* c_ = nullptr;
    bool borrowed_ = false;  // Qt's connection, not closed here
    xcb_window_t root_ = 0;
    QRect area_;
    bool pointer_ = true;
    bool xfixes_ = false;
    void* memory_ = nullptr;
    uint32_t segment_ = 0;
    uint32_t cursorSerial_ = 0;
    QImage cursor_;
    QPoint hotSpot_;
};
