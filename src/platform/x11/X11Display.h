#pragma once

#include "core/base/Result.h"

namespace X11 {

// Whether the X display that DISPLAY names can be reached, before Qt tries to and aborts.
Status reachDisplay();

}  // namespace X11
