#include "capture/CaptureSession.h"
#include "editor/OverlayView.h"
#include "editor/Palette.h"
#include "shell/Hud.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using A = Annotation;

// An editor over a 400 × 300-point screen at scale 2, with two overlapping windows.
struct Editor {
    int closed = 0;
    CaptureSession session{[this] { ++closed; }};
    OverlayView view{
        QSizeF(400, 300), frozen(), {QRectF(50, 50, 100, 80), QRectF(100, 100, 400, 100)}};

    Editor() { view.session = &session; }

    static QImage frozen() {
        QImage image(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 90));
        return image;
    }

    void send(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event(type, p, view.mapToGlobal(p), button, buttons, modifiers);
        QApplication::sendEvent(&view, &event);
    }
    void hover(QPointF p) { send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void press(QPointF p, Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonPress, p, button, button);
    }
    void move(QPointF p, Qt::KeyboardModifiers modifiers = {}) {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(QPointF p) { send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
        press(from);
        move((from + to) / 2, modifiers);
        move(to, modifiers);
        release(to);
    }
    void click(QPointF p) {
        press(p);
        release(p);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&view, key, modifiers);
    }
    void select(QRectF area = QRectF(40, 40, 300, 200)) {
        drag(area.topLeft(), area.bottomRight());
    }
};

}  // namespace

TEST(EditorSelection, ClicksAndDrags) {
    struct Case {
        const char* what;
        std::function<void(Editor&)> act;
        std::optional<QRectF> selection;
    };
    const std::vector<Case> cases{
        {"click on overlapping windows takes the frontmost",
         [](Editor& e) {
             e.hover({120, 110}), e.click({120, 110});
         },
         QRectF(50, 50, 100, 80)},
        {"a window reaching past the screen is clipped to it",
         [](Editor& e) {
             e.hover({300, 150}), e.click({300, 150});
         },
         QRectF(100, 100, 300, 100)},
        {"click where no window is leaves no selection",
         [](Editor& e) {
             e.hover({10, 280}), e.click({10, 280});
         },
         std::nullopt},
        {"under 3 points of movement is a click",
         [](Editor& e) {
             e.hover({60, 60}), e.drag({60, 60}, {62, 61});
         },
         QRectF(50, 50, 100, 80)},
        {"3 × 30 is dropped",
         [](Editor& e) {
             e.drag({10, 10}, {13, 40});
         },
         std::nullopt},
        {"4 × 4 stays",
         [](Editor& e) {
             e.drag({10, 10}, {14, 14});
         },
         QRectF(10, 10, 4, 4)},
        {"dragged beyond the edge stops at it",
         [](Editor& e) {
             e.drag({300, 200}, {900, -50});
         },
         QRectF(300, 0, 100, 200)},
        {"moved against an edge keeps its size",
         [](Editor& e) {
             e.select({100, 100, 100, 50}), e.drag({150, 120}, {500, 120});
         },
         QRectF(300, 100, 100, 50)},
        {"top-left handle past the bottom-right corner flips",
         [](Editor& e) {
             e.select({100, 100, 100, 50}), e.drag({102, 99}, {250, 180});
         },
         QRectF(200, 150, 50, 30)},
        {"handles work with a tool active",
         [](Editor& e) {
             e.select({100, 100, 100, 50});
             e.key(Qt::Key_P);
             e.drag({200, 150}, {260, 170});
         },
         QRectF(100, 100, 160, 70)},
        {"⌘A takes the whole screen", [](Editor& e) { e.key(Qt::Key_A, Qt::ControlModifier); },
         QRectF(0, 0, 400, 300)},
    };
    for (const Case& c : cases) {
        Editor editor;
        c.act(editor);
        EXPECT_EQ(editor.view.selection, c.selection) << c.what;
        EXPECT_TRUE(std::holds_alternative<Drag::None>(editor.view.drag)) << c.what;
    }
}

