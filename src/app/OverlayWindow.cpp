/*
 * Puts one capture view over one screen and hands it the keyboard when asked. The constructor
 * turns the pickable windows into this screen's points and builds the view, present() creates and
 * shows the native window, and makeKey() asks for the keyboard. If the window is not exposed yet,
 * the request waits in wantsKey_ until the event filter that present() installs sees an Expose
 * event.
 */
#include "OverlayWindow.h"

#include "OverlayView.h"
#include "PixelScale.h"

#include <QScreen>
#include <QWindow>

namespace {

// The pickable windows of all screens, as rectangles in points on `screen` that meet it.
std::vector<QRectF> windowsOn(QScreen* screen, const std::vector<QRect>& windows) {
    const qreal scale = screen->devicePixelRatio();
    const QRect screenPixels = PixelScale::screenPixels(screen->geometry(), scale);
    const QRectF bounds(QPointF(0, 0), QSizeF(screen->geometry().size()));
    std::vector<QRectF> out;
    for (const QRect& window : windows) {
        const QRectF local = PixelScale::toScreenPoints(window, screenPixels, scale);
        // The input order is kept, which the view's first-hit search relies on. A window lying
        // across two screens ends up in both lists.
        if (local.intersects(bounds)) out.push_back(local);
    }
    return out;
}

}  // namespace

OverlayWindow::OverlayWindow(QScreen* screen, const QImage& image,
                             const std::vector<QRect>& windows, CaptureSession* session)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      screen_(screen),
      overlay_(new OverlayView(QSizeF(screen->geometry().size()), image, windowsOn(screen, windows),
                               this)) {
    setWindowTitle(QStringLiteral("Kelvane Capture"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    overlay_->session = session;
    overlay_->host = this;
    setFocusProxy(overlay_);
    setGeometry(screen->geometry());
}

void OverlayWindow::present() {
    // windowHandle() can be null before this call, and the lines below use it to choose the screen
    // before the window is shown.
    winId();  // the native window exists from here on
    windowHandle()->setScreen(screen_);
    windowHandle()->installEventFilter(this);
    setGeometry(screen_->geometry());
    showFullScreen();
}

void OverlayWindow::makeKey() {
    wantsKey_ = true;
    if (windowHandle() && windowHandle()->isExposed()) takeKeyboard();
}

void OverlayWindow::takeKeyboard() {
    raise();
    activateWindow();
    overlay_->setFocus(Qt::ActiveWindowFocusReason);
    // Without a grab, another program that holds the focus would keep Escape and the keys.
    overlay_->grabKeyboard();
}

bool OverlayWindow::eventFilter(QObject* watched, QEvent* event) {
    // Expose can come again later; the focus check keeps a view that already has the keyboard from
    // grabbing it anew.
    if (watched == windowHandle() && event->type() == QEvent::Expose && wantsKey_ &&
        windowHandle()->isExposed() && !overlay_->hasFocus())
        takeKeyboard();
    return QWidget::eventFilter(watched, event);
}
