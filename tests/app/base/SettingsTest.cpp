/*
 * Runs the settings against the real file at the path Settings gives. The fixture clears that path
 * around each test, so none starts with another's values. Tests either put raw text there with
 * writeFile() and read it through Settings, or store through Settings and look at the bytes or
 * permissions on disk. They all share the one path, so two of them must not run at once on the
 * same file.
 */
#include "FileSizeLimit.h"
#include "app/base/Settings.h"

#include "core/ai/AIModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace {

QString settingsFile() {
    return Settings::fileName();
}

// The folder may not exist yet on a first run. A failed ASSERT leaves only this helper, not the
// test that called it.
void writeFile(const QByteArray& contents) {
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// A missing or unreadable file gives the same empty result as an empty one.
QByteArray readFile() {
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(settingsFile()); }
    void TearDown() override {
        // A test may leave a folder, an ordinary file or a named pipe at this path. Each removal
        // that doesn't fit what is there simply does nothing.
        QDir(settingsFile()).removeRecursively();
        QFile::remove(settingsFile());
        ::unlink(QFile::encodeName(settingsFile()).constData());
    }
};

}  // namespace

TEST_F(SettingsTest, AFreshInstallReadsTheFallbacks) {
    EXPECT_FALSE(Settings::boolean(Settings::BrightMode));
    EXPECT_FALSE(Settings::boolean(Settings::ButtonNames));
    EXPECT_FALSE(Settings::boolean(Settings::HidePersonalInfo));
    EXPECT_FALSE(Settings::boolean(Settings::ShowMagnifier));
    // The one switch here that is on by default, so a missing value must not be read as false.
    EXPECT_TRUE(Settings::boolean(Settings::CountUsage));
    EXPECT_EQ(Settings::string(Settings::UploadLifetime), "24h");
    EXPECT_EQ(Settings::updateMode(), Settings::UpdateModeValue::notify);
    EXPECT_TRUE(Settings::stringList(Settings::Keywords).isEmpty());
    EXPECT_TRUE(Settings::data(Settings::Uploads).isEmpty());
    EXPECT_FALSE(Settings::stored(Settings::InstallId));
    EXPECT_EQ(Settings::videoSeconds(), 5);
    EXPECT_FALSE(QFile::exists(settingsFile()));  // reading wrote nothing
}

TEST_F(SettingsTest, WrongTypesReadAsEmptyAndTakeTheFallback) {
    writeFile(
        "[General]\n"
        "BrightMode=banana\n"
        "ButtonNames=true\n"
        "CountUsage=1\n"
        "ShowMagnifier=false\n"
        "UploadLifetime=@ByteArray(1h)\n"
        "AiVideoDuration=seven\n"
        "Keywords=Alice\n"
        "Uploads=not bytes\n"
        "UpdateMode=sometimes\n");
    // Kept to show that reading bad values doesn't tidy them up in the file.
    const QByteArray before = readFile();
    EXPECT_FALSE(Settings::boolean(Settings::BrightMode));
    EXPECT_TRUE(Settings::boolean(Settings::ButtonNames));
    EXPECT_TRUE(Settings::boolean(Settings::CountUsage));  // "1" is no boolean: the fallback
    EXPECT_FALSE(Settings::boolean(Settings::ShowMagnifier));
    EXPECT_EQ(Settings::string(Settings::UploadLifetime), "24h");
    // The plain number has no fallback of its own here: text that is no number gives 0, while
    // videoSeconds() turns a missing value into 5.
    EXPECT_EQ(Settings::integer(Settings::AiVideoDuration), 0);
    EXPECT_EQ(Settings::stringList(Settings::Keywords), QStringList{"Alice"});
    EXPECT_TRUE(Settings::data(Settings::Uploads).isEmpty());
    EXPECT_EQ(Settings::updateMode(), Settings::UpdateModeValue::notify);
    EXPECT_EQ(readFile(), before);
}

