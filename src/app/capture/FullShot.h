#pragma once

#include "core/base/Result.h"
#include "core/ipc/FullShotRequest.h"

#include <QImage>

#include <optional>

class ScreenGrabber;
class WindowList;

// A whole-screen shot without the editor (`kelvane --full`); how it is asked for over the
// single-instance socket is FullShotRequest.
namespace FullShot {

// The screen `screen` (in the order the desktop lists them), or every screen placed as the desktop
// arranges them, at full pixel resolution. Its pixel ratio is the screens' scale.
Result<QImage> grab(ScreenGrabber& grabber, std::optional<int> screen);

// What the request names: a screen, every screen, an area of the desktop in its pixels (wholly on
// it), or the active window (its frame, the part on the desktop) as `windows` tells it.
Result<QImage> grab(ScreenGrabber& grabber, WindowList& windows, const FullShotRequest& what);

}  // namespace FullShot
