/*
 * Sends signed requests to one bucket and turns each outcome into an `Answer`, so that failures
 * come back as values. `send` and `get` run their attempts through one retry loop; an attempt
 * signs the request afresh, borrows a connection from the idle list, talks to the store and gives
 * the connection back if the exchange ended cleanly. Threads share that list under `mutex_`, while
 * the configuration, origin and host header are set in the constructor and then just read. A
 * configuration should pass `problemWith` before a client is built from it, as the constructor
 * checks nothing itself.
 */
#include "host/S3Client.h"

#include "host/S3Xml.h"

#include <QDateTime>
#include <QUrl>

#include <httplib.h>

#include <thread>

namespace {

constexpr size_t maxKeptAnswer = size_t(S3Xml::maxBytes);
constexpr size_t maxIdle = 32;

QByteArray amzDate() {
    return QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'hhmmss'Z'").toLatin1();
}

std::vector<std::pair<std::string, std::string>> lowerCased(const httplib::Headers& headers) {
    std::vector<std::pair<std::string, std::string>> lower;
    for (const auto& [name, value] : headers) {
        std::string lowerName = name;
        // The cast matters: `std::tolower` is undefined for negative values, which a plain char
        // above 0x7F can be.
        for (char& c : lowerName) c = char(std::tolower(static_cast<unsigned char>(c)));
        lower.emplace_back(std::move(lowerName), value);
    }
    return lower;
}

S3Client::Answer answerOf(const httplib::Result& result, std::string body) {
    S3Client::Answer answer;
    if (!result) {
        answer.transportError = httplib::to_string(result.error());
        return answer;
    }
    answer.status = result->status;
    answer.headers = lowerCased(result->headers);
    // A GET collects its body through a callback; for PUT and DELETE httplib leaves it in the
    // result, so an empty `body` falls back to that.
    answer.body = body.empty() ? result->body : std::move(body);
    return answer;
}

}  // namespace

struct S3Client::Prepared {
    std::string target;  // path and query, as sent
    httplib::Headers headers;
};

std::optional<QString> S3Client::problemWith(const Config& config) {
    const QUrl url(config.endpoint, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty() || (!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty())
        return QStringLiteral("the store's endpoint must be http(s)://HOST[:PORT], not %1")
            .arg(config.endpoint);
    // Names as S3 allows them, which also keeps them out of the path's syntax.
    const QByteArray& b = config.bucket;
    const bool named =
        b.size() >= 3 && b.size() <= 63 && std::all_of(b.begin(), b.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        });
    if (!named) return QStringLiteral("%1 is not a bucket name").arg(QString::fromLatin1(b));
    if (config.credentials.accessKey.isEmpty() || config.credentials.secretKey.isEmpty())
        return QStringLiteral("the store's access key and secret key are needed");
    return std::nullopt;
}

S3Client::S3Client(Config config) : config_(std::move(config)) {
    const QUrl url(config_.endpoint);
    const bool https = url.scheme() == u"https";
    const int port = url.port(https ? 443 : 80);
    // QUrl gives an IPv6 host without its brackets, which it needs before a port: ::1 on port 9000
    // becomes [::1]:9000.
    const QString host = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
    origin_ = QStringLiteral("%1://%2:%3").arg(url.scheme(), host).arg(port).toStdString();
    // Port 443 under https (80 under http) is left out, while another stays, as in localhost:9000.
    // The signature covers this very text, so `prepare` also sends it rather than letting httplib
    // form its own.
    hostHeader_ =
        (port == (https ? 443 : 80) ? host : host + u':' + QString::number(port)).toUtf8();
}

S3Client::~S3Client() = default;

std::string S3Client::Answer::header(const std::string& lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return value;
    return {};
}

