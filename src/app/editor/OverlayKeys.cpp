// The editor's keyboard: typing into a text mark, tool letters, and the Ctrl shortcuts (Command
// on a Mac keyboard).
#include "capture/CaptureSession.h"
#include "editor/OverlayView.h"
#include "editor/Shortcuts.h"

#include <QKeyEvent>
#include <QTextBoundaryFinder>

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

bool isLineBreak(char32_t u) {
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Letters, numbers, punctuation, symbols, marks and the plain space start something typeable;
// line breaks, tabs, other controls and lone format characters do not.
bool typeableStart(char32_t u) {
    if (u == U' ') return true;
    if (isLineBreak(u)) return false;
    return QChar::isLetterOrNumber(u) || QChar::isPunct(u) || QChar::isSymbol(u) ||
           QChar::isMark(u);
}

// The typed text in whole grapheme clusters (what the user sees as one character), keeping the
// joiners, selectors and combining marks that belong to a cluster's start.
QString typeable(const QString& typed) {
    QString kept;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, typed);
    qsizetype start = 0;
    while (clusters.toNextBoundary() != -1) {
        const qsizetype end = clusters.position();
        const QString cluster = typed.mid(start, end - start);
        if (!cluster.isEmpty() && typeableStart(cluster.toUcs4().front())) kept += cluster;
        start = end;
    }
    return kept;
}

}  // namespace

void OverlayView::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QWidget::keyPressEvent(event);
}

bool OverlayView::handleKey(QKeyEvent* event) {
    const bool command = event->modifiers() & Qt::ControlModifier;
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
    const auto shortcut = Shortcuts::match(key, event->modifiers());
    if (command) return shortcut && runCommand(*shortcut);
    if (!selection) {
        if (key != Qt::Key_C) return false;
        copyColor();
        return true;
    }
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
        // The last grapheme cluster: a flag, an accented letter or a family emoji goes at once.
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text->text);
        clusters.toEnd();
        const qsizetype last = clusters.toPreviousBoundary();
        if (last >= 0) text->text.truncate(last);
    } else {
        text->text += typeable(event->text());
    }
    update();
}

void OverlayView::selectAll() {
    finishText();
    selection = bounds();
    hoverWindow.reset();
    update();
}
