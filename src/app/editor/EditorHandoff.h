#pragma once

#include "app/base/Handoff.h"

#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QScreen>

#include <functional>
#include <memory>

class EditorPanel;
class EditorPanelHost;

// A place on the screen chosen in the editor, as a feature working on the screen takes it: the
// screen, its device pixels from the screen's corner, and its place on the desktop in points.
struct ScreenArea {
    QPointer<QScreen> screen;
    QRect pixels;
    QRectF area;
};

// Everything the editor reaches besides itself: where the finished picture may go, the features
// that work on a chosen area of the screen, and the panels features float over the editor. The
// editor never opens a feature's window by itself; the shell wires the application's own.
struct EditorHandoff {
    Handoff pictures;
    // Capture the area while it scrolls; record it as a video. Both start once the editor has
    // closed.
    std::function<void(const ScreenArea&area)> scroll, record;
    // Whether recording is possible on this desktop at all.
    std::function<bool()> canRecord;
    // Makes the find bar over an editor.
    std::function<std::unique_ptr<EditorPanel>(EditorPanelHost& editor)> findPanel;

    // The application's own features.
    static EditorHandoff standard();
};
