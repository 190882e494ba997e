#include "platform/qt/FreedesktopFileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

bool FreedesktopFileManager::reveal(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // Registered now, or startable on demand.
    const bool running = bus.interface()->isServiceRegistered(service).value();
    const bool startable = bus.interface()->activatableServiceNames().value().contains(service);
    if (!running && !startable) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // No reply is awaited: a file manager that starts slowly must not hold the interface.
    return bus.send(call);
}
