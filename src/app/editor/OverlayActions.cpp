// Taking the finished picture out of the editor: the common start of every result action, and
// copy, save and print.
#include "app/ai/AIRunWindow.h"
#include "app/ai/AskAIWindow.h"
#include "app/base/Handoff.h"
#include "app/base/Hud.h"
#include "app/base/ImageActions.h"
#include "app/capture/CaptureSession.h"
#include "app/capture/OverlayWindow.h"
#include "app/editor/OverlayView.h"
#include "app/pins/PinWindow.h"
#include "app/recording/ScreenRecording.h"
#include "app/scroll/ScrollCapture.h"
#include "core/annotation/Renderer.h"
#include "core/images/PixelScale.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>

#include <utility>

std::optional<QImage> OverlayView::renderResult(bool annotated) {
    EditorDocument& doc = document_;
    doc.finishText();
    if (!doc.selection()) return std::nullopt;
    return Renderer::render(doc.image(), doc.size(), *doc.selection(),
                            annotated ? doc.redactions() + doc.annotations() : QList<Annotation>());
}

// The common start of every action that hands the picture away: ends typing, renders, lets
// `beforeClosing` have the picture while the editor is still open (it may take it away), and
// closes the capture.
// Nothing (and the editor stays) when there is no picture to take.
std::optional<QImage> OverlayView::takeResult(const std::function<void(QImage&)>& beforeClosing,
                                              bool takeScreen) {
    // The editor's drawing cache is a screen's worth of pixels the result does not need: gone
    // before the result and its encoding take as much again (it is rebuilt if the editor stays).
    composed_.reset();
    auto result = takeScreen ? takenArea() : std::nullopt;
    if (!result) result = renderResult(true);
    if (!result) return std::nullopt;
    // Marked with its scale while no one else holds it: marking a shared picture copies all of
    // its pixels (20 MB for a whole screen), as the clipboard would otherwise.
    result->setDevicePixelRatio(document_.scale());
    if (beforeClosing) beforeClosing(*result);
    if (session) session->finish();
    return result;
}

// The result drawn over the frozen screen's own pixels (no copy), for a result that is used up
// as the editor closes; nothing where marks read the screen or it is a picture opened to mark up.
std::optional<QImage> OverlayView::takenArea() {
    EditorDocument& doc = document_;
    doc.finishText();
    if (!session || !session->froze() || !doc.selection()) return std::nullopt;
    return Renderer::renderInPlace(doc.image(), doc.size(), *doc.selection(),
                                   doc.redactions() + doc.annotations());
}

// Hands the picture to a receiver that opens a dialog: once the overlay windows are gone.
void OverlayView::handOverLater(void (*receiver)(const QImage&, qreal)) {
    const qreal pixelsPerPoint = document_.scale();
    auto result = takeResult();
    if (!result) return;
    QTimer::singleShot(0, qApp, [image = std::move(*result), pixelsPerPoint, receiver] {
        receiver(image, pixelsPerPoint);
    });
}

// While hiding or blurring runs, the picture is not what the user asked for yet: an action that
// takes it waits for the job (the last one asked runs).
bool OverlayView::waitForBusy(std::function<void()> action) {
    if (!busy) return false;
    afterBusy_ = std::move(action);
    return true;
}

void OverlayView::busyDone() {
    busy.reset();
    update();
    if (std::exchange(hideWhenIdle_, false)) {
        findPersonalInfo();
        if (busy) return;  // the waiting action waits for this run too
    }
    if (auto action = std::exchange(afterBusy_, nullptr)) action();
}

void OverlayView::copyToClipboard(bool alsoSave) {
    if (waitForBusy([this, alsoSave] { copyToClipboard(alsoSave); })) return;
    const qreal pixelsPerPoint = document_.scale();
    bool copied = false;
    // The result is handed over: its memory takes the PNG's filtered rows.
    const auto taken = takeResult(
        [this, pixelsPerPoint, alsoSave, &copied](QImage& result) {
            if (session) session->setScreensAside(result);
            if (alsoSave)  // before the copy uses the picture up; it says where it went
                ImageActions::saveToFolder(result, pixelsPerPoint,
                                           QStringLiteral("Copied and saved to "));
            copied = ImageActions::copy(std::exchange(result, QImage()), pixelsPerPoint);
        },
        true);
    if (!taken || (alsoSave && copied)) return;
    HUD::show(copied ? QStringLiteral("Copied to clipboard")
                     : QStringLiteral("The picture could not be copied."));
}

