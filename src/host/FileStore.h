#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <mutex>
#include <optional>

// One stored upload's facts. The delete token is kept only as its SHA-256.
struct StoredFile {
    QString id;
    bool encrypted = false;
    QDateTime expires;
    QByteArray tokenHash;
    qint64 size = 0;
};

// Where the host keeps uploads: a folder of its own, one data file and one small JSON file per
// upload (files/<id>.data, files/<id>.json). The data is written under a temporary name and
// renamed, and the facts after it, so a listed upload is always whole. Safe from any thread.
class FileStore {
public:
    explicit FileStore(QString folder);
    // Makes the folder (mode 0700) and removes what an interrupted write left; false with the
    // reason when it cannot be used.
    bool open(QString* problem);

    bool put(const StoredFile& file, const QByteArray& bytes);
    // The facts of an upload that has not expired by `now`; an expired one is deleted.
    std::optional<StoredFile> find(const QString& id, const QDateTime& now);
    std::optional<QByteArray> bytes(const QString& id);
    bool remove(const QString& id);
    // Deletes every upload expired by `now`; how many.
    int sweep(const QDateTime& now);

    static bool isId(const QString& id);

private:
    QString path(const QString& id, const char* suffix) const;
    std::optional<StoredFile> read(const QString& id) const;
    bool removeLocked(const QString& id);

    QString folder_;
    std::mutex mutex_;
};
