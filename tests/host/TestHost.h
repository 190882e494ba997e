/*
 * Runs the file host's server and service inside the test process, so a test can send it HTTP
 * requests and move its clock. The constructor picks the store, binds a port, builds the service
 * and adds its routes before the thread starts serving, and returns once the server reports that
 * it runs. The destructor ends that thread before the members it uses go.
 */
#pragma once

#include "host/FileStore.h"
#include "host/HostServer.h"
#include "host/HostService.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// The file host's service on 127.0.0.1 in this process, on a port of its own, with a clock the
// test sets; its uploads in a folder of its own, or in the store given.
class TestHost {
public:
    explicit TestHost(HostService::Options options = {}, HostServer::Limits limits = {},
                      std::unique_ptr<UploadStore> store = {})
        : server_([&] {
              // Replaces the body limit the caller gave, so that server and service agree on
              // maxBytes.
              limits.head.maxBody = options.maxBytes;
              return limits;
          }()) {
        if (store) {
            store_ = std::move(store);
        } else {
            auto folder = std::make_unique<FileStore>(dir_.path());
            (void)folder->open();
            store_ = std::move(folder);
        }
        std::string unused;
        // Port 0 lets the system pick a free port; url() needs the result for publicUrl just
        // below.
        port_ = server_.bind("127.0.0.1", 0, &unused);
        options.publicUrl = url({});
        options.now = [this] { return QDateTime::fromMSecsSinceEpoch(now_.load(), Qt::UTC); };
        service_ = std::make_unique<HostService>(*store_, options);
        service_->route(server_.routes());
        thread_ = std::thread([this] { server_.run(); });
        while (!server_.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestHost() {
        server_.stop();
        thread_.join();
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }
    void setNow(const QDateTime& now) { now_ = now.toMSecsSinceEpoch(); }
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(now_.load(), Qt::UTC); }
    UploadStore& store() { return *store_; }
    QString folder() const { return dir_.path(); }

private:
    // Declared before store_, so the folder is removed only after a store that uses it is gone.
    QTemporaryDir dir_;
    std::unique_ptr<UploadStore> store_;
    int port_ = 0;
    HostServer server_;
    std::unique_ptr<HostService> service_;
    // Atomic, as the test may set it while the server's thread reads it.
    std::atomic<qint64> now_{
        QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()};
    std::thread thread_;
};
