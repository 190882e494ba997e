/*
 * Turns HTTP requests into calls on the upload store and its results into JSON, HTML or raw bytes.
 * An upload passes the rate limit and a check of its content, then is stored with an expiry and
 * the hash of a fresh delete token; the token itself goes out in that one answer. Reading and
 * deleting look the file up by its id and the current time, and deleting also needs the token. The
 * handlers may run on several threads at once, so what they share here, the limiter and the last
 * health result, is locked.
 */
#include "host/HostService.h"

#include "host/SharePage.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>
#include <openssl/crypto.h>

#include <charconv>

namespace {

QByteArray sha256(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256);
}

void answer(httplib::Response& res, int status, const QJsonObject& body) {
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json");
}

void refuse(httplib::Response& res, int status, const char* why) {
    answer(res, status, {{"error", QString::fromUtf8(why)}});
}

void refuse(httplib::Response& res, const Failure& failure) {
    answer(res, failure.status, {{"error", failure.message}});
}

// Looks at the 8-byte PNG signature and no further, so a damaged picture still passes. A shorter
// body compares unequal.
bool isPNG(const std::string& bytes) {
    return bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

// The asked-for lifetime in seconds, within the host's bounds; a missing or unreadable one is a
// day.
int lifetimeSeconds(const std::string& header, int maxHours) {
    long long seconds = HostService::defaultLifetimeSeconds;
    const auto [end, error] =
        std::from_chars(header.data(), header.data() + header.size(), seconds);
    if (header.empty() || error != std::errc() || end != header.data() + header.size())
        seconds = HostService::defaultLifetimeSeconds;
    // With 168 hours at most, "10" becomes 60, "7200" stays and "9999999" becomes 604800. "90x"
    // counts as unreadable and gives 86400, which a host with a maximum of 12 hours still cuts to
    // 43200. `maxHours` must be at least 1, since clamp needs its bounds in order.
    return int(
        std::clamp<long long>(seconds, HostService::minLifetimeSeconds, qint64(maxHours) * 3600));
}

}  // namespace

// `limiter_` reads the member, not the moved parameter, so `options_` must stay declared before
// it. The store is held by reference and must outlive this object.
HostService::HostService(UploadStore& store, Options options)
    : store_(store), options_(std::move(options)), limiter_(options_.uploadsPerMinute) {}

