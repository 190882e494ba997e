#pragma once

#include "app/editor/Toolbar.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class OverlayView;
class QPainter;

// The bar a command's button is on.
enum class EditorBar { none, tools, actions, text };

// One command of the editor: its button, its keys and what it does. The bars, the key handling
// and the buttons' tips all read the table of these, so a command is added by adding its row.
struct EditorCommand {
    const char* id;
    const char* tip = "";
    const char* label = "";
    QStringList symbols = {};  // icon names to try in order
    // The first is the one the tip shows. Ctrl shortcuts work whether or not an area is chosen;
    // single keys only once one is.
    QList<QKeySequence> keys = {};
    EditorBar bar = EditorBar::none;
    int group = 0;  // the group of buttons in its bar
    // Runs it; false when it does not apply now (text styling without text), so a key goes on.
    std::function<bool(OverlayView& view)> run = nullptr;
    std::function<bool(const OverlayView& view)> enabled = nullptr;  // none: always
    std::function<bool(const OverlayView& view)> active = nullptr;   // none: never
    // More ways to do it, offered by a right click on its button.
    std::vector<std::pair<QString, std::function<void(OverlayView& view)>>> more = {};
    // Drawn instead of an icon, and what that drawing depends on.
    std::function<void(const OverlayView& view, QPainter& painter, const QRectF& box)> paint =
        nullptr;
    std::function<QString(const OverlayView& view)> paintKey = nullptr;
};

namespace EditorCommands {

// Every command, in the order of their buttons.
const std::vector<EditorCommand>& all();
const EditorCommand* byId(QStringView id);

// The shown keys of a command as the desktop writes them ("Ctrl+Shift+Z"); none without keys.
std::optional<QString> keyText(const EditorCommand& command);

// The command of a key press. Only Ctrl and Shift count. Ctrl shortcuts need exactly their
// Shift; single keys take Shift or not ("P" and "p" are one key).
const EditorCommand* match(int key, Qt::KeyboardModifiers modifiers);

// The buttons of a bar, in groups, working on `view`.
QList<QList<ToolButton>> buttons(EditorBar bar, OverlayView& view);

}  // namespace EditorCommands
