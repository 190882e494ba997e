#include "shell/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int handOverWaitMs = 8000;  // how long a start waits for the copy that holds the lock

// Whether the other end of a local socket runs as this user.
bool sameUser(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::getuid();
}

// A folder fit for the socket: a real folder (not a link) of this user's that nobody else may
// write into.
Result<QString> checkedFolder(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Failure{QStringLiteral("%1 is not a folder").arg(path)};
    if (info.st_uid != ::getuid())
        return Failure{QStringLiteral("%1 belongs to another user").arg(path)};
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return Failure{QStringLiteral("others may write into %1").arg(path)};
    return path;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (lock_ >= 0) ::close(lock_);
}

Result<QString> SingleInstance::folder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return checkedFolder(runtime);
    // Without a runtime folder: one of this user's own in the shared temporary folder, which
    // another user may have made first (then it is refused, not used).
    const QString own = QDir::tempPath() + QStringLiteral("/kelvane-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return checkedFolder(own);
}

QString SingleInstance::socketName(const QString& display) {
    // [host]:number[.screen], as the X library reads a display's name.
    static const QRegularExpression form(QStringLiteral("^(.*):(\\d+)(?:\\.\\d+)?$"));
    const auto parts = form.match(display);
    QString name;
    if (parts.hasMatch()) {
        const QString host = parts.captured(1);
        const QString number = QString::number(parts.captured(2).toLongLong());
        // The local socket, however it is spelt.
        name = host.isEmpty() || host == u"unix" ? number : host + u'_' + number;
    } else {
        name = display.isEmpty() ? QStringLiteral("none") : display;
    }
    for (QChar& ch : name)
        if (!ch.isLetterOrNumber() && ch != u'_' && ch != u'.') ch = u'_';
    return QStringLiteral("kelvane-%1.socket").arg(name);
}

Result<QString> SingleInstance::socketPath() {
    const auto where = folder();
    if (!where) return where.failure();
    return QDir(where.value()).filePath(socketName(qEnvironmentVariable("DISPLAY")));
}

// Plain system calls: a later start hands its request over before it creates any Qt application
// object, which is most of what such a start would cost.
bool SingleInstance::pass(const QByteArray& request, int timeoutMs) {
    return ask(request, timeoutMs) == QByteArrayLiteral("ok");
}

bool SingleInstance::answersWhenDone(const QByteArray& request) {
    return request.startsWith("full ");
}

std::optional<QByteArray> SingleInstance::ask(const QByteArray& request, int timeoutMs) {
    if (request.size() > maxLineBytes || request.contains('\n')) return std::nullopt;
    const auto path = socketPath();
    if (!path) return std::nullopt;
    const QByteArray name = QFile::encodeName(path.value());
    sockaddr_un address{};
    if (name.size() >= qsizetype(sizeof address.sun_path)) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::nullopt;
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // A copy that does not accept (stopped, or its queue full) refuses at once: no answer.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    // Only a copy of this same user may take the request.
    if (!sameUser(fd)) return std::nullopt;
    const QByteArray line = request + '\n';
    if (::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
        return std::nullopt;
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (answer.size() > maxLineBytes) return std::nullopt;
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(deadline.remainingTime()));
        if (ready <= 0) return std::nullopt;
        char chunk[512];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return std::nullopt;
        answer.append(chunk, got);
    }
    return answer.left(answer.indexOf('\n'));
}

SingleInstance::Outcome SingleInstance::claim(const QByteArray& request, QString* problem) {
    // A running copy holds the lock, so a free lock means there is none to ask.
    const auto path = socketPath();
    if (!path) {
        if (problem) *problem = path.failure().message;
        return Outcome::failed;
    }
    const QByteArray lockName = QFile::encodeName(path.value() + QStringLiteral(".lock"));
    lock_ = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0) {
        if (problem)
            *problem = QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(lockName));
        return Outcome::failed;
    }
    // Another start holds the lock: it is the one copy, or is about to be. Hand it the request
    // once it listens; a copy that holds the lock and never answers is not replaced.
    const QDeadlineTimer deadline(handOverWaitMs);
    while (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        if (pass(request, 500)) return Outcome::handedOver;
        if (deadline.hasExpired()) {
            if (problem) *problem = QStringLiteral("the running copy does not answer");
            return Outcome::noAnswer;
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

bool SingleInstance::listen() {
    const auto path = socketPath();
    if (!path || lock_ < 0) return false;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(maxConnections);
    // The lock is ours: whatever socket is there was left by a copy that has gone.
    QLocalServer::removeServer(path.value());
    if (!server_->listen(path.value())) return false;
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Too many at once, or someone else's: closed at once, so file handles never run out.
            if (connections_ >= maxConnections || !sameUser(socket->socketDescriptor())) {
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
    return true;
}