TEST(EditorSelection, RightClickDropsThenCloses) {
    Editor e;
    e.select();
    e.key(Qt::Key_R);
    e.drag({60, 60}, {120, 120});
    ASSERT_EQ(e.view.annotations.size(), 1);
    e.press({100, 100}, Qt::RightButton);
    EXPECT_FALSE(e.view.selection);
    EXPECT_TRUE(e.view.annotations.isEmpty());
    EXPECT_TRUE(e.view.undoStack.isEmpty());
    EXPECT_EQ(e.closed, 0);
    e.press({100, 100}, Qt::RightButton);
    EXPECT_EQ(e.closed, 1);
}

TEST(EditorSelection, AnotherScreenTakingOverClearsThisOne) {
    Editor e;
    e.select();
    e.key(Qt::Key_T);
    e.click({100, 100});
    ASSERT_TRUE(e.view.editing);
    e.view.clearForOtherScreen();
    EXPECT_FALSE(e.view.selection);
    EXPECT_FALSE(e.view.editing);
    EXPECT_TRUE(e.view.annotations.isEmpty());
    EXPECT_TRUE(e.view.undoStack.isEmpty());
}

TEST(EditorDrawing, KeepsAndDropsByTool) {
    struct Case {
        Qt::Key tool;
        QPointF from, to;
        bool kept;
    };
    for (const Case& c : {
             Case{Qt::Key_R, {100, 100}, {100, 100}, false},  // a click with the rectangle
             Case{Qt::Key_P, {100, 100}, {100, 100}, true},   // a click with the pen is a dot
             Case{Qt::Key_M, {100, 100}, {100, 100}, true},
             Case{Qt::Key_R, {100, 100}, {102, 110}, true},   // 2 × 10 stays
             Case{Qt::Key_E, {100, 100}, {102, 102}, false},  // 2 × 2 goes
             Case{Qt::Key_A, {100, 100}, {101, 101}, false},
             Case{Qt::Key_B, {100, 100}, {140, 130}, true},
         }) {
        Editor e;
        e.select();
        e.key(c.tool);
        e.drag(c.from, c.to);
        EXPECT_EQ(e.view.annotations.size(), c.kept ? 1 : 0) << c.tool;
        EXPECT_EQ(e.view.undoStack.size(), c.kept ? 1 : 0) << c.tool;
        EXPECT_FALSE(e.view.drawing);
    }
}

TEST(EditorDrawing, ShiftConstrains) {
    struct Case {
        Qt::Key tool;
        QPointF to;
        A::Kind expected;
    };
    const QPointF start(100, 100);
    for (const Case& c : {
             Case{Qt::Key_L, {200, 140}, A::Line{start, {207.703, 100}}},
             Case{Qt::Key_A, {200, 170}, A::Arrow{start, {186.31, 186.31}}},
             Case{Qt::Key_R, {130, 110}, A::Rect{QRectF(100, 100, 30, 30)}},
             Case{Qt::Key_E, {70, 110}, A::Ellipse{QRectF(70, 100, 30, 30)}},
         }) {
        Editor e;
        e.select();
        e.key(c.tool);
        e.drag(start, c.to, Qt::ShiftModifier);
        ASSERT_EQ(e.view.annotations.size(), 1);
        const A::Kind& kind = e.view.annotations[0].kind;
        if (const auto* line = std::get_if<A::Line>(&kind)) {
            EXPECT_NEAR(line->end.x(), std::get<A::Line>(c.expected).end.x(), 0.01);
            EXPECT_NEAR(line->end.y(), 100, 0.01);
        } else if (const auto* arrow = std::get_if<A::Arrow>(&kind)) {
            EXPECT_NEAR(arrow->end.x(), 186.31, 0.01);
            EXPECT_NEAR(arrow->end.y(), 186.31, 0.01);
        } else {
            EXPECT_EQ(kind, c.expected);
        }
    }
}

