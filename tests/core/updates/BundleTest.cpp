/*
 * Checks three parts of the updater against real folders and fixed times: how an app folder and
 * its version are recognised, how an installed folder is swapped for a new one, and when a check
 * counts as a day's use. The folder tests build their trees with `put` inside a QTemporaryDir,
 * which removes them at the end. The swap is also run with a rename function that fails on a
 * chosen call. The usage test passes in its clock times, so the real date plays no part.
 */
#include "core/updates/Bundle.h"
#include "core/updates/BundleSwap.h"
#include "core/updates/UsageCount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Makes missing parent folders first. The ASSERT leaves only this helper, so the calling test goes
// on after a failed open. The file is closed by its destructor, so the bytes are written out when
// this returns.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The marker keeps a file that can't be opened apart from an empty one.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

}  // namespace

TEST(Bundle, OnlyAnAppFolderWithItsInfoIsABundle) {
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("Kelvane.app"));
    put(app + QStringLiteral("/bin/kelvane"), "x");
    EXPECT_EQ(Bundle::containing(app + QStringLiteral("/bin/kelvane")), std::nullopt) << "no Info";
    put(app + QStringLiteral("/Info"), "name=Kelvane\nversion=1.0.0\n");
    EXPECT_EQ(Bundle::containing(app + QStringLiteral("/bin/kelvane")), app);
    // Info exists by now, so it is the place of the program, straight in the app folder instead of
    // in bin, that gives no bundle.
    EXPECT_EQ(Bundle::containing(app + QStringLiteral("/kelvane")), std::nullopt);
    put(dir.filePath(QStringLiteral("usr/Info")), "version=1.0.0\n");
    EXPECT_EQ(Bundle::containing(dir.filePath(QStringLiteral("usr/bin/kelvane"))), std::nullopt);
    EXPECT_EQ(Bundle::version(app), "1.0.0");
    EXPECT_EQ(Bundle::version(dir.filePath(QStringLiteral("none.app"))), "0.0.0");

    // Anything but a usable value after a lower-case `version=` gives 0.0.0, as a missing bundle
    // does. White space and a carriage return around the value are dropped.
    const struct {
        QByteArray info;
        const char* version;
    } cases[] = {
        {"version=2.3.4\r\n", "2.3.4"},
        {"# note\nversion= 9.9.9 \n", "9.9.9"},
        {"version=\n", "0.0.0"},
        {"Version=1.0\n", "0.0.0"},
        {"version=1.\xff\n", "0.0.0"},
        {"version=1.0\xd1", "0.0.0"},
        {"version=" + QByteArray(65, '1'), "0.0.0"},
        {"", "0.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Bundle::versionIn(c.info), c.version) << c.info.data();
}

TEST(BundleSwap, TheNewFolderTakesThePlaceOrTheOldOneStays) {
    QTemporaryDir dir;
    const QString installed = dir.filePath(QStringLiteral("Kelvane.app"));
    const QString incoming = dir.filePath(QStringLiteral("new/Kelvane.app"));
    // A swap moves these folders about, so each run starts by building both again.
    const auto reset = [&] {
        QDir(installed).removeRecursively();
        QDir(incoming).removeRecursively();
        put(installed + QStringLiteral("/Info"), "old");
        put(incoming + QStringLiteral("/Info"), "new");
    };

    reset();
    ASSERT_TRUE(BundleSwap::replace(installed, incoming).ok());
    EXPECT_EQ(contents(installed + QStringLiteral("/Info")), "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"Kelvane.app", "new"}))
        << "the old folder is gone";

    // Moving the new one in fails: the old one is back where it was.
    for (const int failingCall : {1, 2}) {
        // Fresh folders and a fresh count for each pass. The chosen call returns false before it
        // renames anything, and the other calls really rename. With 2, the first rename has
        // happened and a third can still succeed, which lets `replace` undo its work.
        reset();
        int calls = 0;
        const auto failing = [&](const QString& from, const QString& to) {
            return ++calls != failingCall && BundleSwap::rename(from, to);
        };
        EXPECT_FALSE(BundleSwap::replace(installed, incoming, failing).ok());
        EXPECT_EQ(contents(installed + QStringLiteral("/Info")), "old") << failingCall;
        EXPECT_EQ(contents(incoming + QStringLiteral("/Info")), "new") << failingCall;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  (QStringList{"Kelvane.app", "new"}));
    }
    // Both folders still exist here, left by the last pass of the loop.
    EXPECT_FALSE(BundleSwap::rename(incoming, installed)) << "never over an existing folder";
}

TEST(UsageCount, OncePerUTCDayWithOneIdentifier) {
    const QDateTime lateEvening(QDate(2026, 12, 16), QTime(23, 30), Qt::UTC);
    // 23:30 plus 3600 seconds is 00:30 UTC on the 17th.
    const QDateTime nextDay = lateEvening.addSecs(3600);
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");

    EXPECT_EQ(UsageCount::forCheck(false, {}, id, lateEvening), std::nullopt);
    // The second argument is the day last counted: the same UTC day gives nothing, the next day
    // gives a new count.
    EXPECT_EQ(UsageCount::forCheck(true, QStringLiteral("2026-12-16"), id, lateEvening),
              std::nullopt);
    EXPECT_EQ(UsageCount::forCheck(true, QStringLiteral("2026-12-16"), id, nextDay),
              (UsageCount{id, QStringLiteral("2026-12-17")}));
    // Midnight in UTC, not in the local time zone.
    const QDateTime tokyo = nextDay.toTimeZone(QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(UsageCount::forCheck(true, {}, id, tokyo)->day, "2026-12-17");

    const auto fresh = UsageCount::forCheck(true, {}, {}, lateEvening);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(UsageCount::isInstallId(fresh->installId)) << fresh->installId.toStdString();
    // A stored identifier in the wrong form is replaced, not sent: upper-case hex, too short, or
    // with a line break that brings a second header.
    for (const QString& stored : {QStringLiteral("0123456789ABCDEF0123456789ABCDEF"),
                                  QStringLiteral("short"), id + QStringLiteral("\nX-Other: 1")})
        EXPECT_NE(UsageCount::forCheck(true, {}, stored, lateEvening)->installId, stored);
}
