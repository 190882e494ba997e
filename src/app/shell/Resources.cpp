/*
 * Looks for a named folder beside the installed program, then in the source tree, and returns
 * nothing when neither is a directory.
 */
#include "shell/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Resources {

std::optional<QString> folder(const QString& name) {
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/kelvane/") + name;
    if (QFileInfo(installed).isDir()) return QDir::cleanPath(installed);
    const QString source = QStringLiteral(KELVANE_SOURCE_RESOURCES "/") + name;
    if (QFileInfo(source).isDir()) return source;
    return std::nullopt;
}

}  // namespace Resources