TEST(EditorDrawing, CountersNumberOnAcrossUndo) {
    Editor e;
    e.select();
    e.key(Qt::Key_N);
    for (int i = 0; i < 3; ++i) e.click({100.0 + 40 * i, 100});
    ASSERT_EQ(e.view.annotations.size(), 3);
    EXPECT_EQ(std::get<A::Counter>(e.view.annotations[2].kind).number, 3);
    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.view.annotations.size(), 2);
    e.click({100, 200});
    EXPECT_EQ(std::get<A::Counter>(e.view.annotations[2].kind).number, 4);
    EXPECT_TRUE(e.view.redoStack.isEmpty());  // a new mark after undo forgets redo
}

TEST(EditorDrawing, AbandonedTextLeavesNoTrace) {
    // A rectangle, then a text begun beside it.
    const auto rectangleThenText = [](Editor& e) {
        e.select();
        e.key(Qt::Key_R);
        e.drag({50, 50}, {90, 90});
        e.key(Qt::Key_T);
        e.click({200, 150});
    };
    for (const char* typed : {"", "   "}) {
        Editor e;
        rectangleThenText(e);
        ASSERT_EQ(e.view.editing, 1);
        QTest::keyClicks(&e.view, typed);
        e.click({300, 220});  // elsewhere: ends the typing and, the tool still on, starts anew
        EXPECT_EQ(e.view.annotations.size(), 2) << '"' << typed << '"';
        EXPECT_EQ(e.view.editing, 1);
        e.key(Qt::Key_Escape);
        EXPECT_EQ(e.view.annotations.size(), 1) << '"' << typed << '"';
        EXPECT_EQ(e.view.undoStack.size(), 1);
    }
    // ⌘Z on a fresh empty text removes only that text.
    Editor e;
    rectangleThenText(e);
    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.view.annotations.size(), 1);
}

TEST(EditorMarks, MoveUndoRedo) {
    Editor e;
    e.select();
    e.key(Qt::Key_R);
    e.drag({100, 100}, {160, 140});
    e.key(Qt::Key_R);  // back to picking
    ASSERT_FALSE(e.view.tool);
    const A original = e.view.annotations[0];

    e.click({100, 120});  // on the outline: picked, not moved
    EXPECT_EQ(e.view.selectedShape, 0);
    EXPECT_EQ(e.view.undoStack.size(), 1);

    e.press({100, 120});
    e.move({101, 120});  // under 2 points: nothing yet
    EXPECT_EQ(e.view.annotations[0], original);
    e.move({110, 125});
    e.move({120, 130});
    e.release({120, 130});
    EXPECT_EQ(e.view.annotations[0], original.moved(QSizeF(20, 10)));
    EXPECT_EQ(e.view.undoStack.size(), 2);

    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.view.annotations[0], original);
    e.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.view.annotations[0], original.moved(QSizeF(20, 10)));
    e.key(Qt::Key_Z, Qt::ControlModifier);
    e.key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(e.view.annotations[0], original.moved(QSizeF(20, 10)));

    // Delete with the mark picked removes it; with nothing picked the key is not used.
    e.click({120, 130});
    ASSERT_EQ(e.view.selectedShape, 0);
    e.key(Qt::Key_Backspace);
    EXPECT_TRUE(e.view.annotations.isEmpty());
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_FALSE(e.view.handleKey(&del));
}

TEST(EditorMarks, RestyleWithAndWithoutUndo) {
    Editor e;
    e.select();
    const QColor blue = Palette::colors[5];
    // The text being typed takes a new colour without an undo entry.
    e.key(Qt::Key_T);
    e.click({150, 150});
    QTest::keyClicks(&e.view, "Hi");
    e.view.color = blue;
    e.view.restyleEditedText();
    e.view.restyleSelectedShape(blue, std::nullopt);  // ignored while typing
    EXPECT_EQ(e.view.annotations[0].color, blue);
    EXPECT_EQ(e.view.undoStack.size(), 1);
    // ⌘B while typing makes it bold, without an entry.
    e.key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(e.view.annotations[0].style.bold);
    EXPECT_TRUE(e.view.textStyle.bold);
    EXPECT_EQ(e.view.undoStack.size(), 1);
    e.key(Qt::Key_Escape);
    EXPECT_EQ(e.closed, 0);
    EXPECT_FALSE(e.view.editing);

    // A picked finished text: ⌘B records one entry, and undo brings bold back.
    e.key(Qt::Key_T);  // tool off
    const QPointF onText = e.view.annotations[0].bounds().center();
    e.click(onText);
    ASSERT_EQ(e.view.selectedShape, 0);
    e.key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(e.view.annotations[0].style.bold);
    EXPECT_EQ(e.view.undoStack.size(), 2);
    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(e.view.annotations[0].style.bold);

    // A picked shape restyled from the palette: one entry.
    e.click(onText);
    e.view.restyleSelectedShape(Palette::colors[2], 8);
    EXPECT_EQ(e.view.annotations[0].color, Palette::colors[2]);
    EXPECT_EQ(e.view.annotations[0].width, 8);
    EXPECT_EQ(e.view.undoStack.size(), 2);
}

