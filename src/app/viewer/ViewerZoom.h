#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// How the image viewer shows its picture, apart from the widget: a document of the picture's size
// in points, seen through a viewport at a magnification between 0.05 and 16, scrolled to an
// origin (the document point at the viewport's top-left). A document smaller than the viewport
// is centred in that direction. "Fitted" follows the viewport's size until the user zooms.
class ViewerZoom {
public:
    static constexpr qreal minimum = 0.05;
    static constexpr qreal maximum = 16;
    static constexpr qreal wheelStep = 1.2;  // for one notch of a wheel
    static constexpr qreal notch = 120;      // a notch's angle, in Qt's eighths of a degree

    ViewerZoom(QSizeF document, QSizeF viewport);

    qreal magnification() const { return magnification_; }
    bool fitted() const { return fitted_; }
    QPointF origin() const { return origin_; }
    QSizeF viewport() const { return viewport_; }
    QSizeF document() const { return document_; }

    // The picture's rectangle in viewport coordinates.
    QRectF pictureRect() const;

    // Magnification that shows the whole picture with 12 points around it, never above actual
    // size (a picture that fits is shown as it was on its screen); fitted again.
    void fit();
    // Zooms by a factor about a viewport point (its centre when none); no longer fitted.
    void zoomBy(qreal factor, std::optional<QPointF> at = std::nullopt);
    // Magnification `m` about a viewport point; no longer fitted.
    void zoomTo(qreal m, std::optional<QPointF> at = std::nullopt);
    // One wheel event: a notch up zooms in by 1.2, down out; a touchpad's small steps zoom in
    // proportion (ten steps of 12 are one notch).
    void wheel(qreal delta, QPointF at);
    // Double-click: actual size about the point when fitted, else fit.
    void toggleActualSize(QPointF at);
    // A drag by a viewport distance moves the picture with the pointer.
    void drag(QPointF by);
    // The window was resized; a fitted picture is fitted again.
    void setViewport(QSizeF viewport);

private:
    // Keeps the origin within the document, or centred where the document is smaller.
    void constrain();

    QSizeF document_, viewport_;
    qreal magnification_ = 1;
    bool fitted_ = true;
    QPointF origin_;
};
