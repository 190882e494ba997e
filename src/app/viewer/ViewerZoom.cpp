/*
 * Works out where the viewer's picture lies: magnification_ and origin_ together give the
 * rectangle to paint. Zooming by a factor, wheel or double-click ends in zoomTo() or fit(), and a
 * change of magnification, origin or viewport finishes in constrain(), which brings the origin
 * back into range.
 */
#include "app/viewer/ViewerZoom.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal margin = 12;

}  // namespace

// At least 1 × 1, so that fit() never divides by zero for an empty picture.
ViewerZoom::ViewerZoom(QSizeF document, QSizeF viewport)
    : document_(document.expandedTo(QSizeF(1, 1))), viewport_(viewport) {
    fit();
}

QRectF ViewerZoom::pictureRect() const {
    return QRectF(-origin_ * magnification_, document_ * magnification_);
}

void ViewerZoom::fit() {
    // A viewport 1024 wide shows a document of 2000 at (1024 - 24) / 2000 = 0.5. Below 24 this
    // turns negative, and the minimum takes over.
    const qreal m = std::min((viewport_.width() - 2 * margin) / document_.width(),
                             (viewport_.height() - 2 * margin) / document_.height());
    // A picture that fits is shown at its actual size: scaled up, a screenshot looks soft.
    magnification_ = std::max(std::min(m, 1.0), minimum);
    fitted_ = true;
    constrain();
}

void ViewerZoom::zoomTo(qreal m, std::optional<QPointF> at) {
    if (!std::isfinite(m)) return;
    const QPointF anchor = at.value_or(QPointF(viewport_.width() / 2, viewport_.height() / 2));
    // The document point under the anchor stays under it.
    const QPointF point = origin_ + anchor / magnification_;
    magnification_ = std::clamp(m, minimum, maximum);
    origin_ = point - anchor / magnification_;
    fitted_ = false;
    constrain();
}

void ViewerZoom::zoomBy(qreal factor, std::optional<QPointF> at) {
    zoomTo(magnification_ * factor, at);
}

void ViewerZoom::wheel(qreal delta, QPointF at) {
    if (delta == 0) return;
    zoomBy(std::pow(wheelStep, delta / notch), at);
}

void ViewerZoom::toggleActualSize(QPointF at) {
    if (fitted_) {
        zoomTo(1, at);
    } else {
        fit();
    }
}

void ViewerZoom::drag(QPointF by) {
    // 50 to the right at magnification 2 lowers the origin by 25.
    origin_ -= by / magnification_;
    constrain();
}

void ViewerZoom::setViewport(QSizeF viewport) {
    viewport_ = viewport;
    if (fitted_) {
        fit();
    } else {
        constrain();
    }
}

void ViewerZoom::constrain() {
    const QSizeF seen = viewport_ / magnification_;  // the viewport in document points
    const auto axis = [](qreal origin, qreal length, qreal seen) {
        // 400 long where 1000 are seen gives -300, an equal gap on both sides. It also keeps the
        // clamp's upper bound from falling below 0.
        if (length < seen) return (length - seen) / 2;  // centred
        return std::clamp(origin, 0.0, length - seen);
    };
    origin_ = QPointF(axis(origin_.x(), document_.width(), seen.width()),
                      axis(origin_.y(), document_.height(), seen.height()));
}
