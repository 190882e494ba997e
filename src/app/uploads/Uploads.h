#pragma once

#include "core/base/Result.h"
#include "core/uploads/Upload.h"

#include <QImage>
#include <QList>
#include <QUrl>

#include <functional>

class QIcon;
class QMenu;

// The application side of uploading: what each kind of upload is for, the messages, the recent
// links the tray menu lists, and deleting one early. Main thread only; every operation returns
// at once and finishes on its own.
namespace Uploads {

enum class Kind {
    link,    // sealed, kept for the chosen lifetime and listed; the link is copied
    share,   // the same, and the share window opens
    search,  // plain, for an hour, not listed; the similar-image search opens
};

void send(const QImage& image, Kind kind, qreal scale);
// The same with the picture already encoded as PNG, or the reason it could not be.
void send(const QImage& image, Kind kind, qreal scale, const Result<QByteArray>& png);
// A video file, sealed, kept for the chosen lifetime and listed; the link is copied. `still`
// stands for it in the recent list. The file is read off the main thread.
void sendVideo(const QString& path, const QImage& still);
// The largest video sent: the file host's own default limit.
inline constexpr qint64 largestVideo = 50LL << 20;
void remove(const Upload& upload);

// Adds a separator and "Recent Uploads" with one submenu per link that has not expired, each
// with a small picture of the upload where there is one; adds nothing when there is none. True
// when it added.
bool addMenu(QMenu* menu);
// A recent upload's label there: "Today 14:05 · deletes in 23 h" ("Link · deletes in 23 h"
// when the upload time is unknown).
QString menuText(const Upload& upload, const QDateTime& now);
QIcon menuIcon(const Upload& upload);

QList<Upload> recent();
void setRecent(const QList<Upload>& uploads);

// Where addresses are opened: the desktop's browser or mail program unless a test says.
void setOpener(std::function<void(const QUrl&)> open);
void open(const QUrl& address);

}  // namespace Uploads
