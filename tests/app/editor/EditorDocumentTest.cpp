#include "app/editor/EditorDocument.h"
#include "app/editor/Palette.h"

#include <gtest/gtest.h>

namespace {

using A = Annotation;

// A 400 × 300-point screen at scale 2 with two overlapping windows, and an area chosen on it.
struct Document {
    int changes = 0;
    EditorDocument doc{
        QSizeF(400, 300), frozen(), {QRectF(50, 50, 100, 80), QRectF(100, 100, 400, 100)}};

    explicit Document(bool selected = true) {
        doc.setOnChange([this] { ++changes; });
        if (selected) doc.dragOut({40, 40}, {340, 240});
    }
    static QImage frozen() {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        return image;
    }
    // A mark drawn as a press, moves and a release would draw it.
    void draw(Tool tool, QPointF from, QPointF to, bool shift = false) {
        if (doc.tool() != tool) doc.chooseTool(tool);
        if (doc.begin(tool, from)) {
            doc.extendDrawing(from, (from + to) / 2, shift);
            doc.extendDrawing(from, to, shift);
            doc.finishDrawing();
        }
    }
    const A::Text& text(qsizetype index) const {
        return std::get<A::Text>(doc.annotations()[index].kind);
    }
};

}  // namespace

TEST(EditorDocument, DrawingKeepsOrDropsAndShiftConstrains) {
    struct Case {
        const char* what;
        Tool tool;
        QPointF from, to;
        bool shift;
        std::optional<A::Kind> kept;  // none: nothing stays
    };
    const QPointF s(100, 100);
    const std::vector<Case> cases{
        {"a click with the rectangle", Tool::rect, s, s, false, std::nullopt},
        {"a click with the pen is a dot", Tool::pen, s, s, false, A::Pen{{s, s, s}}},
        {"a click with the marker", Tool::marker, s, s, false, A::Marker{{s, s, s}}},
        {"2 × 10 stays", Tool::rect, s, {102, 110}, false, A::Rect{QRectF(100, 100, 2, 10)}},
        {"2 × 2 goes", Tool::ellipse, s, {102, 102}, false, std::nullopt},
        {"a short arrow goes", Tool::arrow, s, {101, 101}, false, std::nullopt},
        {"pixelate",
         Tool::pixelate,
         s,
         {140, 130},
         false,
         A::Pixelate{QRectF(100, 100, 40, 30), false}},
        {"shift: a rectangle is a square",
         Tool::rect,
         s,
         {130, 110},
         true,
         A::Rect{QRectF(100, 100, 30, 30)}},
        {"shift: an ellipse leftwards is a circle",
         Tool::ellipse,
         s,
         {70, 110},
         true,
         A::Ellipse{QRectF(70, 100, 30, 30)}},
        {"shift: a pen stroke steps on the diagonal",
         Tool::pen,
         s,
         {130, 110},
         true,
         A::Pen{{s, {115, 115}, {130, 130}}}},
    };
    for (const Case& c : cases) {
        Document d;
        d.draw(c.tool, c.from, c.to, c.shift);
        EXPECT_FALSE(d.doc.drawing()) << c.what;
        ASSERT_EQ(d.doc.annotations().size(), c.kept ? 1 : 0) << c.what;
        EXPECT_EQ(d.doc.undoCount(), c.kept ? 1 : 0) << c.what;
        if (c.kept) {
            EXPECT_EQ(d.doc.annotations()[0].kind, *c.kept) << c.what;
        }
    }
    // Lines keep their length and snap to 45° steps: 21.8° rounds to 0°, 35° to 45°.
    struct Snap {
        Tool tool;
        QPointF to, end;
    };
    for (const Snap& c : {Snap{Tool::line, {200, 140}, {207.703, 100}},
                          Snap{Tool::arrow, {200, 170}, {186.31, 186.31}}}) {
        Document d;
        d.draw(c.tool, s, c.to, true);
        ASSERT_EQ(d.doc.annotations().size(), 1);
        const A::Kind& kind = d.doc.annotations()[0].kind;
        const QPointF end =
            c.tool == Tool::line ? std::get<A::Line>(kind).end : std::get<A::Arrow>(kind).end;
        EXPECT_NEAR(end.x(), c.end.x(), 0.01);
        EXPECT_NEAR(end.y(), c.end.y(), 0.01);
    }
}

