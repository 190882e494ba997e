#include "shell/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
constexpr int maxRequestBytes = 64;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() {
    QString display = qEnvironmentVariable("DISPLAY", QStringLiteral("none"));
    for (QChar& ch : display)
        if (!ch.isLetterOrNumber()) ch = u'_';
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QStringLiteral("kelvane-%1.socket").arg(display));
}

bool SingleInstance::pass(const QByteArray& request, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readLine().trimmed() == "ok";
}

bool SingleInstance::listen(std::function<void(const QByteArray&)> onRequest) {
    onRequest_ = std::move(onRequest);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    if (!server_->listen(path)) {
        // Left behind by a copy that did not exit cleanly: nobody answers on it.
        QLocalServer::removeServer(path);
        if (!server_->listen(path)) return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > maxRequestBytes) socket->disconnectFromServer();
                    return;
                }
                const QByteArray request = socket->readLine(maxRequestBytes).trimmed();
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
                if (onRequest_) onRequest_(request);
            });
        }
    });
    return true;
}
