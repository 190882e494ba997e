#pragma once

#include "app/base/HotKey.h"
#include "app/base/QtOwnership.h"
#include "app/capture/CaptureSession.h"
#include "app/capture/OverlayWindow.h"
#include "platform/Platform.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class Desktop;
class ScrollCapture;
class ScreenRecording;
class Updater;
class Keychain;
class VisionTools;
class Countdown;

// The application's spine: the tray icon and its menu, the global shortcut, and the one capture
// that may be open.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr int menuCaptureDelayMs = 200;
    // How long the overlay windows and screen buffers are kept after a capture, so that captures
    // in a row start at once while an idle Kelvane stays small.
    static constexpr int keepWarmMs = 60'000;
    // Points around a picture opened to mark up, for the editor's bars.
    static constexpr qreal pictureMargin = 48;

    explicit AppDelegate(Platform platform, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Start-up: fonts, tray icon and menu, shortcut.
    void launch();
    // Starts a capture unless one is open; a countdown running is cancelled instead.
    void capture();
    // The same with the last area chosen already selected (an ordinary capture before the first
    // one), after a countdown of `delayMs` when above zero.
    void capture(bool lastArea, int delayMs);
    bool countingDown() const { return countdown_ != nullptr; }
    // Opens the picture file in an editor of its own; `reply`, when given, hears the outcome as a
    // whole-screen shot's answer (the path, or the sentence). Refusals show as a message too.
    void annotate(const QString& path, std::function<void(const Result<QString>&)> reply = {});
    // The same for the clipboard's picture.
    void annotateClipboard();
    // Asks for a picture file, then opens it.
    void chooseAndAnnotate();
    // The editor of an opened picture, while one is open.
    OverlayWindow* pictureWindow() const { return pictureWindow_.get(); }
    Countdown* countdown() const { return countdown_.get(); }
    // A request handed over by a later start of the program; `reply` answers one that waits for
    // its outcome (a whole-screen shot).
    void handleRequest(const QByteArray& request,
                       const std::function<void(const QByteArray&)>& reply = {});

    // The menu as it is built when it opens.
    QMenu* menu() const { return menu_.get(); }
    void rebuildMenu();
    bool isCapturing() const { return session_ != nullptr; }
    CaptureSession* session() const { return session_.get(); }

public slots:
    void captureFromMenu();
    void toggleBright();
    void toggleNames();
    void toggleHide();
    void toggleMagnifier();
    void toggleLogin();
    void openSite();
    void openSettings();
    void installUpdate();
    void checkUpdates();

private:
    QAction* addToggle(const QString& title, bool checked, void (AppDelegate::*slot)());
    void noteMissingTray();
    void captureClosed();
    void startCapture(bool lastArea);
    // "Record Area…" and `kelvane --record`: a capture that records the area chosen; while one
    // counts down or records, the same request stops it.
    void record();
    void recordingChanged();
    void cancelCountdown();
    QPoint countdownAnchor() const;
    void fullShot(const QByteArray& request, const std::function<void(const QByteArray&)>& reply);
    // Where a picture opened now goes: the screen under the pointer, its room and scale.
    struct PictureRoom {
        QScreen* screen = nullptr;
        QSizeF room;
        qreal scale = 1;
    };
    static PictureRoom pictureRoom();
    // The picture fitted into the room and laid on its canvas; nothing without the memory.
    struct LaidOut {
        PixelScale::PictureFit fit;
        QImage canvas;
    };
    static std::optional<LaidOut> layOut(const QImage& picture, const PictureRoom& where);
    Status openPicture(const LaidOut& laid, const PictureRoom& where, const QString& title);
    std::optional<QString> busyWithEditor() const;

    Platform platform_;
    std::unique_ptr<VisionTools> vision_;
    std::unique_ptr<Keychain> keychain_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<ScrollCapture> scroll_;
    std::unique_ptr<ScreenRecording> recording_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> status_;
    std::unique_ptr<HotKey> hotKey_;
    OverlayWindows overlays_;
    QTimer coolDown_;
    LaterPtr<CaptureSession> session_;
    bool starting_ = false;  // a capture is reading the screens
    std::unique_ptr<Countdown> countdown_;
    std::unique_ptr<OverlayWindow> pictureWindow_;
    bool loadingPicture_ = false;
};