TEST(EditorDocument, UndoAndRedoAcrossATextBegunAndAbandoned) {
    Document d;
    d.draw(Tool::rect, {50, 50}, {90, 90});
    const QList<Annotation> rectangle = d.doc.annotations();

    // Begun and left empty: it goes, and its undo entry with it.
    d.doc.begin(Tool::text, {200, 150});
    ASSERT_EQ(d.doc.editing(), 1);
    d.doc.type(QStringLiteral("   "));
    d.doc.finishText();
    EXPECT_EQ(d.doc.annotations(), rectangle);
    EXPECT_EQ(d.doc.undoCount(), 1);

    // Undo with an empty text open takes only that text away.
    d.doc.begin(Tool::text, {200, 150});
    d.doc.undo();
    EXPECT_FALSE(d.doc.editing());
    EXPECT_EQ(d.doc.annotations(), rectangle);
    EXPECT_EQ(d.doc.undoCount(), 1);
    EXPECT_EQ(d.doc.redoCount(), 0);

    // A typed text is one step however much was typed.
    d.doc.begin(Tool::text, {200, 150});
    d.doc.type(QStringLiteral("Hi"));
    d.doc.newLine();
    d.doc.type(QStringLiteral("there"));
    d.doc.undo();
    EXPECT_EQ(d.doc.annotations(), rectangle);
    d.doc.redo();
    ASSERT_EQ(d.doc.annotations().size(), 2);
    EXPECT_EQ(d.text(1).text, "Hi\nthere");
    d.doc.undo();
    d.doc.undo();
    EXPECT_TRUE(d.doc.annotations().isEmpty());
    d.doc.undo();  // nothing left: nothing happens
    EXPECT_EQ(d.doc.redoCount(), 2);
}

TEST(EditorDocument, CountersNumberOnAcrossUndo) {
    Document d;
    d.doc.chooseTool(Tool::counter);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(d.doc.begin(Tool::counter, {100.0 + 40 * i, 100}));
    ASSERT_EQ(d.doc.annotations().size(), 3);
    EXPECT_EQ(std::get<A::Counter>(d.doc.annotations()[2].kind).number, 3);
    d.doc.undo();
    EXPECT_EQ(d.doc.annotations().size(), 2);
    d.doc.begin(Tool::counter, {100, 200});
    EXPECT_EQ(std::get<A::Counter>(d.doc.annotations()[2].kind).number, 4);
    EXPECT_EQ(d.doc.redoCount(), 0);  // a new mark after undo forgets redo
    // A new area starts the numbers again.
    d.doc.dragOut({10, 10}, {100, 100});
    EXPECT_EQ(d.doc.counter(), 1);
}

TEST(EditorDocument, RestyleWithAndWithoutAnUndoEntry) {
    Document d;
    const QColor blue = Palette::colors[5];
    // The text being typed: colour, bold and size change it without an undo entry.
    d.doc.begin(Tool::text, {150, 150});
    d.doc.type(QStringLiteral("Hi"));
    d.doc.pickFromPalette(blue, std::nullopt);
    d.doc.restyle([](TextStyle& style) { style.bold = true; });
    d.doc.stepTextSize(1);
    EXPECT_EQ(d.doc.annotations()[0].color, blue);
    EXPECT_TRUE(d.doc.annotations()[0].style.bold);
    EXPECT_EQ(d.text(0).size, 28);
    EXPECT_EQ(d.doc.undoCount(), 1);
    EXPECT_TRUE(d.doc.textStyle().bold);  // and new text too
    d.doc.finishText();

    // A picked finished text: each change is one entry, and undo brings the old style back.
    d.doc.pick(0);
    ASSERT_EQ(d.doc.textTarget(), 0);
    d.doc.restyle([](TextStyle& style) { style.bold = false; });
    EXPECT_FALSE(d.doc.annotations()[0].style.bold);
    EXPECT_EQ(d.doc.undoCount(), 2);
    d.doc.stepTextSize(-1);
    EXPECT_EQ(d.text(0).size, 22);
    EXPECT_EQ(d.doc.undoCount(), 3);
    d.doc.undo();
    d.doc.undo();
    EXPECT_TRUE(d.doc.annotations()[0].style.bold);
    EXPECT_EQ(d.text(0).size, 28);

    // A picked shape from the palette: one entry for colour and width; with nothing picked, only
    // what new marks take changes.
    d.draw(Tool::rect, {200, 200}, {260, 230});
    const qsizetype before = d.doc.undoCount();
    d.doc.pick(1);
    d.doc.pickFromPalette(Palette::colors[2], 8);
    EXPECT_EQ(d.doc.annotations()[1].color, Palette::colors[2]);
    EXPECT_EQ(d.doc.annotations()[1].width, 8);
    EXPECT_EQ(d.doc.undoCount(), before + 1);
    d.doc.pick(std::nullopt);
    d.doc.pickFromPalette(std::nullopt, 2);
    EXPECT_EQ(d.doc.lineWidth(), 2);
    EXPECT_EQ(d.doc.undoCount(), before + 1);
}

