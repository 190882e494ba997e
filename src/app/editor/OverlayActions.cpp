// Taking the finished picture out of the editor: the common start of every result action, and
// copy, save and print.
#include "app/base/Hud.h"
#include "app/base/ImageActions.h"
#include "app/editor/OverlayView.h"
#include "app/vision/VisionTools.h"
#include "core/annotation/Renderer.h"
#include "core/images/PixelScale.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>

#include <utility>

std::optional<QImage> OverlayView::renderResult(bool annotated) {
    if (closed_) return std::nullopt;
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
    finish();
    return result;
}

// The result drawn over the frozen screen's own pixels (no copy), for a result that is used up
// as the editor closes; nothing where marks read the screen or it is a picture opened to mark up.
std::optional<QImage> OverlayView::takenArea() {
    EditorDocument& doc = document_;
    doc.finishText();
    if (closed_ || !setup_.ownsScreen || !doc.selection()) return std::nullopt;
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
    if (!busy_) return false;
    afterBusy_ = std::move(action);
    return true;
}

void OverlayView::busyDone() {
    busy_.reset();
    update();
    if (std::exchange(hideWhenIdle_, false)) {
        findPersonalInfo();
        if (busy_) return;  // the waiting action waits for this run too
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
            emit resultTaken(result);
            if (alsoSave)  // before the copy uses the picture up; it says where it went
                ImageActions::saveToFolder(result, pixelsPerPoint,
                                           QStringLiteral("Copied and saved to "));
            copied = ImageActions::copy(std::exchange(result, QImage()), pixelsPerPoint).ok();
        },
        true);
    if (!taken || (alsoSave && copied)) return;
    HUD::show(copied ? QStringLiteral("Copied to clipboard")
                     : QStringLiteral("The picture could not be copied."));
}

void OverlayView::pin() {
    if (waitForBusy([this] { pin(); })) return;
    const auto result = renderResult(true);
    const auto& pinAt = setup_.handoff.pictures.pinAt;
    // Without a screen the editor has no place on the desktop to pin at.
    if (!result || !pinAt || !setup_.screen) return;
    const QRectF frame = document_.selection()->translated(mapToGlobal(QPointF()));
    finish();
    pinAt(*result, frame);
}

void OverlayView::copyText() {
    const auto image = renderResult(false);
    if (!image) return;
    finish();
    VisionTools::copyText(*image);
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

std::optional<ScreenArea> OverlayView::selectedScreenArea() {
    // A picture opened to mark up is not on the screen.
    if (!showsScreen() || closed_) return std::nullopt;
    document_.finishText();
    if (!document_.selection() || !setup_.screen) return std::nullopt;
    const QRectF selection = *document_.selection();
    return ScreenArea{setup_.screen, PixelScale::toPixelRect(selection, document_.scale()).toRect(),
                      selection.translated(mapToGlobal(QPointF()))};
}

bool OverlayView::handOffArea(const std::function<void(const ScreenArea&)>& to) {
    const auto chosen = to ? selectedScreenArea() : std::nullopt;
    if (!chosen) return false;
    finish();
    QTimer::singleShot(0, qApp, [to, chosen] {
        if (chosen->screen) to(*chosen);
    });
    return true;
}

void OverlayView::startRecording() {
    handOffArea(setup_.handoff.record);
}

bool OverlayView::handOffPicture(const std::function<void(const QImage&, qreal)>& to) {
    if (!to) return false;
    if (waitForBusy([this, to] { handOffPicture(to); })) return true;
    const qreal pixelsPerPoint = document_.scale();
    auto result = takeResult();
    if (!result) return false;
    QTimer::singleShot(
        0, qApp, [to, image = std::move(*result), pixelsPerPoint] { to(image, pixelsPerPoint); });
    return true;
}

void OverlayView::showFlash(const QString& text) {
    flash_ = text;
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
