#pragma once

#include "app/capture/CaptureSession.h"
#include "app/editor/OverlayView.h"

#include <QApplication>
#include <QMouseEvent>

// The capture ends when the editor says it has finished, as it does in an overlay window.
inline void attach(OverlayView& view, CaptureSession& session) {
    QObject::connect(&view, &OverlayView::finished, &session, &CaptureSession::finish);
}

// Moves the pointer over the editor, no button held.
inline void movePointer(OverlayView& view, QPointF to) {
    QMouseEvent move(QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
}
