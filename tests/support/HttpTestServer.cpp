/*
 * Listens on a loopback port, gathers the bytes of each connection until a request is whole, and
 * passes it to the handler. An answer is written and the connection closed; without one the socket
 * stays open until the client leaves. All of it runs in slots on the event loop, so a test has to
 * keep that loop turning.
 */
#include "HttpTestServer.h"

#include <QTcpSocket>

#include <optional>

// Names match in any case and the first match wins; an absent header reads as empty.
QByteArray HttpTestServer::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

HttpTestServer::HttpTestServer(Handler handler) : handler_(std::move(handler)) {
    // Port 0 lets the system pick a free one, which url() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                ++connectionsClosed;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QString HttpTestServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

// Each extra header must bring its own line break, since the blank line follows directly.
QByteArray HttpTestServer::response(int status, const QByteArray& body,
                                    const QByteArray& extraHeaders) {
    return "HTTP/1.1 " + QByteArray::number(status) +
           " Status\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

QByteArray HttpTestServer::jsonResponse(int status, const QByteArray& json) {
    return response(status, json, "Content-Type: application/json\r\n");
}

void HttpTestServer::serve(QTcpSocket* socket) {
    // A request may come in pieces, so what was read waits on the socket and is parsed again from
    // its start.
    const QByteArray data = socket->property("pending").toByteArray() + socket->readAll();
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("pending", data);
        return;
    }
    Request request;
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // Without the header this is 0, and the request is complete at the blank line.
    length = request.header("Content-Length").toLongLong();
    request.body = data.mid(end + 4);
    if (request.body.size() < length) {
        socket->setProperty("pending", data);
        return;
    }
    socket->setProperty("pending", QByteArray());
    ++requestsSeen;
    if (const std::optional<QByteArray> answer = handler_(request)) {
        socket->write(*answer);
        // Closes only after the written bytes have gone out.
        socket->disconnectFromHost();
    }
}
