/*
 * Checks reading picture files from disk: good ones come back whole, and bad ones fail with the
 * exact sentence the user sees. The helpers make a patterned picture, encode it in memory and
 * write the bytes to a temporary folder, so that damaged files can be cut from good ones. All the
 * files are in place before the refusals are checked.
 */
#include "core/images/PictureFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// qRgb keeps the low 8 bits of each part, so the colours wrap: column 37 gives 259, stored as red
// 3.
QImage pattern(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgb(x * 7, y * 5, x ^ y));
    return image;
}

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

// True only when the whole of the bytes was taken. Empty bytes count as success and still create
// the file, which the empty picture case relies on.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

TEST(PictureFile, ReadsPicturesWholeAndRefusesEverythingElseInASentence) {
    QTemporaryDir folder;
    const QString png = folder.filePath("shot.png"), jpeg = folder.filePath("photo.jpg");
    const QImage picture = pattern(QSize(64, 48));
    ASSERT_TRUE(write(png, encoded(picture, "PNG")));
    ASSERT_TRUE(write(jpeg, encoded(picture, "JPEG")));
    // PNG must match pixel for pixel; JPEG changes colours slightly, so only its size is compared.
    EXPECT_EQ(PictureFile::read(png).value().convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(PictureFile::read(jpeg).value().size(), picture.size());
    // WebP support comes from an optional Qt plugin, so it is tried only where Qt can write it.
    if (QImageWriter::supportedImageFormats().contains("webp")) {
        const QString webp = folder.filePath("page.webp");
        ASSERT_TRUE(write(webp, encoded(picture, "WEBP")));
        EXPECT_EQ(PictureFile::read(webp).value().size(), picture.size());
    }

    const QString pipe = folder.filePath("pipe.png"), inside = folder.filePath("folder.png");
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(inside));
    const QByteArray whole = encoded(picture, "PNG"), photo = encoded(picture, "JPEG");
    const std::pair<QString, QByteArray> files[] = {
        {"notes.png", "just some words"},
        {"empty.png", ""},
        {"cut.png", whole.left(whole.size() / 2)},
        {"cut.jpg", photo.left(photo.size() - 40)},
        {"wide.png", encoded(QImage(40'000, 2, QImage::Format_Mono), "PNG")},
    };
    for (const auto& [name, bytes] : files) ASSERT_TRUE(write(folder.filePath(name), bytes));
    const std::pair<QString, QString> refused[] = {
        {"missing.png", "There is no file “missing.png”."},
        {"pipe.png", "“pipe.png” is not a picture file."},
        {"folder.png", "“folder.png” is a folder, not a picture."},
        {"notes.png", "“notes.png” is not a picture Kelvane can read."},
        {"empty.png", "“empty.png” is not a picture Kelvane can read."},
        {"cut.png", "“cut.png” cannot be read: it is damaged or cut short."},
        {"cut.jpg", "“cut.jpg” is cut short: its end is missing."},
        {"wide.png",
         "“wide.png” is 40,000 × 2 pixels; Kelvane opens pictures up to 30,000 pixels a side."},
    };
    // The sentences hold the bare file name, without the temporary folder's path, so they can be
    // compared exactly.
    for (const auto& [name, sentence] : refused) {
        const Result<QImage> read = PictureFile::read(folder.filePath(name));
        ASSERT_FALSE(read.ok()) << name.toStdString();
        EXPECT_EQ(read.failure().message, sentence);
    }
    EXPECT_FALSE(PictureFile::fits(QImage(), "The clipboard").ok());
    EXPECT_EQ(PictureFile::fits(QImage(), "The clipboard").failure().message,
              "The clipboard holds no picture.");
}
