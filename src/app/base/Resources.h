#pragma once

#include <QString>

#include <optional>

// Where the files that come with Kelvane (fonts, icons …) are: share/kelvane beside an installed
// program; for a program run from its build tree, the source tree's resources folder. An
// installed copy whose files are missing never reaches into a source tree.
namespace Resources {

std::optional<QString> folder(const QString& name);
// A file made or copied by the build (the related-words table, the emoji font): share/kelvane
// beside an installed program, the build tree's resources folder for a program run from its build
// tree.
std::optional<QString> file(const QString& name);
// A module of the program's own, in lib/kelvane beside its bin folder (so in the build tree).
QString module(const QString& name);

// Hands the files that come with Kelvane to the parts that share them: the fonts are registered,
// the icons' folder and the related-words table are set. Once, with the application object made.
void useBundledFiles();

// The same for a program in `programFolder`, built in `buildTree` from `sourceResources`.
std::optional<QString> folderFor(const QString& name, const QString& programFolder,
                                 const QString& buildTree, const QString& sourceResources);
std::optional<QString> fileFor(const QString& name, const QString& programFolder,
                               const QString& buildTree);

}  // namespace Resources
