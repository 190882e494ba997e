#include "app/shell/SingleInstance.h"

#include "core/ipc/InstanceSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int handOverWaitMs = 8000;  // how long a start waits for the copy that holds the lock

Result<QString> fromFolder(const InstanceSocket::Folder& folder) {
    if (const auto* path = std::get_if<std::string>(&folder))
        return QFile::decodeName(QByteArray::fromStdString(*path));
    return Failure{QFile::decodeName(
        QByteArray::fromStdString(std::get<InstanceSocket::Refused>(folder).why))};
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (lock_ >= 0) ::close(lock_);
}

Result<QString> SingleInstance::folder() {
    return fromFolder(InstanceSocket::folder());
}

QString SingleInstance::socketName(const QString& display) {
    return QString::fromStdString(InstanceSocket::socketName(display.toStdString()));
}

Result<QString> SingleInstance::socketPath() {
    return fromFolder(InstanceSocket::socketPath());
}

bool SingleInstance::pass(const QByteArray& request, int timeoutMs) {
    return ask(request, timeoutMs) == QByteArrayLiteral("ok");
}

bool SingleInstance::answersWhenDone(const QByteArray& request) {
    return request.startsWith("full ") || request.startsWith("edit ");
}

std::optional<QByteArray> SingleInstance::ask(const QByteArray& request, int timeoutMs) {
    if (const auto answer = InstanceSocket::ask(request.toStdString(), timeoutMs))
        return QByteArray::fromStdString(*answer);
    return std::nullopt;
}

Result<SingleInstance::Outcome> SingleInstance::claim(const QByteArray& request) {
    // A running copy holds the lock, so a free lock means there is none to ask.
    const auto path = socketPath();
    if (!path) return path.failure();
    const QByteArray lockName = QFile::encodeName(path.value() + QStringLiteral(".lock"));
    lock_ = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0)
        return Failure{QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(lockName))};
    // Another start holds the lock: it is the one copy, or is about to be. Hand it the request
    // once it listens; a copy that holds the lock and never answers is not replaced.
    const QDeadlineTimer deadline(handOverWaitMs);
    while (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        if (pass(request, 500)) return Outcome::handedOver;
        if (deadline.hasExpired()) {
            heldByAnother_ = true;
            return Failure{QStringLiteral("the running copy does not answer")};
        }
        QThread::msleep(50);
    }
    return Outcome::run;
}

void SingleInstance::stopListening() {
    server_.reset();
}

void SingleInstance::onRequest(Handler handler) {
    onRequest_ = std::move(handler);
    for (const auto& [request, reply] : std::exchange(early_, {})) onRequest_(request, reply);
}

void SingleInstance::take(const QByteArray& request, const Reply& reply) {
    if (onRequest_) {
        onRequest_(request, reply);
    } else if (early_.size() < maxConnections) {
        early_.append({request, reply});
    }
}

Status SingleInstance::listen() {
    const auto path = socketPath();
    if (!path) return path.failure();
    if (lock_ < 0) return Failure{QStringLiteral("this start holds no lock")};
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(maxConnections);
    // The lock is ours: whatever socket is there was left by a copy that has gone.
    QLocalServer::removeServer(path.value());
    if (!server_->listen(path.value()))
        return Failure{
            QStringLiteral("cannot listen on %1: %2").arg(path.value(), server_->errorString())};
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Too many at once, or someone else's: closed at once, so file handles never run out.
            if (connections_ >= maxConnections ||
                !InstanceSocket::sameUser(int(socket->socketDescriptor()))) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++connections_;
            connect(socket, &QObject::destroyed, this, [this] { --connections_; });
            // A connection that sends no line in time is dropped.
            auto* lineTimer = new QTimer(socket);
            lineTimer->setSingleShot(true);
            connect(lineTimer, &QTimer::timeout, socket, &QLocalSocket::abort);
            lineTimer->start(lineTimeoutMs);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, lineTimer] {
                if (!lineTimer->isActive()) return;  // the line came already
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > maxLineBytes) socket->abort();
                    return;
                }
                lineTimer->stop();
                // Room for the longest line and its line break: a longer line is refused whole
                // rather than taken cut short.
                const QByteArray line = socket->readLine(maxLineBytes + 2);
                if (!line.endsWith('\n')) return socket->abort();
                const QByteArray request = line.trimmed();
                const auto answer = [guarded =
                                         QPointer<QLocalSocket>(socket)](const QByteArray& line) {
                    if (!guarded) return;
                    guarded->write(line.left(maxLineBytes) + '\n');
                    guarded->flush();
                    guarded->disconnectFromServer();
                };
                if (answersWhenDone(request)) return take(request, answer);
                answer("ok");
                take(request, [](const QByteArray&) {});
            });
        }
    });
    return succeeded();
}
