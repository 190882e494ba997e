#pragma once

#include "base/Result.h"

#include <QString>

#include <functional>

// Puts a new install folder where the running one is: the old folder is renamed aside, the new one
// renamed into its place, then the old one deleted. When the new one cannot be moved in, the old
// one goes back, so the program is never left without its folder. Both folders must be on one
// file system (renames, never copies).
namespace BundleSwap {

// Renames `from` to `to`; false when it could not. `to` must not exist.
using Rename = std::function<bool(const QString& from, const QString& to)>;
bool rename(const QString& from, const QString& to);

Status replace(const QString& installed, const QString& incoming, const Rename& move = rename);

}  // namespace BundleSwap
