// `kelvane --full`: whole screens straight to a file or the clipboard, with and without a running
// copy, on a real X server.
#include "Kelvane.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

#include <optional>

namespace {

struct Outcome {
    int status = -1;
    QByteArray out, errors;
};

Outcome kelvane(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KELVANE_BINARY), arguments);
    Outcome outcome;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.errors = process.readAllStandardError();
    return outcome;
}

QImage opaque(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// A Kelvane started without a tray says so once in a message: waits for it to come and go, so
// that the screen is the desktop alone again.
bool noteCameAndWent(const XServer& x) {
    const QString note = QStringLiteral("Kelvane Message");
    return waitFor([&] { return x.find(note, true).has_value(); }, 10000) &&
           waitFor([&] { return !x.find(note, true); }, 15000);
}

}  // namespace

class FullShotTest : public EndToEnd {};

// Every pixel of the screens, all of them side by side or one, as PNG or JPEG, whether Kelvane
// runs or not.
TEST_F(FullShotTest, TheFileHoldsExactlyTheScreensPixels) {
    XServer x(QStringLiteral("2048x768"), {QRect(0, 0, 1024, 768), QRect(1024, 0, 1024, 768)});
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(x.run(QStringLiteral("xsetroot"), {"-solid", "#336699"}));
    TestWindow left(x, QRect(100, 100, 300, 200), 0xcc3322);
    TestWindow right(x, QRect(1500, 300, 200, 200), 0x22aa44);
    ASSERT_TRUE(waitFor([&] {
        const QImage shown = x.grab();
        return near(shown.pixel(250, 200), 0xcc3322) && near(shown.pixel(1600, 400), 0x22aa44);
    }));
    const QImage root = opaque(x.grab());
    QTemporaryDir out;

    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "through the running copy" : "alone");
        FreshSession alone(x);
        std::optional<Kelvane> copy;
        if (running) {
            copy.emplace(x);
            ASSERT_TRUE(copy->startedOk());
            ASSERT_TRUE(noteCameAndWent(x));
        }
        const QProcessEnvironment environment = running ? copy->environment() : alone.environment;
        const QString all = out.filePath(QStringLiteral("all-%1.png").arg(running));
        Outcome made = kelvane(environment, {"--full", "--output", all});
        EXPECT_EQ(made.status, 0) << made.errors.toStdString();
        EXPECT_EQ(made.out, (all + '\n').toUtf8());
        EXPECT_EQ(opaque(QImage(all)), root);
        if (running) {
            // The first grab made the shared memory; a later one reads through it again.
            QThread::msleep(1500);
            made = kelvane(environment, {"--full", "--output", all});
            EXPECT_EQ(made.status, 0) << made.errors.toStdString();
            EXPECT_EQ(opaque(QImage(all)), root);
        }

        // A relative name is the caller's folder, not the running copy's.
        QProcessEnvironment here = environment;
        const QString second = out.filePath(QStringLiteral("second-%1.png").arg(running));
        QProcess inFolder;
        inFolder.setProcessEnvironment(here);
        inFolder.setWorkingDirectory(out.path());
        inFolder.start(QStringLiteral(KELVANE_BINARY),
                       {"--full", "--screen", "1", "--output", QFileInfo(second).fileName()});
        ASSERT_TRUE(inFolder.waitForFinished(20000));
        EXPECT_EQ(inFolder.exitCode(), 0) << inFolder.readAllStandardError().toStdString();
        EXPECT_EQ(opaque(QImage(second)), root.copy(1024, 0, 1024, 768));

        const QString jpeg = out.filePath(QStringLiteral("first-%1.jpg").arg(running));
        made = kelvane(environment, {"--full", "--screen", "0", "--output", jpeg});
        EXPECT_EQ(made.status, 0) << made.errors.toStdString();
        QFile written(jpeg);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.read(3).startsWith("\xff\xd8\xff"));  // JPEG, by its name
        const QImage first(jpeg);
        EXPECT_EQ(first.size(), QSize(1024, 768));
        EXPECT_TRUE(near(first.pixel(250, 200), 0xcc3322, 12));

        made = kelvane(environment, {"--full", "--screen", "2", "--output", jpeg + ".png"});
        EXPECT_EQ(made.status, 1);
        EXPECT_EQ(made.errors, "kelvane: there is no screen 2; the screens are 0 to 1\n");
        EXPECT_FALSE(QFile::exists(jpeg + ".png"));

        // An area across both screens, the frontmost window, and an area past the desktop.
        const QString area = out.filePath(QStringLiteral("area-%1.png").arg(running));
        made = kelvane(environment, {"--full", "--area", "900,50,301,203", "--output", area});
        EXPECT_EQ(made.status, 0) << made.errors.toStdString();
        EXPECT_EQ(opaque(QImage(area)), root.copy(900, 50, 301, 203));
        const QString window = out.filePath(QStringLiteral("window-%1.png").arg(running));
        made = kelvane(environment, {"--full", "--window", "--output", window});
        EXPECT_EQ(made.status, 0) << made.errors.toStdString();
        EXPECT_EQ(opaque(QImage(window)), root.copy(1500, 300, 200, 200));
        made = kelvane(environment, {"--full", "--area", "2000,0,100,100", "--output", area});
        EXPECT_EQ(made.status, 1);
        EXPECT_EQ(made.errors,
                  "kelvane: the area 2000,0,100,100 is not all on the desktop, which is "
                  "0,0,2048,768\n");
    }
}

