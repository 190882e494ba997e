#pragma once

#include "app/capture/CaptureSession.h"
#include "app/editor/OverlayView.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <memory>
#include <vector>

class CaptureSession;
class Pointer;
class WindowShaper;

// A borderless window covering one whole screen above everything else, holding that screen's
// editor for one capture at a time. The window itself outlives captures: a new window's first
// frame would have to fault in tens of megabytes of fresh drawing memory, which is most of the
// time between the request and the picture.
// A picture opened to mark up gets an ordinary window of its own instead (`Kind::picture`),
// filling most of its screen, with the picture on a canvas of its own pixels.
class OverlayWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { screen, picture };
    // `pointer` and `shaper`, when given, outlive the window.
    explicit OverlayWindow(QScreen* screen, Pointer* pointer = nullptr,
                           WindowShaper* shaper = nullptr, Kind kind = Kind::screen);

    // Gives the window a fresh editor for a capture. `windows` are the pickable windows of every
    // screen in global device pixels, front to back.
    void begin(const QImage& image, const std::vector<QRect>& windows, CaptureSession* session);
    // For a picture window: an editor of the canvas, `frame` points large, with `area` (the
    // picture) selected.
    void beginPicture(const QImage& canvas, QSizeF frame, const QRectF& area,
                      CaptureSession* session);
    Kind kind() const { return kind_; }
    // Hides the window and lets the editor (and the frozen picture) go.
    void end();

    OverlayView* overlay() const { return overlay_; }
    QScreen* screen() const { return screen_; }

    // Shows the window over its screen, without taking the keyboard.
    void present();
    // Takes the keyboard and focus for this window's editor (once it is on screen).
    void makeKey();
    // Another screen's window took the keyboard.
    void resignKey() { wantsKey_ = false; }
    bool isKey() const { return wantsKey_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void takeKeyboard();
    void adopt(QSizeF frame, const QImage& image, std::vector<QRectF> windows,
               CaptureSession* session, bool freshWindow);

    QPointer<QScreen> screen_;
    QPointer<OverlayView> overlay_;  // child widget, one per capture
    QPointer<CaptureSession> session_;
    Pointer* pointer_;
    WindowShaper* shaper_;
    bool wantsKey_ = false;
    bool fresh_ = false;  // the native window has not been on screen yet
    Kind kind_;
};

// The overlay windows kept between captures, one per screen.
class OverlayWindows {
public:
    // `pointer` tells the editors where the pointer is to the pixel; `shaper` dims a new
    // window's first frame. Both outlive the windows.
    explicit OverlayWindows(Pointer* pointer = nullptr, WindowShaper* shaper = nullptr)
        : pointer_(pointer), shaper_(shaper) {}
    OverlayWindow* forScreen(QScreen* screen);
    // Lets every window go; call only while no capture uses them.
    void clear() { windows_.clear(); }

private:
    std::vector<std::unique_ptr<OverlayWindow>> windows_;
    Pointer* pointer_;
    WindowShaper* shaper_;
};
