#pragma once

#include "core/base/Result.h"

#include <QDateTime>
#include <QString>

#include <functional>

// The names of pictures saved without asking. A pattern is the file's name without its
// extension, with fields in braces: {yyyy} {MM} {dd} for the date, {HH} {mm} {ss} for the time,
// and {n} for a counter that counts up from 1 until the name is free. A pattern without {n}
// that names a file already there gets " 2", " 3" … after it.
namespace SaveName {

inline const QString defaultPattern = QStringLiteral("Kelvane {yyyy}-{MM}-{dd} at {HH}.{mm}.{ss}");
// The most names tried before a folder counts as full.
inline constexpr int maximumTries = 10000;

// Whether the pattern can name files; the failure says why not (an unknown field, a "/", "..",
// nothing left).
Status check(const QString& pattern);

// The pattern's name at a moment with the counter's value. Only for a pattern without a problem.
QString expand(const QString& pattern, const QDateTime& at, int counter);

// The first free path in `folder` for the pattern and extension ("png"), as `exists` tells.
Result<QString> freePath(const QString& folder, const QString& pattern, const QString& extension,
                         const QDateTime& at, const std::function<bool(const QString&)>& exists);

}  // namespace SaveName