QString S3Client::Answer::describe() const {
    if (status == 0)
        return QStringLiteral("no answer (%1)").arg(QString::fromStdString(transportError));
    QString text = QString::number(status);
    if (const auto error = S3Xml::error(QByteArrayView(body.data(), qsizetype(body.size())))) {
        text += u' ' + error->code;
        if (!error->message.isEmpty()) text += QStringLiteral(": ") + error->message;
    }
    return text;
}

// Builds one request twice over from the same fields: `request` is what gets signed, `prepared`
// what gets sent. The two must agree in path, query and signed header values, or the store
// computes another signature and refuses.
S3Client::Prepared S3Client::prepare(const QByteArray& method, const QByteArray& key,
                                     const Fields& query, const Fields& headers,
                                     QByteArrayView body) const {
    S3Signer::Request request;
    request.method = method;
    request.path =
        '/' + config_.bucket + (key.isEmpty() ? QByteArray() : '/' + S3Signer::encode(key, false));
    request.query = query;
    const QByteArray date = amzDate();
    request.payloadHash = S3Signer::sha256Hex(body);
    request.headers = headers;
    // These must be added before `authorization` runs, since it signs whatever `request.headers`
    // holds. The date is read just once, so that header and signature can't fall on different
    // seconds.
    request.headers.append({"host", hostHeader_});
    request.headers.append({"x-amz-date", date});
    request.headers.append({"x-amz-content-sha256", request.payloadHash});

    Prepared prepared;
    prepared.target = request.path.toStdString();
    QByteArrayList fields;
    for (const auto& [name, value] : query)
        fields.append(S3Signer::encode(name) + '=' + S3Signer::encode(value));
    if (!fields.isEmpty()) prepared.target += '?' + fields.join('&').toStdString();
    for (const auto& [name, value] : request.headers)
        prepared.headers.emplace(name.toStdString(), value.toStdString());
    prepared.headers.emplace(
        "Authorization", S3Signer::authorization(request, config_.credentials, date).toStdString());
    // Bytes as stored: never a compressed answer to undo.
    prepared.headers.emplace("Accept-Encoding", "identity");
    return prepared;
}

// Takes the connection returned last, the one least likely to have been closed by the store
// meanwhile, or makes a new one outside the lock. The caller owns it alone until `giveBack`;
// dropping it instead closes it.
std::unique_ptr<httplib::Client> S3Client::take() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto client = std::move(idle_.back());
            idle_.pop_back();
            return client;
        }
    }
    auto client = std::make_unique<httplib::Client>(origin_);
    client->set_keep_alive(true);
    // The target is already encoded and was signed in that form; encoding it again would turn %20
    // into %2520 and break the signature.
    client->set_url_encode(false);
    client->set_decompress(false);
    // A redirected request would carry a signature made for another host or path.
    client->set_follow_location(false);
    client->set_connection_timeout(config_.connectTime);
    client->set_read_timeout(config_.stallTime);
    client->set_write_timeout(config_.stallTime);
    return client;
}

void S3Client::giveBack(std::unique_ptr<httplib::Client> client) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < maxIdle) idle_.push_back(std::move(client));
}

namespace {

// The store's own trouble (busy, restarting) and a kept connection it had closed meanwhile are
// worth another try or two; a deadline that passed is not: the client has waited enough.
bool worthRetrying(const S3Client::Answer& answer, std::chrono::steady_clock::duration took) {
    // With no status, time tells the cases apart: a connection that fails after 50 ms is tried
    // again, a connect timeout of 3 s is not.
    if (answer.status == 0) return took < std::chrono::seconds(1);
    return answer.status == 500 || answer.status == 502 || answer.status == 503 ||
           answer.status == 504;
}

template <class Once>
S3Client::Answer withRetries(const Once& once) {
    S3Client::Answer answer;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Waits 100 ms before the second try and 400 ms before the third: the shifts are 0 and 2.
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100 << (2 * attempt - 2)));
        const auto start = std::chrono::steady_clock::now();
        bool retryable = true;
        answer = once(retryable);
        if (!retryable || !worthRetrying(answer, std::chrono::steady_clock::now() - start)) break;
    }
    return answer;
}

}  // namespace

