#pragma once

#include <QString>

#include <optional>

// Where the files that come with Kelvane (fonts, icons …) are: share/kelvane beside an installed
// program, else the source tree's resources folder of a build that was not installed.
namespace Resources {

std::optional<QString> folder(const QString& name);

}  // namespace Resources
