/*
 * Freezes the screens into images, lays one overlay editor over each, and carries what the editors
 * must settle between them until the capture ends. start() grabs every screen before it presents
 * an overlay, so no overlay of this capture gets into its own pictures. From then on control comes
 * back through the signals OverlayWindow connects: a selection begun, the keyboard wanted, a
 * result taken, the editor finished. All of these work over windows_, which finish() empties.
 * openPicture() builds the same session around a single window and leaves grabber_ null, which is
 * how the rest tells a picture from frozen screens.
 */
#include "app/capture/CaptureSession.h"

#include "app/base/Hud.h"
#include "app/base/Settings.h"
#include "app/capture/OverlayWindow.h"
#include "app/editor/OverlayView.h"
#include "core/images/PixelScale.h"
#include "core/ipc/FullShotLine.h"
#include "platform/ScreenGrabber.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {
constexpr qreal minimumPickSize = 40;  // points; smaller windows are not offered
}

CaptureSession::CaptureSession(std::function<void()> onClose, EditorHandoff handoff)
    : onClose_(std::move(onClose)), handoff_(std::move(handoff)) {}

CaptureSession::~CaptureSession() = default;

// The order of adding matters: start() falls back to the first window for the keyboard, and
// rememberArea() takes the first usable selection.
void CaptureSession::add(OverlayWindow* window) {
    windows_.push_back(window);
}

std::vector<QRect> CaptureSession::pickable(const std::vector<WindowInfo>& windows, qint64 ownPid,
                                            qreal scale) {
    // Sizes are compared in points and strictly, while the rectangles returned stay in pixels and
    // in the order given. At scale 2 a window 80 pixels wide is 40 points and is left out; one of
    // 82 pixels is 41 and passes. A scale of zero or less counts as 1.
    std::vector<QRect> out;
    for (const WindowInfo& window : windows) {
        const QSizeF points = QSizeF(window.pixels.size()) / (scale > 0 ? scale : 1);
        if (window.normal && window.pid != ownPid && points.width() > minimumPickSize &&
            points.height() > minimumPickSize)
            out.push_back(window.pixels);
    }
    return out;
}

Result<LaterPtr<CaptureSession>> CaptureSession::start(ScreenGrabber& grabber,
                                                       WindowList& windowList,
                                                       OverlayWindows& overlays,
                                                       std::function<void()> onClose,
                                                       std::optional<QRect> area) {
    // The screen is kept beside its image because screens that fail are skipped, so positions in
    // `frozen` need not match those in QGuiApplication::screens().
    struct Frozen {
        QScreen* screen;
        QImage image;
    };
    std::vector<Frozen> frozen;
    QString reason;  // why the first screen that could not be read could not
    QElapsedTimer clock;
    clock.start();
    // Kelvane's own messages are not part of the screen: they wait until it is taken.
    std::optional<HUD::Hold> quiet(std::in_place);
    // A grab that waits for the desktop (its screenshot portal) runs the event loop meanwhile;
    // past a second it says what is happening, and the message goes with the grab.
    QTimer slow;
    slow.setSingleShot(true);
    bool said = false;
    QObject::connect(&slow, &QTimer::timeout, [&said] {
        said = true;
        HUD::showAnyway(QStringLiteral("Taking the screenshot…"));
    });
    // Started once for the whole loop, so the second is counted over all the screens together and
    // not for each.
    slow.start(1000);
    for (QScreen* screen : QGuiApplication::screens()) {
        Result<QImage> image = grabber.grab(screen);
        if (image.ok()) {
            frozen.push_back({screen, std::move(image).value()});
        } else if (reason.isEmpty()) {
            reason = image.failure().message;
        }
    }
    // Stopped first, so the message cannot come up after the last grab; it is then hidden only if
    // it was shown here, before the held messages are let go.
    slow.stop();
    if (said) HUD::hide();
    quiet.reset();
    // Returns before a session exists, so `onClose` is not called for a capture that never
    // started.
    if (frozen.empty()) return Failure{reason.isEmpty() ? noScreens : noScreens + u' ' + reason};

    LaterPtr<CaptureSession> session(new CaptureSession(std::move(onClose)));
    // Set before begin() below, which asks froze() while it sets up each editor.
    session->grabber_ = &grabber;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const auto windows = pickable(windowList.list(), QCoreApplication::applicationPid(),
                                  primary ? primary->devicePixelRatio() : 1);
    for (const Frozen& screen : frozen) {
        OverlayWindow* window = overlays.forScreen(screen.screen);
        window->begin(screen.image, windows, session.get());
        session->add(window);
    }

    OverlayWindow* chosen = nullptr;  // the editor that opens with the area selected
    // Selected before any window is presented, so the editor already has the area when it first
    // shows. Once one window has taken it, selectOn() is not tried on the others.
    for (OverlayWindow* window : session->windows())
        if (!chosen && area && selectOn(*window, *area)) chosen = window;
    for (OverlayWindow* window : session->windows()) window->present();
    // The keyboard goes to the editor with the area, else to the one under the pointer, else to
    // the first. There is a first one, since `frozen` was not empty.
    OverlayWindow* key = chosen ? chosen : session->windows().front();
    const QScreen* pointer = QGuiApplication::screenAt(QCursor::pos());
    for (OverlayWindow* window : session->windows())
        if (!chosen && window->screen() == pointer) {
            key = window;
            break;
        }
    key->makeKey();
    hintFirstCaptures(*key, !windows.empty());
    if (timed()) traceFirstFrame(*key, clock);
    return session;
}

