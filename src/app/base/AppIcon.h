#pragma once

#include <QIcon>

// The tray and window icon: a camera viewfinder, drawn rather than loaded so it needs no file.
namespace AppIcon {
QIcon make();
// The tray's icon while a recording runs.
QIcon recording();
}  // namespace AppIcon
