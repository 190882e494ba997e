// `kelvane --render-shots FOLDER` as users and CI run it: no display, a settings store of its own.
#include "Kelvane.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace {

// Runs the built program as a child process and holds its exit status, printed lines and picture
// files against fixed expectations. renderShots does one run and returns a ShotsRun; the tests
// compare its lines with allChecks, so a check added, renamed or moved in the program has to
// change there too. The status stays -1 when the program does not start, overruns its time or
// crashes, which matches neither 0 nor 1, the two statuses the tests expect.
struct ShotsRun {
    int status = -1;
    QStringList lines;
    QByteArray errors;
};

ShotsRun renderShots(const QStringList& arguments, const QString& configHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no display to find and no platform chosen by the caller, the program has to manage
    // alone. A QT_QPA_PLATFORM left over from a CI job, say "offscreen", would make that choice
    // for it and hide a failure.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KELVANE_BINARY),
                  QStringList{QStringLiteral("--render-shots")} + arguments);
    ShotsRun run;
    // False after a minute, and also when the program could not be started. The run then goes back
    // with empty lines and errors, and QProcess kills a child that is still running as it is
    // destroyed.
    if (!process.waitForFinished(60000)) return run;
    // An exit code means something only after a normal exit, so a crash becomes -1 too.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Dropping empty parts removes the piece after the last newline, and blank lines with it. The
    // decoding matters for the × in some of the expected lines.
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.errors = process.readAllStandardError();
    return run;
}

// Every check, in the order they run.
const QStringList allChecks{
    "PASS  glass: toolbars on screen",
    "PASS  glass: toolbars don't overlap",
    "PASS  glass: no two buttons overlap",
    "PASS  glass: the result is full resolution (1280×840)",
    "PASS  glass: the pixelated account numbers are unreadable",
    "PASS  names: toolbars on screen",
    "PASS  names: toolbars don't overlap",
    "PASS  names: no two buttons overlap",
    "PASS  names: every name fits its button []",
    "PASS  names: the result is full resolution (1280×840)",
    "PASS  bright: toolbars on screen",
    "PASS  bright: toolbars don't overlap",
    "PASS  bright: no two buttons overlap",
    "PASS  bright: every name fits its button []",
    "PASS  bright: the result is full resolution (1280×840)",
    "PASS  find: \"year\" lights up twice (2)",
    "PASS  find: matches are inside the selection",
    "PASS  find: matches are in reading order",
    "PASS  find: the bar counts them (1 of 2)",
    "PASS  find: Return goes to the next match",
    "PASS  find: a phrase in any case (1)",
    "PASS  find: says when nothing matches",
    "PASS  find: Highlight marks both and closes the bar",
    "PASS  find: the related-words table is in the app",
    "PASS  find: \"fish\" lights up salmon, trout and tuna (3, 1 of 3 related)",
    "PASS  find: an exact match wins over related words",
    "PASS  text: the text bar shows with the Text tool, on screen and clear of the tools",
    "PASS  text: Bold sets the style for new text",
    "PASS  text: Larger steps the size up (28)",
    "PASS  edit: clicking a box's edge picks it",
    "PASS  edit: inside the box is free for other clicks",
    "PASS  edit: clicking the arrow picks it",
    "PASS  edit: Delete removes the picked drawing",
    "PASS  edit: undo brings it back",
    "PASS  loupe: reads the white page as #FFFFFF",
    "PASS  pin: rotating swaps the sides, flipping doesn't",
    "PASS  ask: the chat shows the question and a plain answer",
    "PASS  ask: without a key nothing is sent",
    "PASS  ask: Edit takes the last question back into the box",
    "PASS  zoom: clicking the screenshot opens it big",
};

// A missing file reads as empty, like an empty one. The settings compared below are not empty, so
// a deleted settings file still fails the test.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class SelfTestProgram : public EndToEnd {};

// The whole run passes and writes its fifteen pictures; a second run overwrites them; the user's
// own settings file is left exactly as it was.
TEST_F(SelfTestProgram, EveryCheckPassesAndTheUsersSettingsAreUntouched) {
    QTemporaryDir config, shots;
    const QString settingsFile = config.filePath(QStringLiteral("Kelvane/Kelvane.conf"));
    ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("Kelvane"))));
    const QByteArray settings =
        "[General]\nBrightMode=true\nButtonNames=false\nShowMagnifier=true\n";
    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(settings);
    // Closing flushes the buffer; the child must find the whole text on disk.
    file.close();
    const QString folder = shots.filePath(QStringLiteral("deep/shots"));  // made with its parents

    // The second round meets an existing folder with pictures in it, one of them spoilt.
    for (int round = 0; round < 2; ++round) {
        const ShotsRun run = renderShots({folder}, config.path());
        EXPECT_EQ(run.status, 0) << run.errors.toStdString();
        EXPECT_EQ(run.lines, allChecks);
        // Compared byte for byte: the same values saved in another order or with a key added would
        // fail as well.
        EXPECT_EQ(read(settingsFile), settings);
        // Nothing may appear beside the Kelvane folder; the listing does not go into it.
        EXPECT_EQ(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Kelvane")});
        for (const char* name :
             {"linux-1-hover.png", "linux-2-glass.png", "linux-2-names.png", "linux-2-bright.png",
              "linux-3-result.png", "linux-4-find.png", "linux-5-find-highlighted.png",
              "linux-6-find-related.png", "linux-7-settings.png", "linux-8-ask-ai.png",
              "linux-8-ask-ai-zoom.png", "linux-9-edit-with-ai.png", "linux-10-picked.png",
              "linux-11-magnifier.png", "linux-12-text.png"}) {
            // Null when the file is missing or cannot be decoded, so in round 1 the spoilt picture
            // passes only if it was written anew.
            const QImage picture(QDir(folder).filePath(QString::fromLatin1(name)));
            EXPECT_FALSE(picture.isNull()) << name << " in round " << round;
        }
        EXPECT_EQ(QImage(QDir(folder).filePath("linux-2-glass.png")).size(), QSize(2880, 1800));
        // The same size that the "full resolution" lines in allChecks report.
        EXPECT_EQ(QImage(QDir(folder).filePath("linux-3-result.png")).size(), QSize(1280, 840));
        // Spoilt between the runs: the second writes it again.
        QFile spoilt(QDir(folder).filePath("linux-3-result.png"));
        // WriteOnly truncates, so only this text is left of the picture. The file closes at the
        // end of the loop body, before the next run starts.
        ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly));
        spoilt.write("not a picture");
    }
}

// A folder that cannot be made still runs every check (the status is the checks'); a file where
// the folder should be is refused in one line.
TEST_F(SelfTestProgram, AFolderItCannotUse) {
    QTemporaryDir config, scratch;
    const QString file = scratch.filePath(QStringLiteral("a-file"));
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();

    const ShotsRun refused = renderShots({file}, config.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.lines.isEmpty());
    // The whole of standard error is compared, so one extra warning would fail this.
    EXPECT_EQ(refused.errors,
              QStringLiteral("kelvane: %1 is a file, not a folder for the pictures\n")
                  .arg(file)
                  .toUtf8());

    // A path below a regular file cannot be created by any user, root included, which a folder
    // with its permissions taken away would not ensure.
    const ShotsRun unwritable = renderShots({file + QStringLiteral("/shots")}, config.path());
    EXPECT_EQ(unwritable.status, 0) << unwritable.errors.toStdString();
    EXPECT_EQ(unwritable.lines, allChecks);
}