LaterPtr<CaptureSession> CaptureSession::openPicture(OverlayWindow& window, const QImage& canvas,
                                                     const PixelScale::PictureFit& fit,
                                                     const QString& title,
                                                     std::function<void()> onClose) {
    LaterPtr<CaptureSession> session(new CaptureSession(std::move(onClose)));
    window.setWindowTitle(title);
    window.beginPicture(canvas, fit.frame, fit.area, session.get());
    session->add(&window);
    window.present();
    window.makeKey();
    return session;
}

// Selects `area` (pixels of the desktop) in the window's editor when it lies wholly on its screen.
bool CaptureSession::selectOn(OverlayWindow& window, const QRect& area) {
    QScreen* screen = window.screen();
    if (!screen || !window.overlay()) return false;
    const qreal scale = screen->devicePixelRatio();
    // The screen's corner is in pixels already and only its size is scaled. A screen at (1920, 0)
    // of 1280 x 800 points at scale 2 covers 2560 x 1600 pixels from (1920, 0), so an area at
    // (2000, 100) of 400 x 200 pixels becomes (40, 50) of 200 x 100 points.
    const QRect pixels = PixelScale::screenPixels(screen->geometry(), scale);
    // An area across two screens is wholly on neither, so it is selected nowhere.
    if (!pixels.contains(area)) return false;
    window.overlay()->document().selectArea(PixelScale::toScreenPoints(area, pixels, scale));
    return true;
}

std::optional<QRect> CaptureSession::lastArea() {
    // Reads the text rememberArea() writes, in the same desktop pixels start() takes as `area`.
    // Text that does not read as an area gives nothing.
    const auto area = FullShotLine::readArea(Settings::string(Settings::LastArea).toStdString());
    if (!area) return std::nullopt;
    return QRect(area->x, area->y, area->width, area->height);
}

void CaptureSession::rememberArea() const {
    for (OverlayWindow* window : windows_) {
        OverlayView* view = window->overlay();
        QScreen* screen = window->screen();
        if (!view || !screen || !view->document().selection()) continue;
        const qreal scale = screen->devicePixelRatio();
        // The way back from selectOn(): the selection becomes pixels of the image, then moves by
        // the screen's corner. At scale 2, (40, 50) of 200 x 100 points is (80, 100) of 400 x 200
        // pixels, and on a screen at (1920, 0) it is stored as (2000, 100).
        const QRect pixels =
            PixelScale::toPixelRect(*view->document().selection(), view->document().scale())
                .toRect()
                .translated(PixelScale::screenPixels(screen->geometry(), scale).topLeft());
        if (pixels.isEmpty()) continue;
        // The queued write holds its own copy of the text and hangs on qApp, so it still runs if
        // the session is deleted first.
        const QString text = QString::fromStdString(
            FullShotLine::writeArea({pixels.x(), pixels.y(), pixels.width(), pixels.height()}));
        // Written once the editor is off the screen: the settings file goes to disk whole.
        if (text != Settings::string(Settings::LastArea))
            QTimer::singleShot(0, qApp, [text] { Settings::set(Settings::LastArea, text); });
        return;
    }
}

// The first few captures say how to choose, on the screen of the pointer.
void CaptureSession::recordOnChoice() {
    records_ = true;
    // Reaches only the windows added so far, so it belongs after start() has returned the session.
    for (OverlayWindow* window : windows_) {
        if (!window->overlay()) continue;
        window->overlay()->recordOnChoice(QStringLiteral(
            "Drag an area or click a window to record it · Return: the whole screen · Esc to "
            "cancel"));
    }
}