TEST_F(SettingsTest, AnUnreadableFileGivesTheFallbacks) {
    // A folder where the file should be cannot be read, even by root.
    QDir().mkpath(settingsFile());
    EXPECT_FALSE(Settings::boolean(Settings::BrightMode));
    EXPECT_EQ(Settings::string(Settings::UploadLifetime), "24h");
    EXPECT_TRUE(QFileInfo(settingsFile()).isDir());
}

TEST_F(SettingsTest, ReadsFreshAtEveryUse) {
    Settings::set(Settings::BrightMode, true);
    EXPECT_TRUE(Settings::boolean(Settings::BrightMode));
    // Another program (or the user with an editor) changes the file.
    writeFile("[General]\nBrightMode=false\nAiVideoDuration=12\nUpdateMode=off\n");
    // The file was changed behind the back of Settings, so a value remembered from set() would
    // still be true.
    EXPECT_FALSE(Settings::boolean(Settings::BrightMode));
    // The stored 12 comes back as 10, as 7 comes back as 5 in the round trip test: callers get an
    // adjusted length, not the raw number.
    EXPECT_EQ(Settings::videoSeconds(), 10);
    EXPECT_EQ(Settings::updateMode(), Settings::UpdateModeValue::off);
}

TEST_F(SettingsTest, AIModelsFollowTheCatalogRules) {
    EXPECT_EQ(Settings::aiChatModel(), "anthropic/claude-sonnet-5.5");
    EXPECT_EQ(Settings::aiEditModel().id, "black-forest-labs/flux-kontext-pro");
    EXPECT_EQ(Settings::aiVideoModel().id, "bytedance/seedance-1-lite");
    EXPECT_EQ(Settings::chatProvider(), Settings::ChatProvider::zentrik);
    // A blank chat model counts as none, a known edit model is taken, and a video model that isn't
    // in the catalog gives way to the default.
    writeFile(
        "[General]\nAiChatModel=\"   \"\nAiEditModel=google/nano-banana\n"
        "AiVideoModel=made/up\nAiChatProvider=openai-compatible\n");
    EXPECT_EQ(Settings::aiChatModel(), "anthropic/claude-sonnet-5.5");
    EXPECT_EQ(Settings::aiEditModel().label, "Nano Banana");
    EXPECT_EQ(Settings::aiVideoModel().label, "Seedance 1 Lite");
    EXPECT_EQ(Settings::chatProvider(), Settings::ChatProvider::openAICompatible);
    Settings::set(Settings::AiChatModel, QStringLiteral("meta/llama-5-vision"));
    EXPECT_EQ(Settings::aiChatModel(), "meta/llama-5-vision");
}

TEST_F(SettingsTest, ValuesSurviveTheirRoundTrip) {
    Settings::set(Settings::Keywords, QStringList{"Alice", "Bob"});
    Settings::set(Settings::Uploads, QByteArray("[{\"id\":1}]"));
    Settings::set(Settings::AiVideoDuration, 7);
    EXPECT_EQ(Settings::stringList(Settings::Keywords), (QStringList{"Alice", "Bob"}));
    EXPECT_EQ(Settings::data(Settings::Uploads), "[{\"id\":1}]");
    EXPECT_EQ(Settings::videoSeconds(), 5);
    // toggle() returns the new value: nothing is stored, so it starts from the fallback false and
    // gives true, then false.
    EXPECT_TRUE(Settings::toggle(Settings::HidePersonalInfo));
    EXPECT_FALSE(Settings::toggle(Settings::HidePersonalInfo));
}

