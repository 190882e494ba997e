#include "core/net/Http.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Http {

QNetworkAccessManager& manager() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

namespace {

// A request that may carry a secret (a key in a header or in its body) goes nowhere but where it
// was sent: a redirect to another origin is not followed, whatever its kind.
bool staysWithItsOrigin(const HttpRequest& request) {
    if (request.body || request.method != "GET") return true;
    return std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
        return header.first.compare("Authorization", Qt::CaseInsensitive) == 0 ||
               header.first.toLower().contains("key");
    });
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto port = [](const QUrl& url) {
        return url.port(url.scheme() == u"https" ? 443 : url.scheme() == u"http" ? 80 : -1);
    };
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           port(a) == port(b);
}

QNetworkRequest toQt(const HttpRequest& request) {
    QNetworkRequest out(request.url);
    if (staysWithItsOrigin(request))
        out.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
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
    QUrl refusedRedirect;
};

HttpFailure cancelled() {
    return HttpFailure{HttpFault::cancelled, QStringLiteral("The request was cancelled.")};
}

HttpResult resultOf(QNetworkReply* reply, const Fate& fate, QByteArray body) {
    if (fate.cancelled) return cancelled();
    if (fate.tooLarge)
        return HttpFailure{HttpFault::tooLarge, QStringLiteral("The reply was too large.")};
    if (fate.pastDeadline)
        return HttpFailure{HttpFault::timedOut, QStringLiteral("The request timed out.")};
    if (fate.sinkFailed)
        return HttpFailure{HttpFault::cannotWrite,
                           QStringLiteral("The download couldn't be written.")};
    if (!fate.refusedRedirect.isEmpty())
        return HttpFailure{HttpFault::other,
                           QStringLiteral("The server sent the request on to %1, which Kelvane "
                                          "doesn't follow with a key or data.")
                               .arg(fate.refusedRedirect.host())};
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
    out.body = std::move(body);
    // Qt gives local files a status of their own; only HTTP has one here.
    const bool http = reply->url().scheme().startsWith(u"http");
    out.response.status = http && status.isValid() ? status.toInt() : 0;
    out.response.url = reply->url();
    for (const auto& pair : reply->rawHeaderPairs())
        out.response.headers.append({pair.first, pair.second});
    return out;
}

// Where a reply's bytes go as they arrive: the sink, or the body kept for the answer. Taking them
// at once keeps the transfer's own buffer small, so it never runs far past the limit.
struct Intake {
    std::shared_ptr<QIODevice> sink;
    QByteArray body;
    qint64 total = 0;
};

// Moves what has arrived on; false, with the fate's reason, when it must stop.
bool drain(QNetworkReply* reply, Intake& intake, Fate& fate, qint64 limit) {
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty()) return true;
    intake.total += bytes.size();
    if (intake.total > limit) {
        fate.tooLarge = true;
        return false;
    }
    if (!intake.sink) {
        intake.body += bytes;
        return true;
    }
    if (intake.sink->write(bytes) == bytes.size()) return true;
    fate.sinkFailed = true;
    return false;
}

// How much of a reply the transfer holds before the main thread takes it.
constexpr qint64 transferBuffer = 1 << 20;

void follow(QNetworkReply* reply, const HttpRequest& request, QObject* context, HttpDone done,
            const CancelToken& cancel, std::shared_ptr<QIODevice> sink = nullptr) {
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    auto fate = std::make_shared<Fate>();
    auto intake = std::make_shared<Intake>();
    intake->sink = std::move(sink);
    const qint64 limit = request.maxBytes;
    reply->setReadBufferSize(std::max<qint64>(1, std::min(limit, transferBuffer - 1) + 1));
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, fate, intake, limit] {
        if (fate->tooLarge || fate->sinkFailed || drain(reply, *intake, *fate, limit)) return;
        reply->abort();
    });
    // A length header past the limit stops the reply before its body.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, fate, limit](qint64, qint64 total) {
                         if (total <= limit) return;
                         fate->tooLarge = true;
                         reply->abort();
                     });
    const QUrl origin = request.url;
    if (staysWithItsOrigin(request))
        QObject::connect(reply, &QNetworkReply::redirected, reply,
                         [reply, fate, origin](const QUrl& to) {
                             if (sameOrigin(origin, to)) return emit reply->redirectAllowed();
                             fate->refusedRedirect = to;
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
                     [reply, fate, intake, limit, hook, done = std::move(done)] {
                         QObject::disconnect(hook);
                         if (!fate->tooLarge && !fate->sinkFailed)
                             drain(reply, *intake, *fate, limit);
                         if (!fate->contextGone)
                             done(resultOf(reply, *fate, std::move(intake->body)));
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
