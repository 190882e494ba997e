// The X resources any client may set on the root window, and the scale setting in the
// environment: arbitrary bytes are refused or read as a scale of at least 1 (the resources) or a
// positive one (the setting).
#include "platform/x11/X11ScreenLayout.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    if (const auto scale = X11ScreenLayout::resourceScale(text, size))
        if (!std::isfinite(*scale) || *scale < 1) std::abort();
    const std::string value(text, size);
    if (const auto factor = X11ScreenLayout::scaleFactor(value.c_str()))
        if (!std::isfinite(*factor) || *factor <= 0) std::abort();
    return 0;
}