void CaptureSession::hintFirstCaptures(OverlayWindow& window, bool canPickWindows) {
    const qint64 shown = Settings::integer(Settings::CaptureHintsShown);
    // Stored counts of 0, 1 and 2 show the hint and become 1, 2 and 3; from 3 on it stays away. A
    // window without an editor does not use one up.
    if (shown >= hintedCaptures || !window.overlay()) return;
    Settings::set(Settings::CaptureHintsShown, shown + 1);
    window.overlay()->showHint(
        canPickWindows ? QStringLiteral("Drag to select · click a window · Esc to cancel")
                       : QStringLiteral("Drag to select · Esc to cancel"));
}

bool CaptureSession::timed() {
    // Read once per process; changing the variable later has no effect.
    static const bool on = qEnvironmentVariableIsSet("KELVANE_TIMING");
    return on;
}

// For the benchmarks: when the picture came, and when the editor's first frame left for the
// screen (after the paint, once the frame is handed over).
void CaptureSession::traceFirstFrame(OverlayWindow& window, const QElapsedTimer& clock) {
    const double picture = clock.nsecsElapsed() / 1e6;
    OverlayView* view = window.overlay();
    if (!view) return;
    // The lambdas copy the clock because the one in start() is gone by the first paint. With the
    // view as context, nothing is written if the editor goes first.
    QObject::connect(view, &OverlayView::firstPainted, view, [view, clock, picture] {
        QTimer::singleShot(0, view, [clock, picture] {
            std::fprintf(stderr, "kelvane: capture: picture %.1f ms, first frame %.1f ms\n",
                         picture, clock.nsecsElapsed() / 1e6);
        });
    });
}

void CaptureSession::began(OverlayWindow* window) {
    // Keeps at most one screen with a selection, so rememberArea() can stop at the first it finds.
    for (OverlayWindow* other : windows_)
        if (other != window && other->overlay()) other->overlay()->clearForOtherScreen();
}

void CaptureSession::makeKey(OverlayWindow* window) {
    if (window->isKey()) return;
    // The others let go first, so that taking the keyboard is the last step.
    for (OverlayWindow* other : windows_)
        if (other != window) other->resignKey();
    window->makeKey();
}

void CaptureSession::setScreensAside(const QImage& result) {
    if (!grabber_) return;
    const auto* pixels = result.constBits();
    for (OverlayWindow* window : windows_) {
        if (!window->overlay()) continue;
        const QImage& screen = window->overlay()->document().image();
        const auto* start = screen.constBits();
        // A result that points into a screen's own pixels still needs that memory. With a buffer
        // of 4000 bytes from address 1000, a result starting at 1000 to 4999 keeps the screen and
        // one at 5000 lets it go. constBits() is used because bits() could detach the image and
        // give another address.
        if (pixels >= start && pixels < start + screen.sizeInBytes()) continue;
        grabber_->setAside(screen);
    }
}

void CaptureSession::finish() {
    // Must come before end(), which drops the editors and their selections with them. The owner is
    // told last, when the session has nothing left to do.
    rememberArea();
    for (OverlayWindow* window : windows_) window->end();
    windows_.clear();
    if (onClose_) onClose_();
}

void CaptureSession::explain(const Failure& error, const ScreenGrabber& grabber) {
    const QString details =
        grabber.accessAdvice() + QStringLiteral("\n\n(") + error.message + QStringLiteral(")");
    // Presses of the hot key while it is up bring the one alert forward, with the latest reason.
    static QPointer<QMessageBox> open;
    // The pointer clears itself when the box is deleted on closing, so the next failure builds a
    // new one.
    if (open) {
        open->setInformativeText(details);
        open->raise();
        open->activateWindow();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kelvane"),
                                QStringLiteral("Kelvane can't see the screen yet"));
    open = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(details);
    const QUrl page = grabber.accessSettingsPage();
    if (!page.isEmpty()) {
        QPushButton* open =
            box->addButton(QStringLiteral("Open Settings"), QMessageBox::AcceptRole);
        QObject::connect(open, &QPushButton::clicked, [page] { QDesktopServices::openUrl(page); });
    }
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // show() returns at once, unlike exec(), so a later call can find the box open and update it.
    box->show();
    box->raise();
    box->activateWindow();
}
