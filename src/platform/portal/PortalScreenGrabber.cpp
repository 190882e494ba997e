/*
 * Asks the portal for one picture of the whole desktop and cuts each screen out of it. `grab` gets
 * the picture from `desktop`, which returns the kept shot or sends a request and passes the named
 * file to `readAnswer`. That function checks the file's place, kind and size before decoding.
 * `desktopLayout` gives both the size the picture must have and the scale for the cut, so the two
 * steps rely on the same reckoning.
 */
#include "platform/portal/PortalScreenGrabber.h"

#include "platform/portal/PortalRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// Far beyond any desktop's PNG; a bigger file is not the portal's picture.
constexpr qint64 largestAnswer = 1ll << 30;

// The desktop in points (the union of the screens) and its pixels per point.
std::pair<QRect, qreal> desktopLayout() {
    // Starts as a null rectangle, which `united` ignores. Screens of 1920 × 1080 at (0,0), scale
    // 1, and 1280 × 720 at (1920,0), scale 2, give 3200 × 1080 points and scale 2, so a picture of
    // 6400 × 2160 is expected.
    QRect all;
    qreal scale = 1;
    for (const QScreen* screen : QGuiApplication::screens()) {
        all = all.united(screen->geometry());
        scale = std::max(scale, screen->devicePixelRatio());
    }
    return {all, scale};
}

bool inside(const QString& path, const QString& folder) {
    // A folder that does not exist has an empty canonical path and holds nothing. `path` must be
    // canonical too, as the comparison is textual; the added slash keeps "/tmp2/a.png" out of
    // "/tmp".
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && (path == root || path.startsWith(root + u'/'));
}

}  // namespace

PortalScreenGrabber::PortalScreenGrabber(int timeoutMs) : timeoutMs_(timeoutMs) {}

QRect PortalScreenGrabber::pixelsOf(const QRect& screen, const QRect& desktop, qreal scale) {
    // Screens left of or above the primary one have negative positions, so the desktop's corner is
    // subtracted first. A screen at (1920,0) in a desktop from (0,0) at scale 2 starts at pixel
    // (3840,0). Fractions widen outwards to whole pixels.
    const QPointF from = QPointF(screen.topLeft() - desktop.topLeft()) * scale;
    return QRectF(from, QSizeF(screen.size()) * scale).toAlignedRect();
}

QStringList PortalScreenGrabber::answerFolders() {
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                        QDir::homePath(), QDir::tempPath(),
                        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)};
    folders.removeAll(QString());
    return folders;
}

Result<QImage> PortalScreenGrabber::readAnswer(const QString& file, const QStringList& folders,
                                               const QSize& size) {
    const QFileInfo info(file);
    const QString path = info.canonicalFilePath();
    const bool allowed = std::any_of(folders.begin(), folders.end(),
                                     [&](const QString& folder) { return inside(path, folder); });
    // The canonical path is empty when the file does not exist. A symbolic link is refused even if
    // its target lies in an allowed folder.
    if (path.isEmpty() || !allowed || !info.isFile() || info.isSymLink())
        return Failure{QStringLiteral("The desktop portal answered with a file Kelvane does not "
                                      "read (%1).")
                           .arg(file)};
    if (info.size() > largestAnswer)
        return Failure{QStringLiteral("The desktop portal's picture is too large to be one.")};
    QImageReader reader(path, "png");
    // Qt counts this limit in megabytes: 2^30 shifted right by 20 is 1024.
    reader.setAllocationLimit(int(largestAnswer >> 20));
    QImage image;
    // The size comes from the header, so a picture of other dimensions is not decoded and ends in
    // the failure below.
    if (reader.size() == size) image = reader.read();
    // Comes after the folder check, so a file elsewhere is left alone; a PNG that failed to decode
    // is removed as well.
    QFile::remove(path);  // written for this capture alone
    if (image.isNull())
        return Failure{QStringLiteral("The desktop portal's picture is not a %1 × %2 PNG of the "
                                      "desktop.")
                           .arg(size.width())
                           .arg(size.height())};
    return image;
}

Result<QImage> PortalScreenGrabber::desktop() {
    if (shot_) return *shot_;
    const auto [area, scale] = desktopLayout();
    const Result<QVariantMap> answer = PortalRequest::call(
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
        {QString()}, {{QStringLiteral("interactive"), false}}, QStringLiteral("a screenshot"),
        timeoutMs_);
    if (!answer) return answer.failure();
    const QUrl uri(answer.value().value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        return Failure{QStringLiteral("The desktop portal's answer names no file.")};
    Result<QImage> read =
        readAnswer(uri.toLocalFile(), answerFolders(), (QSizeF(area.size()) * scale).toSize());
    if (!read) return read;
    // Kept on success alone: after a failure the next `grab` asks the portal again.
    shot_ = read.value();
    // The other screens of this capture are asked for before any event is handled.
    QTimer::singleShot(0, &forgetting_, [this] { shot_.reset(); });
    return read;
}

Result<QImage> PortalScreenGrabber::grab(QScreen* screen) {
    if (!screen) return Failure{QStringLiteral("The screen is gone.")};
    const Result<QImage> whole = desktop();
    if (!whole) return whole;
    const auto [area, scale] = desktopLayout();
    QImage image = whole.value().copy(pixelsOf(screen->geometry(), area, scale));
    image.setDevicePixelRatio(screen->devicePixelRatio());
    return image;
}

QString PortalScreenGrabber::accessAdvice() const {
    return QStringLiteral(
        "Kelvane takes screenshots through the desktop's screenshot portal. Allow it when the "
        "desktop asks (GNOME remembers the answer; Settings → Apps → Kelvane changes it), and on "
        "sway and other wlroots desktops install xdg-desktop-portal-gtk beside "
        "xdg-desktop-portal-wlr.");
}
