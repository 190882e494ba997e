#pragma once

#include "core/annotation/Annotation.h"
#include "app/editor/Toolbar.h"

#include <QPointF>
#include <QRectF>

#include <variant>

// What the current mouse press in the editor is doing.
namespace Drag {

struct None {
    bool operator==(const None&) const = default;
};
// Dragging out a new selection, or clicking a window.
struct Select {
    QPointF from;
    bool operator==(const Select&) const = default;
};
// Moving the selection; `start` is the selection at the press.
struct Move {
    QPointF from;
    QRectF start;
    bool operator==(const Move&) const = default;
};
// Dragging one of the selection's handles (the order of Geometry::handles).
struct Resize {
    int handle = 0;
    bool operator==(const Resize&) const = default;
};
// Drawing a new mark with the active tool.
struct Draw {
    QPointF from;
    bool operator==(const Draw&) const = default;
};
// A toolbar button held down; it acts on release.
struct Button {
    const Toolbar* bar = nullptr;
    BarIndex at;
    bool operator==(const Button&) const = default;
};
// Moving a mark; `start` is the mark as it was at the press.
struct MoveShape {
    QPointF from;
    qsizetype index = 0;
    Annotation start;
    bool operator==(const MoveShape&) const = default;
};
// The press landed inside the open palette.
struct Palette {
    bool operator==(const Palette&) const = default;
};

using State = std::variant<None, Select, Move, Resize, Draw, Button, MoveShape, Palette>;

}  // namespace Drag
