#pragma once

#include "platform/CodePages.h"
#include "platform/DesktopShortcut.h"
#include "platform/FaceDetector.h"
#include "platform/FileManager.h"
#include "platform/FrameSource.h"
#include "platform/GlobalHotKey.h"
#include "platform/LoginItem.h"
#include "platform/Pointer.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScrollInput.h"
#include "platform/SecretStore.h"
#include "platform/TextRecognizer.h"
#include "platform/VideoCodecs.h"
#include "platform/WindowList.h"
#include "platform/WindowShaper.h"

#include <memory>

// The desktop services Kelvane uses, picked for the desktop the application runs on. This is the
// only place that decides which backend serves which service.
struct Platform {
    std::unique_ptr<ScreenGrabber> screens;
    std::unique_ptr<WindowList> windows;
    std::unique_ptr<GlobalHotKey> hotKey;
    // A second key taken only for moments (Escape during a countdown); none to be had on Wayland.
    std::unique_ptr<GlobalHotKey> cancelKey;
    std::unique_ptr<LoginItem> login;
    std::unique_ptr<Pointer> pointer;
    std::unique_ptr<WindowShaper> shaper;
    std::unique_ptr<TextRecognizer> text;
    std::unique_ptr<FaceDetector> faces;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<FileManager> files;
    std::unique_ptr<ScrollInput> scroll;
    // Where the desktop keeps shortcuts that run commands; none where Kelvane takes its key
    // itself (X11).
    std::unique_ptr<DesktopShortcut> shortcut;
    std::unique_ptr<CodePages> code;
    std::unique_ptr<VideoCodecs> video;

    // Needs the QGuiApplication to exist. `engines` is the module with text recognition and face
    // detection, `faceModel` the face detector's model file, `video` the module with the video
    // codecs (none: the service says it is unavailable).
    static Platform create(const QString& engines = {}, const QString& faceModel = {},
                           const QString& video = {});
    // The screen grabber alone, for a whole-screen shot without the tray application. Needs the
    // QGuiApplication to exist.
    static std::unique_ptr<ScreenGrabber> createScreenGrabber(
        ScreenGrabber::Use use = ScreenGrabber::Use::repeated);
    // Before the QGuiApplication exists: tells Qt which display system to use (as DisplayChoice
    // picks it, unless QT_QPA_PLATFORM says otherwise) and checks that an X display can be
    // reached, so that Qt does not abort on one that cannot.
    static Status prepareDisplay();
    // Why no recording can have frames on this desktop, in a sentence; none where it can.
    static std::optional<QString> whyNoFrames();
    // Frames of `pixels` of `screen` (device pixels from its top-left corner) for a recording,
    // the pointer drawn in when asked.
    static Result<std::unique_ptr<FrameSource>> createFrameSource(QScreen* screen,
                                                                  const QRect& pixels,
                                                                  bool pointer);
    // The window list alone, for a shot of the active window without the tray application.
    static std::unique_ptr<WindowList> createWindowList();
    // Scrolling capture's wheel on a Wayland desktop.
    static std::unique_ptr<ScrollInput> createWaylandScrollInput();
    // The desktop's own shortcuts, for this desktop.
    static std::unique_ptr<DesktopShortcut> createDesktopShortcut();
    // The languages text recognition has data for on this computer, by Tesseract's names.
    static QStringList textLanguages();
    // The keyring alone, for work that needs no display (storing a key from the command line).
    static std::unique_ptr<SecretStore> createSecretStore();
};
