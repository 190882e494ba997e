/*
 * Unpacks a zip into a folder it makes itself, and writes a zip from a folder, both through
 * libarchive. On the way in, unpack makes the target and opens both ends, unpackInto walks the
 * entries, prepare checks each one and moves its path under the root, and copyData brings over the
 * contents. The bytes left, the entry count and the paths seen last for one unpackInto call. An
 * entry must pass prepare before its header is written, because that call is what creates it on
 * disk. In the other direction, zip collects and sorts the paths and addFile writes a header and
 * contents for each.
 */
#include "core/updates/UpdateArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace UpdateArchive {

namespace {

// archive_free serves reading and writing handles alike and closes one that is still open, so an
// early return needs no cleanup of its own.
struct ArchiveFree {
    void operator()(archive* a) const { archive_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;
// For entries made here with archive_entry_new; the entry a reader hands out belongs to that
// reader.
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

constexpr size_t blockBytes = 64 << 10;
// PERM applies the mode bits without the umask, which is why prepare has to mask them first. The
// flag that refuses absolute paths must stay out: prepare turns each path into an absolute one
// under the root.
constexpr int diskFlags = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                          ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                          ARCHIVE_EXTRACT_NO_OVERWRITE;

Failure refused(const QByteArray& path, const char* why) {
    return Failure{QStringLiteral("%1: %2").arg(QString::fromUtf8(path), QLatin1String(why))};
}

Failure archiveFailure(archive* a) {
    // libarchive gives null when it recorded no error text, hence the general message.
    const char* text = archive_error_string(a);
    return Failure{text ? QString::fromUtf8(text) : QStringLiteral("the archive is damaged")};
}

// Where an entry goes, and how it may be written; nothing stays in the entry that the archive
// chose about owners or special bits. False for an entry that names the folder itself.
Result<bool> prepare(archive_entry* entry, const QByteArray& root, const Limits& limits,
                     QSet<QByteArray>* seen) {
    const char* name = archive_entry_pathname(entry);
    const QByteArray raw = name ? QByteArray(name) : QByteArray();
    const auto path = safePath(raw, limits);
    if (!path) return refused(raw, "a path outside the folder");
    // The folder exists already, so there is nothing to write. This comes before the check for
    // repeats, so "./" may occur more than once.
    if (path->isEmpty() && archive_entry_filetype(entry) == AE_IFDIR) return false;
    // A second entry of one name would be skipped on disk, or would replace what the first made.
    if (seen->contains(*path)) return refused(raw, "an entry twice");
    // The cleaned path is what is remembered, so "a//b" and "./a/b" count as the same entry.
    seen->insert(*path);
    archive_entry_copy_pathname(entry, (root + '/' + *path).constData());
    // A hard link names another entry by its path in the archive, so its target gets the same
    // check and the same root as the entry itself. The folder itself cannot be a target.
    if (const char* hardlink = archive_entry_hardlink(entry)) {
        const auto target = safePath(hardlink, limits);
        if (!target || target->isEmpty()) return refused(raw, "a link to outside the folder");
        archive_entry_copy_hardlink(entry, (root + '/' + *target).constData());
        return true;
    }
    // Drops set-id and sticky bits and write access for group and others: 04777 becomes 0755.
    const mode_t perm = archive_entry_perm(entry) & 0755;
    switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            // The owner needs full access to fill the folder and to delete it later: 0555 becomes
            // 0755.
            archive_entry_set_perm(entry, perm | 0700);
            return true;
        case AE_IFREG:
            if (path->isEmpty()) return refused(raw, "a file without a name");
            // The owner can read and write whatever the archive said: 0444 becomes 0644.
            archive_entry_set_perm(entry, perm | 0600);
            return true;
        case AE_IFLNK: {
            // The target is checked but left as it stands, since a relative link is resolved from
            // where the link lies.
            const char* target = archive_entry_symlink(entry);
            if (path->isEmpty() || !target || !safeLinkTarget(target))
                return refused(raw, "a link to outside the folder");
            return true;
        }
        default:
            return refused(raw, "a device, pipe or socket");
    }
}

// Copies one entry's data, counting it against what is left of the limit.
Status copyData(archive* in, archive* out, qint64* left) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    qint64 expected = 0;
    int status;
    while ((status = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
        // Holes would make a file larger than the bytes counted here.
        if (offset != expected) return Failure{QStringLiteral("a file with holes")};
        // Compared before the block is written, so the limit holds even when an entry delivers
        // more than its header declared.
        if (qint64(size) > *left) return Failure{QStringLiteral("more than the size limit")};
        *left -= qint64(size);
        expected += qint64(size);
        if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK)
            return archiveFailure(out);
    }
    // The loop also ends on errors and warnings; just the end-of-data status means the contents
    // are whole.
    if (status != ARCHIVE_EOF) return archiveFailure(in);
    return succeeded();
}

Status unpackInto(archive* in, archive* out, const QByteArray& root, const Limits& limits) {
    // Shared by all entries: with a limit of 100 bytes, a file of 60 leaves 40 for the rest.
    qint64 left = limits.totalBytes;
    int entries = 0;
    QSet<QByteArray> seen;
    // Owned by the reader and reused for the next header, so it must be neither freed here nor
    // kept past one round.
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(in, &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
        if (++entries > limits.entries) return Failure{QStringLiteral("too many entries")};
        // Turns away an entry by its declared size before anything is created for it; copyData
        // counts the bytes that really arrive.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > left)
            return Failure{QStringLiteral("more than the size limit")};
        const Result<bool> write = prepare(entry, root, limits, &seen);
        if (!write) return write.failure();
        if (!write.value()) continue;
        if (archive_write_header(out, entry) != ARCHIVE_OK) return archiveFailure(out);
        // A hard link shares the contents of its target, so no data is copied for it.
        if (archive_entry_size(entry) > 0 && !archive_entry_hardlink(entry)) {
            if (const Status copied = copyData(in, out, &left); !copied) return copied;
        }
        if (archive_write_finish_entry(out) != ARCHIVE_OK) return archiveFailure(out);
    }
    // An archive that breaks off must not pass for a complete one.
    if (status != ARCHIVE_EOF) return archiveFailure(in);
    // Closing applies folder permissions and times that libarchive holds back until the contents
    // are written, so its result counts too.
    if (archive_write_close(out) != ARCHIVE_OK) return archiveFailure(out);
    return succeeded();
}

}  // namespace

