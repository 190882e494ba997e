#pragma once

#include "host/S3Signer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Client;
}

// Signed requests to one bucket of an S3-compatible object store, addressed by path
// (ENDPOINT/BUCKET/KEY), which every such store understands. Connections are kept open and
// reused: at most one per thread with a request under way. Safe from any thread.
class S3Client {
public:
    struct Config {
        QString endpoint;  // http(s)://host[:port], nothing after it
        QByteArray bucket;
        S3Signer::Credentials credentials;
        std::chrono::milliseconds connectTime{3000};
        // The longest the store may keep a request waiting for its next bytes.
        std::chrono::milliseconds stallTime{10000};
    };
    // Why a configuration cannot be used, in a sentence; none when it can.
    static std::optional<QString> problemWith(const Config& config);

    struct Answer {
        int status = 0;  // 0: no answer at all
        std::string transportError;
        std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
        std::string body;                                          // unless streamed
        // A success, and wholly received.
        bool ok() const { return status >= 200 && status < 300 && transportError.empty(); }
        std::string header(const std::string& lowerName) const;
        // What went wrong, for the log: "403 AccessDenied: Access Denied", "no answer (…)".
        QString describe() const;
    };
    using Fields = S3Signer::Fields;

    explicit S3Client(Config config);
    ~S3Client();
    S3Client(const S3Client&) = delete;
    S3Client& operator=(const S3Client&) = delete;

    // A request for `key` (empty: the bucket itself) with `headers` beside the signed ones. Its
    // answer's body is kept whole: for listings, errors and other small answers. A store that is
    // busy or restarting (500, 502, 503, 504), or a connection it closed, gets two more tries.
    Answer send(const QByteArray& method, const QByteArray& key, const Fields& query = {},
                const Fields& headers = {}, QByteArrayView body = {});
    // A GET whose body goes to `sink` in pieces, once `accept` has approved the answer's status
    // and headers. Answers that are not a success are kept whole, and never given to `sink`.
    Answer get(const QByteArray& key, const Fields& headers,
               const std::function<bool(const Answer&)>& accept,
               const std::function<bool(const char*, size_t)>& sink);

    const Config& config() const { return config_; }

private:
    struct Prepared;
    Answer sendOnce(const QByteArray& method, const QByteArray& key, const Fields& query,
                    const Fields& headers, QByteArrayView body);
    Answer getOnce(const QByteArray& key, const Fields& headers,
                   const std::function<bool(const Answer&)>& accept,
                   const std::function<bool(const char*, size_t)>& sink);
    Prepared prepare(const QByteArray& method, const QByteArray& key, const Fields& query,
                     const Fields& headers, QByteArrayView body) const;
    std::unique_ptr<httplib::Client> take();
    void giveBack(std::unique_ptr<httplib::Client> client);

    Config config_;
    std::string origin_;     // scheme://host:port, for the connections
    QByteArray hostHeader_;  // as signed
    std::mutex mutex_;
    std::vector<std::unique_ptr<httplib::Client>> idle_;
};
