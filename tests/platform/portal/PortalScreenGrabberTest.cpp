// What the screenshot portal answers, read with suspicion; the portal itself is the Wayland
// end-to-end tests'.
#include "platform/portal/PortalScreenGrabber.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PortalScreenGrabber, OnlyAPngOfTheDesktopFromThePortalsFoldersIsReadAndThenRemoved) {
    // Only the first folder is on the list of allowed ones; the second stands for the rest of the
    // disk.
    QTemporaryDir portal, elsewhere;
    const QStringList folders{portal.path()};
    const QSize desktop(64, 40);
    QImage picture(desktop, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // Gives the path back so that a file can be written and named in one statement; a failed save
    // is reported but does not end the test.
    const auto write = [&](const QString& path, const QImage& image, const char* format) {
        EXPECT_TRUE(image.save(path, format)) << path.toStdString();
        return path;
    };

    const QString good = write(portal.filePath("Screenshot.png"), picture, "PNG");
    const Result<QImage> read = PortalScreenGrabber::readAnswer(good, folders, desktop);
    ASSERT_TRUE(read.ok()) << read.failure().message.toStdString();
    // QImage's comparison counts the format too, and a PNG may load in another one than RGB32,
    // hence the conversion.
    EXPECT_EQ(read.value().convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_FALSE(QFile::exists(good)) << "the portal's file is removed once read";

    const QString outside = write(elsewhere.filePath("Screenshot.png"), picture, "PNG");
    // The link itself lies in the allowed folder and only its target is outside, so comparing the
    // path as written would let it through.
    const QString link = portal.filePath("link.png");
    QFile::link(outside, link);
    const QString wrongSize =
        write(portal.filePath("small.png"), picture.copy(0, 0, 32, 20), "PNG");
    const QString notPng = write(portal.filePath("shot.jpg"), picture, "JPEG");
    // Named like a PNG but holding plain text: the name must not count as proof of the contents.
    QFile text(portal.filePath("text.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // Each entry breaks one condition that the good file met. The path with ".." leaves the folder
    // and comes back into it, to a file that does not exist.
    const struct {
        QString path;
        const char* what;
    } refused[] = {
        {outside, "a file outside the portal's folders"},
        {link, "a link out of them"},
        {portal.filePath("../" + QFileInfo(portal.path()).fileName() + "/missing.png"), "none"},
        {portal.path(), "a folder"},
        {wrongSize, "a picture of another size"},
        {notPng, "a JPEG"},
        {text.fileName(), "not a picture at all"},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(PortalScreenGrabber::readAnswer(c.path, folders, desktop).ok()) << c.what;
    // It was offered twice, directly and through the link, and neither refusal may remove it.
    EXPECT_TRUE(QFile::exists(outside)) << "a file outside is never touched";
}

TEST(PortalScreenGrabber, EachScreenIsItsPartOfTheDesktop) {
    // Two screens of 1440 × 900 side by side at scale 2: the right one starts at 1440 * 2 = 2880
    // pixels.
    const QRect desktop(0, 0, 2880, 900);
    EXPECT_EQ(PortalScreenGrabber::pixelsOf(QRect(0, 0, 1440, 900), desktop, 2),
              QRect(0, 0, 2880, 1800));
    EXPECT_EQ(PortalScreenGrabber::pixelsOf(QRect(1440, 0, 1440, 900), desktop, 2),
              QRect(2880, 0, 2880, 1800));
    // A desktop whose left screen starts left of zero.
    EXPECT_EQ(PortalScreenGrabber::pixelsOf(QRect(0, 0, 1280, 720), QRect(-1920, 0, 3200, 1080), 1),
              QRect(1920, 0, 1280, 720));
}
