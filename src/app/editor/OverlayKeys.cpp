// The editor's keyboard: typing into a text mark, tool letters, and the Ctrl shortcuts (Command
// on a Mac keyboard).
#include "app/base/Settings.h"
#include "app/capture/CaptureSession.h"
#include "app/editor/OverlayView.h"
#include "app/editor/Shortcuts.h"
#include "app/find/FindBar.h"

#include <QKeyEvent>

namespace {

using Shortcuts::Command;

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

}  // namespace

void OverlayView::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QWidget::keyPressEvent(event);
}

bool OverlayView::handleKey(QKeyEvent* event) {
    const bool command = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    EditorDocument& doc = document_;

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
    if (key == Qt::Key_Escape) {
        if (findOpen()) {
            findBar().close();
        } else if (paletteOpen) {
            paletteOpen = false;
            update();
        } else if (session) {
            session->finish();
        }
        return true;
    }
    const auto shortcut = Shortcuts::match(key, event->modifiers());
    if (command) return shortcut && runCommand(*shortcut);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && session && session->records()) {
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
    if (const auto chosen = shortcut ? toolFor(*shortcut) : std::nullopt) {
        chooseTool(*chosen);
        return true;
    }
    if (shortcut == Command::scroll) {
        startScrollCapture();
        return true;
    }
    if (shortcut == Command::hidePersonalInfo || shortcut == Command::blurFaces) {
        doc.finishText();
        doc.pick(std::nullopt);
        shortcut == Command::blurFaces ? blurFaces() : toggleHidePersonal();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        copyToClipboard(Settings::string(Settings::AfterReturn) == u"copy-and-save");
        return true;
    }
    return false;
}

// A Ctrl shortcut; false when it is not used (text styling without text, features to come).
bool OverlayView::runCommand(Shortcuts::Command command) {
    EditorDocument& doc = document_;
    switch (command) {
        case Command::copy:
            copyToClipboard();
            return true;
        case Command::save:
            save();
            return true;
        case Command::saveAs:
            saveAs();
            return true;
        case Command::print:
            printImage();
            return true;
        case Command::undo:
            doc.undo();
            return true;
        case Command::redo:
            doc.redo();
            return true;
        case Command::pin:
            pin();
            return true;
        case Command::copyText:
            copyText();
            return true;
        case Command::askAI:
            askAI();
            return true;
        case Command::upload:
            upload(Uploads::Kind::link);
            return true;
        case Command::searchImages:
            upload(Uploads::Kind::search);
            return true;
        case Command::find:
            toggleFind();
            return true;
        case Command::record:
            startRecording();
            return true;
        case Command::selectAll:
            hoverWindow.reset();
            doc.selectAll();
            return true;
        case Command::bold:
            if (!doc.textApplies()) return false;
            doc.restyle([](TextStyle& style) { style.bold = !style.bold; });
            return true;
        case Command::italic:
            if (!doc.textApplies()) return false;
            doc.restyle([](TextStyle& style) { style.italic = !style.italic; });
            return true;
        case Command::smaller:
        case Command::larger:
            if (!doc.textApplies()) return false;
            doc.stepTextSize(command == Command::smaller ? -1 : 1);
            return true;
        default:
            return false;
    }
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
