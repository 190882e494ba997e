// The editor's keyboard: typing into a text mark, tool letters, and the Ctrl shortcuts (Command
// on a Mac keyboard).
#include "CaptureSession.h"
#include "OverlayView.h"
#include "Shortcuts.h"

#include <QKeyEvent>

namespace {

using Shortcuts::Command;

// Commands that choose no tool give nullopt, and handleKey then goes on to its other keys.
std::optional<Tool> toolFor(Command command) {
    switch (command) {
        case Command::pen:
            return Tool::pen;
        case Command::line:
            return Tool::line;
        case Command::arrow:
            return Tool::arrow;
        case Command::rect:
            return Tool::rect;
        case Command::ellipse:
            return Tool::ellipse;
        case Command::marker:
            return Tool::marker;
        case Command::text:
            return Tool::text;
        case Command::counter:
            return Tool::counter;
        case Command::pixelate:
            return Tool::pixelate;
        default:
            return std::nullopt;
    }
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Characters are tested one UTF-16 unit at a time, so surrogates must pass or an emoji would be
// lost. Control characters such as tab fail; line breaks are added by type() for Return alone.
bool typeable(QChar c) {
    if (isLineBreak(c)) return false;
    return c == u' ' || c.isLetterOrNumber() || c.isPunct() || c.isSymbol() || c.isMark() ||
           c.isSurrogate();
}

}  // namespace

void OverlayView::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QWidget::keyPressEvent(event);
}

// Returns whether the key was used. The order of the tests decides what a key means: typing comes
// first, then the selected shape, Escape, the Ctrl shortcuts and last the plain keys.
bool OverlayView::handleKey(QKeyEvent* event) {
    const bool command = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();

    // While a text is edited, every key without Ctrl ends here, so "p" is a letter and not a tool.
    // Escape only ends the typing; it takes another one to close the capture. Ctrl shortcuts still
    // pass through.
    if (editing && !command) {
        if (key == Qt::Key_Escape) {
            finishText();
        } else {
            type(event);
        }
        return true;
    }

    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && !command && selectedShape) {
        deleteSelectedShape();
        return true;
    }
    if (key == Qt::Key_Escape) {
        // Escape undoes one layer at a time: an open palette is closed before the capture is.
        if (paletteOpen) {
            paletteOpen = false;
            update();
        } else if (session) {
            session->finish();
        }
        return true;
    }
    const auto shortcut = Shortcuts::match(key, event->modifiers());
    // Keys with Ctrl stop here whether used or not, so they cannot fall through to the tool
    // letters below.
    if (command) return shortcut && runCommand(*shortcut);
    // Before there is a selection, C copies the colour under the pointer and the other plain keys
    // are left unused, Return included.
    if (!selection) {
        if (key != Qt::Key_C) return false;
        copyColor();
        return true;
    }
    // An unknown key and a shortcut that is no tool both arrive here as nullopt.
    if (const auto chosen = shortcut ? toolFor(*shortcut) : std::nullopt) {
        chooseTool(*chosen);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        copyToClipboard();
        return true;
    }
    return false;
}

// A Ctrl shortcut; false when it is not used (text styling without text, features to come).
bool OverlayView::runCommand(Shortcuts::Command command) {
    switch (command) {
        case Command::copy:
            copyToClipboard();
            return true;
        case Command::save:
            save();
            return true;
        case Command::print:
            printImage();
            return true;
        case Command::undo:
            undo();
            return true;
        case Command::redo:
            redo();
            return true;
        case Command::selectAll:
            selectAll();
            return true;
        case Command::bold:
            // Reporting false before anything is changed lets keyPressEvent hand the key to
            // QWidget.
            if (!textBarApplies()) return false;
            restyle([](TextStyle& style) { style.bold = !style.bold; });
            return true;
        case Command::italic:
            if (!textBarApplies()) return false;
            restyle([](TextStyle& style) { style.italic = !style.italic; });
            return true;
        case Command::smaller:
        case Command::larger:
            if (!textBarApplies()) return false;
            stepTextSize(command == Command::smaller ? -1 : 1);
            return true;
        default:
            return false;
    }
}

void OverlayView::type(QKeyEvent* event) {
    Annotation::Text* text = editedText();
    if (!text) return;
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        text->text += u'\n';
    } else if (key == Qt::Key_Backspace) {
        if (!text->text.isEmpty()) {
            // A character outside the basic plane is two UTF-16 units; take both.
            const qsizetype last = text->text.size() - 1;
            // An emoji such as U+1F600 is stored as D83D DE00, so two units are removed; "a" takes
            // one. The test last > 0 keeps the index before it valid.
            const bool pair = last > 0 && text->text[last].isLowSurrogate() &&
                              text->text[last - 1].isHighSurrogate();
            text->text.chop(pair ? 2 : 1);
        }
    } else {
        // One event can carry several characters, and each is judged alone. Keys without text,
        // such as the arrows, add nothing.
        for (QChar c : event->text())
            if (typeable(c)) text->text += c;
    }
    update();
}

void OverlayView::selectAll() {
    // Typing is ended before the selection changes, and the window highlight goes because it
    // belongs to the state without a selection.
    finishText();
    selection = bounds();
    hoverWindow.reset();
    update();
}
