/*
 * Keeps each uploaded file as a pair on disk, the bytes in .data and the facts about them in
 * .json, with the facts deciding whether the upload exists. Hence they are written last and
 * removed first, and open clears away data left without them. A mutex keeps the pair consistent
 * between threads; open takes no lock and would delete the data of a put in progress, so it has to
 * finish before other calls begin. Expired uploads go when find meets them or when sweep runs.
 */
#include "FileStore.h"

#include "base/WholeFile.h"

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

FileStore::FileStore(QString folder)
    : folder_(QDir(folder).absoluteFilePath(QStringLiteral("files"))) {}

// These characters leave out dots and slashes, so an id can't name a path outside the folder or
// run into the suffixes. Methods that take an id from a caller check it before building a path.
bool FileStore::isId(const QString& id) {
    return id.size() >= 16 && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](QChar c) {
               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                      (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
           });
}

QString FileStore::path(const QString& id, const char* suffix) const {
    return folder_ + u'/' + id + QLatin1String(suffix);
}

bool FileStore::open(QString* problem) {
    if (!QDir().mkpath(folder_) ||
        !QFile::setPermissions(QFileInfo(folder_).absolutePath(), QFileDevice::ReadOwner |
                                                                      QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner) ||
        !QFile::setPermissions(
            folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        *problem = QStringLiteral("cannot make or use %1").arg(folder_);
        return false;
    }
    // A data file without its facts was never answered for.
    QDirIterator walk(folder_, {QStringLiteral("*.data")}, QDir::Files);
    while (walk.hasNext()) {
        const QString data = walk.next();
        if (!QFileInfo::exists(data.chopped(5) + QStringLiteral(".json"))) QFile::remove(data);
    }
    // Half-written files carry a suffix after their final name.
    for (const QString& part : QDir(folder_).entryList(
             {QStringLiteral("*.part"), QStringLiteral("*.data.*"), QStringLiteral("*.json.*")},
             QDir::Files))
        QFile::remove(folder_ + u'/' + part);
    return true;
}

bool FileStore::put(const StoredFile& file, const QByteArray& bytes) {
    if (!isId(file.id)) return false;
    // The recorded size is counted from the bytes given. It is stored as a double, which is exact
    // for whole numbers up to 2^53.
    const QJsonObject facts{{"encrypted", file.encrypted},
                            {"expires", file.expires.toUTC().toString(Qt::ISODateWithMs)},
                            {"tokenHash", QString::fromLatin1(file.tokenHash.toHex())},
                            {"size", double(bytes.size())}};
    std::lock_guard lock(mutex_);
    // Each write is checked to the last byte: the facts are what make an upload exist, so they go
    // last, and a failed one takes the data with it.
    const std::string data = QFile::encodeName(path(file.id, ".data")).toStdString();
    if (!writeWholeFile(data, std::string_view(bytes.constData(), size_t(bytes.size())), nullptr))
        return false;
    const QByteArray text = QJsonDocument(facts).toJson(QJsonDocument::Compact);
    if (!writeWholeFile(QFile::encodeName(path(file.id, ".json")).toStdString(),
                        std::string_view(text.constData(), size_t(text.size())), nullptr)) {
        ::unlink(data.c_str());
        return false;
    }
    return true;
}

std::optional<StoredFile> FileStore::read(const QString& id) const {
    QFile json(path(id, ".json"));
    if (!json.open(QIODevice::ReadOnly) || json.size() > maxFactsBytes) return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(json.read(maxFactsBytes)).object();
    StoredFile file{id, o.value("encrypted").toBool(),
                    QDateTime::fromString(o.value("expires").toString(), Qt::ISODateWithMs),
                    QByteArray::fromHex(o.value("tokenHash").toString().toLatin1()),
                    qint64(o.value("size").toDouble())};
    // A missing or garbled expiry or hash turns into an invalid date or a wrong length, so this
    // test also catches text that isn't JSON at all. The 32 bytes are 64 hexadecimal digits in the
    // file.
    if (!file.expires.isValid() || file.tokenHash.size() != 32) return std::nullopt;
    return file;
}

std::optional<StoredFile> FileStore::find(const QString& id, const QDateTime& now) {
    if (!isId(id)) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto file = read(id);
    if (!file) return std::nullopt;
    // The expiry moment itself counts as expired. The lock is already held, hence removeLocked and
    // not remove, which would lock again.
    if (file->expires <= now) {
        removeLocked(id);
        return std::nullopt;
    }
    return file;
}

// Reads by id alone: expiry is judged in find, which locks separately, so the data may be gone by
// the time this is called.
std::optional<QByteArray> FileStore::bytes(const QString& id) {
    if (!isId(id)) return std::nullopt;
    std::lock_guard lock(mutex_);
    QFile data(path(id, ".data"));
    if (!data.open(QIODevice::ReadOnly)) return std::nullopt;
    return data.readAll();
}

// The caller must hold the mutex. The result tells only whether the facts were deleted, so a
// second removal of the same id gives false.
bool FileStore::removeLocked(const QString& id) {
    // The facts go first: without them the upload no longer exists, whatever happens next.
    const bool removed = QFile::remove(path(id, ".json"));
    QFile::remove(path(id, ".data"));
    return removed;
}

bool FileStore::remove(const QString& id) {
    if (!isId(id)) return false;
    std::lock_guard lock(mutex_);
    return removeLocked(id);
}

int FileStore::sweep(const QDateTime& now) {
    std::lock_guard lock(mutex_);
    int removed = 0;
    for (const QString& name : QDir(folder_).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QString id = name.chopped(5);
        const auto file = read(id);
        // Facts that can't be read are swept too, since without a valid expiry they would
        // otherwise stay for good.
        if (!file || file->expires <= now) removed += removeLocked(id) ? 1 : 0;
    }
    return removed;
}
