/*
 * Sets up the capture editor's widget and keeps the state that belongs to the view alone: hover
 * outline, flash, open panels, and whether the capture is over. Edits go to the document, whose
 * change callback schedules a repaint; state held only here needs its own update(). Once closed_
 * is set, by finish() or retire(), input events are swallowed while other events still reach
 * QWidget.
 */
#include "app/editor/OverlayView.h"

#include "app/editor/EditorCommands.h"

#include <QCursor>

#include <utility>

OverlayView::OverlayView(QSizeF frame, QImage image, std::vector<QRectF> windows, QWidget* parent,
                         EditorSetup setup)
    : QWidget(parent),
      setup_(std::move(setup)),
      document_(frame, std::move(image), std::move(windows)) {
    resize(frame.toSize());
    // Qt no longer clears the background, so painting has to cover the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    document_.setOnChange([this] { update(); });
    flashTimer_.setSingleShot(true);
    flashTimer_.setInterval(flashMs);
    connect(&flashTimer_, &QTimer::timeout, this, [this] {
        flash_.reset();
        update();
    });
}

OverlayView::~OverlayView() = default;

// Null when there is no factory or it makes nothing; the next call then asks again. findOpen()
// never creates the panel.
EditorPanel* OverlayView::findPanel() {
    if (!findPanel_ && setup_.handoff.findPanel) findPanel_ = setup_.handoff.findPanel(*this);
    return findPanel_.get();
}

bool OverlayView::findOpen() const {
    return findPanel_ && findPanel_->isOpen();
}

void OverlayView::toggleFind() {
    if (findOpen()) return findPanel_->close();
    EditorPanel* panel = findPanel();
    if (!panel) return;
    document_.finishText();
    paletteOpen_ = false;
    if (!document_.selection()) {
        hoverWindow_.reset();
        document_.selectAll();
        // Bars need a selection, so they are laid out now for buttonFrames() to have frames to
        // give the panel.
        layoutBars();
    }
    panel->open();
}

// Layout frames are a separate list from the groups, hence the bounds checks; a button without a
// frame yet falls back to the action bar.
EditorPanelHost::ButtonFrames OverlayView::buttonFrames(QStringView command) {
    for (Toolbar* bar : {&tools(), &actions(), &textBar()})
        for (qsizetype g = 0; g < bar->groups.size(); ++g)
            for (qsizetype i = 0; i < bar->groups[g].size(); ++i)
                if (bar->groups[g][i].command == command && g < bar->buttonFrames.size() &&
                    i < bar->buttonFrames[g].size())
                    return {bar->frame, bar->buttonFrames[g][i]};
    return {actions().frame, actions().frame};
}

void OverlayView::showHint(const QString& text) {
    hint_ = text;
    update();
}

void OverlayView::recordOnChoice(const QString& hint) {
    records_ = true;
    showHint(hint);
}

void OverlayView::togglePalette() {
    paletteOpen_ = !paletteOpen_;
    update();
}

void OverlayView::toggleFontList() {
    fontListOpen_ = !fontListOpen_;
    paletteOpen_ = false;
    update();
}

void OverlayView::selectAll() {
    hoverWindow_.reset();
    document_.selectAll();
}

void OverlayView::finish() {
    // Set before the signal, so a slot that calls finish() again returns here and finished() goes
    // out at most once.
    if (std::exchange(closed_, true)) return;
    emit finished();
}

// Keys and clicks already queued when the editor finished still come until it is deleted; a
// second Ctrl+C among them would copy the screen whose memory was let go with the first.
bool OverlayView::event(QEvent* event) {
    if (closed_ && event->isInputEvent()) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool OverlayView::adjustingSelection() const {
    const bool adjusting = std::holds_alternative<Drag::Select>(drag_) ||
                           std::holds_alternative<Drag::Move>(drag_) ||
                           std::holds_alternative<Drag::Resize>(drag_);
    // A press still inside its dead zone does not count: a new selection dragged 2 points, under
    // the limit of 3, gives false.
    return adjusting && dragMoved_;
}

void OverlayView::clearForOtherScreen() {
    if (findOpen()) findPanel_->close();
    document_.clearForOtherScreen();
}

void OverlayView::chooseTool(Tool chosen) {
    document_.chooseTool(chosen);
    updateCursor();
}

void OverlayView::showEvent(QShowEvent* event) {
    // The pointer may rest on a window already: outline it before the first move.
    mouse_ = mapFromGlobal(QCursor::pos(screen()));
    trackHover(mouse_);
    QWidget::showEvent(event);
}
