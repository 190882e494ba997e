/*
 * Picks the concrete class behind each desktop service. `prepareDisplay` has to run before the
 * QGuiApplication exists, because it sets the variable Qt reads to choose its plugin. After that
 * the choices follow QGuiApplication::platformName(), the plugin Qt runs on: "xcb" gets the X11
 * classes, a name starting with "wayland" gets portal, mutter or desktop shortcut classes, and
 * other platforms get classes that offer less. `create` fills the whole struct, partly through the
 * static factories, which can also be called alone for one service.
 */
#include "platform/Platform.h"

#include "platform/DisplayChoice.h"
#include "platform/x11/X11Display.h"

#include "core/text/RecognitionLanguages.h"
#include "platform/elf/ElfCodePages.h"
#include "platform/engines/Engines.h"
#include "platform/keyring/QtKeychainStore.h"
#include "platform/mutter/MutterScrollInput.h"
#include "platform/portal/PortalHotKey.h"
#include "platform/portal/PortalScreenGrabber.h"
#include "platform/qt/FreedesktopFileManager.h"
#include "platform/qt/QtScreenGrabber.h"
#include "platform/qt/Unsupported.h"
#include "platform/shortcut/ConfigShortcut.h"
#include "platform/shortcut/GnomeShortcut.h"
#include "platform/tesseract/TesseractData.h"
#include "platform/x11/X11FrameSource.h"
#include "platform/x11/X11HotKey.h"
#include "platform/x11/X11Pointer.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "platform/x11/X11ScrollInput.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/X11WindowShaper.h"
#include "platform/x11/XdgLoginItem.h"

#include <QGuiApplication>

// On every path each pointer is set except `shortcut`, which is filled on Wayland only, so its
// users must test it for null. The three paths may be empty: the lazy objects just keep them here
// and open their module when it is first needed.
Platform Platform::create(const QString& engines, const QString& faceModel, const QString& video) {
    Platform platform;
    platform.login = std::make_unique<XdgLoginItem>();
    platform.secrets = createSecretStore();
    platform.files = std::make_unique<FreedesktopFileManager>();
    platform.text = Engines::lazyTextRecognizer(engines);
    platform.faces = Engines::lazyFaceDetector(engines, faceModel);
    platform.video = Engines::lazyVideoCodecs(video);
    platform.screens = createScreenGrabber();
    platform.code = std::make_unique<ElfCodePages>();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        platform.windows = createWindowList();
        platform.hotKey = std::make_unique<X11HotKey>();
        // An object apart from `hotKey`, so that the moment's key can be grabbed and released
        // while the main one stays held.
        platform.cancelKey = std::make_unique<X11HotKey>();
        platform.pointer = std::make_unique<X11Pointer>();
        platform.shaper = std::make_unique<X11WindowShaper>();
        platform.scroll = std::make_unique<X11ScrollInput>();
    } else {
        // Elsewhere (Wayland) no program may list windows, read the pointer or shape windows by
        // itself: never an X call outside an X session.
        platform.windows = createWindowList();
        // By prefix, because Qt's Wayland plugins also go by longer names, such as "wayland-egl".
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            platform.hotKey = std::make_unique<PortalHotKey>();
            platform.shortcut = createDesktopShortcut();
            platform.scroll = createWaylandScrollInput();
        } else {
            // Platforms that are neither, such as offscreen in tests.
            platform.hotKey = std::make_unique<NoHotKey>();
            platform.scroll = std::make_unique<NoScrollInput>();
        }
        platform.cancelKey = std::make_unique<NoHotKey>();
        platform.pointer = std::make_unique<NoPointer>();
        platform.shaper = std::make_unique<QtWindowShaper>();
    }
    return platform;
}

// Looks in the data folders without going through the engine module, so listing the languages does
// not load it.
QStringList Platform::textLanguages() {
    return RecognitionLanguages::inFolders(TesseractData::folders());
}

