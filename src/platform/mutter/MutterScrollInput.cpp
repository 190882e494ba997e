/*
 * Holds one screen for a scrolling capture on GNOME: a Mutter remote desktop session sends pointer
 * and wheel events, and a screen cast linked to it supplies the frames over PipeWire. hold() sets
 * both up and starts them, the stream's arrival opens the frames and places the pointer, and
 * release() undoes it. A non-empty session_ marks a hold in progress, and the input methods do
 * nothing without one. If GNOME ends the session itself, the callback given to hold() is run.
 */
#include "platform/mutter/MutterScrollInput.h"

#include "core/images/PixelScale.h"
#include "platform/pipewire/PipeWireFrames.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

const QString remoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString screenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");

QString remoteSession() {
    return remoteDesktop + QStringLiteral(".Session");
}

// Some D-Bus errors come without a message; their name is shown then.
QString refused(const QString& what, const QDBusError& error) {
    return QStringLiteral("GNOME refused %1 for the scrolling capture: %2")
        .arg(what, error.message().isEmpty() ? error.name() : error.message());
}

}  // namespace

MutterScrollInput::MutterScrollInput() : frames_(std::make_unique<PipeWireFrames>()) {}

MutterScrollInput::~MutterScrollInput() {
    // Stops the session, so that the cast doesn't outlive this object.
    release();
}

// A service counts when it is running or when the bus can start it on demand. Both are needed, as
// one turns the wheel and the other watches.
bool MutterScrollInput::available() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) return false;
    const auto present = [&](const QString& name) {
        return bus->isServiceRegistered(name).value() ||
               bus->activatableServiceNames().value().contains(name);
    };
    return present(remoteDesktop) && present(screenCast);
}

std::optional<QString> MutterScrollInput::unavailable() const {
    if (available()) return std::nullopt;
    return QStringLiteral(
        "Scrolling capture watches the screen through GNOME's screen cast and turns the wheel "
        "through its remote desktop, and this GNOME session offers neither (mutter's "
        "org.gnome.Mutter.ScreenCast and RemoteDesktop are missing from its bus).");
}

