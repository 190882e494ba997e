/*
 * Sends pictures and videos to the file host and keeps the list of recent uploads, with its
 * thumbnails and menu. Both send and sendVideo end in succeeded, which either opens a search or
 * records the upload and copies its link. On failure a picture is handed to copyInstead, while a
 * video stays where it is. The list lives in Settings and is decoded anew by each recent(), so
 * changes go through setRecent, which also prunes the thumbnails.
 */
#include "app/uploads/Uploads.h"

#include "app/base/Hud.h"
#include "app/base/ImageActions.h"
#include "app/base/Settings.h"
#include "app/base/SubmenuPlacement.h"
#include "app/uploads/ShareView.h"
#include "core/images/Images.h"
#include "core/net/ClientError.h"
#include "core/updates/Bundle.h"
#include "core/uploads/Kuvari.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

namespace Uploads {

namespace {

// Returned by reference so that setOpener can replace the function. It must be given one that can
// be called, as open() doesn't test for an empty one.
std::function<void(const QUrl&)>& opener() {
    static std::function<void(const QUrl&)> open = [](const QUrl& address) {
        QDesktopServices::openUrl(address);
    };
    return open;
}

void copyLink(const QString& link) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link);
}

// Nothing is lost: the picture goes where a copy would have put it.
void copyInstead(const QImage& image, qreal scale, const QString& why) {
    HUD::show(QStringLiteral("Upload failed: ") + why + ImageActions::copyInstead(image, scale));
}

// The file host's own sentences: the relay's would name the relay and its key.
QString problem(const ClientError& error) {
    // Transport faults are reworded here, except for an upload that is too large, whose own
    // message says more than a hint about the connection.
    if (const auto* transport = std::get_if<HttpFailure>(&error))
        return transport->fault == HttpFault::tooLarge
                   ? transport->message
                   : QStringLiteral("Couldn't reach %1. Check your internet connection.")
                         .arg(Kuvari::hostName());
    return std::get<Failure>(error).message;
}

QString lifetimeText(int hours) {
    return hours == 1 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(hours);
}

// Small pictures of the recent uploads, for their menu: one PNG per upload in the cache
// folder, named by the host's id when it is a plain one.
QString thumbnailPath(const QString& id) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // The id becomes part of a path, so one such as "a/b" gives an empty result, which the callers
    // take as having no thumbnail.
    if (!plain.match(id).hasMatch()) return {};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty()) return {};
    return folder + QStringLiteral("/uploads/") + id + QStringLiteral(".png");
}

void keepThumbnail(const QString& id, const QImage& image) {
    const QString path = thumbnailPath(id);
    if (path.isEmpty() || image.isNull()) return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Fits the picture into 64 by 64 without distorting it: 1280 by 640 becomes 64 by 32. A failed
    // save isn't reported; the menu does without an icon if the file is missing.
    image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(path, "PNG");
}

// Only the listed uploads keep their pictures.
void forgetOtherThumbnails(const QList<Upload>& kept) {
    // The "x" is just an id that passes the pattern, used to learn the folder.
    const QString any = thumbnailPath(QStringLiteral("x"));
    if (any.isEmpty()) return;
    QDir folder(QFileInfo(any).absolutePath());
    QStringList names;
    for (const Upload& upload : kept) names << upload.id + QStringLiteral(".png");
    for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files))
        if (!names.contains(name)) folder.remove(name);
}

void succeeded(Upload upload, const QImage& image, Kind kind, int hours) {
    // A search leaves no trace in the list, on the clipboard or among the thumbnails.
    if (kind == Kind::search) {
        if (const auto search = Kuvari::lensURL(upload.url)) open(*search);
        return;
    }
    upload.uploaded = QDateTime::currentDateTimeUtc();
    // Saved before setRecent, so that its pruning covers this picture too if the stored list
    // doesn't keep the upload.
    keepThumbnail(upload.id, image);
    setRecent(QList<Upload>{upload} + recent());
    // Has to come before the share window, whose headline says the link is already copied.
    copyLink(upload.url);
    if (kind == Kind::link)
        HUD::show(QStringLiteral("Link copied · deletes in ") + lifetimeText(hours));
    else
        ShareView::open(upload.url, upload.expires);
}

}  // namespace

QList<Upload> recent() {
    return Upload::decodeList(Settings::data(Settings::Uploads), QDateTime::currentDateTimeUtc());
}

void setRecent(const QList<Upload>& uploads) {
    Settings::set(Settings::Uploads, Upload::encodeList(uploads));
    // Reads the list back instead of using the argument, so the thumbnails follow what the stored
    // list really decodes to.
    forgetOtherThumbnails(recent());
}

void setOpener(std::function<void(const QUrl&)> open) {
    opener() = std::move(open);
}

void open(const QUrl& address) {
    if (address.isValid()) opener()(address);
}

void send(const QImage& image, Kind kind, qreal scale) {
    send(image, kind, scale, Images::png(image));
}

