#include "app/shell/AppDelegate.h"

#include "app/base/Handoff.h"
#include "app/base/ImageActions.h"
#include "app/capture/Countdown.h"
#include "app/capture/FullShot.h"
#include "app/recording/ScreenRecording.h"
#include "app/scroll/ScrollCapture.h"
#include "core/ipc/CaptureLine.h"
#include "core/ipc/FullShotRequest.h"

#include "app/base/AppIcon.h"
#include "app/base/Desktop.h"
#include "app/base/Hud.h"
#include "app/base/Keychain.h"
#include "app/base/Settings.h"
#include "app/pins/PinWindow.h"
#include "app/settings/ShortcutSetup.h"
#include "app/shell/FirstRunNote.h"
#include "app/shell/SingleInstance.h"
#include "app/updates/Updater.h"
#include "app/uploads/Uploads.h"
#include "app/viewer/ImageViewer.h"
#include "app/vision/VisionTools.h"
#include "core/base/BuildSettings.h"
#include "core/images/LargeBuffer.h"
#include "core/images/PictureFile.h"
#include "core/text/RelatedWords.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

AppDelegate::AppDelegate(Platform platform, QObject* parent)
    : QObject(parent),
      platform_(std::move(platform)),
      overlays_(platform_.pointer.get(), platform_.shaper.get()) {
    HUD::setWindowShaper(platform_.shaper.get());
    PinWindow::setWindowShaper(platform_.shaper.get());
    vision_ = std::make_unique<VisionTools>(std::move(platform_.text), std::move(platform_.faces));
    keychain_ = std::make_unique<Keychain>(std::move(platform_.secrets));
    desktop_ = std::make_unique<Desktop>(std::move(platform_.files));
    if (platform_.scroll)
        scroll_ = std::make_unique<ScrollCapture>(*platform_.screens, *platform_.scroll,
                                                  Handoff::standard());
    if (platform_.video) {
        recording_ =
            std::make_unique<ScreenRecording>(*platform_.video, &Platform::createFrameSource,
                                              Handoff::standard(), Platform::whyNoFrames());
        connect(recording_.get(), &ScreenRecording::stateChanged, this,
                &AppDelegate::recordingChanged);
    }
    updater_ = std::make_unique<Updater>(Updater::standard());
    coolDown_.setSingleShot(true);
    coolDown_.setInterval(keepWarmMs);
    connect(&coolDown_, &QTimer::timeout, this, [this] {
        if (session_) return;
        overlays_.clear();
        platform_.screens->trim();
        RelatedWords::releaseShared();
        LargeBuffer::returnFreedMemory();
        vision_->release();
        // The engines let their data go on their worker; the code of every library goes here
        // (a page that runs meanwhile is read in again).
        if (platform_.code) platform_.code->giveBack();
    });
}

AppDelegate::~AppDelegate() {
    // Windows owned by their lists go before the application does.
    PinWindow::closeAll();
    ImageViewer::closeAll();
    HUD::setWindowShaper(nullptr);
    PinWindow::setWindowShaper(nullptr);
    ShortcutSetup::offer(nullptr);  // the platform's, going with this
}

void AppDelegate::launch() {
    // A run killed during a scrolling capture left its pointer on the desktop.
    if (platform_.scroll)
        QTimer::singleShot(0, this, [this] { platform_.scroll->removeLeftovers(); });
    menu_ = std::make_unique<QMenu>();
    connect(menu_.get(), &QMenu::aboutToShow, this, &AppDelegate::rebuildMenu);
    rebuildMenu();

    status_ = std::make_unique<QSystemTrayIcon>(AppIcon::make());
    status_->setToolTip(QStringLiteral("Kelvane"));
    status_->setContextMenu(menu_.get());
    // A left click opens the menu too: a tray icon has no other use.
    connect(status_.get(), &QSystemTrayIcon::activated, this, [this](auto reason) {
        if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
    });
    status_->show();
    updater_->start();

    QPointer<AppDelegate> self(this);
    hotKey_ = std::make_unique<HotKey>(*platform_.hotKey, HotKey::captureKeys, [self] {
        if (self) self->capture();
    });
    const bool hotKeyWorks = hotKey_->registration().ok();
    // Where the desktop lets no program have a key, it keeps the shortcut itself.
    if (!hotKeyWorks && platform_.shortcut) ShortcutSetup::offer(platform_.shortcut.get());
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
        !Settings::boolean(Settings::WaylandNoteShown)) {
        Settings::set(Settings::WaylandNoteShown, true);
        FirstRunNote::show({hotKeyWorks, ShortcutSetup::offered(), tray});
    } else if (!hotKeyWorks && !ShortcutSetup::offered()) {
        HUD::show(QStringLiteral("Ctrl+Shift+9 is not available: ") +
                  hotKey_->registration().failure().message);
    } else if (!tray) {
        noteMissingTray();
    }
}

