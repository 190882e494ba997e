#pragma once

#include "core/base/Result.h"

#include <QString>

#include <functional>

// Puts a new install folder where the running one is: the old folder is renamed aside, the new one
// renamed into its place, then the old one deleted once it is no longer needed to go back to. When
// the new one cannot be moved in, the old one goes back, so the program is never left without its
// folder. Both folders must be on one file system (renames, never copies).
namespace BundleSwap {

// Renames `from` to `to`; false when it could not. `to` must not exist.
using Rename = std::function<bool(const QString& from, const QString& to)>;
bool rename(const QString& from, const QString& to);

// Puts `incoming` in place of `installed` and keeps the old folder beside it: the path it now
// has, until the new copy has shown it starts. When the new one cannot be moved in, the old one
// goes back and this fails.
Result<QString> swap(const QString& installed, const QString& incoming,
                     const Rename& move = rename);
// swap, then the old folder is deleted.
Status replace(const QString& installed, const QString& incoming, const Rename& move = rename);

// The name an old folder is kept under beside `installed`, for a given unique part.
QString asideName(const QString& installed, const QString& unique);

}  // namespace BundleSwap
