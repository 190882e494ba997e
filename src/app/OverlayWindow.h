#pragma once

#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QWidget>

#include <vector>

class CaptureSession;
class OverlayView;

// A borderless window covering one whole screen above everything else, holding that screen's
// editor.
class OverlayWindow : public QWidget {
    Q_OBJECT
public:
    // `windows` are the pickable windows of every screen in global device pixels, front to back.
    OverlayWindow(QScreen* screen, const QImage& image, const std::vector<QRect>& windows,
                  CaptureSession* session);

    OverlayView* overlay() const { return overlay_; }
    QScreen* screen() const { return screen_; }

    // Shows the window over its screen, without taking the keyboard.
    void present();
    // Takes the keyboard and focus for this window's editor (once it is on screen).
    void makeKey();
    bool isKey() const { return wantsKey_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeKeyboard();

    QPointer<QScreen> screen_;
    OverlayView* overlay_;  // child widget
    bool wantsKey_ = false;
};
