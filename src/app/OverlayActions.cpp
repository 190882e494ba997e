// Taking the finished picture out of the editor: the common start of every result action, and
// copy, save and print.
#include "CaptureSession.h"
#include "Hud.h"
#include "ImageActions.h"
#include "OverlayView.h"
#include "Renderer.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>

std::optional<QImage> OverlayView::renderResult(bool annotated) {
    finishText();
    if (!selection) return std::nullopt;
    return Renderer::render(image_, QSizeF(size()), *selection,
                            annotated ? redactions + annotations : QList<Annotation>());
}

// Ends typing, renders the picture and closes the capture; nothing (and the editor stays) when
// there is no picture to take.
std::optional<QImage> OverlayView::takeResult() {
    auto result = renderResult(true);
    if (!result) return std::nullopt;
    if (session) session->finish();
    return result;
}

void OverlayView::copyToClipboard() {
    finishText();
    if (!selection) return;
    auto result = renderResult(true);
    if (!result) return;
    ImageActions::copy(*result, scale());
    if (session) session->finish();
    HUD::show(QStringLiteral("Copied to clipboard"));
}

void OverlayView::save() {
    const qreal pixelsPerPoint = scale();
    auto result = takeResult();
    if (!result) return;
    // The dialog opens once the overlay windows are gone.
    QTimer::singleShot(0, qApp, [image = std::move(*result), pixelsPerPoint] {
        ImageActions::save(image, pixelsPerPoint);
    });
}

void OverlayView::printImage() {
    const qreal pixelsPerPoint = scale();
    auto result = takeResult();
    if (!result) return;
    QTimer::singleShot(0, qApp, [image = std::move(*result), pixelsPerPoint] {
        ImageActions::print(image, pixelsPerPoint);
    });
}

void OverlayView::showFlash(const QString& text) {
    flash = text;
    flashTimer_.start();  // a newer message restarts the clock
    update();
}

void OverlayView::copyColor() {
    const auto colour = pixelColor(mouse);
    if (!colour) return;
    const QString text = hex(*colour);
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(text);
    HUD::show(QStringLiteral("Copied ") + text);
}