void AppDelegate::noteMissingTray() {
    const DesktopShortcut* shortcut = ShortcutSetup::offered();
    if (shortcut && shortcut->canAdd() && !shortcut->added())
        HUD::show(
            QStringLiteral("Kelvane is running. No tray here: start Kelvane again to set up "
                           "Ctrl+Shift+9 in its settings"));
    else
        HUD::show(
            QStringLiteral("Kelvane is running. No tray here: press Ctrl+Shift+9 to capture"));
}

void AppDelegate::capture() {
    capture(false, 0);
}

void AppDelegate::capture(bool lastArea, int delayMs) {
    // A second request while counting down is the way to call the capture off.
    if (countdown_) return cancelCountdown();
    // The hot key during a recording ends it.
    if (recording_ && recording_->state() != ScreenRecording::State::idle)
        return recording_->stop();
    if (delayMs <= 0 || session_ || starting_ || (scroll_ && scroll_->running()))
        return startCapture(lastArea);
    const bool escape =
        platform_.cancelKey &&
        platform_.cancelKey->grab(QKeyCombination(Qt::Key_Escape), [this] { cancelCountdown(); })
            .ok();
    const QString hint = escape                         ? QStringLiteral("Esc cancels")
                         : hotKey_->registration().ok() ? QStringLiteral("Ctrl+Shift+9 cancels")
                                                        : QString();
    countdown_ = std::make_unique<Countdown>(delayMs, countdownAnchor(), hint, [this, lastArea] {
        cancelCountdown();
        startCapture(lastArea);
    });
}

void AppDelegate::cancelCountdown() {
    if (platform_.cancelKey) platform_.cancelKey->release();
    if (!countdown_) return;
    // This may run from the countdown's own timer.
    countdown_->stop();
    countdown_.release()->deleteLater();
}

// Beside the tray icon where the desktop says where it is, else beside the pointer.
QPoint AppDelegate::countdownAnchor() const {
    const QRect icon = status_ ? status_->geometry() : QRect();
    if (icon.isValid() && !icon.isEmpty() && QGuiApplication::screenAt(icon.center()))
        return icon.center();
    return QCursor::pos();
}

void AppDelegate::startCapture(bool lastArea) {
    // A grab through a desktop portal runs the event loop: a second request meanwhile (the hot
    // key again) is the same capture.
    if (session_ || starting_) return;
    // Where the desktop runs the key itself (Wayland), it still reaches Kelvane while a
    // scrolling capture runs: there it stops the capture, as Escape does elsewhere.
    if (scroll_ && scroll_->running()) return scroll_->stop();
    const QScopedValueRollback starting(starting_, true);
    coolDown_.stop();
    Result<LaterPtr<CaptureSession>> started = CaptureSession::start(
        *platform_.screens, *platform_.windows, overlays_, [this] { captureClosed(); },
        lastArea ? CaptureSession::lastArea() : std::nullopt);
    if (!started.ok()) {
        CaptureSession::explain(started.failure(), *platform_.screens);
        return;
    }
    session_ = std::move(started).value();
}

void AppDelegate::record() {
    if (!recording_) return HUD::show(QStringLiteral("Video recording isn't available."));
    // Said before an area is chosen, not after.
    if (const auto& why = recording_->unavailable()) return HUD::show(*why);
    if (recording_->state() != ScreenRecording::State::idle) return recording_->stop();
    if (countdown_) cancelCountdown();
    if (session_ || starting_) return;
    startCapture(false);
    if (session_) session_->recordOnChoice();
}

