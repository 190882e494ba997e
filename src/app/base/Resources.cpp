/*
 * Finds bundled files and folders from where the program runs, and hands the shared ones to the
 * text, icon and related-words code. The installed place is tried first; the development place
 * counts only for a program inside the build tree. The lookups take their paths as arguments, and
 * thin wrappers fill in the running program's folder and the paths compiled in.
 */
#include "app/base/Resources.h"

#include "app/base/Icons.h"
#include "core/annotation/TextStyle.h"
#include "core/text/RelatedWords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Resources {

std::optional<QString> folderFor(const QString& name, const QString& programFolder,
                                 const QString& buildTree, const QString& sourceResources) {
    const QString installed = programFolder + QStringLiteral("/../share/kelvane/") + name;
    if (QFileInfo(installed).isDir()) return QDir::cleanPath(installed);
    // The slash added to both sides makes the prefix end at a folder's name: with the build tree
    // /k/build, a program in /k/build/bin matches but one in /k/build-old/bin does not. Cleaning
    // first removes ".." parts, which would defeat a comparison of plain text.
    const QString program = QDir::cleanPath(programFolder) + u'/';
    if (!program.startsWith(QDir::cleanPath(buildTree) + u'/')) return std::nullopt;
    const QString source = sourceResources + u'/' + name;
    if (QFileInfo(source).isDir()) return source;
    return std::nullopt;
}

std::optional<QString> fileFor(const QString& name, const QString& programFolder,
                               const QString& buildTree) {
    const QString installed = programFolder + QStringLiteral("/../share/kelvane/") + name;
    if (QFileInfo(installed).isFile()) return QDir::cleanPath(installed);
    const QString program = QDir::cleanPath(programFolder) + u'/';
    if (!program.startsWith(QDir::cleanPath(buildTree) + u'/')) return std::nullopt;
    const QString built = buildTree + QStringLiteral("/resources/") + name;
    if (QFileInfo(built).isFile()) return built;
    return std::nullopt;
}

std::optional<QString> file(const QString& name) {
    return fileFor(name, QCoreApplication::applicationDirPath(),
                   QStringLiteral(KELVANE_BUILD_TREE));
}

void useBundledFiles() {
    TextStyle::registerBundledFonts(folder(QStringLiteral("fonts")));
    TextStyle::registerEmojiFont(file(QStringLiteral("emoji/NotoColorEmoji.ttf")));
    Icons::setFolder(folder(QStringLiteral("icons")));
    // A table that isn't found is passed on as an empty path.
    RelatedWords::setSharedFile(file(QStringLiteral("related-words.gz")).value_or(QString()));
}

// Only works out the path, without checking that anything is there: from /opt/k/bin, "x" gives
// /opt/k/lib/kelvane/x.
QString module(const QString& name) {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../lib/kelvane/") + name);
}

std::optional<QString> folder(const QString& name) {
    return folderFor(name, QCoreApplication::applicationDirPath(),
                     QStringLiteral(KELVANE_BUILD_TREE), QStringLiteral(KELVANE_SOURCE_RESOURCES));
}

}  // namespace Resources
