// The editor's keyboard: typing into a text mark, tool letters, and the Ctrl shortcuts (Command
// on a Mac keyboard).
#include "app/base/Settings.h"
#include "app/editor/EditorCommands.h"
#include "app/editor/EditorPanel.h"
#include "app/editor/OverlayView.h"

#include <QKeyEvent>

// Keys are tried from the most specific state to the most general: typing, a picked mark, Escape,
// Ctrl shortcuts, then plain keys. What `handleKey` declines goes to QWidget, whose default
// ignores the event so a parent can have it.
void OverlayView::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QWidget::keyPressEvent(event);
}

bool OverlayView::handleKey(QKeyEvent* event) {
    if (closed_) return true;  // the find field hands its keys on too
    const bool command = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    EditorDocument& doc = document_;

    // Typing swallows every key without Ctrl, so letters become text instead of running shortcuts;
    // Ctrl combinations go on to the matching below.
    if (doc.editing() && !command) {
        if (key == Qt::Key_Escape) {
            doc.finishText();
        } else {
            type(event);
        }
        return true;
    }

    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && !command && doc.selectedShape()) {
        doc.deleteSelectedShape();
        return true;
    }
    // Each press closes one layer: the find panel, else the palette, else the editor.
    if (key == Qt::Key_Escape) {
        if (findOpen()) {
            findPanel_->close();
        } else if (paletteOpen_) {
            paletteOpen_ = false;
            update();
        } else {
            finish();
        }
        return true;
    }
    const EditorCommand* shortcut = EditorCommands::match(key, event->modifiers());
    // Returning here even without a match keeps Ctrl+C from reaching the plain C below, which
    // copies a colour.
    if (command) return shortcut && shortcut->run && shortcut->run(*this);
    // Must come before the Return that copies, or a recording editor would copy the picture
    // instead.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && records_) {
        // Without a selection, the whole screen this editor covers.
        if (!doc.selection()) doc.selectArea(QRectF(QPointF(), QSizeF(size())));
        startRecording();
        return true;
    }
    if (!doc.selection()) {
        if (key != Qt::Key_C) return false;
        copyColor();
        return true;
    }
    // A command answering false lets Return still copy.
    if (shortcut && shortcut->run && shortcut->run(*this)) return true;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        copyToClipboard(Settings::string(Settings::AfterReturn) == u"copy-and-save");
        return true;
    }
    return false;
}

void OverlayView::type(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        document_.newLine();
    } else if (key == Qt::Key_Backspace) {
        document_.deleteBackward();
    } else {
        document_.type(event->text());
    }
}
