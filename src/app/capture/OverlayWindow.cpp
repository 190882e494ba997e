#include "app/capture/OverlayWindow.h"

#include "app/capture/CaptureSession.h"

#include "app/editor/OverlayView.h"
#include "core/images/PixelScale.h"

#include "platform/WindowShaper.h"

#include <QCloseEvent>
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
        if (local.intersects(bounds)) out.push_back(local);
    }
    return out;
}

}  // namespace

OverlayWindow::OverlayWindow(QScreen* screen, Pointer* pointer, WindowShaper* shaper, Kind kind)
    : QWidget(nullptr, kind == Kind::screen
                           ? Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           : Qt::Window),
      screen_(screen),
      pointer_(pointer),
      shaper_(shaper),
      kind_(kind) {
    setWindowTitle(QStringLiteral("Kelvane Capture"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    if (kind_ == Kind::screen) setGeometry(screen->geometry());
}

void OverlayWindow::begin(const QImage& image, const std::vector<QRect>& windows,
                          CaptureSession* session) {
    // A window kept from an earlier capture keeps its drawing memory, already mapped in.
    const bool freshWindow = !windowHandle() || fresh_;
    adopt(QSizeF(screen_->geometry().size()), image, windowsOn(screen_, windows), session,
          freshWindow);
}

void OverlayWindow::beginPicture(const QImage& canvas, QSizeF frame, const QRectF& area,
                                 CaptureSession* session) {
    adopt(frame, canvas, {}, session, true);
    overlay_->document().selectArea(area);
    setFixedSize(overlay_->size());
}

void OverlayWindow::adopt(QSizeF frame, const QImage& image, std::vector<QRectF> windows,
                          CaptureSession* session, bool freshWindow) {
    if (overlay_) overlay_->deleteLater();
    // Named in full, so the application's standard hand-off is made only without a session.
    EditorSetup setup{.screen = screen_,
                      .showsScreen = kind_ == Kind::screen,
                      .ownsScreen = session && session->froze(),
                      .pointer = pointer_,
                      .freshWindow = freshWindow,
                      .handoff = session ? session->handoff() : EditorHandoff::standard()};
    overlay_ = new OverlayView(frame, image, std::move(windows), this, std::move(setup));
    session_ = session;
    if (session) {
        connect(overlay_, &OverlayView::finished, session, &CaptureSession::finish);
        connect(overlay_, &OverlayView::selectionBegan, session,
                [this, session] { session->began(this); });
        connect(overlay_, &OverlayView::wantsKeyboard, session,
                [this, session] { session->makeKey(this); });
        connect(overlay_, &OverlayView::resultTaken, session, &CaptureSession::setScreensAside);
    }
    setFocusProxy(overlay_);
    wantsKey_ = false;
}

void OverlayWindow::closeEvent(QCloseEvent* event) {
    // The desktop's close button: the capture ends as Escape ends it.
    if (overlay_ && session_) {
        event->ignore();
        session_->finish();
        return;
    }
    QWidget::closeEvent(event);
}

void OverlayWindow::end() {
    wantsKey_ = false;
    if (overlay_) {
        // The keyboard may be with a child of the editor (the find field).
        if (QWidget* grabber = QWidget::keyboardGrabber();
            grabber && (grabber == overlay_ || overlay_->isAncestorOf(grabber)))
            grabber->releaseKeyboard();
        // May be called from the editor's own key or mouse handler; what is queued for it until
        // it goes finds it retired.
        overlay_->retire();
        overlay_->deleteLater();
        overlay_ = nullptr;
    }
    setFocusProxy(nullptr);
    hide();
}

void OverlayWindow::present() {
    if (!windowHandle()) {
        winId();  // the native window exists from here on
        windowHandle()->installEventFilter(this);
        fresh_ = kind_ == Kind::screen;
    }
    windowHandle()->setScreen(screen_);
    if (kind_ == Kind::picture) {
        const QRect room = screen_->availableGeometry();
        move(room.center() - QPoint(width() / 2, height() / 2));
        show();
        return;
    }
    setGeometry(screen_->geometry());
    showFullScreen();
}

OverlayWindow* OverlayWindows::forScreen(QScreen* screen) {
    // Screens that went away take their windows with them.
    std::erase_if(windows_, [](const auto& window) { return window->screen() == nullptr; });
    for (const auto& window : windows_)
        if (window->screen() == screen) return window.get();
    windows_.push_back(std::make_unique<OverlayWindow>(screen, pointer_, shaper_));
    return windows_.back().get();
}

void OverlayWindow::makeKey() {
    wantsKey_ = true;
    if (windowHandle() && windowHandle()->isExposed()) takeKeyboard();
}

void OverlayWindow::takeKeyboard() {
    if (!overlay_) return;
    raise();
    activateWindow();
    overlay_->setFocus(Qt::ActiveWindowFocusReason);
    // Without a grab, another program that holds the focus would keep Escape and the keys. A
    // picture's window is an ordinary one, and takes the keyboard as others do.
    if (kind_ == Kind::screen) overlay_->grabKeyboard();
}

bool OverlayWindow::eventFilter(QObject* watched, QEvent* event) {
    // A new window's first frame takes long (its drawing memory is fresh), and the window shows
    // the screen beneath until then: the X server dims that at once, so the screen answers the
    // hot key with the editor's look while the frame is drawn. Windows kept from an earlier
    // capture draw their frame quickly and are not dimmed twice.
    if (watched == windowHandle() && event->type() == QEvent::Expose && fresh_ &&
        windowHandle()->isExposed()) {
        fresh_ = false;
        if (shaper_) shaper_->shade(*windowHandle(), OverlayView::dimAlpha);
    }
    if (watched == windowHandle() && event->type() == QEvent::Expose && wantsKey_ && overlay_ &&
        windowHandle()->isExposed() && !overlay_->hasFocus())
        takeKeyboard();
    return QWidget::eventFilter(watched, event);
}
