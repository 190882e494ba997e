#include "Wait.h"
#include "app/base/Desktop.h"
#include "app/base/Hud.h"
#include "app/base/ImageActions.h"
#include "app/base/Settings.h"
#include "core/images/Images.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QWidget>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 40, 40));
    return image;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(ImageActions, CopyKeepsThePixelsOfAPictureAtItsScale) {
    QImage picture(2880, 1800, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkRed);
    picture.setPixel(2879, 1799, qRgb(1, 2, 3));
    picture.setDevicePixelRatio(2);  // as the editor hands it over
    ASSERT_TRUE(ImageActions::copy(picture, 2).ok());
    EXPECT_TRUE(picture.isDetached()) << "the clipboard keeps the PNG, not the pixels";
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat("image/png"));
    EXPECT_EQ(Images::decode(data->data("image/png"))->pixel(2879, 1799), qRgb(1, 2, 3));
    // Asked for as an image (as for another picture format), the PNG's pixels at the scale.
    EXPECT_TRUE(data->hasImage());
    const QImage held = data->imageData().value<QImage>();
    EXPECT_EQ(held.devicePixelRatio(), 2);
    EXPECT_EQ(held.size(), QSize(2880, 1800));
    EXPECT_EQ(held.pixel(0, 0), QColor(Qt::darkRed).rgb());
    EXPECT_EQ(held.pixel(2879, 1799), qRgb(1, 2, 3));
}

// A desktop that drops the copy as the editor closes (GNOME's, now and then) leaves the clipboard
// empty: the picture is offered again once a window of ours has the keyboard. What another
// program put there meanwhile stays.
TEST(ImageActions, ACopyTheDesktopDroppedIsOfferedAgainButNeverOverAnotherOne) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto offered = [&] {
        const QMimeData* data = clipboard->mimeData();
        return data && data->hasFormat("image/png");
    };

    QWidget window;  // ours, with the keyboard
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(ImageActions::copy(picture(40, 30), 2));
    clipboard->clear();  // as the compositor cancelling the selection
    ASSERT_TRUE(offered());
    EXPECT_EQ(Images::decode(clipboard->mimeData()->data("image/png"))->size(), QSize(40, 30));

    ASSERT_TRUE(ImageActions::copy(picture(40, 30), 2));
    clipboard->setText(QStringLiteral("copied elsewhere"));
    clipboard->clear();
    EXPECT_FALSE(offered());
    EXPECT_TRUE(clipboard->text().isEmpty());
}

// Into the folder without asking: the pattern's first free names, in the format chosen; a folder
// that takes nothing leaves the picture on the clipboard, with the reason.
TEST(ImageActions, SavingWithoutAskingTakesFreeNamesOrCopiesInstead) {
    QTemporaryDir folder;
    Settings::set(Settings::SaveFolder, folder.path());
    Settings::set(Settings::SaveNamePattern, QStringLiteral("shot"));
    Settings::set(Settings::SaveFormat, QStringLiteral("png"));
    const auto cleanUp = qScopeGuard([] {
        for (const Settings::Key* key :
             {&Settings::SaveFolder, &Settings::SaveNamePattern, &Settings::SaveFormat})
            Settings::set(*key, QVariant());
    });
    ImageActions::saveToFolder(picture(40, 30), 2);
    ImageActions::saveToFolder(picture(40, 30), 2);
    Settings::set(Settings::SaveFormat, QStringLiteral("jpeg"));
    ImageActions::saveToFolder(picture(40, 30), 2);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              (QStringList{"shot 2.png", "shot.jpg", "shot.png"}));
    EXPECT_EQ(QImageReader(folder.filePath("shot.jpg")).format(), "jpeg");
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(),
              "Saved to " + ImageActions::homeShortened(folder.filePath("shot.jpg")));

    // A folder that is a file.
    QFile blocker(folder.filePath("not a folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    Settings::set(Settings::SaveFolder, blocker.fileName());
    QGuiApplication::clipboard()->clear();
    ImageActions::saveToFolder(picture(40, 30), 2);
    ASSERT_TRUE(HUD::panel());
    const QString said = HUD::panel()->accessibleName();
    EXPECT_TRUE(said.startsWith("Couldn't save: ")) << said.toStdString();
    EXPECT_TRUE(said.endsWith("The screenshot was copied instead.")) << said.toStdString();
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
}

TEST(ImageActions, ProposedName) {
    const QDateTime at(QDate(2025, 1, 31), QTime(14, 3, 22));
    EXPECT_EQ(ImageActions::proposedName(at), "Kelvane 2025-01-31 at 14.03.22.png");
}

TEST(ImageActions, SavingStartsInPicturesElseAtHome) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    EXPECT_EQ(ImageActions::saveFolder(), home.path());
    ASSERT_TRUE(QDir(home.path()).mkdir("Pictures"));
    EXPECT_EQ(ImageActions::saveFolder(), home.filePath("Pictures"));
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(ImageActions, WritesPngOrJpegWithTheScreenDensity) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray format;
    };
    for (const Case& c : {Case{"shot.png", "png"}, Case{"shot.JPG", "jpeg"},
                          Case{"shot.jpeg", "jpeg"}, Case{"shot.tiff", "png"}}) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(ImageActions::writeFile(picture(200, 100), 2, path).ok()) << c.name;
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), c.format) << c.name;
        const QImage read = reader.read();
        EXPECT_EQ(read.size(), QSize(200, 100));
        EXPECT_NEAR(read.dotsPerMeterX() * 0.0254, 144, 0.5) << c.name;
    }
    // Replacing an existing file.
    const QString path = dir.filePath("shot.png");
    ASSERT_TRUE(ImageActions::writeFile(picture(20, 10), 1, path).ok());
    EXPECT_EQ(QImage(path).size(), QSize(20, 10));
}

