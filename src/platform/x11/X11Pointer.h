#pragma once

#include "platform/Pointer.h"

// The pointer as the X server knows it: root coordinates are device pixels.
class X11Pointer : public Pointer {
public:
    std::optional<QPoint> devicePosition() override;
};
