/*
 * Checks how drawn marks are measured, hit by a click, moved and tested for finite numbers,
 * together with the rectangle and handle arithmetic and the names of the tools. Each mark is built
 * by one helper with a fixed colour and text style, so that only its shape and stroke width vary.
 * Bounds describe the bare points, while hits also count the drawn width and a tolerance given by
 * the caller. The tests share no state and can run in any order.
 */
#include "core/annotation/Annotation.h"
#include "core/annotation/Geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The default width of 2 is what the distances in the hit table rest on.
Annotation mark(Annotation::Kind kind, qreal width = 2) {
    return Annotation{std::move(kind), QColor(Qt::red), width, TextStyle()};
}

}  // namespace

TEST(Geometry, RectanglesAndHandles) {
    // The two corners may come in any order: x runs from 10 to 30 and y from 5 to 40.
    EXPECT_EQ(Geometry::rect(QPointF(30, 40), QPointF(10, 5)), QRectF(10, 5, 20, 35));

    const QRectF r(10, 20, 100, 50);
    const auto h = Geometry::handles(r);
    // Clockwise from the top left, so even indexes are corners and odd ones edge midpoints.
    // handle() returns these indexes and resize() takes them, so the order must stay the same in
    // all three.
    const std::array<QPointF, 8> expected{QPointF(10, 20),  QPointF(60, 20),  QPointF(110, 20),
                                          QPointF(110, 45), QPointF(110, 70), QPointF(60, 70),
                                          QPointF(10, 70),  QPointF(10, 45)};
    EXPECT_EQ(h, expected);
    // The point is 2 off in each direction from the bottom-right corner, about 2.8 in all and
    // within the reach of 5. The centre, tried below, is 25 from the nearest handle.
    EXPECT_EQ(Geometry::handle(QPointF(112, 72), r, 5), 4);
    EXPECT_EQ(Geometry::handle(QPointF(60, 18), r, 5), 1);
    EXPECT_EQ(Geometry::handle(QPointF(60, 45), r, 5), std::nullopt);
    // On a tiny rectangle the corner wins over the edge midpoint that is also in reach.
    EXPECT_EQ(Geometry::handle(QPointF(1, 0), QRectF(0, 0, 4, 4), 5), 0);

    struct Resize {
        int handle;
        QPointF to;
        QRectF expected;
    };
    // A corner moves two edges, a midpoint one: handle 3 takes x = 200 for a width of 190 and
    // ignores y = 999. Handle 7 pulled to 150 passes the right edge at 110, so the result runs
    // from 110 to 150. An index past 7 leaves the rectangle as it was.
    for (const Resize& c : {
             Resize{0, QPointF(0, 0), QRectF(0, 0, 110, 70)},
             Resize{3, QPointF(200, 999), QRectF(10, 20, 190, 50)},
             Resize{5, QPointF(-5, 30), QRectF(10, 20, 100, 10)},
             // Dragging the top-left handle past the bottom-right corner flips the rectangle.
             Resize{0, QPointF(130, 90), QRectF(110, 70, 20, 20)},
             Resize{7, QPointF(150, 0), QRectF(110, 20, 40, 50)},
             Resize{8, QPointF(0, 0), r},
         }) {
        EXPECT_EQ(Geometry::resize(r, c.handle, c.to), c.expected) << "handle " << c.handle;
    }

    // Normalized y counts from the bottom: the lowest tenth of a box from 20 to 120 starts at 120
    // - 10 = 110.
    EXPECT_EQ(Geometry::fromNormalized(QRectF(0, 0, 1, 0.1), QRectF(10, 20, 200, 100)),
              QRectF(10, 110, 200, 10));
}

