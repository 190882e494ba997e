#include "app/base/VideoFiles.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

namespace VideoFiles {

QString folder() {
    QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (movies.isEmpty()) movies = QDir::homePath() + QStringLiteral("/Videos");
    return movies + QStringLiteral("/Kelvane");
}

QString reserve(const QString& folder, const QDateTime& now, const QString& extension) {
    const QString stem =
        QStringLiteral("Kelvane ") + now.toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? stem : stem + QStringLiteral(" %1").arg(n);
        QFile file(folder + u'/' + name + u'.' + extension);
        // Created only when no file has the name: two runs never get the same one.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file.fileName();
        if (file.error() != QFileDevice::OpenError || !file.exists()) return {};
    }
    return {};
}

void copy(const QString& path) {
    auto* data = new QMimeData;
    const QUrl url = QUrl::fromLocalFile(path);
    data->setUrls({url});
    // What file managers put there when the user copies a file.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace VideoFiles