// While a recording counts down or runs, Escape (where a program may take it) and the tray
// stop it, and the tray's icon says it records.
void AppDelegate::recordingChanged() {
    const ScreenRecording::State state = recording_->state();
    if (platform_.cancelKey) platform_.cancelKey->release();
    if (state == ScreenRecording::State::idle) {
        if (status_) status_->setIcon(AppIcon::make());
        return;
    }
    if (state == ScreenRecording::State::recording && status_)
        status_->setIcon(AppIcon::recording());
    const bool escape =
        platform_.cancelKey &&
        platform_.cancelKey->grab(QKeyCombination(Qt::Key_Escape), [this] { recording_->stop(); })
            .ok();
    recording_->countdownHint = escape ? QStringLiteral("Esc cancels")
                                : hotKey_ && hotKey_->registration().ok()
                                    ? QStringLiteral("Ctrl+Shift+9 cancels")
                                    : QString();
}

void AppDelegate::captureClosed() {
    session_.reset();
    platform_.screens->warmUp();
    // This may run from the picture window's own key or close handler.
    if (pictureWindow_) pictureWindow_.release()->deleteLater();
    coolDown_.start();
    // The windows and the screen's shared memory stay warm for the next capture; the spare
    // picture buffers of this one (the editor's cache, the result) are let go once the result
    // actions that run after the editor closed have freed theirs. The C library's heap is left
    // as it is until the cool-down: pages trimmed from it now would be faulted in again by the
    // next capture.
    QTimer::singleShot(0, this, [] { LargeBuffer::releaseSpares(); });
}

void AppDelegate::handleRequest(const QByteArray& request,
                                const std::function<void(const QByteArray&)>& reply) {
    if (const auto path = CaptureLine::readEditRequest(request.toStdString())) {
        annotate(QString::fromStdString(*path), [reply](const Result<QString>& outcome) {
            if (reply) reply(FullShotRequest::answer(outcome));
        });
    } else if (SingleInstance::answersWhenDone(request)) {
        fullShot(request, reply);
    } else if (const auto capture = CaptureLine::readRequest(request.toStdString())) {
        this->capture(capture->last, capture->delayMs);
    } else if (request.toStdString() == CaptureLine::recordRequest) {
        record();
    } else if (request == SingleInstance::pinsClickable) {
        PinWindow::makeAllClickable();
    } else if (request == SingleInstance::ready) {
        // Answered on receipt: that is all it asks.
    } else if (!session_ && !QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray, starting Kelvane again is the way to its settings.
        openSettings();
    } else if (!session_) {
        HUD::show(QStringLiteral("Kelvane is running: press Ctrl+Shift+9 to capture"));
    }
}

// A whole screen for `kelvane --full` of another start: grabbed here (the grab is quick), written
// on a worker thread, and answered once the file is complete; the clipboard is served from here.
void AppDelegate::fullShot(const QByteArray& request,
                           const std::function<void(const QByteArray&)>& reply) {
    const auto answer = [reply](const Result<QString>& outcome) {
        if (reply) reply(FullShotRequest::answer(outcome));
    };
    const auto wanted = FullShotRequest::decode(request);
    if (!wanted) return answer(Failure{QStringLiteral("the request was not understood")});
    // The overlay would be in the picture.
    if (session_)
        return answer(Failure{QStringLiteral("a capture is open in Kelvane; finish it first")});
    const Result<QImage> shot = FullShot::grab(*platform_.screens, *platform_.windows, *wanted);
    coolDown_.start();
    if (!shot) return answer(shot.failure());
    const QImage image = shot.value();
    if (wanted->output.isEmpty()) {
        const Status copied = ImageActions::copy(image, image.devicePixelRatio());
        return answer(copied ? Result<QString>(QString()) : Result<QString>(copied.failure()));
    }
    const QString path = wanted->output;
    QThreadPool::globalInstance()->start([image, path, answer] {
        Result<QString> written = ImageActions::writeShot(image, path);
        // Answered through the application, which outlives this delegate and the worker.
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [written = std::move(written), answer] { answer(written); });
    });
}

std::optional<QString> AppDelegate::busyWithEditor() const {
    if (session_ || starting_ || loadingPicture_)
        return QStringLiteral("An editor is open in Kelvane; finish it first.");
    return std::nullopt;
}

AppDelegate::PictureRoom AppDelegate::pictureRoom() {
    PictureRoom where;
    where.screen = QGuiApplication::screenAt(QCursor::pos());
    if (!where.screen) where.screen = QGuiApplication::primaryScreen();
    if (!where.screen) return where;
    // Room for the window's frame and title the desktop adds.
    where.room = QSizeF(where.screen->availableGeometry().size()) - QSizeF(24, 64);
    where.scale = where.screen->devicePixelRatio();
    return where;
}

