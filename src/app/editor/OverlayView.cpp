#include "editor/OverlayView.h"

#include "capture/CaptureSession.h"

#include <QCursor>

OverlayView::OverlayView(QSizeF frame, QImage image, std::vector<QRectF> windows, QWidget* parent)
    : QWidget(parent), document_(frame, std::move(image), std::move(windows)) {
    resize(frame.toSize());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    document_.setOnChange([this] { update(); });
    flashTimer_.setSingleShot(true);
    flashTimer_.setInterval(flashMs);
    connect(&flashTimer_, &QTimer::timeout, this, [this] {
        flash.reset();
        update();
    });
}

bool OverlayView::adjustingSelection() const {
    const bool adjusting = std::holds_alternative<Drag::Select>(drag) ||
                           std::holds_alternative<Drag::Move>(drag) ||
                           std::holds_alternative<Drag::Resize>(drag);
    return adjusting && dragMoved;
}

void OverlayView::clearForOtherScreen() {
    document_.clearForOtherScreen();
}

void OverlayView::chooseTool(Tool chosen) {
    document_.chooseTool(chosen);
    updateCursor();
}

void OverlayView::showEvent(QShowEvent* event) {
    // The pointer may rest on a window already: outline it before the first move.
    mouse = mapFromGlobal(QCursor::pos(screen()));
    trackHover(mouse);
    QWidget::showEvent(event);
}
