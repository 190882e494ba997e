#pragma once

#include "S3Client.h"
#include "UploadStore.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <signal.h>

#include <memory>
#include <optional>

// A real S3-compatible store on 127.0.0.1: OpenStack Swift with its S3 layer, brought up by
// tests/support/swift-s3. Either the one ctest brings up for the s3 tests (its s3.env named by
// KELVANE_TEST_S3_ENV), or one of the caller's own, stopped when this goes.
class SwiftStore {
public:
    static std::unique_ptr<SwiftStore> shared() {
        const QString env = qEnvironmentVariable("KELVANE_TEST_S3_ENV");
        if (env.isEmpty()) return nullptr;
        auto store = std::unique_ptr<SwiftStore>(new SwiftStore);
        store->folder_ = env.section(u'/', 0, -2);
        return store->read() ? std::move(store) : nullptr;
    }
    static std::unique_ptr<SwiftStore> start() {
        auto store = std::unique_ptr<SwiftStore>(new SwiftStore);
        store->own_ = std::make_unique<QTemporaryDir>();
        store->folder_ = store->own_->filePath("swift");
        QProcess up;
        up.start(QStringLiteral(SWIFT_S3), {"up", store->folder_});
        if (!up.waitForFinished(120000) || up.exitCode() != 0) return nullptr;
        return store->read() ? std::move(store) : nullptr;
    }
    ~SwiftStore() {
        if (!own_) return;
        QProcess down;
        down.start(QStringLiteral(SWIFT_S3), {"down", folder_});
        down.waitForFinished(60000);
    }

    // A new bucket of its own, made now.
    S3Client::Config newBucket() const {
        S3Client::Config config = configFor("t" + UploadStore::randomText(9)->toLatin1().toHex());
        S3Client(config).send("PUT", {});
        return config;
    }
    S3Client::Config configFor(const QByteArray& bucket) const {
        S3Client::Config config;
        config.endpoint = endpoint_;
        config.bucket = bucket;
        config.credentials.accessKey = accessKey_;
        config.credentials.secretKey = secretKey_;
        config.credentials.region = region_;
        return config;
    }
    // What a host needs in its environment, and on its command line, for `bucket`.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KELVANE_S3_ACCESS_KEY", QString::fromLatin1(accessKey_));
        env.insert("KELVANE_S3_SECRET_KEY", QString::fromLatin1(secretKey_));
        return env;
    }
    QStringList arguments(const QByteArray& bucket) const {
        return {"--store",     "s3",   "--s3-endpoint", endpoint_,
                "--s3-bucket", bucket, "--s3-region",   QString::fromLatin1(region_)};
    }

    // The gateway that speaks S3 (the last server the bring-up started), which a test may stop,
    // freeze and start again; the stored objects stay.
    void signalGateway(int signal) const { ::kill(gatewayPid(), signal); }
    bool restartGateway() {
        QProcess gateway;
        gateway.setProgram(QStringLiteral("swift-proxy-server"));
        gateway.setArguments({folder_ + "/etc/proxy-server.conf"});
        gateway.setStandardOutputFile(folder_ + "/log/proxy-again.log");
        gateway.setStandardErrorFile(folder_ + "/log/proxy-again.log");
        gateway.startDetached(&restarted_);
        QFile pids(folder_ + "/pids");
        if (!restarted_ || !pids.open(QIODevice::Append)) return false;
        pids.write(QByteArray::number(restarted_) + '\n');
        return true;
    }
    QString endpoint() const { return endpoint_; }

private:
    SwiftStore() = default;
    bool read() {
        QFile env(folder_ + "/s3.env");
        if (!env.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : env.readAll().split('\n')) {
            const QByteArray value = line.mid(line.indexOf('=') + 1);
            if (line.startsWith("S3_ENDPOINT=")) endpoint_ = QString::fromLatin1(value);
            if (line.startsWith("S3_REGION=")) region_ = value;
            if (line.startsWith("S3_ACCESS_KEY=")) accessKey_ = value;
            if (line.startsWith("S3_SECRET_KEY=")) secretKey_ = value;
        }
        return !endpoint_.isEmpty() && !accessKey_.isEmpty() && !secretKey_.isEmpty();
    }
    qint64 gatewayPid() const {
        if (restarted_) return restarted_;
        QFile pids(folder_ + "/pids");
        if (!pids.open(QIODevice::ReadOnly)) return 0;
        return pids.readAll().trimmed().split('\n').last().toLongLong();
    }

    std::unique_ptr<QTemporaryDir> own_;
    QString folder_, endpoint_;
    QByteArray region_ = "us-east-1", accessKey_, secretKey_;
    qint64 restarted_ = 0;
};