std::optional<AppDelegate::LaidOut> AppDelegate::layOut(const QImage& picture,
                                                        const PictureRoom& where) {
    if (!where.screen) return std::nullopt;
    const auto fit = PixelScale::fitPicture(picture.size(), where.room, where.scale, pictureMargin);
    if (!fit) return std::nullopt;
    auto canvas = PictureFile::canvas(picture, *fit);
    if (!canvas) return std::nullopt;
    return LaidOut{*fit, std::move(*canvas)};
}

// The picture is read, fitted and laid on its canvas on a worker; the editor opens back here.
void AppDelegate::annotate(const QString& path, std::function<void(const Result<QString>&)> reply) {
    const auto answer = [reply](const Result<QString>& outcome) {
        if (!outcome) HUD::show(outcome.failure().message);
        if (reply) reply(outcome);
    };
    if (const auto busy = busyWithEditor()) return answer(Failure{*busy});
    const PictureRoom where = pictureRoom();
    if (!where.screen) return answer(Failure{QStringLiteral("There is no screen to show it on.")});
    loadingPicture_ = true;
    QPointer<AppDelegate> self(this);
    QThreadPool::globalInstance()->start([self, path, where, answer] {
        const Result<QImage> picture = PictureFile::read(path);
        const auto laid = picture ? layOut(picture.value(), where) : std::nullopt;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [=]() {
            if (!self) return;
            self->loadingPicture_ = false;
            if (!picture) return answer(picture.failure());
            if (!laid)
                return answer(Failure{QStringLiteral("There is not enough memory to open “%1”.")
                                          .arg(QFileInfo(path).fileName())});
            const Status opened = self->openPicture(*laid, where, QFileInfo(path).fileName());
            answer(opened ? Result<QString>(path) : Result<QString>(opened.failure()));
        });
    });
}

void AppDelegate::annotateClipboard() {
    const QString what = QStringLiteral("The clipboard");
    if (const auto busy = busyWithEditor()) return HUD::show(*busy);
    const QImage picture = QGuiApplication::clipboard()->image();
    if (const Status fits = PictureFile::fits(picture, what); !fits)
        return HUD::show(fits.failure().message);
    const PictureRoom where = pictureRoom();
    const auto laid = layOut(picture, where);
    if (!laid)
        return HUD::show(
            QStringLiteral("There is not enough memory to open the clipboard's picture."));
    if (const Status opened = openPicture(*laid, where, QStringLiteral("Clipboard Picture"));
        !opened)
        HUD::show(opened.failure().message);
}

void AppDelegate::chooseAndAnnotate() {
    if (const auto busy = busyWithEditor()) return HUD::show(*busy);
    const QStringList pictures =
        QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    const QString path = QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("Annotate Image"),
        pictures.isEmpty() ? QString() : pictures.front(),
        QStringLiteral(
            "Pictures (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.tif *.tiff);;All files (*)"));
    if (!path.isEmpty()) annotate(path);
}

Status AppDelegate::openPicture(const LaidOut& laid, const PictureRoom& where,
                                const QString& title) {
    if (const auto busy = busyWithEditor()) return Failure{*busy};
    if (!where.screen) return Failure{QStringLiteral("There is no screen to show it on.")};
    coolDown_.stop();
    pictureWindow_ = std::make_unique<OverlayWindow>(where.screen, nullptr, nullptr,
                                                     OverlayWindow::Kind::picture);
    session_ = CaptureSession::openPicture(*pictureWindow_, laid.canvas, laid.fit, title,
                                           [this] { captureClosed(); });
    return succeeded();
}

