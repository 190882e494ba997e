/*
 * Drives the editor's view with mouse and key events, as a user would, and checks what its
 * document, the capture session and the clipboard hold afterwards. The fixture joins a view to a
 * session whose callback counts closings, so a test can tell an editor that went on from one that
 * finished. A typical test drags out an area first, because tool letters are not used without one,
 * then presses a tool letter, draws, and reads the marks and the undo count from the view's
 * document. Pressing the same letter again puts the tool away, which has to happen before a click
 * can pick a mark. The later tests look at pixels instead: the painted view, the copied PNG, and a
 * screen whose memory is wiped once the result is taken.
 */
#include "EditorEvents.h"
#include "app/base/Hud.h"
#include "app/capture/CaptureSession.h"
#include "app/editor/OverlayView.h"
#include "app/editor/Palette.h"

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
    // The order of these three matters: members are destroyed last to first, so the view goes
    // before the session, and the counter that the callback writes to outlives both. The callback
    // holds this, so an Editor must stay where it was built.
    int closed = 0;
    CaptureSession session{[this] { ++closed; }};
    OverlayView view{
        QSizeF(400, 300), frozen(), {QRectF(50, 50, 100, 80), QRectF(100, 100, 400, 100)}};

    // Without this connection the view's finished signal would not reach the session, and closed
    // would stay 0 however the editor ended.
    Editor() { attach(view, session); }

    // Colours depend on the place: red is x and green is y, each modulo 256, in pixels and not
    // points. Point (150, 75) is pixel (300, 150), so its colour is (44, 150, 90).
    static QImage frozen() {
        QImage image(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 90));
        return image;
    }

    // sendEvent delivers at once, so the view has handled the event when this returns and a test
    // can check the document on the next line. The button is the one that changed, buttons are
    // those held after the change: a press has both, a move has just the held ones, a release just
    // the changed one.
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
    // The modifiers go with the two moves and not with the press or the release, so a Shift
    // constraint has to come from the moves. The halfway move gives strokes a middle point.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
        press(from);
        move((from + to) / 2, modifiers);
        move(to, modifiers);
        release(to);
    }
    // No move comes between press and release, unlike drag(p, p), which sends two moves to the
    // same place.
    void click(QPointF p) {
        press(p);
        release(p);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&view, key, modifiers);
    }
    // Meant for an editor that has no area and no tool yet: a drag that starts inside an existing
    // area moves that area instead. QRectF's bottomRight is exactly x + width, y + height, so the
    // drag yields the very rectangle asked for.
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
             // The point lies in both windows, the first spanning 50 to 150 by 50 to 130 and the
             // second starting at (100, 100). The one listed first wins, so the list runs from
             // front to back.
             e.hover({120, 110}), e.click({120, 110});
         },
         QRectF(50, 50, 100, 80)},
        {"a window reaching past the screen is clipped to it",
         [](Editor& e) {
             // This window runs from x = 100 to 500 but the screen ends at 400, which leaves a
             // width of 300.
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
             // The pointer travels 2 across and 1 down, about 2.2 points, so the window under it
             // is taken and not a tiny 2 × 1 area.
             e.hover({60, 60}), e.drag({60, 60}, {62, 61});
         },
         QRectF(50, 50, 100, 80)},
        {"3 × 30 is dropped",
         [](Editor& e) {
             // The 30 points downwards make this a real drag, but a width of 3 is below the least
             // side kept. The next case shows that 4 is enough.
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
             // The far corner (900, -50) is held to (400, 0), which with the start (300, 200)
             // spans 100 × 200.
             e.drag({300, 200}, {900, -50});
         },
         QRectF(300, 0, 100, 200)},
        {"moved against an edge keeps its size",
         [](Editor& e) {
             // The pointer goes 350 to the right, which would put the left edge at 450. It stops
             // at 300, where the right edge meets the screen's 400.
             e.select({100, 100, 100, 50}), e.drag({150, 120}, {500, 120});
         },
         QRectF(300, 100, 100, 50)},
        {"top-left handle past the bottom-right corner flips",
         [](Editor& e) {
             // The press is 2 points beside and 1 above the corner, so a handle can be grabbed
             // without hitting it exactly. The corner then goes to the pointer itself: between the
             // fixed corner (200, 150) and (250, 180) lie 50 × 30 points.
             e.select({100, 100, 100, 50}), e.drag({102, 99}, {250, 180});
         },
         QRectF(200, 150, 50, 30)},
        {"handles work with a tool active",
         [](Editor& e) {
             e.select({100, 100, 100, 50});
             e.key(Qt::Key_P);
             // The press is on the bottom-right corner, and there the handle comes before the pen:
             // the area grows to (260, 170) instead of a stroke being drawn.
             e.drag({200, 150}, {260, 170});
         },
         QRectF(100, 100, 160, 70)},
        {"⌘A takes the whole screen", [](Editor& e) { e.key(Qt::Key_A, Qt::ControlModifier); },
         QRectF(0, 0, 400, 300)},
    };
    for (const Case& c : cases) {
        Editor editor;
        c.act(editor);
        EXPECT_EQ(editor.view.document().selection(), c.selection) << c.what;
        // A drag must be over once the button is up, whether it made an area, was dropped or
        // counted as a click.
        EXPECT_TRUE(std::holds_alternative<Drag::None>(editor.view.dragState())) << c.what;
    }
}

