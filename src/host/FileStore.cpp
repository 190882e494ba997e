/*
 * Keeps each upload as a data file and a JSON facts file, where the facts decide whether the
 * upload exists. Storing writes the data first and removal deletes the facts first, so an
 * interruption leaves at most leftovers that the opening step clears away at the next start. One
 * mutex covers the operations on uploads; the private helpers that read, look up and delete take
 * no lock and rely on their caller holding it. Expired uploads disappear when they are looked up
 * or swept.
 */
#include "host/FileStore.h"

#include "core/base/WholeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <algorithm>

namespace {

constexpr qint64 maxFactsBytes = 4096;

}  // namespace

// Made absolute once, so a later change of working directory doesn't move the store.
FileStore::FileStore(QString folder)
    : folder_(QDir(folder).absoluteFilePath(QStringLiteral("files"))) {}

QString FileStore::path(const QString& id, const char* suffix) const {
    return folder_ + u'/' + id + QLatin1String(suffix);
}

Status FileStore::open() {
    // Both levels are made private to the owner: for /srv/k the uploads go to /srv/k/files, and
    // /srv/k itself is restricted as well. No lock is taken, so this has to finish before other
    // threads use the store; a put under way would look like an interrupted one.
    if (!QDir().mkpath(folder_) ||
        !QFile::setPermissions(QFileInfo(folder_).absolutePath(), QFileDevice::ReadOwner |
                                                                      QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner) ||
        !QFile::setPermissions(
            folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        return Failure{QStringLiteral("cannot make or use %1").arg(folder_)};
    }
    // A data file without its facts was never answered for.
    QDirIterator walk(folder_, {QStringLiteral("*.data")}, QDir::Files);
    while (walk.hasNext()) {
        const QString data = walk.next();
        // Both suffixes count five characters, so "abc.data" is matched with "abc.json".
        if (!QFileInfo::exists(data.chopped(5) + QStringLiteral(".json"))) QFile::remove(data);
    }
    // Half-written files carry a suffix after their final name.
    for (const QString& part : QDir(folder_).entryList(
             {QStringLiteral("*.part"), QStringLiteral("*.data.*"), QStringLiteral("*.json.*")},
             QDir::Files))
        QFile::remove(folder_ + u'/' + part);
    return succeeded();
}

Result<QString> FileStore::put(const StoredFile& file, QByteArrayView bytes) {
    const auto id = randomText(16);
    if (!id) return Failure{QStringLiteral("no random numbers"), 500};
    // The id and size in `file` are not used: the id is drawn here and the size is that of the
    // bytes given. JSON numbers are doubles, exact for sizes up to 2^53.
    const QJsonObject facts{{"encrypted", file.encrypted},
                            {"expires", file.expires.toUTC().toString(Qt::ISODateWithMs)},
                            {"tokenHash", QString::fromLatin1(file.tokenHash.toHex())},
                            {"size", double(bytes.size())}};
    std::lock_guard lock(mutex_);
    // Each write is checked to the last byte: the facts are what make an upload exist, so they go
    // last, and a failed one takes the data with it.
    const Failure full{QStringLiteral("the host couldn't store the upload"), 507};
    const std::string data = QFile::encodeName(path(*id, ".data")).toStdString();
    if (!writeWholeFile(data, std::string_view(bytes.constData(), size_t(bytes.size())), nullptr))
        return full;
    const QByteArray text = QJsonDocument(facts).toJson(QJsonDocument::Compact);
    if (!writeWholeFile(QFile::encodeName(path(*id, ".json")).toStdString(),
                        std::string_view(text.constData(), size_t(text.size())), nullptr)) {
        ::unlink(data.c_str());
        return full;
    }
    return *id;
}

std::optional<StoredFile> FileStore::read(const QString& id) const {
    QFile json(path(id, ".json"));
    if (!json.open(QIODevice::ReadOnly) || json.size() > maxFactsBytes) return std::nullopt;
    // Broken JSON ends up as an empty object, whose missing date fails the check below.
    const QJsonObject o = QJsonDocument::fromJson(json.read(maxFactsBytes)).object();
    StoredFile file{id, o.value("encrypted").toBool(),
                    QDateTime::fromString(o.value("expires").toString(), Qt::ISODateWithMs),
                    QByteArray::fromHex(o.value("tokenHash").toString().toLatin1()),
                    qint64(o.value("size").toDouble())};
    // The hash must be 32 bytes, that is 64 hex digits in the file. A missing size isn't refused;
    // it reads as 0.
    if (!file.expires.isValid() || file.tokenHash.size() != 32) return std::nullopt;
    return file;
}

// Call with mutex_ held. A lookup can delete: an upload whose expiry equals `now` already counts
// as expired and is removed on the spot.
std::optional<StoredFile> FileStore::findLocked(const QString& id, const QDateTime& now) {
    const auto file = read(id);
    if (!file) return std::nullopt;
    if (file->expires <= now) {
        removeLocked(id);
        return std::nullopt;
    }
    return file;
}

Result<StoredFile> FileStore::find(const QString& id, const QDateTime& now) {
    // The id becomes part of a file name, so it is checked before any path is built from it.
    if (!isId(id)) return notFound();
    std::lock_guard lock(mutex_);
    const auto file = findLocked(id, now);
    if (!file) return notFound();
    return *file;
}

namespace {

// An open data file keeps its bytes readable even when the upload is deleted meanwhile.
class FileBytes : public StoredBytes {
public:
    explicit FileBytes(std::unique_ptr<QFile> file) : file_(std::move(file)) {}
    // Sends the range in pieces of at most 64 KiB: 150000 bytes go out as 65536, 65536 and 18928.
    // A length of 0 succeeds without calling the sink. The file position is shared by all calls,
    // so reads on one object must not overlap.
    bool read(qint64 offset, qint64 length, const Sink& sink) override {
        if (!file_->seek(offset)) return false;
        QByteArray piece(qint64(std::min<qint64>(length, 64 << 10)), Qt::Uninitialized);
        while (length > 0) {
            const qint64 got = file_->read(piece.data(), std::min<qint64>(length, piece.size()));
            // Stops when the file ends early, reading fails or the sink declines; earlier pieces
            // have been delivered by then.
            if (got <= 0 || !sink(piece.constData(), size_t(got))) return false;
            length -= got;
        }
        return true;
    }

private:
    std::unique_ptr<QFile> file_;
};

}  // namespace

Result<OpenedFile> FileStore::open(const QString& id, const QDateTime& now) {
    if (!isId(id)) return notFound();
    std::lock_guard lock(mutex_);
    auto file = findLocked(id, now);
    auto data = std::make_unique<QFile>(path(id, ".data"));
    // Opened under the same lock as the lookup, so no removal or sweep of this store can come
    // between the two.
    if (!file || !data->open(QIODevice::ReadOnly)) return notFound();
    // The real length replaces the recorded one, so ranges are worked out from what can be read.
    file->size = data->size();
    return OpenedFile{*file, std::make_shared<FileBytes>(std::move(data))};
}

bool FileStore::removeLocked(const QString& id) {
    // The facts go first: without them the upload no longer exists, whatever happens next.
    const bool removed = QFile::remove(path(id, ".json"));
    QFile::remove(path(id, ".data"));
    // Only the facts count for the result; a data file that could not be deleted is left for the
    // next start.
    return removed;
}

Status FileStore::remove(const QString& id) {
    if (!isId(id)) return notFound();
    std::lock_guard lock(mutex_);
    if (!removeLocked(id)) return notFound();
    return succeeded();
}

Result<int> FileStore::sweep(const QDateTime& now) {
    std::lock_guard lock(mutex_);
    int removed = 0;
    // The names are collected before the loop, so deleting inside it is fine. Unfinished files
    // such as "abc.json.x" don't match the pattern.
    for (const QString& name : QDir(folder_).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QString id = name.chopped(5);
        const auto file = read(id);
        // Facts that cannot be read are treated like expired ones, since no lookup could ever
        // return that upload.
        if (!file || file->expires <= now) removed += removeLocked(id) ? 1 : 0;
    }
    return removed;
}

Status FileStore::reachable() {
    // Looks only at the folder's type and permissions and writes nothing, so a full disk still
    // passes.
    if (!QFileInfo(folder_).isDir() || !QFileInfo(folder_).isWritable())
        return Failure{QStringLiteral("%1 is missing or not writable").arg(folder_), 503};
    return succeeded();
}
