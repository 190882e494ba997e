#pragma once

#include "host/UploadStore.h"

#include <QString>

#include <mutex>

// Uploads in a folder of their own on this machine: one data file and one small JSON file per
// upload (files/<id>.data, files/<id>.json). The data is written under a temporary name and
// renamed, and the facts after it, so a listed upload is always whole.
class FileStore : public UploadStore {
public:
    explicit FileStore(QString folder);
    // Makes the folder (mode 0700) and removes what an interrupted write left; the reason when
    // it cannot be used.
    Status open();

    Result<QString> put(const StoredFile& file, QByteArrayView bytes) override;
    Result<OpenedFile> open(const QString& id, const QDateTime& now) override;
    Result<StoredFile> find(const QString& id, const QDateTime& now) override;
    Status remove(const QString& id) override;
    Result<int> sweep(const QDateTime& now) override;
    Status reachable() override;

private:
    QString path(const QString& id, const char* suffix) const;
    std::optional<StoredFile> read(const QString& id) const;
    std::optional<StoredFile> findLocked(const QString& id, const QDateTime& now);
    bool removeLocked(const QString& id);

    QString folder_;
    std::mutex mutex_;
};
