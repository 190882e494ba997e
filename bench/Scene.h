#pragma once

#include <QImage>

// A made-up but typical desktop at 2880 × 1800 pixels (scale 2): a photo-like wallpaper, windows
// with title bars, toolbars, many lines of text and a picture in one window. The same every run.
QImage desktopScreenshot();
