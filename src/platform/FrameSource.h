#pragma once

#include "core/base/Result.h"

#include <QImage>
#include <QSize>

// The pictures of one area of the desktop, one after another, for a recording. Used from one
// thread at a time (the recording's), which may be any.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The area as the screen shows it now, into `frame` (RGB32 at the area's size; made anew
    // when it has another), with the pointer drawn in when that was asked for.
    virtual Status read(QImage& frame) = 0;
    virtual QSize size() const = 0;
};
