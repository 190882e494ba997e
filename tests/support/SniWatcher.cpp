// A StatusNotifierWatcher on the session bus, as KDE Plasma and GNOME's tray extension run one,
// for checking that a program's tray icon comes over D-Bus where a watcher is.
//   kelvane-test-sni-watcher [--click LABEL] PROGRAM [ARGUMENT...]
// Registers the watcher, starts PROGRAM, and once PROGRAM's item registers, prints
// "item SERVICE", "title TITLE", "status STATUS", "icon WIDTHxHEIGHT" (the largest) and one
// "menu LABEL" per menu entry, then "done". With --click it then clicks that menu entry. It keeps
// PROGRAM running until its standard input closes (or for 60 s), then stops it and ends.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

namespace {

void say(const QString& line) {
    // Flushed line by line, as output to a pipe is otherwise held back and a waiting test would
    // not see it.
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Asks the item over the bus and waits for the reply. An error or an empty reply gives an invalid
// variant, which the callers read as empty text or no icon.
QVariant itemProperty(const QString& service, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The entries of a dbusmenu layout, depth first: (id, label).
void entries(const QDBusArgument& node, QList<std::pair<int, QString>>& out) {
    // A node is a structure of id, properties and children, each child a variant around another
    // node. The argument is read as a stream, so the reads must keep this order.
    int id = 0;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    // Separators and entries without a label are left out, but their children are still visited
    // below. Each & is removed, so "&Quit" is listed, and matched by --click, as "Quit".
    if (properties.value(QStringLiteral("type")).toString() != QLatin1String("separator") &&
        properties.contains(QStringLiteral("label")))
        out.append({id, properties.value(QStringLiteral("label")).toString().remove(u'&')});
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        entries(child.variant().value<QDBusArgument>(), out);
    }
    node.endArray();
    node.endStructure();
}

}  // namespace

// Qt exports the properties, slots and signals under their C++ names, so these have to stay as the
// D-Bus interface spells them. A registration is recorded and announced, and describe() later
// questions the item over the bus.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    // Set before the event loop starts, and compared with labels whose & is already removed.
    QString click;
    QStringList items() const { return items_; }
    // Tells programs that someone shows the icons, though no host is tracked here.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // Qt fills in the trailing message itself and keeps it out of the D-Bus signature; it gives
    // the caller's bus name when the item sent only an object path.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An item may name itself by its bus name or by its object path on the caller.
        const QString name = service.startsWith(u'/') ? message.service() : service;
        items_ << name;
        emit StatusNotifierItemRegistered(name);
        // describe() blocks on calls back into the program, so this slot returns first, which
        // answers the registration, and leaves the item half a second to get ready.
        QTimer::singleShot(500, this, [this, name] { describe(name); });
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    void describe(const QString& service) {
        say(QStringLiteral("item ") + service);
        say(QStringLiteral("title ") + itemProperty(service, QStringLiteral("Title")).toString());
        say(QStringLiteral("status ") + itemProperty(service, QStringLiteral("Status")).toString());
        int widest = 0, height = 0;
        // Const on purpose: the const overloads of QDBusArgument read, the others write.
        const QDBusArgument pixmaps =
            itemProperty(service, QStringLiteral("IconPixmap")).value<QDBusArgument>();
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int w = 0, h = 0;
            QByteArray bytes;
            pixmaps.beginStructure();
            pixmaps >> w >> h >> bytes;
            pixmaps.endStructure();
            // Only a pixmap with four bytes per pixel counts, so 22 x 22 needs 1936 bytes. If none
            // fits, the icon is printed as 0x0. The cast keeps the product from overflowing an
            // int.
            if (w > widest && bytes.size() == qsizetype(w) * h * 4) widest = w, height = h;
        }
        pixmaps.endArray();
        say(QStringLiteral("icon %1x%2").arg(widest).arg(height));

        const QString menu =
            itemProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        const auto call = [&](const QString& method, const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                service, menu, QStringLiteral("com.canonical.dbusmenu"), method);
            message.setArguments(arguments);
            return QDBusConnection::sessionBus().call(message);
        };
        // Gives the program the chance to fill its menu before the layout is fetched; the reply is
        // not needed.
        call(QStringLiteral("AboutToShow"), {0});
        // 0 is the root entry, -1 asks for all levels below it, and the empty list for all
        // properties.
        const QDBusMessage layout = call(QStringLiteral("GetLayout"), {0, -1, QStringList()});
        QList<std::pair<int, QString>> found;
        // A good reply holds a revision and the layout. Any other count leaves the menu empty, and
        // "done" is still printed.
        if (layout.arguments().size() == 2)
            entries(layout.arguments().at(1).value<QDBusArgument>(), found);
        for (const auto& [id, label] : found) say(QStringLiteral("menu ") + label);
        // Printed before the click, since the clicked entry may end the program; a reader has the
        // whole listing by then.
        say(QStringLiteral("done"));
        for (const auto& [id, label] : found)
            if (label == click)
                call(QStringLiteral("Event"),
                     {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    }

    QStringList items_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    Watcher watcher;
    // Only recognised in front, so a --click among the program's own arguments is passed on to it.
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--click")) {
        arguments.removeFirst();
        watcher.click = arguments.takeFirst();
    }
    if (arguments.isEmpty()) {
        std::fputs("usage: kelvane-test-sni-watcher [--click LABEL] PROGRAM [ARGUMENT...]\n",
                   stderr);
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name, so whoever sees the name finds the object there,
    // and both before the program starts and looks for a watcher.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fputs("kelvane-test-sni-watcher: cannot register on the session bus\n", stderr);
        return 1;
    }
    QProcess program;
    // Only standard error is passed through; the program's own output must not mix with the lines
    // printed here.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(arguments.takeFirst(), arguments);
    // A program that ends by itself makes the exit status 1; the time limit or a closed input
    // gives 0.
    QObject::connect(&program, &QProcess::finished, &app, [] { QCoreApplication::exit(1); });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char byte;
        // Zero means the input was closed and a negative value an error; bytes that do arrive are
        // dropped.
        if (::read(STDIN_FILENO, &byte, 1) <= 0) QCoreApplication::quit();
    });
    const int status = app.exec();
    // The status is already taken, so the end caused by this kill no longer changes it.
    program.kill();
    program.waitForFinished();
    return status;
}

#include "SniWatcher.moc"
