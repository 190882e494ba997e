#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

// A small real HTTP/1.1 server on 127.0.0.1 for tests, on the test's own event loop.
class HttpTestServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method, path, body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray& name) const;
    };
    // What to send back: bytes written as they are (already framed), or nothing to hold the
    // connection open without an answer.
    using Handler = std::function<std::optional<QByteArray>(const Request&)>;

    explicit HttpTestServer(Handler handler);
    QString url(const QString& path) const;

    static QByteArray response(int status, const QByteArray& body,
                               const QByteArray& extraHeaders = {});
    static QByteArray jsonResponse(int status, const QByteArray& json);

    int requestsSeen = 0;
    int connectionsClosed = 0;

private:
    void serve(QTcpSocket* socket);

    QTcpServer server_;
    Handler handler_;
};