// The handlers keep `this`, so the service must outlive the server's use of them.
void HostService::route(httplib::Server& server) {
    // On a HostServer's router this replaces the limit its constructor set; RequestHead goes on
    // judging by its own `maxBody`, so the smaller of the two decides.
    server.set_payload_max_length(size_t(options_.maxBytes));
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cache-Control", "no-store"}});
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // httplib also calls this for errors that a handler has already answered; their JSON or
        // HTML must stay.
        if (!res.body.empty()) return;
        if (res.status == 413) return refuse(res, 413, "the upload is larger than this host takes");
        refuse(res, res.status, res.status == 404 ? "not found" : "the request was refused");
    });

    server.Post("/api/files", [this](const httplib::Request& req, httplib::Response& res) {
        // Counted before the content is checked, so uploads refused below use up the allowance
        // too.
        if (!limiter_.allow(req.remote_addr))
            return refuse(res, 429, "too many uploads from this address; try again in a minute");
        const bool encrypted = req.get_header_value("X-Encrypted") == "1";
        // A sealed body is judged by its length alone: 27 bytes are refused, 28 pass.
        if (encrypted ? req.body.size() < 28 : !isPNG(req.body))
            return refuse(res, 415,
                          encrypted ? "the sealed upload is too short"
                                    : "an unencrypted upload must be a PNG picture");
        const auto token = UploadStore::randomText(32);
        if (!token) return refuse(res, 500, "no random numbers");
        const int seconds =
            lifetimeSeconds(req.get_header_value("X-Lifetime"), options_.maxLifetimeHours);
        const QDateTime expires = options_.now().toUTC().addSecs(seconds);
        // The store gets the token's hash, so the token cannot be read back from there and a
        // client that loses it cannot ask again.
        const auto id = store_.put({{}, encrypted, expires, sha256(token->toStdString()), 0},
                                   QByteArrayView(req.body.data(), qsizetype(req.body.size())));
        if (!id) return refuse(res, id.failure());
        answer(res, 200,
               {{"url", options_.publicUrl + QStringLiteral("/f/") + id.value()},
                {"id", id.value()},
                {"deleteToken", *token},
                {"expires", expires.toString(Qt::ISODateWithMs)}});
    });

    server.Get(R"(/f/([A-Za-z0-9_-]+))", [this](const httplib::Request& req,
                                                httplib::Response& res) {
        const auto file = store_.open(QString::fromStdString(req.matches[1]), options_.now());
        // A missing file gets a page for people to read; other failures are answered in JSON.
        if (!file && file.failure().status == 404) {
            res.status = 404;
            res.set_content(SharePage::gone().toStdString(), "text/html; charset=utf-8");
            return;
        }
        if (!file) return refuse(res, file.failure());
        const StoredFile& facts = file->facts;
        // An encrypted file without `raw` gets the HTML page instead, and that page's link with
        // `raw` added gives the sealed bytes. An unencrypted one is sent as a picture either way.
        if (req.has_param("raw") || !facts.encrypted) {
            // Sent as read, piece by piece; a read that fails midway ends the connection short of
            // the length announced, so no client takes a part for the whole.
            res.set_content_provider(
                size_t(facts.size), facts.encrypted ? "application/octet-stream" : "image/png",
                [bytes = file->bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                    // httplib calls this after the handler has returned, so the lambda holds its
                    // own `bytes` and must not refer to `file` or `facts`.
                    return bytes->read(
                        qint64(offset), qint64(length),
                        [&](const char* data, size_t size) { return sink.write(data, size); });
                });
            return;
        }
        res.set_header("Content-Security-Policy", SharePage::policy().toStdString());
        res.set_content(SharePage::html(facts.expires).toStdString(), "text/html; charset=utf-8");
    });

    // For a load balancer: whether this host can reach where it keeps uploads.
    server.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
        const Status reachable = health();
        if (!reachable) return refuse(res, reachable.failure());
        answer(res, 200, {{"status", "ok"}});
    });

    server.Delete(R"(/api/files/([A-Za-z0-9_-]+))",
                  [this](const httplib::Request& req, httplib::Response& res) {
                      const QString id = QString::fromStdString(req.matches[1]);
                      const std::string authorization = req.get_header_value("Authorization");
                      const std::string bearer = "Bearer ";
                      const auto file = store_.find(id, options_.now());
                      if (!file) return refuse(res, file.failure());
                      // rfind from position 0 matches just at the start, so "Bearer " must come
                      // first and in this case. Either branch gives 32 bytes, the length the
                      // comparison reads from both sides.
                      const QByteArray given = authorization.rfind(bearer, 0) == 0
                                                   ? sha256(authorization.substr(bearer.size()))
                                                   : QByteArray(32, '\0');
                      // Hashes of equal length, compared in constant time.
                      if (CRYPTO_memcmp(given.constData(), file->tokenHash.constData(), 32) != 0)
                          return refuse(res, 403, "wrong delete token");
                      const Status removed = store_.remove(id);
                      if (!removed) return refuse(res, removed.failure());
                      res.status = 204;
                  });
}

Status HostService::health() {
    // Anyone may ask, as often as they like: the store is asked at most once a second.
    std::lock_guard lock(healthMutex_);
    const auto now = std::chrono::steady_clock::now();
    // The first call has no result yet and asks the store. After a question at 0 s, a call at 0.9
    // s gets the same result, failure included, and one at 1 s asks again. The lock is held
    // meanwhile, so callers arriving together wait for one answer.
    if (!lastHealth_ || now - healthAsked_ >= std::chrono::seconds(1)) {
        lastHealth_ = store_.reachable();
        healthAsked_ = now;
    }
    return *lastHealth_;
}
