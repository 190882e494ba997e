#pragma once

#include "core/base/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One stored upload's facts. The delete token is kept only as its SHA-256.
struct StoredFile {
    QString id;
    bool encrypted = false;
    QDateTime expires;
    QByteArray tokenHash;
    qint64 size = 0;
};

// The bytes of one upload, read in pieces while they are sent, so a large one is never held
// whole.
class StoredBytes {
public:
    virtual ~StoredBytes() = default;
    using Sink = std::function<bool(const char* data, size_t size)>;
    // Gives `sink` the bytes from `offset` on, `length` of them: all, or false. False too when
    // `sink` refuses some.
    virtual bool read(qint64 offset, qint64 length, const Sink& sink) = 0;
};

struct OpenedFile {
    StoredFile facts;
    std::shared_ptr<StoredBytes> bytes;
};

// Where the host keeps uploads. Every call may fail; the failure's status is what the host
// answers with: 404 for an upload that does not exist (or has expired), 503 when the storage
// cannot be reached or refuses, 507 when it is full. Safe from any thread.
class UploadStore {
public:
    virtual ~UploadStore() = default;

    // Keeps `bytes` with the facts in `file` (its id is ignored); the upload's id.
    virtual Result<QString> put(const StoredFile& file, QByteArrayView bytes) = 0;
    // An upload that has not expired by `now`, facts and bytes.
    virtual Result<OpenedFile> open(const QString& id, const QDateTime& now) = 0;
    // Its facts only.
    virtual Result<StoredFile> find(const QString& id, const QDateTime& now) = 0;
    virtual Status remove(const QString& id) = 0;
    // Deletes every upload expired by `now`; how many.
    virtual Result<int> sweep(const QDateTime& now) = 0;
    // Whether the storage can be used now, for a health check.
    virtual Status reachable() = 0;

    // Random bytes as URL-safe text, no padding; none when the system has no randomness.
    static std::optional<QString> randomText(int bytes);
    // Ids are URL-safe text of 16 to 64 characters.
    static bool isId(QStringView id);
    static Failure notFound();
};
