#include "OverlayView.h"

#include "CaptureSession.h"
#include "PixelScale.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal dimAlpha = 0.45;
constexpr qreal hoverLineWidth = 3;
}  // namespace

OverlayView::OverlayView(QSizeF frame, QImage image, std::vector<QRectF> windows, QWidget* parent)
    : QWidget(parent),
      image_(std::move(image)),
      screenImage_(PixelScale::atScale(image_, PixelScale::imageScale(image_, frame.width()))),
      windows_(std::move(windows)) {
    resize(frame.toSize());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
}

void OverlayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds(rect());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(bounds, screenImage_);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(bounds);
    if (selection) dim.addRect(*selection);
    p.fillPath(dim, QColor::fromRgbF(0, 0, 0, dimAlpha));

    if (!selection && hoverWindow) {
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