TEST(EditorDocument, MovingAndDeletingAMark) {
    Document d;
    d.draw(Tool::rect, {100, 100}, {160, 140});
    const A original = d.doc.annotations()[0];
    d.doc.pick(0);
    d.doc.moveMark(0, original, {5, 0}, true);
    d.doc.moveMark(0, original, {20, 10}, false);  // from the press, not added up
    EXPECT_EQ(d.doc.annotations()[0], original.moved(QSizeF(20, 10)));
    EXPECT_EQ(d.doc.undoCount(), 2);
    d.doc.undo();
    EXPECT_EQ(d.doc.annotations()[0], original);
    EXPECT_FALSE(d.doc.selectedShape());
    d.doc.redo();
    EXPECT_EQ(d.doc.annotations()[0], original.moved(QSizeF(20, 10)));
    // Indices that are no longer valid do nothing.
    d.doc.moveMark(3, original, {1, 1}, true);
    d.doc.pick(7);
    EXPECT_FALSE(d.doc.selectedShape());
    d.doc.deleteSelectedShape();
    EXPECT_EQ(d.doc.annotations().size(), 1);
    d.doc.pick(0);
    d.doc.deleteSelectedShape();
    EXPECT_TRUE(d.doc.annotations().isEmpty());
    d.doc.undo();
    EXPECT_EQ(d.doc.annotations().size(), 1);
}

TEST(EditorDocument, SelectionRules) {
    Document d(false);
    EXPECT_EQ(d.doc.windowAt({120, 110}), QRectF(50, 50, 100, 80));  // the frontmost
    EXPECT_EQ(d.doc.windowAt({10, 280}), std::nullopt);
    d.doc.selectArea(QRectF(100, 100, 400, 100));
    EXPECT_EQ(d.doc.selection(), QRectF(100, 100, 300, 100));  // clipped to the screen
    d.doc.dragOut({300, 200}, {900, -50});
    EXPECT_EQ(d.doc.selection(), QRectF(300, 0, 100, 200));  // stops at the edges
    d.doc.moveSelection(QRectF(100, 100, 100, 50), {400, 0});
    EXPECT_EQ(d.doc.selection(), QRectF(300, 100, 100, 50));  // keeps its size at an edge
    d.doc.resizeSelection(0, {250, 180});
    EXPECT_EQ(d.doc.selection(), QRectF(250, 150, 150, 30));  // flipped, not inverted
    d.doc.dragOut({10, 10}, {13, 40});
    EXPECT_FALSE(d.doc.settleSelection());  // 3 × 30 is too small
    d.doc.dragOut({10, 10}, {14, 14});
    EXPECT_TRUE(d.doc.settleSelection());

    // The marks belong to the area: a new one drops them (one undo step brings back both), a
    // click on a window keeps them, a right click drops all.
    d.draw(Tool::pen, {11, 11}, {13, 13});
    d.doc.selectArea(QRectF(50, 50, 100, 80));
    EXPECT_EQ(d.doc.annotations().size(), 1);
    d.doc.dragOut({20, 20}, {120, 120});
    EXPECT_TRUE(d.doc.annotations().isEmpty());
    EXPECT_EQ(d.doc.undoCount(), 2);
    d.doc.undo();
    EXPECT_EQ(d.doc.selection(), QRectF(50, 50, 100, 80));
    EXPECT_EQ(d.doc.annotations().size(), 1);
    d.doc.redo();
    EXPECT_EQ(d.doc.selection(), QRectF(20, 20, 100, 100));
    EXPECT_TRUE(d.doc.annotations().isEmpty());
    d.draw(Tool::pen, {30, 30}, {40, 40});
    d.doc.begin(Tool::text, {60, 60});
    d.doc.selectAll();
    EXPECT_FALSE(d.doc.editing());
    EXPECT_EQ(d.doc.selection(), QRectF(0, 0, 400, 300));
    d.doc.dropSelection();
    EXPECT_FALSE(d.doc.selection());
    EXPECT_TRUE(d.doc.annotations().isEmpty());
    EXPECT_GT(d.changes, 0);
}

TEST(EditorDocument, TypingKeepsWhatTheUserSeesAsOneCharacter) {
    const QString family = QStringLiteral("👨\u200D👩\u200D👧");
    const QString flag = QStringLiteral("🇫🇮");
    const QString accented = QStringLiteral("e\u0301");
    const QString thumb = QStringLiteral("👍🏽");
    Document d;
    d.doc.begin(Tool::text, {150, 150});
    d.doc.type(QStringLiteral("a"));
    for (const QString& cluster : {family, flag, accented, thumb}) {
        d.doc.type(cluster);  // in one piece, as an input method sends it
        EXPECT_EQ(d.text(0).text, QStringLiteral("a") + cluster);
        d.doc.deleteBackward();
        EXPECT_EQ(d.text(0).text, QStringLiteral("a"));
    }
    // A combining mark of its own joins the letter before it; controls and lone joiners do not
    // get in.
    d.doc.type(QStringLiteral("e"));
    d.doc.type(QStringLiteral("\u0301"));
    d.doc.type(QStringLiteral("\u200D\t\u0007\r"));
    EXPECT_EQ(d.text(0).text, QStringLiteral("a") + accented);
    d.doc.deleteBackward();
    d.doc.deleteBackward();
    d.doc.deleteBackward();  // on an empty text: nothing
    EXPECT_EQ(d.text(0).text, QString());
}
