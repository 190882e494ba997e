// The editor's keyboard: typing into a text mark, tool letters, and the Ctrl shortcuts (Command
// on a Mac keyboard).
#include "CaptureSession.h"
#include "OverlayView.h"

#include <QKeyEvent>

namespace {

// The key's character without modifiers, lowercased ("P" and "p" are one key).
QChar plainCharacter(const QKeyEvent* event) {
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QChar(u'a' + (key - Qt::Key_A));
    if (key > 0x20 && key < 0x7f) return QChar(key).toLower();
    return QChar();
}

std::optional<Tool> toolForLetter(QChar letter) {
    switch (letter.unicode()) {
        case u'p':
            return Tool::pen;
        case u'l':
            return Tool::line;
        case u'a':
            return Tool::arrow;
        case u'r':
            return Tool::rect;
        case u'e':
            return Tool::ellipse;
        case u'm':
            return Tool::marker;
        case u't':
            return Tool::text;
        case u'n':
            return Tool::counter;
        case u'b':
            return Tool::pixelate;
        default:
            return std::nullopt;
    }
}

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool typeable(QChar c) {
    if (isLineBreak(c)) return false;
    return c == u' ' || c.isLetterOrNumber() || c.isPunct() || c.isSymbol() || c.isMark() ||
           c.isSurrogate();
}

}  // namespace

void OverlayView::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QWidget::keyPressEvent(event);
}

bool OverlayView::handleKey(QKeyEvent* event) {
    const bool command = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int key = event->key();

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
        if (paletteOpen) {
            paletteOpen = false;
            update();
        } else if (session) {
            session->finish();
        }
        return true;
    }
    const QChar letter = plainCharacter(event);
    if (command) {
        switch (letter.unicode()) {
            case u'c':
                copyToClipboard();
                return true;
            case u's':
                save();
                return true;
            case u'p':
                printImage();
                return true;
            case u'z':
                shift ? redo() : undo();
                return true;
            case u'y':
                redo();
                return true;
            case u'a':
                selectAll();
                return true;
            case u'b':
                if (!textBarApplies()) return false;
                restyle([](TextStyle& style) { style.bold = !style.bold; });
                return true;
            case u'i':
                if (!textBarApplies()) return false;
                restyle([](TextStyle& style) { style.italic = !style.italic; });
                return true;
            case u'[':
            case u']':
                if (!textBarApplies()) return false;
                stepTextSize(letter == u'[' ? -1 : 1);
                return true;
            default:
                return false;
        }
    }
    if (!selection) {
        if (letter != u'c') return false;
        copyColor();
        return true;
    }
    if (const auto chosen = toolForLetter(letter)) {
        chooseTool(*chosen);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        copyToClipboard();
        return true;
    }
    return false;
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
            const bool pair = last > 0 && text->text[last].isLowSurrogate() &&
                              text->text[last - 1].isHighSurrogate();
            text->text.chop(pair ? 2 : 1);
        }
    } else {
        for (QChar c : event->text())
            if (typeable(c)) text->text += c;
    }
    update();
}

void OverlayView::selectAll() {
    finishText();
    selection = bounds();
    hoverWindow.reset();
    update();
}
