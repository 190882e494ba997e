#pragma once

#include <QPoint>

#include <optional>

// Where the pointer is, to the device pixel. Qt hands widgets pointer positions in whole points,
// which on a screen with more than one pixel per point cannot name every pixel.
class Pointer {
public:
    virtual ~Pointer() = default;
    // The pointer in global device pixels, the coordinates Qt keeps a screen's origin in; none
    // when the desktop does not say.
    virtual std::optional<QPoint> devicePosition() = 0;
};