TEST(ImageActions, NothingIsLostWhenSavingFails) {
    QTemporaryDir dir;
    // Pictures that cannot be written are failures with a reason, never a silent success.
    EXPECT_FALSE(ImageActions::writeFile(QImage(), 1, dir.filePath("none.png")).ok());
    const QString tooWide = dir.filePath("wide.jpg");  // beyond JPEG's 65,535 pixels
    EXPECT_FALSE(ImageActions::writeFile(picture(70000, 1), 1, tooWide).ok());
    EXPECT_FALSE(QFile::exists(tooWide));

    // A disk that fills up says so, and the picture goes to the clipboard instead.
    const QString small = dir.filePath("small");
    QDir().mkpath(small);
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", small});
    if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
        GTEST_SKIP() << "a small disk needs root and mount";
    // Noise does not compress: its PNG is far larger than the disk.
    QImage noisy(300, 300, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, seed = seed * 1664525 + 1013904223);
    // Whatever happens below, the small disk goes again.
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {small}); });
    QGuiApplication::clipboard()->clear();
    ImageActions::saveTo(noisy, 2, small + "/shot.png");
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(),
              "Couldn't save: No space left on device. The screenshot was copied instead.");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(data && data->hasFormat("image/png"));
    EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

TEST(ImageActions, AFailedWriteSaysWhyAndLeavesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/shot.png");
    EXPECT_FALSE(ImageActions::writeFile(picture(20, 10), 1, path).ok());
    // A folder where the file should go: the old contents stay, nothing half written beside it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.png"));
    EXPECT_FALSE(ImageActions::writeFile(picture(20, 10), 1, dir.filePath("taken.png")).ok());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

TEST(ImageActions, PrintsOnePageTurnedToThePicture) {
    QTemporaryDir dir;
    struct Case {
        QSize size;
        bool landscape;
    };
    for (const Case& c :
         {Case{{600, 200}, true}, Case{{300, 300}, false}, Case{{200, 500}, false}}) {
        const QString path = dir.filePath("print.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        ASSERT_TRUE(ImageActions::printTo(printer, picture(c.size.width(), c.size.height()), 2));
        const QByteArray pdf = contents(path);
        EXPECT_EQ(
            pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1)
            << c.size.width();
        const QRegularExpression box(R"(/MediaBox \[\s*0 0 ([\d.]+) ([\d.]+)\s*\])");
        const auto match = box.match(QString::fromLatin1(pdf));
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(1).toDouble() > match.captured(2).toDouble(), c.landscape)
            << c.size.width();
    }
}

// A save says where the file went, with the home folder as "~", and a click on the message shows
// the file in the file manager.
TEST(ImageActions, ASaveSaysWhereAndAClickShowsTheFile) {
    struct Files : FileManager {
        QStringList shown;
        bool reveal(const QString& path) override {
            shown << path;
            return true;
        }
    };
    auto files = std::make_unique<Files>();
    const Files& seen = *files;
    Desktop desktop(std::move(files));
    QTemporaryDir home;
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("HOME", realHome); });
    QDir(home.path()).mkpath("Pictures");
    const QString path = home.filePath("Pictures/Kelvane 2026-12-18 at 14.05.11.png");
    ImageActions::saveTo(picture(20, 10), 1, path);
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(),
              "Saved to ~/Pictures/Kelvane 2026-12-18 at 14.05.11.png");
    QTest::mouseClick(HUD::panel(), Qt::LeftButton);
    EXPECT_EQ(seen.shown, QStringList{path});

    // Only the home folder itself is shortened, not a folder whose name starts the same.
    EXPECT_EQ(ImageActions::homeShortened(home.path() + "2/shot.png"), home.path() + "2/shot.png");
    EXPECT_EQ(ImageActions::homeShortened("/tmp/shot.png"), "/tmp/shot.png");
}

// A picture that cannot be encoded is never said to be copied: neither after Copy nor when a
// failed save or upload falls back on the clipboard.
TEST(ImageActions, APictureThatCannotBeCopiedIsNotSaidToBe) {
    const auto shown = [] { return HUD::panel() ? HUD::panel()->accessibleName() : QString(); };
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_FALSE(ImageActions::copy(QImage(), 1).ok());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << "the clipboard as it was";
    ImageActions::copyAndSay(QImage(), 1);
    EXPECT_EQ(shown(), "The picture could not be copied.");
    EXPECT_EQ(ImageActions::copyInstead(QImage(), 1),
              " The screenshot could not be copied either.");
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::blue);
    EXPECT_EQ(ImageActions::copyInstead(small, 1), " The screenshot was copied instead.");
    ImageActions::copyAndSay(small, 1);
    EXPECT_EQ(shown(), "Copied to clipboard");
}
