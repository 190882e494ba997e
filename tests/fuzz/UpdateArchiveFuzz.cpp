// Any bytes as a release archive: unpacking either succeeds with everything inside its folder or
// leaves nothing; the path and link checks hold for the bytes as one entry name.
#include "core/updates/UpdateArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// A folder of this process's own, made once and removed at exit. The folder's name lives as long
// as the folder: a handler registered while the name was being made would run after it was gone.
struct Scratch {
    QString path;
    Scratch() {
        char name[] = "/tmp/kelvane-fuzz-XXXXXX";
        check(mkdtemp(name) != nullptr);
        path = QString::fromLocal8Bit(name);
    }
    ~Scratch() { QDir(path).removeRecursively(); }
};

const QString& work() {
    static const Scratch scratch;
    return scratch.path;
}

// Nothing unpacked may be or point outside the folder.
void checkInside(const QString& root) {
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        check(entry.isDir() || entry.isFile() || entry.isSymLink());
        if (entry.isSymLink() && entry.exists())
            check(entry.canonicalFilePath().startsWith(QFileInfo(root).canonicalFilePath() + u'/'));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    UpdateArchive::Limits limits;
    limits.totalBytes = 1 << 20;
    limits.entries = 200;
    if (const auto path = UpdateArchive::safePath(bytes, limits)) {
        check(!path->startsWith('/') && !path->split('/').contains(".."));
        check(path->size() <= bytes.size());
    }
    if (UpdateArchive::safeLinkTarget(bytes))
        check(!bytes.startsWith('/') && !bytes.split('/').contains(".."));

    const QString archive = work() + QStringLiteral("/input.zip");
    const QString into = work() + QStringLiteral("/out");
    QFile file(archive);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (UpdateArchive::unpack(archive, into, limits).ok()) {
        checkInside(into);
        check(QDir(into).removeRecursively());
    } else {
        check(!QFileInfo::exists(into));
    }
    // Nothing beside the two.
    check(QDir(work()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
          QStringList{"input.zip"});
    return 0;
}
