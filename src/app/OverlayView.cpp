/*
 * Paints one screen's frozen picture under a dim layer and lets the pointer pick a window on it.
 * Pointer moves and show events go through updateHover, which asks for a repaint when the window
 * under the pointer changes; paintEvent draws from that state. Once there is a selection, the
 * hover choice stands still and the dim leaves the selection clear. Escape, or a right click
 * without a selection, ends the session.
 */
#include "OverlayView.h"

#include "CaptureSession.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr qreal dimAlpha = 0.45;
constexpr qreal hoverLineWidth = 3;
}  // namespace

OverlayView::OverlayView(QSizeF frame, QImage image, std::vector<QRectF> windows, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), windows_(std::move(windows)) {
    resize(frame.toSize());
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself,
    // which the picture does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, moves arrive only while a button is held, and the outline would not follow
    // a free pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
}

void OverlayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds(rect());
    // The frozen pixels map one to one onto the screen's device pixels: a plain copy.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(bounds, image_, QRectF(image_.rect()));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The dim is rectangles around the selection, filled without antialiasing: the cheap path
    // for the largest fill of every frame.
    const QColor shade = QColor::fromRgbF(0, 0, 0, dimAlpha);
    if (selection) {
        // The four strips never overlap, so nothing is dimmed twice. In a 1000 by 800 view, a
        // selection at (200, 100) sized 300 by 200 leaves 1000 by 100 above, 1000 by 500 below,
        // 200 by 200 left and 500 by 200 right.
        const QRectF hole = selection->intersected(bounds);
        p.fillRect(QRectF(0, 0, bounds.width(), hole.top()), shade);
        p.fillRect(QRectF(0, hole.bottom(), bounds.width(), bounds.height() - hole.bottom()),
                   shade);
        p.fillRect(QRectF(0, hole.top(), hole.left(), hole.height()), shade);
        p.fillRect(QRectF(hole.right(), hole.top(), bounds.width() - hole.right(), hole.height()),
                   shade);
    } else {
        p.fillRect(bounds, shade);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    if (!selection && hoverWindow) {
        // The pen is centred on the path, so growing by 1.5 keeps the 3-point line outside the
        // window's edge.
        const qreal grow = hoverLineWidth / 2;
        p.setPen(QPen(palette().color(QPalette::Highlight), hoverLineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRect(hoverWindow->adjusted(-grow, -grow, grow, grow));
    }
    if (!painted_) {
        painted_ = true;
        emit firstPainted();
    }
}

void OverlayView::updateHover(QPointF point) {
    if (selection) return;
    std::optional<QRectF> hovered;
    for (const QRectF& window : windows_)
        if (window.contains(point)) {
            hovered = window;
            break;
        }
    if (hovered != hoverWindow) {
        hoverWindow = hovered;
        update();
    }
}

void OverlayView::showEvent(QShowEvent* event) {
    // The pointer may rest on a window already: outline it before the first move.
    mouse = mapFromGlobal(QCursor::pos(screen()));
    updateHover(mouse);
    QWidget::showEvent(event);
}

void OverlayView::mouseMoveEvent(QMouseEvent* event) {
    mouse = event->position();
    updateHover(mouse);
}

void OverlayView::mousePressEvent(QMouseEvent* event) {
    mouse = event->position();
    if (event->button() == Qt::RightButton && !selection) cancel();
}

void OverlayView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayView::clearForOtherScreen() {
    selection.reset();
    update();
}

void OverlayView::cancel() {
    if (session) session->finish();
}
