#pragma once

#include "base/Result.h"

#include <QImage>

#include <optional>

class ScreenGrabber;

// A whole-screen shot without the editor (`kelvane --full`); how it is asked for over the
// single-instance socket is FullShotRequest.
namespace FullShot {

// The screen `screen` (in the order the desktop lists them), or every screen placed as the desktop
// arranges them, at full pixel resolution. Its pixel ratio is the screens' scale.
Result<QImage> grab(ScreenGrabber& grabber, std::optional<int> screen);

}  // namespace FullShot