TEST(EditorSelection, RightClickDropsThenCloses) {
    Editor e;
    e.select();
    e.key(Qt::Key_R);
    e.drag({60, 60}, {120, 120});
    ASSERT_EQ(e.view.document().annotations().size(), 1);
    // The press alone is sent, since the right button acts without waiting for its release.
    e.press({100, 100}, Qt::RightButton);
    EXPECT_FALSE(e.view.document().selection());
    EXPECT_TRUE(e.view.document().annotations().isEmpty());
    EXPECT_EQ(e.view.document().undoCount(), 2);  // the rectangle, and dropping the area
    EXPECT_EQ(e.closed, 0);
    // With no area left to drop, the same click now closes the editor.
    e.press({100, 100}, Qt::RightButton);
    EXPECT_EQ(e.closed, 1);
}

// The marks belong to their area: whatever takes the area away, Ctrl+Z brings back both.
TEST(EditorSelection, TakingTheAreaAwayFromItsMarksIsUndone) {
    struct Case {
        const char* what;
        std::function<void(Editor&)> act;
        std::optional<QRectF> selection;
        qsizetype marks;
    };
    const std::vector<Case> cases{
        {"a click on a window picks it at once, with the marks",
         [](Editor& e) {
             // The point is outside the area, which starts at x = 160, and inside the first
             // window, which ends at x = 150.
             e.click({60, 60});
         },
         QRectF(50, 50, 100, 80), 1},
        {"a click where no window is",
         [](Editor& e) {
             e.click({380, 280});
         },
         std::nullopt, 1},
        {"a new area dragged out",
         [](Editor& e) {
             // The drag starts 10 points beyond the area's corner (350, 210) both ways, so it
             // neither moves the area nor pulls its handle.
             e.drag({360, 220}, {390, 290});
         },
         QRectF(360, 220, 30, 70), 0},
        {"a right click",
         [](Editor& e) {
             e.press({380, 280}, Qt::RightButton);
         },
         std::nullopt, 0},
    };
    const QRectF area(160, 20, 190, 190);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        e.select(area);
        e.key(Qt::Key_R);
        e.drag({200, 40}, {260, 90});
        // Puts the rectangle tool away, so that the clicks and drags below act on the area and do
        // not draw.
        e.key(Qt::Key_R);
        // A reference, so the checks below see the document as it is after each step. The mark is
        // copied instead, because it has to survive the list being emptied and restored.
        const EditorDocument& doc = e.view.document();
        ASSERT_EQ(doc.annotations().size(), 1);
        const Annotation mark = doc.annotations().front();
        c.act(e);
        EXPECT_EQ(doc.selection(), c.selection);
        EXPECT_EQ(doc.annotations().size(), c.marks);
        // One step has to restore both the area and the mark; a second Ctrl+Z would go on to undo
        // the drawing.
        e.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(doc.selection(), area);
        ASSERT_EQ(doc.annotations().size(), 1);
        EXPECT_EQ(doc.annotations().front(), mark);
        e.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // and again
        EXPECT_EQ(doc.selection(), c.selection);
        EXPECT_EQ(doc.annotations().size(), c.marks);
    }
}

