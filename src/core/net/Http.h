#pragma once

#include "core/base/Result.h"
#include "core/net/CancelToken.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    double timeout = 60;  // seconds without progress before the request fails
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    qint64 maxBytes = 64 << 20;  // a longer reply fails as soon as it is known to be longer
    double deadline = 600;       // seconds for the whole request, however steady its progress
    bool operator==(const HttpRequest&) const = default;
};

struct HttpResponse {
    int status = 0;  // the HTTP status code; 0 for a reply that is not HTTP
    QUrl url;        // where the reply finally came from, after redirects
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
    bool operator==(const HttpResponse&) const = default;
};

struct HttpReply {
    QByteArray body;
    HttpResponse response;
    bool operator==(const HttpReply&) const = default;
};

// Why a request got no reply at all. An answer with any HTTP status is a reply, not a fault.
// cannotWrite: a download's sink refused its bytes.
enum class HttpFault { cancelled, timedOut, cannotConnect, tooLarge, cannotWrite, other };

struct HttpFailure {
    HttpFault fault = HttpFault::other;
    QString message;
    bool operator==(const HttpFailure&) const = default;
};

using HttpResult = Result<HttpReply, HttpFailure>;
using HttpDone = std::function<void(const HttpResult&)>;

// The one HTTP client of the program, on the main thread. Each operation calls `done` exactly once
// on the main thread, unless `context` is destroyed first; cancelling `cancel` aborts the request
// and calls `done` with HttpFault::cancelled straight away, and a token cancelled beforehand
// sends nothing. A reply over the request's `maxBytes` fails with HttpFault::tooLarge, one that
// outlasts its `deadline` with HttpFault::timedOut.
namespace Http {

inline constexpr double defaultTimeout = 60;

void data(const HttpRequest& request, QObject* context, HttpDone done, CancelToken cancel = {});
void upload(const HttpRequest& request, const QByteArray& body, QObject* context, HttpDone done,
            CancelToken cancel = {});
void data(const QUrl& from, QObject* context, HttpDone done, CancelToken cancel = {});
// A GET whose body goes into `sink` as it arrives (the reply's body stays empty), for downloads
// too large to hold; the caller decides from the status whether to keep what was written. A sink
// that refuses bytes ends the request with HttpFault::cannotWrite.
void save(const HttpRequest& request, std::shared_ptr<QIODevice> sink, QObject* context,
          HttpDone done, CancelToken cancel = {});

QNetworkAccessManager& manager();

// `base` with path parts appended, each encoded on its own: a part from outside (an id, a
// version, a file name) cannot add a query or climb out of its folder.
QUrl under(QUrl base, const QStringList& parts);

}  // namespace Http