// Ends an earlier hold first, then works in a fixed order: remote session, its id, linked cast,
// monitor stream, signals, start. A failure after the session exists releases it, so no half-made
// session stays behind.
Status MutterScrollInput::hold(QScreen* screen, std::function<void()> pressed) {
    release();
    if (!screen) return Failure{QStringLiteral("No screen to scroll on.")};
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusInterface desktop(remoteDesktop, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                           remoteDesktop, bus);
    const QDBusReply<QDBusObjectPath> session = desktop.call(QStringLiteral("CreateSession"));
    if (!session.isValid())
        return Failure{refused(QStringLiteral("a remote desktop"), session.error())};
    session_ = session.value().path();
    QDBusInterface properties(remoteDesktop, session_,
                              QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    // The cast is tied to the remote session by this id. The answer is checked together with the
    // cast's below, where a failure to get the id is reported first, as the cast's error would
    // only follow from it.
    const QDBusReply<QDBusVariant> id =
        properties.call(QStringLiteral("Get"), remoteSession(), QStringLiteral("SessionId"));
    QDBusInterface caster(screenCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"), screenCast,
                          bus);
    const QDBusReply<QDBusObjectPath> cast = caster.call(
        QStringLiteral("CreateSession"),
        QVariantMap{{QStringLiteral("remote-desktop-session-id"), id.value().variant()}});
    if (!id.isValid() || !cast.isValid()) {
        const QDBusError error = id.isValid() ? cast.error() : id.error();
        release();
        return Failure{refused(QStringLiteral("a screen cast"), error)};
    }
    if (Status recorded = record(screen, cast.value().path()); !recorded.ok()) {
        release();
        return recorded;
    }
    screenPixels_ = PixelScale::screenPixels(screen->geometry(), screen->devicePixelRatio());
    pressed_ = std::move(pressed);
    // Connected before Start, since the stream may be announced as soon as the session runs, and a
    // signal sent before the connection would be missed.
    bus.connect(screenCast, stream_, screenCast + QStringLiteral(".Stream"),
                QStringLiteral("PipeWireStreamAdded"), this, SLOT(streamAdded(uint)));
    bus.connect(remoteDesktop, session_, remoteSession(), QStringLiteral("Closed"), this,
                SLOT(closed()));
    // Starting the remote session also starts the linked cast, which is why the cast gets no Start
    // of its own.
    const QDBusMessage started =
        QDBusInterface(remoteDesktop, session_, remoteSession(), bus).call(QStringLiteral("Start"));
    if (started.type() == QDBusMessage::ErrorMessage) {
        const QString why = refused(QStringLiteral("a remote desktop"), QDBusError(started));
        release();
        return Failure{why};
    }
    return succeeded();
}

// The held screen, by the name mutter gives its connector; a desktop of one screen whose name
// mutter does not know gets its only monitor.
Status MutterScrollInput::record(QScreen* screen, const QString& castSession) {
    QDBusInterface cast(screenCast, castSession, screenCast + QStringLiteral(".Session"),
                        QDBusConnection::sessionBus());
    // The pointer is left out of the frames, where it would otherwise sit still over the moving
    // page. The value must be a uint, as D-Bus checks the exact type.
    const QVariantMap hidden{{QStringLiteral("cursor-mode"), QVariant::fromValue(uint(0))}};
    QDBusReply<QDBusObjectPath> stream =
        cast.call(QStringLiteral("RecordMonitor"), screen->name(), hidden);
    // With several screens an empty name could pick the wrong one, so the refusal stands there.
    if (!stream.isValid() && QGuiApplication::screens().size() == 1)
        stream = cast.call(QStringLiteral("RecordMonitor"), QString(), hidden);
    if (!stream.isValid())
        return Failure{refused(QStringLiteral("a cast of this screen"), stream.error())};
    stream_ = stream.value().path();
    return succeeded();
}

// Ignores a signal that arrives after release, or a second one for the same hold.
void MutterScrollInput::streamAdded(uint node) {
    if (session_.isEmpty() || streaming_) return;
    (void)frames_->open(node);  // when it fails, the capture says it saw nothing
    streaming_ = true;
    // A moveTo() made before the stream existed was only remembered; it takes effect here.
    placePointer();
}

// Reached when the session ends from GNOME's side; release() disconnects this signal before it
// stops the session itself. The callback is copied first because release() clears it, and it runs
// from the event loop, after this slot has returned, so it can start another hold.
void MutterScrollInput::closed() {
    if (session_.isEmpty()) return;
    std::function<void()> pressed = pressed_;
    release();
    if (pressed) QTimer::singleShot(0, pressed);
}

ScreenGrabber* MutterScrollInput::frames() {
    return frames_.get();
}

void MutterScrollInput::moveTo(QPoint devicePixels) {
    // Stream coordinates start at the held screen's corner. With that screen at (1920, 0), the
    // point (2000, 300) becomes (80, 300).
    pointer_ = devicePixels - screenPixels_.topLeft();
    placePointer();
}

// The pointer can be placed on a cast's stream only once the cast runs.
void MutterScrollInput::placePointer() {
    if (!streaming_ || !pointer_) return;
    notify(QStringLiteral("NotifyPointerMotionAbsolute"),
           {stream_, double(pointer_->x()), double(pointer_->y())});
}

// One event per notch, with the sign giving the direction: -3 sends three steps of -1, and 0 sends
// nothing.
void MutterScrollInput::wheel(int notches) {
    const int step = notches > 0 ? 1 : -1;
    for (int notch = 0; notch < std::abs(notches); ++notch)
        notify(QStringLiteral("NotifyPointerAxisDiscrete"), {uint(0), step});  // 0: vertical
}

// Sent without waiting: the bus keeps their order, and a lost notch shows as a page that did not
// move.
void MutterScrollInput::notify(const QString& method, const QVariantList& arguments) {
    if (session_.isEmpty()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(remoteDesktop, session_, remoteSession(), method);
    call.setArguments(arguments);
    QDBusConnection::sessionBus().send(call);
}

// Can be called at any time, and repeated calls do nothing. Stop must be sent before session_ is
// cleared, because notify() takes its path from there and drops calls without one.
void MutterScrollInput::release() {
    if (session_.isEmpty()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(screenCast, stream_, screenCast + QStringLiteral(".Stream"),
                   QStringLiteral("PipeWireStreamAdded"), this, SLOT(streamAdded(uint)));
    bus.disconnect(remoteDesktop, session_, remoteSession(), QStringLiteral("Closed"), this,
                   SLOT(closed()));
    notify(QStringLiteral("Stop"), {});  // ends the linked cast too
    frames_->close();
    session_.clear();
    stream_.clear();
    pointer_.reset();
    streaming_ = false;
    pressed_ = nullptr;
}