S3Client::Answer S3Client::send(const QByteArray& method, const QByteArray& key,
                                const Fields& query, const Fields& headers, QByteArrayView body) {
    // Each try is prepared and signed anew, so a later one carries a current date. `body` is only
    // viewed, and must stay valid until this returns.
    return withRetries([&](bool&) { return sendOnce(method, key, query, headers, body); });
}

S3Client::Answer S3Client::get(const QByteArray& key, const Fields& headers,
                               const std::function<bool(const Answer&)>& accept,
                               const std::function<bool(const char*, size_t)>& sink) {
    // Once bytes went to `sink`, a second try would send them again.
    return withRetries([&](bool& retryable) {
        return getOnce(key, headers, accept, [&](const char* data, size_t size) {
            // Set before the call, so that even a sink that refuses its first piece ends the
            // tries.
            retryable = false;
            return sink(data, size);
        });
    });
}

S3Client::Answer S3Client::sendOnce(const QByteArray& method, const QByteArray& key,
                                    const Fields& query, const Fields& headers,
                                    QByteArrayView body) {
    const Prepared prepared = prepare(method, key, query, headers, body);
    auto client = take();
    std::string kept;
    bool tooLong = false;
    const auto keep = [&](const char* data, size_t size) {
        tooLong = kept.size() + size > maxKeptAnswer;
        if (!tooLong) kept.append(data, size);
        return !tooLong;
    };
    httplib::Result result = [&] {
        if (method == "PUT")
            return client->Put(
                prepared.target, prepared.headers, size_t(body.size()),
                [body](size_t offset, size_t length, httplib::DataSink& sink) {
                    return sink.write(body.data() + offset, length);
                },
                "application/octet-stream");
        if (method == "HEAD") return client->Head(prepared.target, prepared.headers);
        if (method == "DELETE") return client->Delete(prepared.target, prepared.headers);
        return client->Get(prepared.target, prepared.headers, keep);
    }();
    Answer answer = answerOf(result, std::move(kept));
    // Replaces whatever the abandoned transfer left, so a cut-off body is not taken for a whole
    // one. Status 0 also keeps the connection, with unread bytes on it, from being reused.
    if (tooLong) answer = {0, "the store's answer is too long", {}, {}};
    if (answer.status != 0) giveBack(std::move(client));
    return answer;
}

S3Client::Answer S3Client::getOnce(const QByteArray& key, const Fields& headers,
                                   const std::function<bool(const Answer&)>& accept,
                                   const std::function<bool(const char*, size_t)>& sink) {
    const Prepared prepared = prepare("GET", key, {}, headers, {});
    auto client = take();
    Answer head;
    bool accepted = false;
    std::string kept;
    httplib::Result result = client->Get(
        prepared.target, prepared.headers,
        [&](const httplib::Response& response) {
            head.status = response.status;
            head.headers = lowerCased(response.headers);
            // `head` has no transport error yet, so `ok` judges the status alone. A failed status
            // lets the body through to `kept`, for the error's text; a success that `accept`
            // refuses stops before its body.
            accepted = head.ok() && accept(head);
            return head.ok() ? accepted : true;
        },
        [&](const char* data, size_t size) {
            if (accepted) return sink(data, size);
            if (kept.size() + size > maxKeptAnswer) return false;
            kept.append(data, size);
            return true;
        });
    Answer answer = answerOf(result, std::move(kept));
    if (!result && head.status != 0) {
        // Stopped on purpose (refused by `accept` or `sink`) or cut off midway: the status says
        // what the store said; the transport error says it did not end well.
        answer = head;
        answer.transportError = httplib::to_string(result.error());
    }
    // A transfer stopped midway leaves unread body on the connection, which the next request would
    // take for its own answer.
    if (result) giveBack(std::move(client));
    return answer;
}