std::optional<QByteArray> safePath(const QByteArray& path, const Limits& limits) {
    if (path.isEmpty() || path.startsWith('/') || path.size() > limits.pathBytes ||
        path.contains('\0'))
        return std::nullopt;
    // Names that are not UTF-8 could not even be removed again through QDir.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when the result becomes a QString, so hasError has to be asked
    // afterwards. Stateless makes a sequence cut off at the end an error as well.
    if (const QString text = utf8(path); utf8.hasError() || text.isEmpty()) return std::nullopt;
    QByteArrayList parts;
    // "./a//b/" gives "a/b" and "./" gives an empty path, while "a/../b" is refused although it
    // would end up inside.
    for (const QByteArray& part : path.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        parts.append(part);
    }
    // Counts the parts that are kept, the file name included: with the default limit 32 pass and
    // 33 do not.
    if (parts.size() > limits.depth) return std::nullopt;
    return parts.join('/');
}

bool safeLinkTarget(const QByteArray& target) {
    if (target.isEmpty() || target.startsWith('/')) return false;
    const QByteArrayList parts = target.split('/');
    // Whole parts are compared, so a name such as "..data" is allowed.
    return std::none_of(parts.begin(), parts.end(), [](const QByteArray& p) { return p == ".."; });
}

Status unpack(const QString& archivePath, const QString& into, const Limits& limits) {
    const QFileInfo target(into);
    if (target.exists() || target.isSymLink())
        return Failure{QStringLiteral("%1 exists already").arg(into)};
    // A link on the way to the folder would be refused by the link check below.
    const QString parent = target.absoluteDir().canonicalPath();
    // mkdir makes one level, so the parent must exist; canonicalPath is empty when it does not.
    if (parent.isEmpty() || !QDir(parent).mkdir(target.fileName()))
        return Failure{QStringLiteral("cannot make %1").arg(into)};
    const QString root = parent + u'/' + target.fileName();
    Archive in(archive_read_new());
    Archive out(archive_write_disk_new());
    // Stands when either handle could not be made.
    Status status = Failure{QStringLiteral("cannot read archives")};
    if (in && out) {
        archive_read_support_format_zip(in.get());
        archive_write_disk_set_options(out.get(), diskFlags);
        if (archive_read_open_filename(in.get(), QFile::encodeName(archivePath).constData(),
                                       blockBytes) != ARCHIVE_OK)
            status = archiveFailure(in.get());
        else
            status = unpackInto(in.get(), out.get(), QFile::encodeName(root), limits);
    }
    // Reached for failures after the folder was made here, so what is deleted is this call's own
    // work.
    if (!status) QDir(root).removeRecursively();
    return status;
}