QAction* AppDelegate::addToggle(const QString& title, bool checked, void (AppDelegate::*slot)()) {
    QAction* action = menu_->addAction(title, this, slot);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

void AppDelegate::rebuildMenu() {
    // Submenus belong to the menu as children, which clearing its items leaves behind.
    qDeleteAll(menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    menu_->clear();
    if (countdown_) {
        menu_->addAction(QStringLiteral("Cancel Countdown"), this, &AppDelegate::cancelCountdown);
        menu_->addSeparator();
    }
    if (recording_ && recording_->state() != ScreenRecording::State::idle) {
        const bool counting = recording_->state() == ScreenRecording::State::countingDown;
        menu_->addAction(
            counting ? QStringLiteral("Cancel Recording") : QStringLiteral("Stop Recording"), this,
            [this] { recording_->stop(); });
        if (!counting)
            menu_->addAction(recording_->paused() ? QStringLiteral("Resume Recording")
                                                  : QStringLiteral("Pause Recording"),
                             this, [this] { recording_->togglePause(); });
        menu_->addSeparator();
    }
    QAction* captureItem =
        menu_->addAction(QStringLiteral("Capture Area"), this, &AppDelegate::captureFromMenu);
    captureItem->setShortcut(QKeySequence(HotKey::captureKeys));
    menu_->addAction(QStringLiteral("Capture Last Area"), this, [this] {
        QTimer::singleShot(menuCaptureDelayMs, this, [this] { capture(true, 0); });
    });
    for (const int seconds : {3, 5, 10})
        menu_->addAction(QStringLiteral("Capture in %1 Seconds").arg(seconds), this,
                         [this, seconds] { capture(false, seconds * 1000); });
    menu_->addAction(QStringLiteral("Record Area…"), this, [this] {
        QTimer::singleShot(menuCaptureDelayMs, this, [this] { record(); });
    });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Annotate Image…"), this, &AppDelegate::chooseAndAnnotate);
    menu_->addAction(QStringLiteral("Annotate Clipboard Picture"), this,
                     &AppDelegate::annotateClipboard);
    menu_->addSeparator();
    addToggle(QStringLiteral("Bright Mode"), Settings::boolean(Settings::BrightMode),
              &AppDelegate::toggleBright);
    addToggle(QStringLiteral("Button Names"), Settings::boolean(Settings::ButtonNames),
              &AppDelegate::toggleNames);
    addToggle(QStringLiteral("Hide Personal Info"), Settings::boolean(Settings::HidePersonalInfo),
              &AppDelegate::toggleHide);
    addToggle(QStringLiteral("Magnifier"), Settings::boolean(Settings::ShowMagnifier),
              &AppDelegate::toggleMagnifier);
    addToggle(QStringLiteral("Open at Login"), platform_.login->isEnabled(),
              &AppDelegate::toggleLogin);
    Uploads::addMenu(menu_.get());
    QAction* settings =
        menu_->addAction(QStringLiteral("Settings…"), this, &AppDelegate::openSettings);
    settings->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Comma));
    if (PinWindow::anyClickThrough()) {
        menu_->addSeparator();
        menu_->addAction(QStringLiteral("Make Pins Clickable"), this,
                         [] { PinWindow::makeAllClickable(); });
    }
    menu_->addSeparator();
    if (const auto& release = updater_->available())
        menu_->addAction(QStringLiteral("Update to Kelvane ") + release->version, this,
                         &AppDelegate::installUpdate);
    menu_->addAction(QStringLiteral("Check for Updates…"), this, &AppDelegate::checkUpdates);
    menu_->addAction(QStringLiteral("Kelvane Website"), this, &AppDelegate::openSite);
    QAction* quit = menu_->addAction(QStringLiteral("Quit Kelvane"), qApp, &QApplication::quit);
    quit->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q));
}

void AppDelegate::openSettings() {
    Handoff::standard().settings();
    // Settings opened from the tray, with no capture after them, rest like one too.
    coolDown_.start();
}

void AppDelegate::installUpdate() {
    if (const auto release = updater_->available()) updater_->install(*release);
}

void AppDelegate::checkUpdates() {
    updater_->check(true);
}

void AppDelegate::captureFromMenu() {
    // Late enough for the menu to be gone from the screen that gets frozen.
    QTimer::singleShot(menuCaptureDelayMs, this, [this] { capture(); });
}

void AppDelegate::toggleBright() {
    if (Settings::toggle(Settings::BrightMode)) Settings::set(Settings::ButtonNames, true);
}

void AppDelegate::toggleNames() {
    Settings::toggle(Settings::ButtonNames);
}
void AppDelegate::toggleHide() {
    Settings::toggle(Settings::HidePersonalInfo);
}
void AppDelegate::toggleMagnifier() {
    Settings::toggle(Settings::ShowMagnifier);
}

void AppDelegate::toggleLogin() {
    const Status changed = platform_.login->setEnabled(!platform_.login->isEnabled());
    if (!changed.ok())
        HUD::show(QStringLiteral("Couldn't change Open at Login: ") + changed.failure().message);
}

void AppDelegate::openSite() {
    QDesktopServices::openUrl(QUrl(BuildSettings::webSite()));
}
