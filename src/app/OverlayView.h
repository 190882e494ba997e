#pragma once

#include "CaptureSession.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

class CaptureSession;
class OverlayWindow;

// The capture editor of one screen: the frozen picture, dimmed, with the window under the pointer
// outlined. Coordinates are points from the screen's top-left corner.
class OverlayView : public QWidget {
    Q_OBJECT
public:
    // `image` is the frozen screen at full pixel size; `windows` are the pickable windows of this
    // screen in view coordinates, front to back.
    OverlayView(QSizeF frame, QImage image, std::vector<QRectF> windows, QWidget* parent = nullptr);

    QPointer<CaptureSession> session;  // the capture this editor belongs to
    QPointer<OverlayWindow> host;      // the window holding this view

    const QImage& image() const { return image_; }
    const std::vector<QRectF>& windows() const { return windows_; }
    std::optional<QRectF> selection;
    std::optional<QRectF> hoverWindow;
    QPointF mouse;

    // Forgets the selection and everything made on it (another screen took over).
    void clearForOtherScreen();

signals:
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateHover(QPointF point);
    void cancel();

    QImage image_;
    std::vector<QRectF> windows_;
    bool painted_ = false;
};
