/*
 * Loads a picture to mark up and lays it on an editor canvas, wording refusals as sentences.
 * read() runs its checks before the costly decoding: file kind and byte count, recognised format,
 * size from the header, JPEG end marker. fits() then measures the decoded picture, and also serves
 * alone for one decoded elsewhere. No state is kept between calls.
 */
#include "core/images/PictureFile.h"

#include "core/images/Images.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QPainter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace PictureFile {

namespace {

QString quoted(const QString& path) {
    return QStringLiteral("“%1”").arg(
        QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName());
}

QString tooLarge(const QString& what, QSize size) {
    const QLocale english(QLocale::English);
    // One arg() call fills all the markers in a single pass; with chained calls, a file named
    // “%2.png” would take in the width.
    return QStringLiteral("%1 is %2 × %3 pixels; Kelvane opens pictures up to %4 pixels a side.")
        .arg(what, english.toString(size.width()), english.toString(size.height()),
             english.toString(largestSide));
}

// The file's bytes: opened without waiting (a pipe with no writer would block an ordinary open)
// and read only when it is a regular file of a sensible size.
Result<QByteArray> bytesOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved at once, since building the messages may change errno.
        const int error = errno;
        if (error == ENOENT)
            return Failure{QStringLiteral("There is no file %1.").arg(quoted(path))};
        return Failure{QStringLiteral("%1 cannot be opened: %2.")
                           .arg(quoted(path), QString::fromLocal8Bit(std::strerror(error)))};
    }
    QFile file;
    // From here the QFile owns the descriptor and closes it on each return below; only a failed
    // takeover needs closing by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure{QStringLiteral("%1 cannot be opened.").arg(quoted(path))};
    }
    struct stat facts {};
    // Asks about the open descriptor, not the path, so the answer holds for the file actually read
    // even if the name is replaced meanwhile.
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode))
        return Failure{S_ISDIR(facts.st_mode)
                           ? QStringLiteral("%1 is a folder, not a picture.").arg(quoted(path))
                           : QStringLiteral("%1 is not a picture file.").arg(quoted(path))};
    if (facts.st_size > largestFile)
        return Failure{
            QStringLiteral("%1 is larger than the 512 MB Kelvane opens.").arg(quoted(path))};
    // Asks for one byte past the limit, so that a file that grew after fstat is refused, not
    // silently cut.
    QByteArray bytes = file.read(largestFile + 1);
    if (bytes.size() > largestFile)
        return Failure{
            QStringLiteral("%1 is larger than the 512 MB Kelvane opens.").arg(quoted(path))};
    return bytes;
}

// A JPEG whose end marker is missing was cut short: Qt would show its lower part grey.
bool cutShortJpeg(const QByteArray& bytes, const QByteArray& format) {
    if (format != "jpeg") return false;
    // An ending of ff d9 00 00 moves `end` back by two and counts as whole; fewer than two bytes
    // left count as cut short.
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0') --end;  // padding some writers add
    return end < 2 || bytes[end - 2] != char(0xff) || bytes[end - 1] != char(0xd9);
}

}  // namespace

Status fits(const QImage& image, const QString& what) {
    if (image.isNull()) return Failure{QStringLiteral("%1 holds no picture.").arg(what)};
    if (image.width() > largestSide || image.height() > largestSide)
        return Failure{tooLarge(what, image.size())};
    return succeeded();
}

Result<QImage> read(const QString& path) {
    const Result<QByteArray> bytes = bytesOf(path);
    if (!bytes) return bytes.failure();
    QBuffer buffer;
    buffer.setData(bytes.value());
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The side limit alone would admit 30,000 × 30,000 pixels, 3.6 GB at 4 bytes each.
    reader.setAllocationLimit(largestDecodedMb);
    const QString what = quoted(path);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return Failure{QStringLiteral("%1 is not a picture Kelvane can read.").arg(what)};
    // Known before any pixels are decoded. A format that cannot tell its size gives an invalid one
    // (-1), which passes here and is left to fits() below.
    const QSize size = reader.size();
    if (size.width() > largestSide || size.height() > largestSide)
        return Failure{tooLarge(what, size)};
    if (cutShortJpeg(bytes.value(), format))
        return Failure{QStringLiteral("%1 is cut short: its end is missing.").arg(what)};
    QImage image = reader.read();
    if (image.isNull())
        return Failure{QStringLiteral("%1 cannot be read: %2.")
                           .arg(what, reader.error() == QImageReader::InvalidDataError
                                          ? QStringLiteral("it is damaged or cut short")
                                          : reader.errorString())};
    if (const Status fit = fits(image, what); !fit) return fit.failure();
    return image;
}

std::optional<QImage> canvas(const QImage& picture, const PixelScale::PictureFit& fit) {
    auto out = Images::makeSurface(fit.canvas, Images::Surface::Opaque);
    if (!out) return std::nullopt;
    out->fill(QColor(0x2b, 0x2b, 0x2b));
    QPainter painter(&*out);
    const QRect area(fit.offset, picture.size());
    // The surface is opaque, so without this the dark grey would show through the picture's
    // transparent parts.
    if (picture.hasAlphaChannel()) painter.fillRect(area, Qt::white);
    painter.drawImage(area.topLeft(), picture);
    // Ended by hand because the painter's destructor would run only after the result is built.
    painter.end();
    return out;
}

}  // namespace PictureFile
