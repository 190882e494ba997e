#pragma once

#include "host/S3Client.h"
#include "host/UploadStore.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <signal.h>

#include <memory>
#include <optional>
#include <ostream>

// A real S3-compatible store on 127.0.0.1, brought up by a script in tests/support:
// OpenStack Swift with its S3 layer (swift-s3), or Ceph's RADOS Gateway (ceph-rgw). Either the
// one ctest brought up for the s3 tests (in $KELVANE_TEST_S3-swift and $KELVANE_TEST_S3-rgw), or
// one of the caller's own, stopped when this goes.
class TestS3Store {
public:
    enum class Kind { swift, rgw };
    friend void PrintTo(Kind kind, std::ostream* out) {
        *out << (kind == Kind::swift ? "Swift" : "RGW");
    }

    static std::unique_ptr<TestS3Store> shared(Kind kind) {
        const QString prefix = qEnvironmentVariable("KELVANE_TEST_S3");
        if (prefix.isEmpty()) return nullptr;
        auto store = std::unique_ptr<TestS3Store>(new TestS3Store(kind));
        store->folder_ =
            prefix + (kind == Kind::swift ? QStringLiteral("-swift") : QStringLiteral("-rgw"));
        return store->read() ? std::move(store) : nullptr;
    }
    static std::unique_ptr<TestS3Store> start(Kind kind) {
        auto store = std::unique_ptr<TestS3Store>(new TestS3Store(kind));
        store->own_ = std::make_unique<QTemporaryDir>();
        store->folder_ = store->own_->filePath("store");
        QProcess up;
        up.start(store->script(), {"up", store->folder_});
        if (!up.waitForFinished(120000) || up.exitCode() != 0) return nullptr;
        return store->read() ? std::move(store) : nullptr;
    }
    // The shared one when there is one, else one of the caller's own.
    static std::unique_ptr<TestS3Store> sharedOrStarted(Kind kind) {
        auto store = shared(kind);
        return store ? std::move(store) : start(kind);
    }
    ~TestS3Store() {
        if (!own_) return;
        QProcess down;
        down.start(script(), {"down", folder_});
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

    // Swift's gateway that speaks S3 (the last server the bring-up started), which a test may
    // stop, freeze and start again; the stored objects stay.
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
    explicit TestS3Store(Kind kind) : kind_(kind) {}
    QString script() const {
        return QStringLiteral(KELVANE_TEST_SUPPORT) +
               (kind_ == Kind::swift ? QStringLiteral("/swift-s3") : QStringLiteral("/ceph-rgw"));
    }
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

    Kind kind_;
    std::unique_ptr<QTemporaryDir> own_;
    QString folder_, endpoint_;
    QByteArray region_ = "us-east-1", accessKey_, secretKey_;
    qint64 restarted_ = 0;
};
