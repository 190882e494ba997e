#pragma once

#include "host/S3Client.h"
#include "host/UploadStore.h"

#include <functional>

// Uploads in a bucket of an S3-compatible object store, which any number of hosts may share:
// nothing is kept on this machine. Each upload is one object, written by one PUT with its facts
// in its metadata, under a key that starts with its expiry time (uploads/<seconds>/<random>),
// so a sweep lists only what is due, in order, and stops at the first that is not. The id in
// the link names the key; the metadata's expiry is what counts on reading.
class S3Store : public UploadStore {
public:
    // `log` takes what the store said when it failed, for the operator (never a key or an id).
    S3Store(S3Client::Config config, std::function<void(const QString&)> log);

    Result<QString> put(const StoredFile& file, QByteArrayView bytes) override;
    Result<OpenedFile> open(const QString& id, const QDateTime& now) override;
    Result<StoredFile> find(const QString& id, const QDateTime& now) override;
    Status remove(const QString& id) override;
    Result<int> sweep(const QDateTime& now) override;
    Status reachable() override;

    // The object key an id names; empty for text that is not an id of this store.
    static QByteArray keyOf(QStringView id);
    S3Client& client() { return client_; }

private:
    struct Head {
        StoredFile facts;
        std::string etag;
    };
    Result<Head> head(const QString& id, const QDateTime& now);
    Failure fault(const char* what, const S3Client::Answer& answer);

    S3Client client_;
    std::function<void(const QString&)> log_;
};