TEST(Annotation, BoundsAndHits) {
    using A = Annotation;
    struct Case {
        const char* what;
        Annotation mark;
        QPointF click;
        bool hit;
    };
    const QRectF box(0, 0, 100, 60);
    // The tolerance is 2 throughout. Lines are measured as segments, so a click 5 past the end
    // misses. Rectangles and ellipses are hit on their outline only, a pixelated area anywhere
    // inside. An ellipse without width is never hit, not even at its own corner. A counter of
    // width 2 has radius 12, so it reaches 14: 13.5 hits and 14.5 misses.
    const std::vector<Case> cases{
        {"empty pen", mark(A::Pen{}), QPointF(0, 0), false},
        {"one-point pen, within m", mark(A::Pen{{QPointF(5, 5)}}), QPointF(8, 5), true},
        {"one-point pen, beyond m", mark(A::Pen{{QPointF(5, 5)}}), QPointF(10, 5), false},
        {"line near its middle", mark(A::Line{QPointF(0, 0), QPointF(100, 0)}), QPointF(50, 3),
         true},
        {"line beyond its end", mark(A::Line{QPointF(0, 0), QPointF(100, 0)}), QPointF(105, 0),
         false},
        {"rect edge", mark(A::Rect{box}), QPointF(100, 30), true},
        {"rect centre", mark(A::Rect{box}), QPointF(50, 30), false},
        {"ellipse outline", mark(A::Ellipse{box}), QPointF(50, 0), true},
        {"ellipse centre", mark(A::Ellipse{box}), QPointF(50, 30), false},
        {"zero-width ellipse", mark(A::Ellipse{QRectF(10, 10, 0, 40)}), QPointF(10, 10), false},
        // A width-2 marker is 14 points wide, so 7 + tolerance 2 reaches 9 points off.
        {"marker by its drawn width", mark(A::Marker{{QPointF(0, 0), QPointF(50, 0)}}),
         QPointF(20, 9), true},
        {"marker beyond it", mark(A::Marker{{QPointF(0, 0), QPointF(50, 0)}}), QPointF(20, 9.5),
         false},
        {"counter radius floor", mark(A::Counter{1, QPointF(50, 50)}), QPointF(50, 63.5), true},
        {"counter beyond", mark(A::Counter{1, QPointF(50, 50)}), QPointF(50, 64.5), false},
        {"pixelate inside", mark(A::Pixelate{box, true}), QPointF(50, 30), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.mark.hit(c.click, 2), c.hit) << c.what;

    // QRectF calls any rectangle without width and height null, so isNull() can't tell an empty
    // stroke from a single point.
    EXPECT_TRUE(mark(A::Pen{}).bounds().isNull());
    // The drawn width isn't included: this marker paints 14 points wide, yet its bounds have no
    // size.
    EXPECT_EQ(mark(A::Marker{{QPointF(5, 6)}}).bounds(), QRectF(5, 6, 0, 0));
    EXPECT_EQ(mark(A::Pen{{QPointF(5, 6), QPointF(-5, 20), QPointF(7, 8)}}).bounds(),
              QRectF(-5, 6, 12, 14));
    EXPECT_EQ(mark(A::Arrow{QPointF(30, 5), QPointF(10, 25)}).bounds(), QRectF(10, 5, 20, 20));
    EXPECT_EQ(mark(A::Counter{3, QPointF(50, 50)}, 2).bounds(), QRectF(38, 38, 24, 24));
    // Width 5 gives radius 20, four times the width; width 2 above gives 12 and not 8, because the
    // radius has a floor.
    EXPECT_EQ(mark(A::Counter{3, QPointF(50, 50)}, 5).bounds(), QRectF(30, 30, 40, 40));
}

TEST(Annotation, MovesEveryKindAndKeepsItsPayload) {
    using A = Annotation;
    // The width is added to x and the height to y, and either may be negative.
    const QSizeF by(5, -2);
    // Comparing the whole kind also covers what must not change: the flag here, and the text, its
    // size and the counter's number below.
    EXPECT_EQ(mark(A::Pixelate{QRectF(0, 0, 10, 10), true}).moved(by).kind,
              A::Kind(A::Pixelate{QRectF(5, -2, 10, 10), true}));
    EXPECT_EQ(mark(A::Text{"hi", QPointF(1, 1), 22}).moved(by).kind,
              A::Kind(A::Text{"hi", QPointF(6, -1), 22}));
    EXPECT_EQ(mark(A::Pen{{QPointF(0, 0), QPointF(1, 1)}}).moved(by).kind,
              A::Kind(A::Pen{{QPointF(5, -2), QPointF(6, -1)}}));
    EXPECT_EQ(mark(A::Arrow{QPointF(0, 0), QPointF(1, 1)}).moved(by).kind,
              A::Kind(A::Arrow{QPointF(5, -2), QPointF(6, -1)}));
    EXPECT_EQ(mark(A::Counter{7, QPointF(0, 0)}).moved(by).kind,
              A::Kind(A::Counter{7, QPointF(5, -2)}));
    const Annotation original = mark(A::Rect{QRectF(0, 0, 4, 4)}, 6);
    const Annotation moved = original.moved(by);
    EXPECT_EQ(moved.color, original.color);
    EXPECT_EQ(moved.width, 6);
    EXPECT_NE(moved, original);
    // moved() returns a new mark and leaves the old one alone, so moving back by the opposite
    // offset must give an equal one.
    EXPECT_EQ(moved.moved(QSizeF(-5, 2)), original);
}

// One bad number anywhere is enough: a coordinate, a rectangle's side, the stroke width or the
// text size. NaN is unequal even to itself, so comparing marks wouldn't find it.
TEST(Annotation, NonFiniteGeometryIsRecognised) {
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const qreal inf = std::numeric_limits<qreal>::infinity();
    EXPECT_TRUE(mark(Annotation::Line{QPointF(0, 0), QPointF(1, 1)}).isFinite());
    EXPECT_FALSE(mark(Annotation::Line{QPointF(0, 0), QPointF(nan, 1)}).isFinite());
    EXPECT_FALSE(mark(Annotation::Pixelate{QRectF(0, 0, inf, 1), false}).isFinite());
    EXPECT_FALSE(mark(Annotation::Pen{{QPointF(0, 0)}}, nan).isFinite());
    EXPECT_FALSE(mark(Annotation::Text{"x", QPointF(0, 0), inf}).isFinite());
}

TEST(Tool, RawValuesInToolBarOrder) {
    QStringList names;
    for (Tool tool : allTools) names << rawValue(tool);
    // One joined string checks the names, their order and that none is missing or added.
    EXPECT_EQ(names.join(','), "pen,line,arrow,rect,ellipse,marker,text,counter,pixelate");
    EXPECT_EQ(toolFrom("counter"), Tool::counter);
    // The lookup is case-sensitive, and an unknown name gives nothing instead of a default tool.
    EXPECT_EQ(toolFrom("Counter"), std::nullopt);
}