void send(const QImage& image, Kind kind, qreal scale, const Result<QByteArray>& png) {
    if (!png) return copyInstead(image, scale, png.failure().message);
    // A search needs its picture only briefly, so it gets one hour whatever the lifetime setting
    // says.
    const int hours =
        kind == Kind::search ? 1 : Kuvari::hours(Settings::string(Settings::UploadLifetime));
    HUD::show(kind == Kind::search ? QStringLiteral("Uploading for the search…")
                                   : QStringLiteral("Uploading…"));
    // The picture and its scale travel with the callback, because a failure that comes much later
    // still has to copy them.
    Kuvari().upload(png.value(), hours, kind != Kind::search, Bundle::runningVersion(), qApp,
                    [image, kind, hours, scale](const ClientResult<Upload>& result) {
                        if (result.ok()) return succeeded(result.value(), image, kind, hours);
                        copyInstead(image, scale, problem(result.failure()));
                    });
}

void sendVideo(const QString& path, const QImage& still) {
    const qint64 size = QFileInfo(path).size();
    // The size is rounded up to whole MB, so a video just over the limit isn't shown as being
    // equal to it: with a limit of 100 MB, one byte more reads as 101.
    if (size > largestVideo)
        return HUD::show(
            QStringLiteral("Upload failed: the video is %1 MB, and the file host takes "
                           "%2 MB at most. It stays in %3.")
                .arg((size + (1 << 20) - 1) >> 20)
                .arg(largestVideo >> 20)
                .arg(QFileInfo(path).path()));
    HUD::show(QStringLiteral("Uploading…"));
    // A large file is read on a pool thread to keep the interface responsive.
    QThreadPool::globalInstance()->start([path, still] {
        QFile file(path);
        // The size is tested again, since the file may have grown after the first look.
        const bool read = file.open(QIODevice::ReadOnly) && file.size() <= largestVideo;
        const QByteArray bytes = read ? file.read(largestVideo) : QByteArray();
        // Goes back to the application's thread, where the messages, the settings and the upload
        // are handled.
        QMetaObject::invokeMethod(qApp, [path, still, bytes, read] {
            if (!read || bytes.isEmpty())
                return HUD::show(QStringLiteral("Upload failed: the video couldn't be read."));
            const int hours = Kuvari::hours(Settings::string(Settings::UploadLifetime));
            Kuvari().upload(
                bytes, hours, true, Bundle::runningVersion(), qApp,
                [path, still, hours](const ClientResult<Upload>& result) {
                    // The still stands in for the video as its thumbnail.
                    if (result.ok()) return succeeded(result.value(), still, Kind::link, hours);
                    HUD::show(QStringLiteral("Upload failed: %1 The video stays in %2.")
                                  .arg(problem(result.failure()), QFileInfo(path).path()));
                });
        });
    });
}

void remove(const Upload& upload) {
    Kuvari().remove(upload, qApp, [upload](const ClientResult<Done>& result) {
        if (!result.ok()) return HUD::show(problem(result.failure()));
        // The list is read when the reply arrives, not when the request is sent, so uploads added
        // in between aren't lost. A failed deletion leaves the entry in place.
        QList<Upload> kept = recent();
        kept.removeIf([&](const Upload& u) { return u.id == upload.id; });
        setRecent(kept);
        HUD::show(QStringLiteral("Deleted from ") + Kuvari::hostName());
    });
}

QString menuText(const Upload& upload, const QDateTime& now) {
    const QString left = QStringLiteral("deletes in ") + Upload::timeLeft(upload.expires, now);
    // An entry without an upload time shows "Link" where the day would be.
    if (!upload.uploaded.isValid()) return QStringLiteral("Link · ") + left;
    return Upload::day(upload.uploaded, now) + QStringLiteral(" · ") + left;
}

QIcon menuIcon(const Upload& upload) {
    const QString path = thumbnailPath(upload.id);
    return path.isEmpty() || !QFileInfo::exists(path) ? QIcon() : QIcon(path);
}

bool addMenu(QMenu* menu) {
    const QList<Upload> uploads = recent();
    // Returns before anything is added, so an empty list leaves no stray separator in the menu.
    if (uploads.isEmpty()) return false;
    menu->addSeparator();
    QMenu* list = menu->addMenu(QStringLiteral("Recent Uploads"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Upload& upload : uploads) {
        QMenu* one = list->addMenu(menuIcon(upload), menuText(upload, now));
        SubmenuPlacement::keepClear(one);
        // The actions keep copies, because the list they come from is gone once this function
        // returns.
        one->addAction(QStringLiteral("Copy Link"), [link = upload.url] {
            copyLink(link);
            HUD::show(QStringLiteral("Link copied"));
        });
        // Strict parsing makes a malformed link an invalid address, which open() ignores.
        one->addAction(QStringLiteral("Open"),
                       [link = upload.url] { open(QUrl(link, QUrl::StrictMode)); });
        one->addAction(QStringLiteral("Delete Now"), [upload] { remove(upload); });
    }
    return true;
}

}  // namespace Uploads
