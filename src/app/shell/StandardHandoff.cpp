// The application's own features behind the hand-offs: the editor and the features' windows
// reach one another only through these.
#include "app/ai/AIRunWindow.h"
#include "app/ai/AskAIWindow.h"
#include "app/base/Handoff.h"
#include "app/editor/EditorHandoff.h"
#include "app/find/FindBar.h"
#include "app/pins/PinWindow.h"
#include "app/recording/ScreenRecording.h"
#include "app/scroll/ScrollCapture.h"
#include "app/settings/SettingsView.h"
#include "app/updates/Updater.h"
#include "app/uploads/Uploads.h"
#include "app/viewer/ImageViewer.h"
#include "core/updates/Bundle.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Without a shared updater the version comes from the bundle and the check does nothing. The
// updater is looked up again when the check runs, so no pointer to it is kept in between.
SettingsView::Links settingsLinks() {
    const Updater* updater = Updater::shared();
    return {updater ? updater->version() : Bundle::runningVersion(), [] {
                if (Updater* updater = Updater::shared()) updater->check(true);
            }};
}

// `kind` is captured by value because the returned function outlives this call.
std::function<void(const QImage&, qreal)> sends(Uploads::Kind kind) {
    return [kind](const QImage& image, qreal scale) { Uploads::send(image, kind, scale); };
}

std::function<void(const QImage&, qreal)> runsAI(AIRun::Kind kind) {
    return [kind](const QImage& image, qreal scale) {
        // The hand-off is made when the action runs, not when it is set up: Handoff::standard()
        // itself calls runsAI(), so making it earlier would recurse without end.
        AIRunView::open(kind, image, scale, Handoff::standard());
    };
}

}  // namespace

// Fills a table of functions that capture no window or picture, so it can be built afresh wherever
// one is needed.
Handoff Handoff::standard() {
    Handoff handoff;
    handoff.zoom = [](const QImage& image, const QString& title) {
        ImageViewer::show(image, title);
    };
    handoff.closeZoom = [](const QImage& image) { ImageViewer::close(image); };
    handoff.pin = [](const QImage& image, qreal scale) {
        // Turns pixels into screen units: a picture 800 pixels wide at scale 2 gets a frame 400
        // wide. A scale of zero or less counts as 1, which avoids dividing by zero.
        const qreal s = scale > 0 ? scale : 1;
        QSizeF size(image.width() / s, image.height() / s);
        QRectF frame(QPointF(), size);
        // Centres the pin in the part of the primary screen that panels leave free; without a
        // screen the frame stays at the origin.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            frame.moveCenter(QRectF(screen->availableGeometry()).center());
        PinWindow::open(image, frame);
    };
    handoff.pinAt = [](const QImage& image, const QRectF& frame) { PinWindow::open(image, frame); };
    handoff.askAI = [](const QImage& image) { AskAIView::open(image, standard()); };
    handoff.upload = sends(Uploads::Kind::link);
    handoff.share = sends(Uploads::Kind::share);
    handoff.searchSimilar = sends(Uploads::Kind::search);
    handoff.aiEdit = runsAI(AIRun::Kind::edit);
    handoff.aiVideo = runsAI(AIRun::Kind::video);
    handoff.uploadVideo = [](const QString& path, const QImage& still) {
        Uploads::sendVideo(path, still);
    };
    // The links are gathered at each opening, so the version shown is the one known at that
    // moment.
    handoff.settings = [] { SettingsView::open(settingsLinks()); };
    handoff.addKey = [](const QString& why, std::function<void()> keySaved) {
        SettingsView::askForKey(settingsLinks(), why, std::move(keySaved));
    };
    return handoff;
}

EditorHandoff EditorHandoff::standard() {
    EditorHandoff handoff;
    handoff.pictures = Handoff::standard();
    handoff.scroll = [](const ScreenArea& chosen) {
        // Without a shared scroll capture the request is dropped silently; recording below does
        // the same.
        if (ScrollCapture* capture = ScrollCapture::shared())
            capture->start(chosen.screen, chosen.pixels, chosen.area);
    };
    handoff.record = [](const ScreenArea& chosen) {
        if (ScreenRecording* recording = ScreenRecording::shared())
            recording->start(chosen.screen, chosen.pixels, chosen.area);
    };
    // Worked out at each call rather than once, so the answer follows the recorder's present
    // state; no shared recorder means no.
    handoff.canRecord = [] {
        const ScreenRecording* recording = ScreenRecording::shared();
        return recording && !recording->unavailable();
    };
    // Each call makes a new bar tied to the given editor, and the caller owns it.
    handoff.findPanel = [](EditorPanelHost& editor) -> std::unique_ptr<EditorPanel> {
        return std::make_unique<FindBar>(editor);
    };
    return handoff;
}