TEST(EditorSelection, AnotherScreenTakingOverClearsThisOne) {
    Editor e;
    e.select();
    e.key(Qt::Key_T);
    e.click({100, 100});
    ASSERT_TRUE(e.view.document().editing());
    // Unlike a right click, this leaves nothing to undo: even the entry of the text just begun is
    // gone.
    e.view.clearForOtherScreen();
    EXPECT_FALSE(e.view.document().selection());
    EXPECT_FALSE(e.view.document().editing());
    EXPECT_TRUE(e.view.document().annotations().isEmpty());
    EXPECT_EQ(e.view.document().undoCount(), 0);
}

// The drawing rules are the document's; here, that presses, moves and releases reach them.
TEST(EditorDrawing, PressesMovesAndReleasesDraw) {
    struct Case {
        Qt::Key tool;
        QPointF from, to;
        Qt::KeyboardModifiers modifiers;
        std::optional<A::Kind> kept;
    };
    const QPointF s(100, 100);
    // The pen's three points are the press and the two moves of drag; the release adds none. With
    // Shift, 30 across and 10 down become a square on the longer side, 30 × 30. The counter is
    // placed although the pointer never leaves its spot.
    for (const Case& c : {
             Case{Qt::Key_R, s, s, {}, std::nullopt},  // a click with the rectangle
             Case{Qt::Key_P, s, s, {}, A::Pen{{s, s, s}}},
             Case{Qt::Key_R, s, {130, 110}, Qt::ShiftModifier, A::Rect{QRectF(100, 100, 30, 30)}},
             Case{Qt::Key_N, s, s, {}, A::Counter{1, s}},
         }) {
        Editor e;
        e.select();
        e.key(c.tool);
        e.drag(c.from, c.to, c.modifiers);
        EXPECT_FALSE(e.view.document().drawing());
        // ASSERT and not EXPECT, because the comparison below reads the first mark and must not
        // run on an empty list.
        ASSERT_EQ(e.view.document().annotations().size(), c.kept ? 1 : 0) << c.tool;
        if (c.kept) {
            EXPECT_EQ(e.view.document().annotations()[0].kind, *c.kept) << c.tool;
        }
    }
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
        // The rectangle is mark 0, so the open text is mark 1.
        ASSERT_EQ(e.view.document().editing(), 1);
        QTest::keyClicks(&e.view, typed);
        e.click({300, 220});  // elsewhere: ends the typing and, the tool still on, starts anew
        // Two marks are the rectangle and the newly begun text. Had the blank one stayed, there
        // would be three.
        EXPECT_EQ(e.view.document().annotations().size(), 2) << '"' << typed << '"';
        EXPECT_EQ(e.view.document().editing(), 1);
        e.key(Qt::Key_Escape);
        EXPECT_EQ(e.view.document().annotations().size(), 1) << '"' << typed << '"';
        EXPECT_EQ(e.view.document().undoCount(), 1);
    }
    // ⌘Z on a fresh empty text removes only that text.
    Editor e;
    rectangleThenText(e);
    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.view.document().annotations().size(), 1);
}

