#pragma once

#include "platform/x11/X11RootBands.h"
#include "platform/x11/X11ScreenLayout.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Whole screens read with plain XCB, for a start that has not loaded Qt: the screens numbered
// and scaled as Qt does (X11ScreenLayout), their pixels sent in bands.
class X11RootShot {
public:
    // The display $DISPLAY names; nothing when it cannot be reached, when its pixels are not
    // 32-bit, or when Qt might see its screens otherwise.
    static std::unique_ptr<X11RootShot> open();
    ~X11RootShot();
    X11RootShot(const X11RootShot&) = delete;
    X11RootShot& operator=(const X11RootShot&) = delete;

    const X11ScreenLayout& layout() const { return layout_; }
    // The area of screen N, or of every screen side by side; nothing for a screen that does not
    // exist.
    std::optional<PixelArea> area(std::optional<int> screen) const;
    // Hands the area's rows to `row` top to bottom as 32-bit pixels (0x..RRGGBB, the top byte
    // undefined), black where no screen is; false when the server did not give them.
    bool read(std::optional<int> screen, const std::function<void(const std::uint32_t*)>& row);

private:
    X11RootShot(xcb_connection_t* c, X11ScreenLayout layout);
    void readRow(const std::uint32_t* pixels, int y, PixelArea whole,
                 const std::function<void(const std::uint32_t*)>& row);

    xcb_connection_t* connection_;
    X11ScreenLayout layout_;
    std::unique_ptr<std::uint32_t[]> scratch_;
};
