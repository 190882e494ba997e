/*
 * Registers one system-wide shortcut with the desktop portal over D-Bus and runs a callback when
 * it is pressed. The constructor teaches QtDBus the shortcut list's type, which `grab` needs to
 * send it. `grab` then checks that the portal offers shortcuts, opens a session, binds the
 * shortcut if the session does not hold it yet, and subscribes to the portal's signal. `activated`
 * compares each signal with the stored session before calling back.
 */
#include "platform/portal/PortalHotKey.h"

#include "platform/portal/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QKeySequence>

namespace {

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The same id goes out in the list and is looked for in the portal's reply and in its signals.
const QString captureArea = QStringLiteral("capture-area");

// One entry of the portal's shortcut lists, a(sa{sv}).
struct Shortcut {
    QString id;
    QVariantMap properties;
};

}  // namespace

// The macro must stand at global scope, so the unnamed namespace is closed around it and opened
// again.
Q_DECLARE_METATYPE(Shortcut)

namespace {

// Writes the fields in the order of the signature (sa{sv}); the reading operator below must keep
// the same order.
QDBusArgument& operator<<(QDBusArgument& out, const Shortcut& shortcut) {
    out.beginStructure();
    out << shortcut.id << shortcut.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Shortcut& shortcut) {
    in.beginStructure();
    in >> shortcut.id >> shortcut.properties;
    in.endStructure();
    return in;
}

// Whether the session the portal gave back already holds the shortcut.
bool holdsCaptureArea(const QVariant& shortcuts) {
    // A list nested in a reply arrives still packed as a QDBusArgument. A missing entry is an
    // invalid variant and counts as not held, so `grab` goes on to bind.
    if (!shortcuts.canConvert<QDBusArgument>()) return false;
    QList<Shortcut> list;
    shortcuts.value<QDBusArgument>() >> list;
    return std::any_of(list.begin(), list.end(),
                       [](const Shortcut& s) { return s.id == captureArea; });
}

}  // namespace

PortalHotKey::PortalHotKey(int timeoutMs) : timeoutMs_(timeoutMs) {
    qRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
}

// Spells a key combination as the portal expects. With `typed`, a shifted digit is named by the
// symbol it types and SHIFT is left out: Ctrl+Shift+4 gives CTRL+DOLLAR, otherwise CTRL+SHIFT+4.
// Other keys keep SHIFT in both cases.
QString PortalHotKey::trigger(QKeyCombination keys, bool typed) {
    // Indexed by the digit, starting at 0, with the symbols of a US keyboard.
    static const char* const shiftedDigits[] = {
        "PARENRIGHT", "EXCLAM",      "AT",        "NUMBERSIGN", "DOLLAR",
        "PERCENT",    "ASCIICIRCUM", "AMPERSAND", "ASTERISK",   "PARENLEFT"};
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    const int key = keys.key();
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    const bool asTyped = typed && digit && (modifiers & Qt::ShiftModifier);
    QStringList parts;
    if (modifiers & Qt::ControlModifier) parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier) parts << QStringLiteral("ALT");
    if ((modifiers & Qt::ShiftModifier) && !asTyped) parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier) parts << QStringLiteral("LOGO");
    parts << (asTyped ? QString::fromLatin1(shiftedDigits[key - Qt::Key_0])
                      : QKeySequence(key).toString(QKeySequence::PortableText).toUpper());
    return parts.join(u'+');
}

Status PortalHotKey::grab(QKeyCombination keys, std::function<void()> pressed) {
    QDBusInterface properties(portal, portalPath,
                              QStringLiteral("org.freedesktop.DBus.Properties"));
    // Reading the version serves as the test for the interface: a portal can run without offering
    // shortcuts, and then answers with an error.
    const QDBusMessage version =
        properties.call(QStringLiteral("Get"), shortcutsInterface, QStringLiteral("version"));
    if (version.type() != QDBusMessage::ReplyMessage)
        return Failure{
            QStringLiteral("this desktop lets no program have a shortcut of its own. "
                           "Bind \"kelvane --capture\" to it in the desktop's keyboard "
                           "settings")};
    // XDG_CURRENT_DESKTOP can name several desktops separated by colons, so it is searched rather
    // than compared. On KDE the trigger is written as typed.
    const QList<Shortcut> wanted{
        {captureArea,
         {{QStringLiteral("description"), QStringLiteral("Capture Area")},
          {QStringLiteral("preferred_trigger"),
           trigger(keys, qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(u"KDE"))}}}};
    const QVariant shortcuts = QVariant::fromValue(wanted);
    // The list already goes along with the session's options. If the reply shows the shortcut as
    // held, the separate bind request below is skipped.
    const Result<QVariantMap> created =
        PortalRequest::call(shortcutsInterface, QStringLiteral("CreateSession"), {},
                            {{QStringLiteral("session_handle_token"), QStringLiteral("kelvane")},
                             {QStringLiteral("shortcuts"), shortcuts}},
                            QStringLiteral("a shortcut"), timeoutMs_);
    if (!created) return created.failure();
    const QVariant handle = created.value().value(QStringLiteral("session_handle"));
    // The handle is accepted as an object path or as a plain string. If it is missing, the string
    // is empty and `grab` fails below.
    session_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                    : handle.toString();
    if (session_.isEmpty())
        return Failure{QStringLiteral("the desktop portal opened no shortcut session")};
    if (!holdsCaptureArea(created.value().value(QStringLiteral("shortcuts")))) {
        const Result<QVariantMap> bound = PortalRequest::call(
            shortcutsInterface, QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), shortcuts, QString()}, {},
            QStringLiteral("a shortcut"), timeoutMs_);
        if (!bound) return bound.failure();
    }
    pressed_ = std::move(pressed);
    // Connected last, when `session_` and `pressed_` are both set for `activated` to use. The slot
    // is found by its text at run time, so its parameter types must match this signature and the
    // signal's arguments.
    QDBusConnection::sessionBus().connect(
        portal, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
        SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    return succeeded();
}

void PortalHotKey::activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                             const QVariantMap&) {
    // Signals for another session or id are ignored, and an empty callback is not called, since
    // that would throw.
    if (session.path() == session_ && id == captureArea && pressed_) pressed_();
}
