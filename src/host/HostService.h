#pragma once

#include "host/RateLimiter.h"
#include "host/UploadStore.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace httplib {
class Server;
}

// What the host answers: uploads, their pages and raw bytes, deletes, and its health. The routes
// are put on an httplib server; the work is here so it reads apart from the transport.
class HostService {
public:
    struct Options {
        QString publicUrl;              // how links begin, e.g. https://share.example.org
        qint64 maxBytes = 50 << 20;     // of one upload
        int maxLifetimeHours = 24 * 7;  // longer asks are cut to this
        int uploadsPerMinute = 30;      // per address
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };
    HostService(UploadStore& store, Options options);

    void route(httplib::Server& server);

    static constexpr int defaultLifetimeSeconds = 24 * 3600;
    static constexpr int minLifetimeSeconds = 60;

private:
    Status health();

    UploadStore& store_;
    Options options_;
    RateLimiter limiter_;
    std::mutex healthMutex_;
    std::optional<Status> lastHealth_;
    std::chrono::steady_clock::time_point healthAsked_;
};