std::unique_ptr<WindowList> Platform::createWindowList() {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return std::make_unique<X11WindowList>();
    return std::make_unique<NoWindowList>();
}

Status Platform::prepareDisplay() {
    const DisplayChoice::System system = DisplayChoice::choose();
    // Qt's variable is written when KELVANE_PLATFORM is set, which then overrules it, or when it
    // is unset or empty. With QT_QPA_PLATFORM=wayland-egl alone the system is Wayland, but the
    // value stays as the user wrote it instead of becoming "wayland". For `other` the name is null
    // and nothing is written.
    if (const char* qt = DisplayChoice::qtPlatform(system);
        qt && (qEnvironmentVariableIsSet("KELVANE_PLATFORM") ||
               qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", qt);
    // An X display is looked for only when X11 was chosen, so a Wayland session without one does
    // not fail here.
    if (system != DisplayChoice::System::x11) return succeeded();
    return X11::reachDisplay();
}

std::optional<QString> Platform::whyNoFrames() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return std::nullopt;
    // Wayland's frames would come from the ScreenCast portal; that is not built yet.
    return QStringLiteral("Recording the screen needs an X11 session for now.");
}

Result<std::unique_ptr<FrameSource>> Platform::createFrameSource(QScreen* screen,
                                                                 const QRect& pixels,
                                                                 bool pointer) {
    // Both tests come before any X11 call: `onDesktop` gets a screen that is not null, and
    // X11FrameSource is used only where Qt itself runs on X11.
    if (!screen) return Failure{QStringLiteral("The screen is gone.")};
    if (const auto why = whyNoFrames()) return Failure{*why};
    return X11FrameSource::create(X11FrameSource::onDesktop(screen, pixels), pointer);
}

// `use` matters to the X11 grabber only; the other two are made without it.
std::unique_ptr<ScreenGrabber> Platform::createScreenGrabber(ScreenGrabber::Use use) {
    const QString qt = QGuiApplication::platformName();
    if (qt == QLatin1String("xcb")) return std::make_unique<X11ScreenGrabber>(use);
    if (qt.startsWith(QLatin1String("wayland"))) return std::make_unique<PortalScreenGrabber>();
    return std::make_unique<QtScreenGrabber>();
}

// GNOME's mutter lets a program watch a screen and turn the wheel without asking each time.
// Elsewhere the screen cast goes through a portal that asks at every capture, and on the
// compositors measured here (KWin 5.27, sway 1.7 without a graphics device) it gave no frames.
std::unique_ptr<ScrollInput> Platform::createWaylandScrollInput() {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // The variable can hold several names separated by colons, so "ubuntu:GNOME" must match as
    // well as "GNOME".
    if (desktop.contains(u"GNOME", Qt::CaseInsensitive))
        return std::make_unique<MutterScrollInput>();
    // An object that carries the reason rather than a null pointer, so callers can ask
    // `unavailable()` for the sentence. An empty desktop name reads as "unknown" in it.
    return std::make_unique<NoScrollInput>(
        QStringLiteral("Scrolling capture needs to watch the screen while it turns the mouse "
                       "wheel. On Wayland, Kelvane can do both on GNOME, through mutter's screen "
                       "cast and remote desktop; this desktop (%1) gives Kelvane neither. In an "
                       "X11 session scrolling capture works on any desktop.")
            .arg(desktop.isEmpty() ? QStringLiteral("unknown") : desktop));
}

std::unique_ptr<DesktopShortcut> Platform::createDesktopShortcut() {
    // `available()` is asked only on a GNOME desktop. Where it says no, GNOME gets the
    // ConfigShortcut like other desktops, so the result is not null.
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(u"GNOME", Qt::CaseInsensitive) &&
        GnomeShortcut::available())
        return std::make_unique<GnomeShortcut>();
    return std::make_unique<ConfigShortcut>(ConfigShortcut::current());
}

std::unique_ptr<SecretStore> Platform::createSecretStore() {
    return std::make_unique<QtKeychainStore>();
}
