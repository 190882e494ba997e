#include "editor/OverlayView.h"

#include "capture/CaptureSession.h"
#include "editor/Palette.h"
#include "images/PixelScale.h"

#include <QCursor>

OverlayView::OverlayView(QSizeF frame, QImage image, std::vector<QRectF> windows, QWidget* parent)
    : QWidget(parent),
      color(Palette::colors.front()),
      image_(std::move(image)),
      windows_(std::move(windows)) {
    resize(frame.toSize());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    flashTimer_.setSingleShot(true);
    flashTimer_.setInterval(flashMs);
    connect(&flashTimer_, &QTimer::timeout, this, [this] {
        flash.reset();
        update();
    });
}

qreal OverlayView::scale() const {
    return PixelScale::imageScale(image_, width());
}

std::optional<qsizetype> OverlayView::textTarget() const {
    if (validIndex(editing)) return editing;
    if (validIndex(selectedShape) &&
        std::holds_alternative<Annotation::Text>(annotations[*selectedShape].kind))
        return selectedShape;
    return std::nullopt;
}

bool OverlayView::textBarApplies() const {
    return selection && (tool == Tool::text || editing || textTarget());
}

bool OverlayView::adjustingSelection() const {
    const bool adjusting = std::holds_alternative<Drag::Select>(drag) ||
                           std::holds_alternative<Drag::Move>(drag) ||
                           std::holds_alternative<Drag::Resize>(drag);
    return adjusting && dragMoved;
}

void OverlayView::resetAnnotationsForNewSelection() {
    selectedShape.reset();
    if (annotations.isEmpty() && redactions.isEmpty()) return;
    annotations.clear();
    redactions.clear();
    undoStack.clear();
    redoStack.clear();
    hidingPersonal = false;
    counter = 1;
}

void OverlayView::clearForOtherScreen() {
    finishText();
    selection.reset();
    resetAnnotationsForNewSelection();
    update();
}

void OverlayView::showEvent(QShowEvent* event) {
    // The pointer may rest on a window already: outline it before the first move.
    mouse = mapFromGlobal(QCursor::pos(screen()));
    trackHover(mouse);
    QWidget::showEvent(event);
}
