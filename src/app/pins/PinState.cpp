/*
 * Holds a pinned picture's geometry and opacity and changes them within limits, without touching a
 * window. Zooming, by factor, wheel or return to actual size, goes through resize, which applies
 * the width limits. The pixels per point are fixed at construction, so the picture's width divided
 * by them gives the pinned width even after a quarter turn has swapped the sides.
 */
#include "app/pins/PinState.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

// An 800-pixel picture in a 400-point frame gives scale 2. `scale_` reads `image_`, so `image_`
// must stay declared before it.
PinState::PinState(QImage image, const QRectF& frame)
    : image_(std::move(image)),
      scale_(image_.width() / std::max(frame.width(), 1.0)),
      frame_(frame) {}

QSizeF PinState::minimumSize() const {
    return QSizeF(minimumWidth, minimumWidth * frame_.height() / std::max(frame_.width(), 1.0));
}

std::optional<QImage> PinState::turned(const QImage& image, Turn turn) {
    if (image.isNull()) return std::nullopt;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result;
    switch (turn) {
        case Turn::right:
            result = source.transformed(QTransform().rotate(90));
            break;
        case Turn::left:
            result = source.transformed(QTransform().rotate(-90));
            break;
        case Turn::flipH:
            result = source.mirrored(true, false);
            break;
        case Turn::flipV:
            result = source.mirrored(false, true);
            break;
    }
    if (result.isNull()) return std::nullopt;
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

void PinState::zoom(qreal factor) {
    if (!std::isfinite(factor)) return;
    resize(frame_.width() * factor, Qt::TopLeftCorner);
}

void PinState::resize(qreal width, Qt::Corner fixed) {
    if (!std::isfinite(width)) return;
    const qreal ratio = frame_.height() / std::max(frame_.width(), 1.0);
    // Written as a negation so that NaN would also land on the minimum.
    if (!(width > minimumWidth)) width = minimumWidth;
    // The upper bound last: a picture narrower than 8 points can never reach 48.
    width = std::min(width, maximumZoom * image_.width() / scale_);
    const QSizeF size(width, width * ratio);
    // The size is settled first, then the frame is moved by its fixed corner: with the right edge
    // at 500, narrowing from 400 to 300 shifts the left edge from 100 to 200.
    QRectF frame(QPointF(), size);
    switch (fixed) {
        case Qt::TopLeftCorner:
            frame.moveTopLeft(frame_.topLeft());
            break;
        case Qt::TopRightCorner:
            frame.moveTopRight(frame_.topRight());
            break;
        case Qt::BottomLeftCorner:
            frame.moveBottomLeft(frame_.bottomLeft());
            break;
        case Qt::BottomRightCorner:
            frame.moveBottomRight(frame_.bottomRight());
            break;
    }
    frame_ = frame;
}

void PinState::actualSize() {
    zoom((image_.width() / scale_) / std::max(frame_.width(), 1.0));
}

bool PinState::turn(Turn turn) {
    auto picture = turned(image_, turn);
    if (!picture) return false;
    image_ = std::move(*picture);
    // The frame swaps its sides along with the picture, its top-left corner staying put.
    if (turn == Turn::right || turn == Turn::left) frame_.setSize(frame_.size().transposed());
    return true;
}

void PinState::wheel(qreal delta, bool precise, bool alt) {
    // One notch zooms by 1.1, and 25 precise pixels by 1.25. A large backward step can make the
    // factor zero or negative; resize then falls back to its lower limit.
    const qreal step = precise ? delta / 100 : delta / 10;
    if (alt) {
        opacity_ = std::clamp(opacity_ + step, 0.2, 1.0);
    } else {
        zoom(1 + step);
    }
}

void PinState::moveBy(QPointF by) {
    frame_.translate(by);
}

void PinState::moveTo(QPointF topLeft) {
    frame_.moveTopLeft(topLeft);
}

void PinState::keepOn(const QRectF& area) {
    if (area.isEmpty()) return;
    if (frame_.width() > area.width() || frame_.height() > area.height()) {
        // The tighter side decides: 2000 by 1000 on an area of 1000 by 800 is halved to 1000 by
        // 500.
        const qreal fit = std::min(area.width() / frame_.width(), area.height() / frame_.height());
        frame_.setSize(frame_.size() * fit);
    }
    // A frame that still overlaps the area, even partly, is not moved.
    if (!area.intersects(frame_)) frame_.moveTopLeft(area.topLeft());
}

void PinState::setOpacity(qreal opacity) {
    if (std::isfinite(opacity)) opacity_ = std::clamp(opacity, 0.2, 1.0);
}

void PinState::setClickThrough(bool on) {
    clickThrough_ = on;
    // Switching on and off does not restore the earlier opacity: 1 becomes 0.7, then 0.9.
    opacity_ = on ? std::min(opacity_, 0.7) : std::max(opacity_, 0.9);
}