TEST(EditorKeys, TypingModes) {
    Editor e;
    QKeyEvent p(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    EXPECT_FALSE(e.view.handleKey(&p));  // no selection: tool letters are not used
    e.select();
    e.key(Qt::Key_B, Qt::ControlModifier);  // no text involved: not used, nothing changes
    EXPECT_FALSE(e.view.textStyle.bold);
    e.key(Qt::Key_T);
    e.click({150, 150});
    e.key(Qt::Key_P);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_P, Qt::ShiftModifier, "P");
    EXPECT_TRUE(e.view.handleKey(&shifted));
    e.key(Qt::Key_Return);
    QTest::keyClicks(&e.view, "x!");
    e.key(Qt::Key_Tab);
    e.key(Qt::Key_Backspace);
    EXPECT_EQ(std::get<A::Text>(e.view.annotations[0].kind).text, "pP\nx");
    EXPECT_FALSE(e.view.tool == Tool::pen);
    e.key(Qt::Key_Escape);  // ends the typing only
    EXPECT_FALSE(e.view.editing);
    EXPECT_TRUE(e.view.selection);
    EXPECT_EQ(e.closed, 0);
    e.key(Qt::Key_P);
    EXPECT_EQ(e.view.tool, Tool::pen);
    e.key(Qt::Key_Escape);
    EXPECT_EQ(e.closed, 1);
}

TEST(EditorDrawing, TheTextBeingTypedShowsOnAnyPage) {
    for (const QColor page : {QColor(Qt::white), QColor(Qt::black)}) {
        QImage screen(400, 300, QImage::Format_RGB32);
        screen.fill(page);
        CaptureSession session{[] {}};
        OverlayView view(QSizeF(400, 300), screen, {});
        view.session = &session;
        view.selection = QRectF(20, 20, 360, 260);
        view.color = page == Qt::white ? QColor(Qt::white) : QColor(Qt::black);
        view.textStyle.look = TextLook::label;
        view.begin(Tool::text, QPointF(100, 150));
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, QStringLiteral("Hi"));
        view.handleKey(&typed);
        const Annotation& mark = view.annotations[0];
        const QImage shot = view.grab().toImage();

        // The editing box stands out from the page along its top edge.
        const QRectF box = mark.bounds().adjusted(-6, -4, 6, 4);
        int strongest = 0;
        for (int y = int(box.top()) - 1; y <= int(box.top()) + 1; ++y)
            for (int x = int(box.left()) + 2; x < int(box.right()) - 2; ++x)
                strongest =
                    std::max(strongest, std::abs(qGray(shot.pixel(x, y)) - qGray(page.rgb())));
        EXPECT_GT(strongest, 100) << page.name().toStdString();

        // The caret is not the colour of the label's plate under it.
        const QPoint caret = OverlayView::caretRect(mark).center().toPoint();
        EXPECT_GT(std::abs(qGray(shot.pixel(caret)) - qGray(mark.color.rgb())), 100)
            << page.name().toStdString();
    }
}

