#include "core/updates/BundleSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace BundleSwap {

bool rename(const QString& from, const QString& to) {
    // QFile::rename would fall back to copying, which is neither atomic nor what a swap wants.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) return false;
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString asideName(const QString& installed, const QString& unique) {
    return installed + QStringLiteral(".old-") + unique;
}

Result<QString> swap(const QString& installed, const QString& incoming, const Rename& move) {
    const QString aside = asideName(installed, QUuid::createUuid().toString(QUuid::Id128));
    if (!move(installed, aside))
        return Failure{QStringLiteral("Couldn't move the installed Kelvane aside.")};
    if (!move(incoming, installed)) {
        if (!move(aside, installed))
            return Failure{
                QStringLiteral("Couldn't put Kelvane back in place; it is at %1.").arg(aside)};
        return Failure{QStringLiteral("Couldn't move the new Kelvane into place.")};
    }
    return aside;
}

Status replace(const QString& installed, const QString& incoming, const Rename& move) {
    const Result<QString> aside = swap(installed, incoming, move);
    if (!aside) return aside.failure();
    // The old copy is only clutter now; failing to delete it does not undo the update.
    QDir(aside.value()).removeRecursively();
    return succeeded();
}

}  // namespace BundleSwap