// A start with no copy running writes the file without Qt: it numbers, places and scales the
// screens as the running copy does, byte for byte, with the primary screen listed last and
// screens of two heights, which leave a gap that the picture shows black.
TEST_F(FullShotTest, AloneOrThroughTheRunningCopyTheFileIsTheSame) {
    XServer x(QStringLiteral("1000x400"));
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(
        x.run(QStringLiteral("xrandr"), {"--setmonitor", "left", "600/150x400/100+0+0", "none"}));
    ASSERT_TRUE(x.run(QStringLiteral("xrandr"),
                      {"--setmonitor", "right", "400/100x300/75+600+0", "screen"}));
    ASSERT_TRUE(x.run(QStringLiteral("xrandr"), {"--output", "screen", "--primary"}));
    TestWindow left(x, QRect(100, 100, 200, 100), 0xcc3322);
    TestWindow right(x, QRect(700, 50, 200, 100), 0x22aa44);
    TestWindow inTheGap(x, QRect(650, 320, 100, 60), 0x2244cc);
    ASSERT_TRUE(waitFor([&] {
        const QImage shown = x.grab();
        return near(shown.pixel(200, 150), 0xcc3322) && near(shown.pixel(800, 100), 0x22aa44) &&
               near(shown.pixel(700, 350), 0x2244cc);
    }));
    const QImage root = opaque(x.grab());
    QImage everyScreen = root;
    for (int y = 300; y < 400; ++y)
        for (int x = 600; x < 1000; ++x) everyScreen.setPixel(x, y, qRgb(0, 0, 0));

    const std::pair<QStringList, QImage> shots[] = {
        {{}, everyScreen},
        {{"--screen", "0"}, root.copy(600, 0, 400, 300)},
        {{"--screen", "1"}, root.copy(0, 0, 600, 400)}};
    // At 1.5, 400 pixels are 267 points, which make 401 pixels again: the file must still hold
    // the screen's own 400.
    for (const auto& [scale, dotsPerMetre] : {std::pair{"2", 5669}, std::pair{"1.5", 4252}}) {
        SCOPED_TRACE(scale);
        QProcessEnvironment scaled;
        scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        QTemporaryDir out;
        QByteArray files[2][3];
        for (const bool running : {false, true}) {
            SCOPED_TRACE(running ? "through the running copy" : "alone");
            FreshSession alone(x);
            QProcessEnvironment environment = alone.environment;
            environment.insert(scaled);
            std::optional<Kelvane> copy;
            if (running) {
                copy.emplace(x, scaled);
                ASSERT_TRUE(copy->startedOk());
                ASSERT_TRUE(noteCameAndWent(x));
                environment = copy->environment();
            }
            for (int i = 0; i < 3; ++i) {
                const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(running).arg(i));
                const Outcome made =
                    kelvane(environment, QStringList{"--full", "--output", path} + shots[i].first);
                EXPECT_EQ(made.status, 0) << made.errors.toStdString();
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                files[running][i] = file.readAll();
                const QImage written = QImage::fromData(files[running][i]);
                EXPECT_EQ(opaque(written), shots[i].second) << i;
                EXPECT_EQ(written.dotsPerMeterX(), dotsPerMetre) << i;
            }
        }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(files[0][i], files[1][i]) << i;
    }
}

