#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The portable install folder: Kelvane.app/ with the program in bin/, its resources in
// share/kelvane/ and a small Info file naming the version. Only a program run from such a folder
// can replace itself with a newer release.
namespace Bundle {

inline const QString folderName = QStringLiteral("Kelvane.app");
inline const QString program = QStringLiteral("bin/kelvane");
inline const QString infoFile = QStringLiteral("Info");

// The folder a program at `programPath` belongs to: the parent of its bin/ folder when that
// parent's name ends in ".app" and holds an Info file; nothing for a package install or the
// build tree.
std::optional<QString> containing(const QString& programPath);

// The version an Info file gives ("version=1.2.0"); "0.0.0" when it is missing, unreadable or
// gives none.
QString version(const QString& bundlePath);
QString versionIn(const QByteArray& info);

// The version of the running program: its bundle's when it runs from one, else the version it
// was built as. Reads the program's own path, so it needs no application object.
QString runningVersion();
std::optional<QString> runningBundle();

}  // namespace Bundle