TEST(EditorMarks, MoveUndoRedo) {
    Editor e;
    e.select();
    e.key(Qt::Key_R);
    e.drag({100, 100}, {160, 140});
    e.key(Qt::Key_R);  // back to picking
    ASSERT_FALSE(e.view.document().tool());
    // A copy, to compare with after the mark in the document has been moved.
    const A original = e.view.document().annotations()[0];

    e.click({100, 120});  // on the outline: picked, not moved
    // The result is an optional index, so 0 means that the first mark is picked, not that none is.
    EXPECT_EQ(e.view.document().selectedShape(), 0);
    EXPECT_EQ(e.view.document().undoCount(), 1);

    e.press({100, 120});
    e.move({101, 120});  // under 2 points: nothing yet
    EXPECT_EQ(e.view.document().annotations()[0], original);
    e.move({110, 125});
    e.move({120, 130});
    e.release({120, 130});
    // The moves are measured from the press: (10, 5) and then (20, 10) end at (20, 10), not at
    // their sum (30, 15). However many moves there are, the drag adds one undo entry to that of
    // the drawing.
    EXPECT_EQ(e.view.document().annotations()[0], original.moved(QSizeF(20, 10)));
    EXPECT_EQ(e.view.document().undoCount(), 2);

    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.view.document().annotations()[0], original);
    e.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.view.document().annotations()[0], original.moved(QSizeF(20, 10)));
    e.key(Qt::Key_Z, Qt::ControlModifier);
    e.key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(e.view.document().annotations()[0], original.moved(QSizeF(20, 10)));

    // Delete with the mark picked removes it; with nothing picked the key is not used.
    e.click({120, 130});
    // The moved rectangle spans 120 to 180 by 110 to 150, so the click at (120, 130) landed on its
    // left side.
    ASSERT_EQ(e.view.document().selectedShape(), 0);
    e.key(Qt::Key_Backspace);
    EXPECT_TRUE(e.view.document().annotations().isEmpty());
    // Handed straight to handleKey, because its return value tells whether the editor used the
    // key, which a sent key click would not show.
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
    e.view.document().pickFromPalette(blue, std::nullopt);  // no mark is picked while typing
    EXPECT_EQ(e.view.document().annotations()[0].color, blue);
    EXPECT_EQ(e.view.document().undoCount(), 1);
    // ⌘B while typing makes it bold, without an entry.
    e.key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(e.view.document().annotations()[0].style.bold);
    EXPECT_TRUE(e.view.document().textStyle().bold);
    EXPECT_EQ(e.view.document().undoCount(), 1);
    e.key(Qt::Key_Escape);
    EXPECT_EQ(e.closed, 0);
    EXPECT_FALSE(e.view.document().editing());

    // A picked finished text: ⌘B records one entry, and undo brings bold back.
    e.key(Qt::Key_T);  // tool off
    // The centre is taken from the mark, since the size of a text depends on the font and cannot
    // be written down here.
    const QPointF onText = e.view.document().annotations()[0].bounds().center();
    e.click(onText);
    ASSERT_EQ(e.view.document().selectedShape(), 0);
    e.key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(e.view.document().annotations()[0].style.bold);
    EXPECT_EQ(e.view.document().undoCount(), 2);
    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(e.view.document().annotations()[0].style.bold);

    // A picked shape restyled from the palette: one entry.
    e.click(onText);
    e.view.document().restyleSelectedShape(Palette::colors[2], 8);
    EXPECT_EQ(e.view.document().annotations()[0].color, Palette::colors[2]);
    EXPECT_EQ(e.view.document().annotations()[0].width, 8);
    // The undo above left one entry, so two here means that colour and width went in as a single
    // step.
    EXPECT_EQ(e.view.document().undoCount(), 2);
}

TEST(EditorKeys, TypingModes) {
    Editor e;
    QKeyEvent p(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, "p");
    EXPECT_FALSE(e.view.handleKey(&p));  // no selection: tool letters are not used
    e.select();
    e.key(Qt::Key_B, Qt::ControlModifier);  // no text involved: not used, nothing changes
    EXPECT_FALSE(e.view.document().textStyle().bold);
    e.key(Qt::Key_T);
    e.click({150, 150});
    e.key(Qt::Key_P);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_P, Qt::ShiftModifier, "P");
    // A Shifted letter while typing is text too, and goes in as the event's text, "P".
    EXPECT_TRUE(e.view.handleKey(&shifted));
    e.key(Qt::Key_Return);
    QTest::keyClicks(&e.view, "x!");
    e.key(Qt::Key_Tab);
    // Shows that Tab typed nothing: Backspace takes away the "!" and leaves "x". Had a tab gone
    // in, that would have been removed and the "!" would remain.
    e.key(Qt::Key_Backspace);
    EXPECT_EQ(std::get<A::Text>(e.view.document().annotations()[0].kind).text, "pP\nx");
    // The letter P went into the text and did not switch to the pen. Once the typing has ended,
    // the same key does.
    EXPECT_FALSE(e.view.document().tool() == Tool::pen);
    e.key(Qt::Key_Escape);  // ends the typing only
    EXPECT_FALSE(e.view.document().editing());
    EXPECT_TRUE(e.view.document().selection());
    EXPECT_EQ(e.closed, 0);
    e.key(Qt::Key_P);
    EXPECT_EQ(e.view.document().tool(), Tool::pen);
    // Nothing is being typed now, so Escape closes the editor, even with a tool on and an area
    // chosen.
    e.key(Qt::Key_Escape);
    EXPECT_EQ(e.closed, 1);
}