TEST_F(SettingsTest, FilesThatCouldHangOrSwampItAreIgnored) {
    // Over 1 MB: the fallbacks, and nothing written into it.
    writeFile("[General]\nBrightMode=true\nPadding=" + QByteArray(1 << 20, 'x') + "\n");
    EXPECT_FALSE(Settings::boolean(Settings::BrightMode));
    Settings::set(Settings::ButtonNames, true);
    EXPECT_FALSE(readFile().contains("ButtonNames"));
    QFile::remove(settingsFile());

    // A serialized object (here one naming a picture type, found by the fuzz target: it stopped
    // the program) is never rebuilt: the whole file is set aside, as Kelvane never writes one.
    writeFile(
        "[General]\nBrightMode=true\nAiVideoDuration=@Variant(\\0\\0\\0A7f\\0\\070\\x12[G)\n");
    // The good line comes before the bad one, yet it isn't used either: the file is refused as a
    // whole, not value by value.
    EXPECT_FALSE(Settings::boolean(Settings::BrightMode));
    EXPECT_EQ(Settings::videoSeconds(), 5);
    Settings::set(Settings::ButtonNames, true);
    EXPECT_FALSE(readFile().contains("ButtonNames"));
}

// In a program of its own, as at a start: nothing has read the settings before.
TEST_F(SettingsTest, ANamedPipeIsTurnedAwayFromTheFirstRead) {
    // A named pipe would block the first read for ever.
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFile()).constData(), 0600), 0);
    // The read runs on a thread of its own so that the test can stop waiting for it after ten
    // seconds.
    auto read = std::async(std::launch::async, [] {
        return std::pair{Settings::boolean(Settings::BrightMode),
                         Settings::string(Settings::UploadLifetime)};
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked reader go before failing.
        const int writer =
            ::open(QFile::encodeName(settingsFile()).constData(), O_WRONLY | O_NONBLOCK);
        // Opening the writing end frees a reader stuck in open(), and closing it gives that reader
        // an end of file. This has to come before FAIL() returns, because the future's destructor
        // waits for the thread and would hang the test itself.
        if (writer >= 0) ::close(writer);
        FAIL() << "reading settings from a named pipe hangs";
    }
    EXPECT_EQ(read.get(), std::pair(false, QStringLiteral("24h")));
}

TEST_F(SettingsTest, TheFileIsTheUsersAlone) {
    Settings::set(Settings::InstallId, QStringLiteral("1234"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(settingsFile()).constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // An older file readable by others is made private at the next write.
    ::chmod(QFile::encodeName(settingsFile()).constData(), 0644);
    Settings::set(Settings::BrightMode, true);
    ASSERT_EQ(::stat(QFile::encodeName(settingsFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(Settings::string(Settings::InstallId), "1234");
}

// A file size limit stands in for a nearly full disk: the new file cannot be written whole.
TEST_F(SettingsTest, AWriteThatCannotFinishLeavesTheFileAsItWas) {
    // These 3000 bytes make any complete rewrite of the file larger than the 2048 allowed below,
    // even though the value added there is short.
    Settings::set(Settings::Uploads, QByteArray(3000, 'u'));
    Settings::set(Settings::BrightMode, true);
    const QByteArray before = readFile();
    ASSERT_GT(before.size(), 3000);

    {
        // The limit is kept to this block, as the last write of the test has to succeed.
        const FileSizeLimit nearlyFull(2048);
        ASSERT_TRUE(nearlyFull.set());
        Settings::set(Settings::InstallId, QStringLiteral("1234"));
    }

    // Writing straight into the file would have cut it short at the limit, so the same bytes show
    // that the old file is replaced only by a complete new one.
    EXPECT_EQ(readFile(), before);
    EXPECT_EQ(Settings::data(Settings::Uploads), QByteArray(3000, 'u'));
    EXPECT_TRUE(Settings::boolean(Settings::BrightMode));
    // The value that could not be saved isn't kept in memory either, so the program and the file
    // agree.
    EXPECT_FALSE(Settings::stored(Settings::InstallId));
    EXPECT_EQ(QDir(QFileInfo(settingsFile()).absolutePath()).entryList(QDir::Files),
              QStringList{"Kelvane.conf"})
        << "no scratch file is left";
    // One failed write doesn't stop later ones: the same value is stored once there is room.
    Settings::set(Settings::InstallId, QStringLiteral("1234"));
    EXPECT_EQ(Settings::string(Settings::InstallId), "1234");
}
