#include "updates/BundleSwap.h"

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

Status replace(const QString& installed, const QString& incoming, const Rename& move) {
    const QString aside =
        installed + QStringLiteral(".old-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!move(installed, aside))
        return Failure{QStringLiteral("Couldn't move the installed Kelvane aside.")};
    if (!move(incoming, installed)) {
        if (!move(aside, installed))
            return Failure{
                QStringLiteral("Couldn't put Kelvane back in place; it is at %1.").arg(aside)};
        return Failure{QStringLiteral("Couldn't move the new Kelvane into place.")};
    }
    // The old copy is only clutter now; failing to delete it does not undo the update.
    QDir(aside).removeRecursively();
    return succeeded();
}

}  // namespace BundleSwap
