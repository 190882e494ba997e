#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <Qt>

#include <optional>

// A picture turn: rotations swap width and height, flips keep the size.
enum class Turn { right, left, flipH, flipV };

// What a pin is, apart from its window: the picture, its pixels per point when it was pinned,
// where it stands (points, top-left origin, as the desktop places windows), how opaque it is and
// whether clicks pass through it. Every operation keeps the rules: zoom about the top-left corner
// between 48 points and six times the pinned width, opacity between 0.2 and 1.
class PinState {
public:
    static constexpr qreal minimumWidth = 48;
    static constexpr qreal maximumZoom = 6;

    PinState(QImage image, const QRectF& frame);

    const QImage& image() const { return image_; }
    qreal scale() const { return scale_; }
    const QRectF& frame() const { return frame_; }
    qreal opacity() const { return opacity_; }
    bool clickThrough() const { return clickThrough_; }
    // The smallest size the window may take at the current shape.
    QSizeF minimumSize() const;

    // The picture turned; nothing when it cannot be made.
    static std::optional<QImage> turned(const QImage& image, Turn turn);

    void zoom(qreal factor);
    // Resizes to a width (within the zoom limits, keeping the shape) with one corner fixed.
    void resize(qreal width, Qt::Corner fixed);
    // Back to the size it was pinned at (within the zoom limits).
    void actualSize();
    // False (nothing changes) when the turned picture cannot be made.
    bool turn(Turn turn);
    // A wheel step: `notches` of a mouse wheel, or pixels of a precise (touchpad) scroll; with
    // Alt it changes the opacity instead of the size.
    void wheel(qreal delta, bool precise, bool alt);
    void moveBy(QPointF by);
    void moveTo(QPointF topLeft);
    // Keeps the pin on a screen's area: shrunk to fit it (its pixels per point stay those it was
    // pinned with, so Actual Size and Copy keep the real size) and moved onto it when outside.
    void keepOn(const QRectF& area);
    // Between 0.2 and 1.
    void setOpacity(qreal opacity);
    // Clicks pass through (opacity at most 0.7) or not (opacity at least 0.9).
    void setClickThrough(bool on);

private:
    QImage image_;
    qreal scale_ = 1;
    QRectF frame_;
    qreal opacity_ = 1;
    bool clickThrough_ = false;
};
