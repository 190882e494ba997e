#include "app/editor/OverlayView.h"

#include "app/capture/CaptureSession.h"
#include "app/find/FindBar.h"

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

OverlayView::~OverlayView() = default;

FindBar& OverlayView::findBar() {
    if (!findBar_) findBar_ = std::make_unique<FindBar>(*this);
    return *findBar_;
}

bool OverlayView::findOpen() const {
    return findBar_ && findBar_->isOpen();
}

void OverlayView::toggleFind() {
    if (findOpen()) return findBar_->close();
    document_.finishText();
    paletteOpen = false;
    if (!document_.selection()) {
        hoverWindow.reset();
        document_.selectAll();
        layoutBars();
    }
    findBar().open();
}

QRectF OverlayView::findButtonFrame() {
    const Toolbar& bar = actions();
    if (bar.buttonFrames.size() > 1 && bar.buttonFrames[1].size() > 2)
        return bar.buttonFrames[1][2];
    return bar.frame;
}

bool OverlayView::adjustingSelection() const {
    const bool adjusting = std::holds_alternative<Drag::Select>(drag) ||
                           std::holds_alternative<Drag::Move>(drag) ||
                           std::holds_alternative<Drag::Resize>(drag);
    return adjusting && dragMoved;
}

void OverlayView::clearForOtherScreen() {
    if (findOpen()) findBar_->close();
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
