// Whole-file writes: a good file is replaced whole or not at all.
#include "FileSizeLimit.h"
#include "core/base/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(WholeFile, ReplacesTheFileOrLeavesItAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.conf");
    std::string problem;
    ASSERT_TRUE(writeWholeFile(path.toStdString(), "first", &problem)) << problem;
    EXPECT_EQ(contents(path), "first");
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0) << "the user's alone";

    // A file size limit makes the write fail part way, as a full disk does.
    bool written = true;
    {
        const FileSizeLimit nearlyFull(4096);
        ASSERT_TRUE(nearlyFull.set());
        written = writeWholeFile(path.toStdString(), std::string(10000, 'x'), &problem);
    }
    EXPECT_FALSE(written);
    EXPECT_NE(problem.find("cannot write"), std::string::npos) << problem;
    EXPECT_EQ(contents(path), "first");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.conf"})
        << "nothing half-written is left";

    EXPECT_FALSE(writeWholeFile(dir.filePath("missing/x").toStdString(), "y", &problem));
    EXPECT_FALSE(problem.empty());
}
