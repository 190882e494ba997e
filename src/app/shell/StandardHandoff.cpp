#include "app/base/Handoff.h"

#include "app/ai/AskAIWindow.h"
#include "app/pins/PinWindow.h"
#include "app/settings/SettingsView.h"
#include "app/updates/Updater.h"
#include "app/uploads/Uploads.h"
#include "app/viewer/ImageViewer.h"
#include "core/updates/Bundle.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

SettingsView::Links settingsLinks() {
    const Updater* updater = Updater::shared();
    return {updater ? updater->version() : Bundle::runningVersion(), [] {
                if (Updater* updater = Updater::shared()) updater->check(true);
            }};
}

}  // namespace

Handoff Handoff::standard() {
    Handoff handoff;
    handoff.zoom = [](const QImage& image, const QString& title) {
        ImageViewer::show(image, title);
    };
    handoff.closeZoom = [](const QImage& image) { ImageViewer::close(image); };
    handoff.pin = [](const QImage& image, qreal scale) {
        const qreal s = scale > 0 ? scale : 1;
        QSizeF size(image.width() / s, image.height() / s);
        QRectF frame(QPointF(), size);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            frame.moveCenter(QRectF(screen->availableGeometry()).center());
        PinWindow::open(image, frame);
    };
    handoff.askAI = [](const QImage& image) { AskAIView::open(image, standard()); };
    handoff.upload = [](const QImage& image, qreal scale) {
        Uploads::send(image, Uploads::Kind::link, scale);
    };
    handoff.uploadVideo = [](const QString& path, const QImage& still) {
        Uploads::sendVideo(path, still);
    };
    handoff.settings = [] { SettingsView::open(settingsLinks()); };
    handoff.addKey = [](const QString& why, std::function<void()> keySaved) {
        SettingsView::askForKey(settingsLinks(), why, std::move(keySaved));
    };
    return handoff;
}
