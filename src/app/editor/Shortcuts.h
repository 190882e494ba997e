#pragma once

#include <QKeySequence>
#include <QString>

#include <optional>
#include <vector>

// The editor's keyboard shortcuts in one table: the key handling matches key presses against it
// and the buttons' tips show it, in the desktop's own words ("Ctrl+Shift+Z").
namespace Shortcuts {

enum class Command {
    // With Ctrl.
    copy,
    copyText,
    save,
    saveAs,
    pin,
    print,
    bold,
    italic,
    smaller,
    larger,
    upload,
    searchImages,
    undo,
    redo,
    askAI,
    selectAll,
    find,
    record,
    // Single keys.
    pen,
    line,
    arrow,
    rect,
    ellipse,
    marker,
    text,
    counter,
    pixelate,
    blurFaces,
    scroll,
    hidePersonalInfo,
    close,
};

struct Shortcut {
    Command command;
    QKeySequence keys;
};

// Every shortcut; a command may have more than one (redo), the first is the one shown.
const std::vector<Shortcut>& table();

// The shown keys of a command as the desktop writes them; none when it has no shortcut.
std::optional<QString> text(Command command);

// The command of a key press. Only Ctrl and Shift count. Ctrl shortcuts need exactly their
// Shift; single keys take Shift or not ("P" and "p" are one key).
std::optional<Command> match(int key, Qt::KeyboardModifiers modifiers);

}  // namespace Shortcuts