void OverlayView::pin() {
    if (waitForBusy([this] { pin(); })) return;
    const auto result = renderResult(true);
    if (!result || !host) return;
    const QRectF frame = document_.selection()->translated(host->geometry().topLeft());
    if (session) session->finish();
    PinWindow::open(*result, frame);
}

void OverlayView::copyText() {
    const auto image = renderResult(false);
    if (!image) return;
    if (session) session->finish();
    ImageActions::copyText(*image);
}

void OverlayView::save() {
    if (waitForBusy([this] { save(); })) return;
    handOverLater(ImageActions::saveAsSettingsSay);
}

void OverlayView::saveAs() {
    if (waitForBusy([this] { saveAs(); })) return;
    handOverLater(ImageActions::save);
}

void OverlayView::printImage() {
    if (waitForBusy([this] { printImage(); })) return;
    handOverLater(ImageActions::print);
}

bool OverlayView::showsScreen() const {
    return !host || host->kind() == OverlayWindow::Kind::screen;
}

std::optional<OverlayView::ScreenArea> OverlayView::selectedScreenArea() {
    // A picture opened to mark up is not on the screen.
    if (!showsScreen()) return std::nullopt;
    document_.finishText();
    if (!document_.selection() || !host || !host->screen()) return std::nullopt;
    const QRectF selection = *document_.selection();
    return ScreenArea{host->screen(),
                      PixelScale::toPixelRect(selection, document_.scale()).toRect(),
                      selection.translated(host->geometry().topLeft())};
}

void OverlayView::startScrollCapture() {
    ScrollCapture* capture = ScrollCapture::shared();
    const auto chosen = capture ? selectedScreenArea() : std::nullopt;
    if (!chosen) return;
    if (session) session->finish();
    // Once the overlay is gone, so the first frame is of the page, not of the editor.
    QTimer::singleShot(0, capture, [capture, chosen] {
        if (chosen->screen) capture->start(chosen->screen, chosen->pixels, chosen->area);
    });
}

void OverlayView::startRecording() {
    ScreenRecording* recording = ScreenRecording::shared();
    const auto chosen = recording ? selectedScreenArea() : std::nullopt;
    if (!chosen) return;
    if (session) session->finish();
    // Once the overlay is gone, so the video shows the screen, not the editor.
    QTimer::singleShot(0, recording, [recording, chosen] {
        if (chosen->screen) recording->start(chosen->screen, chosen->pixels, chosen->area);
    });
}

// The AI windows open once the overlay is gone, so they take the keyboard from nothing.
void OverlayView::askAI() {
    if (waitForBusy([this] { askAI(); })) return;
    auto result = takeResult();
    if (!result) return;
    QTimer::singleShot(
        0, qApp, [image = std::move(*result)] { AskAIView::open(image, Handoff::standard()); });
}

void OverlayView::upload(Uploads::Kind kind) {
    if (waitForBusy([this, kind] { upload(kind); })) return;
    const qreal pixelsPerPoint = document_.scale();
    auto result = takeResult();
    if (!result) return;
    QTimer::singleShot(0, qApp, [image = std::move(*result), kind, pixelsPerPoint] {
        Uploads::send(image, kind, pixelsPerPoint);
    });
}

void OverlayView::runAI(bool video) {
    if (waitForBusy([this, video] { runAI(video); })) return;
    const qreal pixelsPerPoint = document_.scale();
    auto result = takeResult();
    if (!result) return;
    QTimer::singleShot(0, qApp, [image = std::move(*result), pixelsPerPoint, video] {
        AIRunView::open(video ? AIRun::Kind::video : AIRun::Kind::edit, image, pixelsPerPoint,
                        Handoff::standard());
    });
}

void OverlayView::showFlash(const QString& text) {
    flash = text;
    flashTimer_.start();  // a newer message restarts the clock
    update();
}

void OverlayView::copyColor() {
    const auto pixel = pointerPixel();
    const auto colour = pixel ? pixelColor(*pixel) : std::nullopt;
    if (!colour) return;
    const QString text = hex(*colour);
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
    HUD::show(QStringLiteral("Copied ") + text);
}
