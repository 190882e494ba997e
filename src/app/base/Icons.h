#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>

#include <optional>

// The buttons' icons: the bundled SVG set, found by the symbol names the bars use, drawn tinted
// at a size and weight. Each picture is drawn once per size, weight and colour, then remembered.
namespace Icons {

// Where the icon files are; set once at start (none: no icons, buttons still work).
void setFolder(const std::optional<QString>& folder);

// The file for a symbol name; empty when the table has none.
QString fileFor(const QString& symbol);

// The first of the names that has an icon, as a square picture of `points` points at the given
// device pixel ratio, in `color`. Semibold strokes are heavier than regular ones.
std::optional<QImage> symbol(const QStringList& names, qreal points, bool semibold,
                             const QColor& color, qreal devicePixelRatio);

}  // namespace Icons
