/*
 * Tests packing and unpacking of update archives, mostly with zips built in memory through
 * libarchive. `zipOf` writes the entries, `withMode` changes one entry's file type afterwards, and
 * the fixture's `unpack` stores the bytes as a.zip and extracts them into a folder it has cleared
 * first. The tests then look at the returned status and at the disk, since a refused archive must
 * leave no output folder behind. Path and link rules are also tested by themselves, without an
 * archive.
 */
#include "core/updates/UpdateArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One entry of a hand-made archive; `mode` is its file type and permission bits.
struct Item {
    QByteArray path;
    QByteArray data;
    // Type and permissions share one number, so an entry that gives its own mode must name the
    // type too, as in AE_IFREG | 0755.
    unsigned mode = AE_IFREG | 0644;
    QByteArray link = {};  // for a symbolic link
};

// Builds a zip in memory. Each entry needs its path, mode, size and link set before its header is
// written, and its data follows the header.
QByteArray zipOf(const std::vector<Item>& items) {
    // 8 MiB is the room for the finished archive; libarchive doesn't enlarge the buffer.
    QByteArray bytes(8 << 20, '\0');
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, bytes.data(), size_t(bytes.size()), &used);
    for (const Item& item : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_copy_pathname(e, item.path.constData());
        archive_entry_set_mode(e, item.mode);
        archive_entry_set_size(e, item.data.size());
        if (!item.link.isEmpty()) archive_entry_copy_symlink(e, item.link.constData());
        archive_write_header(a, e);
        if (!item.data.isEmpty()) archive_write_data(a, item.data.constData(), item.data.size());
        archive_entry_free(e);
    }
    // Closing writes the central directory, so `used` has its final value only after this, and the
    // truncation has to come later.
    archive_write_close(a);
    archive_write_free(a);
    bytes.truncate(qsizetype(used));
    return bytes;
}

// Zip writers keep only files, folders and links; the kind of another entry is set afterwards in
// the central directory, where readers take it from.
QByteArray withMode(QByteArray zip, const QByteArray& name, unsigned mode) {
    // Each central directory record starts with this signature. The search resumes four bytes on,
    // just past the signature it has found.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0;
         at = zip.indexOf("PK\x01\x02", at + 4)) {
        // Zip numbers are little-endian: the low byte comes first.
        const auto u16 = [&](int offset) {
            return unsigned(uchar(zip[at + offset])) | unsigned(uchar(zip[at + offset + 1])) << 8;
        };
        // The name's length is at offset 28 and the name itself at offset 46. Comparing exactly
        // that many bytes keeps a longer name with the same beginning from matching.
        if (zip.mid(at + 46, u16(28)) != name) continue;
        // The external attributes take up offsets 38 to 41, and Unix tools keep the file mode in
        // their upper half, hence 40 and 41.
        zip[at + 40] = char(mode & 0xff);
        zip[at + 41] = char(mode >> 8);
        return zip;
    }
    // Reports a failure but doesn't stop the test; the zip goes back unchanged.
    ADD_FAILURE() << "no entry " << name.constData();
    return zip;
}

// GoogleTest makes a new object for each test, so each one has a temporary folder of its own.
class UpdateArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Must stay below `dir`, which its initialiser uses. The folder isn't created here, because
    // unpacking refuses one that exists.
    QString into = dir.filePath(QStringLiteral("out"));

    // Each call overwrites the same a.zip. The file is closed on return, so the reader finds all
    // the bytes.
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // Clears the output of an earlier call first; otherwise a second unpack in one test would fail
    // because the folder is there.
    Status unpack(const QByteArray& zip, const UpdateArchive::Limits& limits = {}) {
        QDir(into).removeRecursively();
        return UpdateArchive::unpack(write(zip), into, limits);
    }
    QByteArray read(const QString& relative) {
        QFile file(into + u'/' + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
};

const Item program{"Kelvane.app/bin/kelvane", "#!/bin/sh\n", AE_IFREG | 0755};

}  // namespace