TEST(EditorKeys, TypingKeepsWhatTheUserSeesAsOneCharacter) {
    const QString family = QStringLiteral("👨\u200D👩\u200D👧");
    const QString flag = QStringLiteral("🇫🇮");
    const QString accented = QStringLiteral("e\u0301");
    const QString thumb = QStringLiteral("👍🏽");
    Editor e;
    e.select();
    e.key(Qt::Key_T);
    e.click({150, 150});
    const auto typed = [&] { return std::get<A::Text>(e.view.annotations[0].kind).text; };
    const auto type = [&](const QString& text) {
        QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, text);
        e.view.handleKey(&event);
    };
    type(QStringLiteral("a"));
    for (const QString& cluster : {family, flag, accented, thumb}) {
        type(cluster);  // one event, as an input method sends it
        EXPECT_EQ(typed(), QStringLiteral("a") + cluster);
        e.key(Qt::Key_Backspace);
        EXPECT_EQ(typed(), QStringLiteral("a"));
    }
    // A combining mark of its own joins the letter before it; controls and lone joiners do not
    // get in.
    type(QStringLiteral("e"));
    type(QStringLiteral("\u0301"));
    type(QStringLiteral("\u200D\t\u0007"));
    EXPECT_EQ(typed(), QStringLiteral("a") + accented);
    e.key(Qt::Key_Backspace);
    e.key(Qt::Key_Backspace);
    e.key(Qt::Key_Backspace);  // on an empty text: nothing
    EXPECT_EQ(typed(), QString());
}

TEST(EditorKeys, ShiftMakesAnotherCtrlShortcut) {
    Editor e;
    e.select();
    const QRectF area = *e.view.selection;
    const auto used = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return e.view.handleKey(&event);
    };
    // Copy text and Ask AI are keys of their own, not copy and select-all.
    EXPECT_FALSE(used(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(used(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(e.closed, 0);
    EXPECT_EQ(e.view.selection, area);
    // A tool letter is the same key with Shift; Alt does not count.
    EXPECT_TRUE(used(Qt::Key_P, Qt::ShiftModifier));
    EXPECT_EQ(e.view.tool, Tool::pen);
    EXPECT_TRUE(used(Qt::Key_A, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(e.view.selection, QRectF(0, 0, 400, 300));
    EXPECT_TRUE(used(Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(e.closed, 1);
}

TEST(EditorResult, CopyBurnsInMarksAtFullResolution) {
    Editor e;
    e.select(QRectF(100, 50, 100, 50));
    // A pixelated area (as hiding personal information makes) under the user's arrow.
    e.view.redactions.append(A{A::Pixelate{QRectF(100, 50, 100, 50), false}, Qt::red, 3, {}});
    e.key(Qt::Key_A);
    e.drag({110, 75}, {190, 75});
    e.key(Qt::Key_Return);
    EXPECT_EQ(e.closed, 1);
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(), "Copied to clipboard");

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat("image/png"));
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data("image/png"), "PNG"));
    EXPECT_EQ(png.size(), QSize(200, 100));
    const QColor arrow = png.pixelColor(100, 50);
    EXPECT_GT(arrow.red(), 240);
    EXPECT_LT(arrow.green(), 80);
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).deviceIndependentSize(), QSizeF(100, 50));
}

TEST(EditorResult, NothingToTakeKeepsTheEditorOpen) {
    Editor e;
    e.view.copyToClipboard();
    e.view.save();
    e.view.printImage();
    EXPECT_EQ(e.closed, 0);
    // A typed text is part of the picture; an empty one is dropped first.
    e.select();
    e.key(Qt::Key_T);
    e.click({150, 150});
    QTest::keyClicks(&e.view, "Done");
    const auto withText = e.view.renderResult(true);
    ASSERT_TRUE(withText);
    EXPECT_FALSE(e.view.editing);
    EXPECT_NE(*withText, *e.view.renderResult(false));
}

TEST(EditorResult, FlashesReplaceEachOther) {
    Editor e;
    e.view.showFlash("one");
    e.view.showFlash("two");
    EXPECT_EQ(e.view.flash, "two");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !e.view.flash; }, 5000));
}
