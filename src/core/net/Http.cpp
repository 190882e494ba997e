#include "net/Http.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace Http {

QNetworkAccessManager& manager() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

namespace {

QNetworkRequest toQt(const HttpRequest& request) {
    QNetworkRequest out(request.url);
    const double seconds =
        std::isfinite(request.timeout) && request.timeout > 0 ? request.timeout : defaultTimeout;
    out.setTransferTimeout(int(std::lround(seconds * 1000)));
    for (const auto& [name, value] : request.headers) out.setRawHeader(name, value);
    return out;
}

bool isHttpAnswer(QNetworkReply::NetworkError error) {
    // Qt reports 4xx and 5xx statuses as errors; they are answers all the same.
    const int code = error;
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
           error == QNetworkReply::ProtocolInvalidOperationError;
}

HttpFault faultOf(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::OperationCanceledError:  // what a transfer time-out aborts with
        case QNetworkReply::TimeoutError:
            return HttpFault::timedOut;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError:
            return HttpFault::cannotConnect;
        default:
            return HttpFault::other;
    }
}

// Why the request was stopped from our side, when it was.
struct Fate {
    bool cancelled = false;
    bool contextGone = false;
    bool tooLarge = false;
    bool pastDeadline = false;
    bool sinkFailed = false;
};

HttpFailure cancelled() {
    return HttpFailure{HttpFault::cancelled, QStringLiteral("The request was cancelled.")};
}

HttpResult resultOf(QNetworkReply* reply, const Fate& fate) {
    if (fate.cancelled) return cancelled();
    if (fate.tooLarge)
        return HttpFailure{HttpFault::tooLarge, QStringLiteral("The reply was too large.")};
    if (fate.pastDeadline)
        return HttpFailure{HttpFault::timedOut, QStringLiteral("The request timed out.")};
    if (fate.sinkFailed)
        return HttpFailure{HttpFault::cannotWrite,
                           QStringLiteral("The download couldn't be written.")};
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    if (error != QNetworkReply::NoError && !(status.isValid() && isHttpAnswer(error))) {
        const HttpFault fault = faultOf(error);
        const QString message = fault == HttpFault::timedOut
                                    ? QStringLiteral("The request timed out.")
                                    : reply->errorString();
        return HttpFailure{fault, message};
    }
    HttpReply out;
    out.body = reply->readAll();
    out.response.status = status.isValid() ? status.toInt() : 0;
    out.response.url = reply->url();
    for (const auto& pair : reply->rawHeaderPairs())
        out.response.headers.append({pair.first, pair.second});
    return out;
}

// Moves what has arrived into the sink; false when the sink refuses it.
bool drain(QNetworkReply* reply, QIODevice& sink) {
    const QByteArray bytes = reply->readAll();
    return bytes.isEmpty() || sink.write(bytes) == bytes.size();
}

void follow(QNetworkReply* reply, const HttpRequest& request, QObject* context, HttpDone done,
            const CancelToken& cancel, std::shared_ptr<QIODevice> sink = nullptr) {
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    auto fate = std::make_shared<Fate>();
    if (sink) {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, fate, sink] {
            if (fate->sinkFailed || drain(reply, *sink)) return;
            fate->sinkFailed = true;
            reply->abort();
        });
    }
    // The reply's size is known from its length header or as it arrives; past the limit it
    // stops at once rather than filling memory.
    const qint64 limit = request.maxBytes;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, fate, limit](qint64 received, qint64 total) {
                         if (received <= limit && total <= limit) return;
                         fate->tooLarge = true;
                         reply->abort();
                     });
    // A server that sends a byte now and then never trips the transfer time-out.
    const double seconds =
        std::isfinite(request.deadline) && request.deadline > 0 ? request.deadline : 600;
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, fate] {
        fate->pastDeadline = true;
        reply->abort();
    });
    deadline->start(int(std::min(seconds * 1000, 2e9)));
    const auto hook = cancel.onCancel(reply, [reply, fate] {
        fate->cancelled = true;
        reply->abort();  // finishes the reply at once
    });
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, fate, hook, sink, done = std::move(done)] {
                         QObject::disconnect(hook);
                         if (sink && !fate->sinkFailed && !drain(reply, *sink))
                             fate->sinkFailed = true;
                         if (!fate->contextGone) done(resultOf(reply, *fate));
                     });
    // A context that goes away takes its request with it, and hears nothing more.
    QObject::connect(context, &QObject::destroyed, reply, [reply, fate] {
        fate->contextGone = true;
        reply->abort();
    });
}

// A token cancelled beforehand sends nothing.
bool cancelledAlready(const CancelToken& cancel, const HttpDone& done) {
    if (!cancel.isCancelled()) return false;
    done(cancelled());
    return true;
}

}  // namespace

void data(const HttpRequest& request, QObject* context, HttpDone done, CancelToken cancel) {
    if (cancelledAlready(cancel, done)) return;
    QNetworkReply* reply =
        request.body ? manager().sendCustomRequest(toQt(request), request.method, *request.body)
        : request.method == "GET" ? manager().get(toQt(request))  // the one that reads local files
                                  : manager().sendCustomRequest(toQt(request), request.method);
    follow(reply, request, context, std::move(done), cancel);
}

void upload(const HttpRequest& request, const QByteArray& body, QObject* context, HttpDone done,
            CancelToken cancel) {
    if (cancelledAlready(cancel, done)) return;
    QNetworkReply* reply = manager().sendCustomRequest(toQt(request), request.method, body);
    follow(reply, request, context, std::move(done), cancel);
}

void data(const QUrl& from, QObject* context, HttpDone done, CancelToken cancel) {
    HttpRequest request;
    request.url = from;
    data(request, context, std::move(done), std::move(cancel));
}

void save(const HttpRequest& request, std::shared_ptr<QIODevice> sink, QObject* context,
          HttpDone done, CancelToken cancel) {
    if (cancelledAlready(cancel, done)) return;
    follow(manager().get(toQt(request)), request, context, std::move(done), cancel,
           std::move(sink));
}

QUrl under(QUrl base, const QStringList& parts) {
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith(u'/')) path += u'/';
    QStringList encoded;
    for (const QString& part : parts) encoded << QString::fromLatin1(QUrl::toPercentEncoding(part));
    base.setPath(path + encoded.join(u'/'), QUrl::StrictMode);
    return base;
}

}  // namespace Http

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}