// With Kelvane running, the running copy serves the picture and the start ends at once; alone,
// the start itself serves it until another program takes the clipboard.
TEST_F(FullShotTest, TheClipboardIsServedWithAndWithoutARunningCopy) {
    XServer x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(x.run(QStringLiteral("xsetroot"), {"-solid", "#663399"}));
    const QImage root = opaque(x.grab());

    FreshSession alone(x);
    QProcess serving;
    serving.setProcessEnvironment(alone.environment);
    serving.start(QStringLiteral(KELVANE_BINARY), {"--full", "--clipboard"});
    ASSERT_TRUE(waitFor([&] { return !x.clipboard(QStringLiteral("image/png")).isEmpty(); }));
    EXPECT_EQ(opaque(QImage::fromData(x.clipboard(QStringLiteral("image/png")))), root);
    EXPECT_EQ(serving.state(), QProcess::Running);
    // xclip stays behind to serve its text until the X server goes.
    ASSERT_TRUE(
        x.run(QStringLiteral("sh"), {"-c", "printf 'their text' | xclip -selection clipboard -i"}));
    ASSERT_TRUE(serving.waitForFinished(10000));
    EXPECT_EQ(serving.exitCode(), 0);
    EXPECT_EQ(x.clipboard(QStringLiteral("UTF8_STRING")), "their text");

    Kelvane copy(x);
    ASSERT_TRUE(copy.startedOk());
    ASSERT_TRUE(noteCameAndWent(x));
    EXPECT_EQ(copy.runAgain({"--full", "--clipboard"}), 0);
    EXPECT_EQ(opaque(QImage::fromData(x.clipboard(QStringLiteral("image/png")))), root);
}

// Bad requests get one line and a status; nothing is written.
TEST_F(FullShotTest, BadRequestsSayWhatIsWrong) {
    XServer x;
    ASSERT_TRUE(x.ok());
    FreshSession alone(x);
    QTemporaryDir out;
    const QString folderNamedLikeAPicture = out.filePath(QStringLiteral("taken.png"));
    ASSERT_TRUE(QDir().mkpath(folderNamedLikeAPicture));
    QProcessEnvironment noDisplay = alone.environment;
    noDisplay.remove(QStringLiteral("DISPLAY"));
    const QString missing = out.filePath(QStringLiteral("no/such/folder/shot.png"));

    struct Case {
        QProcessEnvironment environment;
        QStringList arguments;
        int status;
        QString error;
    };
    const Case cases[] = {
        {alone.environment,
         {"--full", "--frobnicate"},
         2,
         "kelvane: unknown option --frobnicate (kelvane --help lists the options)\n"},
        {alone.environment,
         {"--full"},
         2,
         "kelvane: --full needs either --output FILE or --clipboard (kelvane --help lists the "
         "options)\n"},
        {alone.environment,
         {"--full", "--output", missing},
         1,
         "kelvane: cannot write " + missing + ": No such file or directory\n"},
        {alone.environment,
         {"--full", "--output", folderNamedLikeAPicture},
         1,
         "kelvane: cannot write " + folderNamedLikeAPicture + ": Filename refers to a directory\n"},
        {noDisplay,
         {"--full", "--clipboard"},
         1,
         "kelvane: cannot reach an X display: DISPLAY is not set\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = kelvane(c.environment, c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(outcome.errors.toStdString(), c.error.toStdString())
            << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(outcome.out.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_TRUE(QFileInfo(folderNamedLikeAPicture).isDir());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("taken.png")});
}