TEST(EditorDrawing, TheTextBeingTypedShowsOnAnyPage) {
    // The text takes the page's own colour, the hardest case, as neither the text nor its plate
    // then differs from what is behind it.
    for (const QColor page : {QColor(Qt::white), QColor(Qt::black)}) {
        QImage screen(400, 300, QImage::Format_RGB32);
        screen.fill(page);
        CaptureSession session{[] {}};
        // This screen has one pixel to a point, unlike the fixture's two, and no windows.
        OverlayView view(QSizeF(400, 300), screen, {});
        attach(view, session);
        view.document().selectArea(QRectF(20, 20, 360, 260));
        view.document().pickFromPalette(page, std::nullopt);
        view.document().restyle([](TextStyle& style) { style.look = TextLook::label; });
        view.document().begin(Tool::text, QPointF(100, 150));
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, QStringLiteral("Hi"));
        view.handleKey(&typed);
        const Annotation& mark = view.document().annotations()[0];
        // grab paints the view without showing it. The loops below use points as pixel
        // coordinates, which fits as long as the view is painted at a ratio of 1.
        const QImage shot = view.grab().toImage();

        // The editing box stands out from the page along its top edge.
        const QRectF box = mark.bounds().adjusted(-6, -4, 6, 4);
        // Looks for the largest grey difference in three rows around the edge: a box top at 146
        // gives rows 145 to 147, wherever the line's stroke falls. Taking the largest lets gaps
        // and soft pixels in the line pass, and 2 points at either end keep the corners out.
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

TEST(EditorKeys, ShiftMakesAnotherCtrlShortcut) {
    const auto used = [](Editor& e, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return e.view.handleKey(&event);
    };
    // Ask AI is a key of its own, not select-all (copy text, Ctrl+Shift+C, has its own tests):
    // it takes the area as it is and closes the editor.
    Editor asked;
    asked.select();
    // Copied before the key is sent, to show afterwards that the area was not widened to the whole
    // screen.
    const QRectF area = *asked.view.document().selection();
    EXPECT_TRUE(used(asked, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(asked.closed, 1);
    EXPECT_EQ(asked.view.document().selection(), area);
    // A tool letter is the same key with Shift; Alt does not count.
    Editor e;
    e.select();
    EXPECT_TRUE(used(e, Qt::Key_P, Qt::ShiftModifier));
    EXPECT_EQ(e.view.document().tool(), Tool::pen);
    EXPECT_TRUE(used(e, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(e.view.document().selection(), QRectF(0, 0, 400, 300));
    EXPECT_TRUE(used(e, Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(e.closed, 1);
}

TEST(EditorResult, CopyBurnsInMarksAtFullResolution) {
    Editor e;
    e.select(QRectF(100, 50, 100, 50));
    // A pixelated area (as hiding personal information makes) under the user's arrow.
    e.view.document().hidePersonal(
        {A{A::Pixelate{QRectF(100, 50, 100, 50), false}, Qt::red, 3, {}}});
    e.key(Qt::Key_A);
    // The arrow runs level through (150, 75), the middle of the area, so that the pixel checked
    // below lies on its shaft.
    e.drag({110, 75}, {190, 75});
    e.key(Qt::Key_Return);
    EXPECT_EQ(e.closed, 1);
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(), "Copied to clipboard");

    // The clipboard owns this object, so it is read here and not kept or deleted.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat("image/png"));
    QImage png;
    ASSERT_TRUE(png.loadFromData(data->data("image/png"), "PNG"));
    // 100 × 50 points at scale 2: the picture has the screen's pixels, not the view's points.
    EXPECT_EQ(png.size(), QSize(200, 100));
    // PNG pixel (100, 50) is point (150, 75), on the arrow. The bare screen has red 44 and green
    // 150 there, so both limits fail if the arrow is missing.
    const QColor arrow = png.pixelColor(100, 50);
    EXPECT_GT(arrow.red(), 240);
    EXPECT_LT(arrow.green(), 80);
    // The image offered beside the PNG carries its scale, so its 200 × 100 pixels count as 100 ×
    // 50 points.
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).deviceIndependentSize(), QSizeF(100, 50));
}

TEST(EditorResult, NothingToTakeKeepsTheEditorOpen) {
    Editor e;
    // No area is chosen yet, so copying, saving and printing have nothing to work on and must not
    // end the capture.
    e.view.copyToClipboard();
    e.view.save();
    e.view.printImage();
    EXPECT_EQ(e.closed, 0);
    // A typed text is part of the picture; an empty one is dropped first.
    e.select();
    e.key(Qt::Key_T);
    e.click({150, 150});
    QTest::keyClicks(&e.view, "Done");
    // Called with the text still open: rendering ends the typing first, and the finished text is
    // in the picture. The picture rendered with false has to differ from it.
    const auto withText = e.view.renderResult(true);
    ASSERT_TRUE(withText);
    EXPECT_FALSE(e.view.document().editing());
    EXPECT_NE(*withText, *e.view.renderResult(false));
}

TEST(EditorResult, FlashesReplaceEachOther) {
    Editor e;
    e.view.showFlash("one");
    e.view.showFlash("two");
    EXPECT_EQ(e.view.flashMessage(), "two");
    // Runs the event loop until the message is gone, for at most 5 seconds, so the flash's timing
    // can do its work and the test goes on as soon as it has.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !e.view.flashMessage(); }, 5000));
}

// Once the result is taken the capture lets the frozen screen's memory go (as shared memory, it
// reads as zero), while keys and clicks already queued still reach the editor until its window
// deletes it. None of them may take a second result from that memory over the first.
TEST(EditorResult, NothingReachesTheEditorOnceItsResultIsTaken) {
    // The image below uses this buffer without copying it, at 4 bytes a pixel, so the buffer is
    // declared first and outlives both image and view.
    std::vector<uchar> memory(800 * 600 * 4);
    QImage screen(memory.data(), 800, 600, QImage::Format_RGB32);
    screen.fill(qRgb(40, 160, 90));
    int closed = 0;
    CaptureSession session{[&] { ++closed; }};
    OverlayView view(QSizeF(400, 300), screen, {});
    attach(view, session);
    // Stands in for the memory being let go: from here on, a result taken from the buffer would be
    // black and not (40, 160, 90).
    QObject::connect(&view, &OverlayView::resultTaken,
                     [&] { std::fill(memory.begin(), memory.end(), uchar(0)); });
    // Decodes whatever the clipboard holds now; an image that is null means there was no readable
    // PNG.
    const auto copied = [] {
        QImage png;
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data) (void)png.loadFromData(data->data("image/png"), "PNG");
        return png;
    };
    view.document().selectArea(QRectF(20, 20, 200, 100));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(closed, 1);
    ASSERT_EQ(copied().pixel(10, 10), qRgb(40, 160, 90));

    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Return);
    QKeyEvent forwarded(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);  // as the find field
    view.handleKey(&forwarded);
    // Well outside the area, which ends at (220, 120), where a click would otherwise take the area
    // away.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 250));
    view.copyToClipboard();
    view.finish();
    // Neither the keys, the click nor the direct calls to copy and finish closed the session
    // again, and the first picture is still on the clipboard.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(copied().pixel(10, 10), qRgb(40, 160, 90));
    EXPECT_FALSE(view.renderResult(true));
    EXPECT_EQ(view.document().selection(), QRectF(20, 20, 200, 100));
}