// Single dots, double slashes and a last slash are dropped, while a `..` part is refused even
// where the path would stay inside, as in `a/..`. Dots within a name are fine. Bytes that aren't
// UTF-8 are refused, and so are 1025 bytes or 33 parts; 32 parts still pass.
TEST(UpdateArchivePaths, CleanRelativePathsOnly) {
    const struct {
        QByteArray path;
        std::optional<QByteArray> clean;
    } cases[] = {
        {"Kelvane.app/bin/kelvane", "Kelvane.app/bin/kelvane"},
        {"./Kelvane.app//bin/./kelvane", "Kelvane.app/bin/kelvane"},
        {"Kelvane.app/", "Kelvane.app"},
        {"./", ""},
        {"", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"../x", std::nullopt},
        {"Kelvane.app/../../x", std::nullopt},
        {"a/..", std::nullopt},
        {"..hidden/x", "..hidden/x"},
        {"Kelvane.app/caf\xc3\xa9", "Kelvane.app/caf\xc3\xa9"},
        {"Kelvane.app/shar\xff\xff", std::nullopt},
        {"Kelvane.app\xd1", std::nullopt},
        {QByteArray(1025, 'a'), std::nullopt},
        {QByteArray("a/").repeated(33), std::nullopt},
        {QByteArray("a/").repeated(32), QByteArray("a/").repeated(32).chopped(1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateArchive::safePath(c.path), c.clean) << c.path.left(40).constData();

    for (const char* target : {"lib.so.1", "sub/x", "./x", "a..b"})
        EXPECT_TRUE(UpdateArchive::safeLinkTarget(target)) << target;
    // `sub/../x` would end up inside, but a `..` part is enough to refuse a link.
    for (const char* target : {"", "/usr/bin/sh", "..", "../x", "sub/../x"})
        EXPECT_FALSE(UpdateArchive::safeLinkTarget(target)) << target;
}

TEST_F(UpdateArchiveTest, AFolderMadeByTheToolComesBackWithItsModesAndLinks) {
    const QString app = dir.filePath(QStringLiteral("src/Kelvane.app"));
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/share/kelvane/fonts")));
    QFile exe(app + QStringLiteral("/bin/kelvane"));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.write(QByteArray(300'000, 'k'));
    // Closed before packing, so that all 300,000 bytes are in the file.
    exe.close();
    ::chmod(QFile::encodeName(exe.fileName()).constData(), 04755);
    ASSERT_TRUE(QFile::link(QStringLiteral("kelvane"), app + QStringLiteral("/bin/alias")));
    const QString zip = dir.filePath(QStringLiteral("made.zip"));
    ASSERT_TRUE(UpdateArchive::zip(app, zip).ok());

    ASSERT_TRUE(UpdateArchive::unpack(zip, into).ok());
    EXPECT_EQ(read(QStringLiteral("Kelvane.app/bin/kelvane")), QByteArray(300'000, 'k'));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(into + "/Kelvane.app/bin/kelvane").constData(), &info), 0);
    // 07777 keeps the special bits in the comparison: packed as 04755, the file must come out as
    // 0755.
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "executable, without the set-user-ID bit";
    // The link holds just `kelvane`; symLinkTarget gives it as an absolute path, resolved from the
    // link's own folder.
    EXPECT_EQ(QFileInfo(into + "/Kelvane.app/bin/alias").symLinkTarget(),
              into + "/Kelvane.app/bin/kelvane");
    // Nothing was put into this folder, so the archive has to carry empty folders as well.
    EXPECT_TRUE(QFileInfo(into + "/Kelvane.app/share/kelvane/fonts").isDir());
    // The tool refuses to overwrite.
    EXPECT_FALSE(UpdateArchive::zip(app, zip + QStringLiteral("/nope")).ok());
}

TEST_F(UpdateArchiveTest, RefusedArchivesLeaveNothingAnywhere) {
    const QByteArray fine = zipOf({program});
    const QByteArray special = zipOf({program, {"Kelvane.app/special", "x"}});
    // An empty `message` is found in any text, so those cases check only that the archive is
    // refused.
    const struct {
        const char* what;
        QByteArray zip;
        const char* message;  // part of the failure's text
    } cases[] = {
        {"absolute path", zipOf({program, {"/tmp/kelvane-test-absolute", "x"}}), "outside"},
        {"climbs out", zipOf({program, {"Kelvane.app/../../escaped", "x"}}), "outside"},
        {"link to an absolute path",
         zipOf({program, {"Kelvane.app/l", {}, AE_IFLNK | 0777, "/etc/passwd"}}), "link"},
        {"link climbing out", zipOf({program, {"Kelvane.app/l", {}, AE_IFLNK | 0777, "../../x"}}),
         "link"},
        {"writes through its own link",
         zipOf({program,
                {"Kelvane.app/l", {}, AE_IFLNK | 0777, "bin"},
                {"Kelvane.app/l/other", "x"}}),
         ""},
        {"an entry twice", zipOf({program, {"Kelvane.app/bin/kelvane", "again"}}), "twice"},
        {"a character device", withMode(special, "Kelvane.app/special", S_IFCHR | 0644), "device"},
        {"a block device", withMode(special, "Kelvane.app/special", S_IFBLK | 0644), "device"},
        {"a socket", withMode(special, "Kelvane.app/special", S_IFSOCK | 0644), "device"},
        {"not a zip", QByteArray("this is not an archive at all"), ""},
        {"cut short", fine.left(fine.size() / 2), ""},
    };
    for (const auto& c : cases) {
        const Status status = unpack(c.zip);
        ASSERT_FALSE(status.ok()) << c.what;
        EXPECT_TRUE(status.failure().message.contains(QLatin1String(c.message)))
            << c.what << ": " << status.failure().message.toStdString();
        // Where the good program entry comes before the bad one, it may already have been
        // unpacked; the whole folder must be gone all the same.
        EXPECT_FALSE(QFileInfo::exists(into)) << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/kelvane-test-absolute")));
    // From out/Kelvane.app, two steps up lead to `dir`, so this is where the climbing entry would
    // have landed. The next line looks one level higher.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escaped"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).absoluteFilePath("../escaped")));

    // The good entry alone unpacks, so the refusals above come from what was added or changed.
    ASSERT_TRUE(unpack(fine).ok());
    EXPECT_EQ(read(QStringLiteral("Kelvane.app/bin/kelvane")), "#!/bin/sh\n");

    // Calls the class directly, because the fixture's `unpack` would remove the folder first.
    EXPECT_FALSE(UpdateArchive::unpack(write(fine), into).ok()) << "the folder exists already";

    // The zip reader takes an entry marked as a pipe for a plain file: no pipe is made.
    ASSERT_TRUE(unpack(withMode(special, "Kelvane.app/special", S_IFIFO | 0644)).ok());
    EXPECT_TRUE(QFileInfo(into + QStringLiteral("/Kelvane.app/special")).isFile());
}

TEST_F(UpdateArchiveTest, TheLimitsHoldWhateverTheArchiveClaims) {
    UpdateArchive::Limits limits;
    limits.totalBytes = 1 << 20;
    limits.entries = 10;
    // Zeros compress to almost nothing: the bytes written count, not the archive's size.
    const QByteArray bomb = zipOf({{"Kelvane.app/zeros", QByteArray(4 << 20, '\0')}});
    EXPECT_LT(bomb.size(), 64 << 10);
    EXPECT_FALSE(unpack(bomb, limits).ok());
    EXPECT_FALSE(QFileInfo::exists(into));

    std::vector<Item> many;
    for (int i = 0; i < 11; ++i) many.push_back({"Kelvane.app/" + QByteArray::number(i), "x"});
    EXPECT_FALSE(unpack(zipOf(many), limits).ok());
    // Eleven entries are one too many; without the last, exactly ten pass.
    many.pop_back();
    EXPECT_TRUE(unpack(zipOf(many), limits).ok());

    // The limit itself is allowed, and sizes add up across entries: 100 bytes pass, 60 + 41 = 101
    // don't.
    limits.totalBytes = 100;
    EXPECT_TRUE(unpack(zipOf({{"Kelvane.app/a", QByteArray(100, 'a')}}), limits).ok());
    EXPECT_FALSE(unpack(zipOf({{"Kelvane.app/a", QByteArray(60, 'a')},
                               {"Kelvane.app/b", QByteArray(41, 'b')}}),
                        limits)
                     .ok());
}