namespace {

Status addFile(archive* out, const QString& path, const QByteArray& name) {
    struct stat info {};
    const QByteArray local = QFile::encodeName(path);
    // lstat describes a link itself rather than what it points to, so links are stored as links.
    if (::lstat(local.constData(), &info) != 0)
        return Failure{QStringLiteral("cannot read %1").arg(path)};
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_copy_stat(entry.get(), &info);
    archive_entry_copy_pathname(entry.get(), name.constData());
    if (S_ISLNK(info.st_mode)) {
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlink(local.constData(), target.data(), size_t(target.size()));
        // readlink cuts a long target without saying so. A full buffer may therefore be a cut one,
        // and 4095 bytes is the longest accepted.
        if (length <= 0 || length >= target.size())
            return Failure{QStringLiteral("cannot read the link %1").arg(path)};
        target.truncate(length);
        archive_entry_copy_symlink(entry.get(), target.constData());
    } else if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return Failure{QStringLiteral("%1 is not a file, folder or link").arg(path)};
    }
    if (archive_write_header(out, entry.get()) != ARCHIVE_OK) return archiveFailure(out);
    // Folders and links are complete with their header.
    if (!S_ISREG(info.st_mode)) return succeeded();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Failure{QStringLiteral("cannot read %1").arg(path)};
    while (!file.atEnd()) {
        const QByteArray block = file.read(blockBytes);
        // A read that gives nothing before the end, or a write that takes fewer bytes than
        // offered, stops the zip instead of leaving a short file in it.
        if (block.isEmpty() || archive_write_data(out, block.constData(), size_t(block.size())) !=
                                   la_ssize_t(block.size()))
            return archiveFailure(out);
    }
    return succeeded();
}

}  // namespace

Status zip(const QString& folder, const QString& archivePath) {
    const QFileInfo top(folder);
    if (!top.isDir()) return Failure{QStringLiteral("%1 is not a folder").arg(folder)};
    const QDir base = top.absoluteDir();
    QStringList paths{top.absoluteFilePath()};
    QDirIterator walk(top.absoluteFilePath(),
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) paths.append(walk.next());
    // A folder's path is a prefix of the paths in it and so sorts first, which puts its entry
    // ahead of its contents. Sorting also makes the order independent of the file system's.
    std::sort(paths.begin(), paths.end());
    Archive out(archive_write_new());
    if (!out || archive_write_set_format_zip(out.get()) != ARCHIVE_OK ||
        archive_write_open_filename(out.get(), QFile::encodeName(archivePath).constData()) !=
            ARCHIVE_OK)
        return Failure{QStringLiteral("cannot write %1").arg(archivePath)};
    for (const QString& path : paths) {
        // Names are relative to the folder's parent, so they start with the folder's own name, as
        // in "Kelvane.app/bin/kelvane".
        if (const Status added = addFile(out.get(), path, base.relativeFilePath(path).toUtf8());
            !added) {
            QFile::remove(archivePath);
            return added;
        }
    }
    // The zip's central directory is written on closing, so a failure here means an unusable
    // archive.
    if (archive_write_close(out.get()) != ARCHIVE_OK) {
        QFile::remove(archivePath);
        return archiveFailure(out.get());
    }
    return succeeded();
}

}  // namespace UpdateArchive
