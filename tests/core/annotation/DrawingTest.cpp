#include "core/annotation/Annotation.h"
#include "core/annotation/Renderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using A = Annotation;

QImage canvas(int width, int height, QColor fill = Qt::white) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// Draws marks straight onto an image whose pixels are points.
QImage paint(QImage image, const QList<Annotation>& marks) {
    QPainter painter(&image);
    // Marks are painted in list order, later ones on top. Passing the image's own size as the size
    // in points keeps the scale at 1.
    for (const Annotation& mark : marks) mark.draw(painter, image, QSizeF(image.size()));
    return image;
}

Annotation mark(Annotation::Kind kind, QColor color, qreal width = 2,
                TextStyle style = TextStyle()) {
    return Annotation{std::move(kind), color, width, style};
}

// Compares each colour channel on its own and ignores alpha. The slack absorbs rounding from
// blending and antialiasing, so use exact comparison where a pixel must be untouched.
bool near(QRgb pixel, QColor expected, int slack = 3) {
    return std::abs(qRed(pixel) - expected.red()) <= slack &&
           std::abs(qGreen(pixel) - expected.green()) <= slack &&
           std::abs(qBlue(pixel) - expected.blue()) <= slack;
}

// Where the pixels passing a test are, on average, and how many there are.
template <typename Test>
std::pair<QPointF, int> centroid(const QImage& image, const QRect& area, Test&& test) {
    // Adding 0.5 measures from pixel centres: columns 49 and 50 average to exactly 50, the middle
    // of a 100-pixel image, and not 49.5.
    QPointF sum;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y))) sum += QPointF(x + 0.5, y + 0.5), ++count;
    // With no matching pixel the point is null instead of a division by zero, so look at the count
    // before trusting the position.
    return {count ? sum / count : QPointF(), count};
}

// A screen whose every pixel differs from its neighbours' averages.
QImage patterned(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // Red changes with x, green with y and blue with both, so a shifted copy or a smoothed pixel
    // no longer equals the original. The remainders keep each channel within 0 to 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, (y * 3) % 256, (x * 7 + y * 5) % 256));
    return image;
}

}  // namespace

TEST(Drawing, ArrowHasShaftAndFilledHead) {
    const QImage image =
        paint(canvas(200, 100), {mark(A::Arrow{QPointF(20, 50), QPointF(180, 50)}, Qt::red, 4)});
    // The shaft covers y = 48 to 52, so row 50 is red and row 53 already white.
    EXPECT_TRUE(near(image.pixel(60, 50), Qt::red));
    EXPECT_TRUE(near(image.pixel(60, 53), Qt::white));  // the shaft is 4 points wide
    // 10 points behind the tip the head is about 4.8 points to either side, and solid.
    EXPECT_TRUE(near(image.pixel(170, 53), Qt::red));
    // At about 4.8 to either side the head spans roughly 45.2 to 54.8, which includes rows 46 and
    // 53 but not 58.
    EXPECT_TRUE(near(image.pixel(170, 46), Qt::red));
    EXPECT_TRUE(near(image.pixel(170, 50), Qt::red));
    EXPECT_TRUE(near(image.pixel(170, 58), Qt::white));
    EXPECT_TRUE(near(image.pixel(185, 50), Qt::white));
}

TEST(Drawing, MarkerIsWideAndTranslucent) {
    const QList<QPointF> stroke{QPointF(20, 50), QPointF(180, 50)};
    const QImage thin = paint(canvas(200, 100), {mark(A::Marker{stroke}, Qt::red, 2)});
    // Green and blue keep 58 percent of the white: 255 × 0.58 is about 148, while red stays at
    // 255.
    const QColor tint(255, 148, 148);  // 0.42 red over white
    EXPECT_TRUE(near(thin.pixel(100, 50), tint));
    // 14 points around y = 50 reach from 43 to 57, so row 56 is tinted and row 58 is not.
    EXPECT_TRUE(near(thin.pixel(100, 56), tint));  // 14 points wide at width 2
    EXPECT_TRUE(near(thin.pixel(100, 58), Qt::white));
    EXPECT_TRUE(near(thin.pixel(15, 50), Qt::white));  // butt caps end at the points
    const QImage wide = paint(canvas(200, 100), {mark(A::Marker{stroke}, Qt::red, 4)});
    // At 20 points the stroke ends at y = 60, between the two rows sampled here.
    EXPECT_TRUE(near(wide.pixel(100, 59), tint));  // 20 points wide at width 4
    EXPECT_TRUE(near(wide.pixel(100, 61), Qt::white));
}

TEST(Drawing, CounterNumberIsCentredOnTheDisc) {
    // One and two digits give numbers of different width, which must not move the disc or its
    // centre.
    for (qint64 number : {1, 12}) {
        const QImage image =
            paint(canvas(100, 100), {mark(A::Counter{number, QPointF(50, 50)}, Qt::red, 5)});
        EXPECT_TRUE(near(image.pixel(50 + 18, 50), Qt::red));  // radius 20 at width 5
        EXPECT_TRUE(near(image.pixel(50 + 22, 50), Qt::white));
        const auto [centre, count] = centroid(image, QRect(30, 30, 40, 40), [](QRgb p) {
            return qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230;
        });
        EXPECT_GT(count, 20) << number;
        EXPECT_NEAR(centre.x(), 50, 2.5) << number;
        EXPECT_NEAR(centre.y(), 50, 3.5) << number;
    }
}

TEST(Drawing, LabelPlateInTheColourWithContrastingText) {
    struct Case {
        QColor plate;
        QColor text;
    };
    // The annotation's own colour fills the plate, and the text colour is derived from it:
    // near-black on the light yellow, white on the dark blue.
    for (const Case& c :
         {Case{Qt::yellow, QColor(28, 28, 31)}, Case{QColor(0, 0, 139), Qt::white}}) {
        TextStyle style;
        style.look = TextLook::label;
        const Annotation text = mark(A::Text{"HELLO", QPointF(40, 30), 30}, c.plate, 2, style);
        const QImage image = paint(canvas(300, 120, Qt::gray), {text});
        // The same style, string, origin and size as in the drawing must go in here, otherwise the
        // sampled positions no longer match the painted text.
        const QRectF box = text.textRect("HELLO", QPointF(40, 30), 30);
        // The plate reaches 0.32 × size left of the text box and the text box's own corners.
        EXPECT_TRUE(
            near(image.pixel(QPointF(box.left() - 6, box.center().y()).toPoint()), c.plate));
        EXPECT_TRUE(
            near(image.pixel(QPointF(box.left() - 12, box.center().y()).toPoint()), Qt::gray));
        // At size 30 the plate adds 0.32 × 30 = 9.6 points at the sides and 0.12 × 30 = 3.6 above
        // and below. That is why 6 points left of the box shows plate and 12 points shows grey.
        EXPECT_EQ(text.bounds(), box.adjusted(-9.6, -3.6, 9.6, 3.6));
        const auto [centre, count] =
            centroid(image, box.toAlignedRect(), [&](QRgb p) { return near(p, c.text, 6); });
        EXPECT_GT(count, 100);
        EXPECT_NEAR(centre.x(), box.center().x(), 6);
    }
}

TEST(Drawing, TextLooksPaintWithinTheirBounds) {
    for (TextLook look : allTextLooks) {
        TextStyle style;
        style.look = look;
        // Two lines with descending letters and a wide capital put ink near the bottom and sides
        // of the box, where an underestimated bound would show.
        const Annotation text = mark(A::Text{"Wy\nAg", QPointF(60, 40), 34}, Qt::red, 2, style);
        const QImage image = paint(canvas(300, 200, Qt::white), {text});
        // Rounds the bounds outwards and adds one pixel per side, so antialiased fringes do not
        // count as ink outside.
        const QRect inside = text.bounds().toAlignedRect().adjusted(-1, -1, 1, 1);
        int painted = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == qRgb(255, 255, 255)) continue;
                ++painted;
                if (!inside.contains(x, y)) ++outside;
            }
        // Without this lower limit, a look that painted nothing would pass the check for ink
        // outside.
        EXPECT_GT(painted, 200) << name(look).toStdString();
        EXPECT_EQ(outside, 0) << name(look).toStdString();
    }
}

TEST(Drawing, SyntheticBoldThickensAndSyntheticItalicSlants) {
    // Must run before the drawing below: an unknown face falls back to the system font, whose bold
    // is a real weight and not the synthetic one under test.
    TextStyle::registerBundledFonts(QStringLiteral(KELVANE_FONTS_DIR));
    const auto draw = [](bool bold, bool italic) {
        TextStyle style;
        style.font = "PatrickHand-Regular";
        style.bold = bold;
        style.italic = italic;
        return paint(canvas(300, 100),
                     {mark(A::Text{"IIII", QPointF(20, 10), 60}, Qt::black, 2, style)});
    };
    const auto ink = [](const QImage& image, int top, int bottom) {
        // Takes the rows from top up to but not including bottom. The result pairs the average
        // position of the dark pixels with their number, so bold is judged by the count and italic
        // by the position.
        return centroid(image, QRect(0, top, image.width(), bottom - top),
                        [](QRgb p) { return qGray(p) < 128; });
    };
    const QImage regular = draw(false, false);
    EXPECT_GT(ink(draw(true, false), 0, 100).second, ink(regular, 0, 100).second * 1.15);
    // Slanted: the tops of the strokes lean right of their feet.
    const QImage italic = draw(false, true);
    const qreal lean = ink(italic, 0, 40).first.x() - ink(italic, 50, 100).first.x();
    // Subtracting the lean of the upright text removes whatever asymmetry the glyphs have by
    // themselves, leaving only the slant.
    const qreal upright = ink(regular, 0, 40).first.x() - ink(regular, 50, 100).first.x();
    EXPECT_GT(lean - upright, 4);
}

// Emoji in a text mark come from the bundled colour font, in their own colours, whatever the
// face and the look; the letters beside them stay in the mark's colour.
TEST(Drawing, EmojiInTextAreDrawnInColourFromTheBundledFont) {
    TextStyle::registerBundledFonts(QStringLiteral(KELVANE_FONTS_DIR));
    TextStyle::registerEmojiFont(QStringLiteral(KELVANE_EMOJI_FONT));
    ASSERT_EQ(TextStyle::emojiFamily(), "Noto Color Emoji");
    const auto coloured = [](QRgb p) {
        return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) >
               60;
    };
    for (const std::optional<QString>& face :
         {std::optional<QString>(), std::optional<QString>("Pacifico-Regular")}) {
        for (const TextLook look : {TextLook::plain, TextLook::outline, TextLook::shadow}) {
            TextStyle style;
            style.font = face;
            style.look = look;
            const QImage image =
                paint(canvas(300, 100),
                      {mark(A::Text{"II \U0001F600", QPointF(20, 10), 48}, Qt::black, 2, style)});
            int colour = 0, inLetters = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    if (!coloured(image.pixel(x, y))) continue;
                    ++colour;
                    if (x < 50) ++inLetters;
                }
            const std::string what =
                face.value_or("System").toStdString() + " " + name(look).toStdString();
            EXPECT_GT(colour, 600) << what;  // the yellow face, about 40 points wide
            EXPECT_EQ(inLetters, 0) << what;
        }
    }
}

TEST(Drawing, PixelateMakesTheBlockGridOfItsArea) {
    // A scale-2 screen: 100 × 400 points. 30 × 300 points are 60 × 600 pixels in 20-pixel blocks.
    const QImage screen = patterned(200, 800);
    QImage image = screen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // The painter is scaled to match the screen's two pixels per point, as the marks are given
        // in points. The braces end painting before the pixels are read and before a second
        // painter opens on the same image.
        QPainter painter(&image);
        painter.scale(2, 2);
        mark(A::Pixelate{QRectF(10, 20, 30, 300), false}, Qt::red)
            .draw(painter, screen, QSizeF(100, 400));
    }
    // The mark's rectangle in pixels, each value doubled: 10, 20, 30 and 300 points become 20, 40,
    // 60 and 600.
    const QRect area(20, 40, 60, 600);
    int blocks = 0;
    for (int by = 0; by < 30; ++by)
        for (int bx = 0; bx < 3; ++bx) {
            const QPoint corner = area.topLeft() + QPoint(bx * 20, by * 20);
            const QRgb colour = image.pixel(corner);
            bool uniform = true;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    uniform &= image.pixel(corner + QPoint(x, y)) == colour;
            // Adds 1 for a block of a single colour, so the total must reach 3 columns × 30 rows =
            // 90.
            blocks += uniform;
            if (bx > 0) {
                // Blocks side by side must differ, or an area filled with one flat colour would
                // pass as a grid.
                EXPECT_NE(colour, image.pixel(corner - QPoint(20, 0)));
            }
        }
    EXPECT_EQ(blocks, 90);
    // Outside the area the screen is untouched.
    EXPECT_EQ(image.pixel(19, 100), screen.pixel(19, 100));
    // The area covers columns 20 to 79 and rows 40 to 639, so these samples sit directly beyond
    // its edges.
    EXPECT_EQ(image.pixel(80, 100), screen.pixel(80, 100));
    EXPECT_EQ(image.pixel(50, 640), screen.pixel(50, 640));

    // Partly off the screen: only the part on it is pixelated (40 × 40 pixels, 3 × 3 blocks).
    {
        QPainter painter(&image);
        painter.scale(2, 2);
        mark(A::Pixelate{QRectF(80, 380, 50, 50), false}, Qt::red)
            .draw(painter, screen, QSizeF(100, 400));
    }
    // The visible part starts at pixel 160, and three blocks over 40 pixels are about 13.3 wide.
    // The last one starts near 186.7 in x and likewise near 786.7 in y, so 187 and 199 share a
    // block.
    EXPECT_EQ(image.pixel(199, 799), image.pixel(187, 787));
    EXPECT_NE(image.pixel(199, 799), screen.pixel(199, 799));
    EXPECT_EQ(image.pixel(159, 799), screen.pixel(159, 799));
}

TEST(Drawing, PixelateReadsOnlyTheScreen) {
    const QImage screen = patterned(300, 200);
    const Annotation arrow = mark(A::Arrow{QPointF(0, 0), QPointF(300, 200)}, Qt::red, 6);
    const Annotation first = mark(A::Pixelate{QRectF(0, 0, 200, 200), false}, Qt::red);
    const Annotation second = mark(A::Pixelate{QRectF(100, 0, 200, 200), true}, Qt::red);
    const auto render = [&](const QList<Annotation>& marks) {
        return *Renderer::render(screen, QSizeF(300, 200), QRectF(0, 0, 300, 200), marks);
    };
    // The second area is the same whether or not the first was pixelated under it, and an arrow
    // drawn before the pixelation does not leak into the blocks.
    const QImage stacked = render({arrow, first, second});
    const QImage alone = render({second});
    // This patch lies wholly inside the oval centred on (200, 100), straddles the first area's
    // right edge at x = 200 and is crossed by the arrow. Reading painted marks instead of the
    // screen would therefore change it.
    EXPECT_EQ(stacked.copy(170, 60, 60, 80), alone.copy(170, 60, 60, 80));
    // The oval leaves its corners to the marks below.
    EXPECT_EQ(stacked.pixel(298, 199), render({arrow, first}).pixel(298, 199));
}

TEST(Drawing, DegenerateMarksDrawNothing) {
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const qreal inf = std::numeric_limits<qreal>::infinity();
    const QImage blank = canvas(100, 100);
    // Covers empty strokes and text, non-finite points, sizes and widths, an area thinner than a
    // pixel, one wholly off the canvas, and one whose numbers are finite but far too large for
    // pixel coordinates.
    const QImage image =
        paint(blank, {
                         mark(A::Pen{}, Qt::red),
                         mark(A::Marker{}, Qt::red),
                         mark(A::Line{QPointF(nan, 0), QPointF(50, 50)}, Qt::red),
                         mark(A::Rect{QRectF(0, 0, inf, 10)}, Qt::red),
                         mark(A::Pixelate{QRectF(10, 10, 0.5, 50), false}, Qt::red),
                         mark(A::Pixelate{QRectF(500, 500, 50, 50), false}, Qt::red),
                         mark(A::Pixelate{QRectF(nan, 0, 50, 50), true}, Qt::red),
                         mark(A::Pixelate{QRectF(-1e300, 0, 2e300, 50), true}, Qt::red),
                         mark(A::Text{"", QPointF(10, 10), 20}, Qt::red),
                         mark(A::Text{"x", QPointF(10, 10), nan}, Qt::red),
                         mark(A::Counter{1, QPointF(20, 20)}, Qt::red, nan),
                     });
    // Exact equality on purpose: one faintly changed pixel is enough to fail.
    EXPECT_EQ(image, blank);
    // A one-point pen is a dot; a one-point marker is (almost) nothing.
    const QImage dot = paint(canvas(40, 40), {mark(A::Pen{{QPointF(20, 20)}}, Qt::red, 6)});
    EXPECT_TRUE(near(dot.pixel(20, 20), Qt::red));
    const QImage dab = paint(canvas(40, 40), {mark(A::Marker{{QPointF(20, 20)}}, Qt::red, 6)});
    // Butt caps add no length to a stroke, so a single point has no extent along the line and the
    // pixel two to the left stays white.
    EXPECT_TRUE(near(dab.pixel(18, 20), Qt::white));
}

TEST(Renderer, OutputSizeAndUnusableInput) {
    const QImage screen = patterned(400, 200);  // scale 2
    const QSizeF points(200, 100);
    const auto size = [&](const QRectF& selection) {
        // A refused rendering becomes the invalid default size, which no real image has, so
        // success and refusal can be checked with the same comparison.
        const auto image = Renderer::render(screen, points, selection, {});
        return image ? image->size() : QSize();
    };
    // Each side is scaled and then rounded: 100.4 × 2 = 200.8 gives 201. The fractional origin
    // does not add a pixel.
    EXPECT_EQ(size(QRectF(10.2, 0, 100.4, 50)), QSize(201, 100));
    EXPECT_EQ(size(QRectF(0, 0, 1, 1)), QSize(2, 2));
    // Half a point would still be one pixel at scale 2, yet it is refused, while the full point
    // above is accepted.
    EXPECT_EQ(size(QRectF(0, 0, 200, 0.5)), QSize());
    EXPECT_EQ(size(QRectF(300, 0, 50, 50)), QSize());  // misses the screen
    EXPECT_EQ(size(QRectF(std::numeric_limits<qreal>::quiet_NaN(), 0, 50, 50)), QSize());
    EXPECT_EQ(size(QRectF(0, 0, 1e12, 50)), QSize());
    // A screen without width in points has no usable scale, so the result is empty even though the
    // selection itself is valid.
    EXPECT_EQ(Renderer::render(screen, QSizeF(0, 100), QRectF(0, 0, 10, 10), {}), std::nullopt);
    EXPECT_EQ(Renderer::render(QImage(), points, QRectF(0, 0, 10, 10), {}), std::nullopt);

    // Partly off the screen: the screen where it is, transparent beyond it.
    const auto partly = Renderer::render(screen, points, QRectF(150, 50, 100, 100), {});
    ASSERT_TRUE(partly);
    EXPECT_EQ(partly->pixel(0, 0), screen.pixel(300, 100));
    // The output is 200 pixels square and the screen fills only its first 100 columns and rows.
    // Alpha must be 0 here, so the image format has to carry transparency.
    EXPECT_EQ(qAlpha(partly->pixel(150, 150)), 0);
}

TEST(Renderer, ScreenCopiedPixelForPixelWithMarksClipped) {
    const QImage screen = patterned(400, 200);
    const QRectF selection(50, 25, 60, 40);
    const Annotation frame = mark(A::Rect{QRectF(40, 20, 60, 40)}, Qt::blue, 4);
    const auto image = Renderer::render(screen, QSizeF(200, 100), selection, {frame});
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(120, 80));
    // Away from the frame, every pixel is the screen's own: no smoothing.
    const QImage expected = screen.copy(100, 50, 120, 80).convertToFormat(image->format());
    // The right and bottom edges of the frame land around x = 100 and y = 70 in the output, each 8
    // pixels thick. This patch ends at x = 89 and y = 59, clear of both.
    EXPECT_EQ(image->copy(30, 30, 60, 30), expected.copy(30, 30, 60, 30));
    // The frame's right edge at x = 100 points lands 50 points = 100 pixels in; its left edge is
    // outside the selection.
    EXPECT_TRUE(near(image->pixel(100, 30), Qt::blue));
    EXPECT_EQ(image->pixel(2, 30), expected.pixel(2, 30));

    // At a fractional offset the pixels are still the screen's own, never blends.
    const QImage checker = [] {
        // Neighbours are pure black and pure white, so any interpolation between them would show
        // up as grey.
        QImage c(400, 200, QImage::Format_RGB32);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x) c.setPixel(x, y, (x + y) % 2 ? 0xffffffff : 0xff000000);
        return c;
    }();
    // At scale 2 the offset is 20.4 and 6.6 pixels, so it falls between screen pixels on both
    // axes.
    const auto shifted = Renderer::render(checker, QSizeF(200, 100), QRectF(10.2, 3.3, 50, 30), {});
    ASSERT_TRUE(shifted);
    for (int y = 0; y < shifted->height(); ++y)
        for (int x = 0; x < shifted->width(); ++x) {
            const QRgb p = shifted->pixel(x, y);
            ASSERT_TRUE(p == 0xffffffff || p == 0xff000000) << x << "," << y;
        }

    const auto png = Renderer::png(*image);
    ASSERT_TRUE(png);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*png, "PNG"));
    // PNG is lossless, but the decoder may choose another pixel format. Images of different
    // formats do not compare equal, hence the conversion first.
    EXPECT_EQ(decoded.convertToFormat(image->format()), *image);
}

// Drawn over the screen's own pixels, the result is render()'s to the pixel, and its PNG too;
// where render() is needed (a mark that reads the screen, a selection off the pixel grid or past
// the screen's edge), nothing.
TEST(Renderer, InPlaceIsTheSameResultWithoutACopy) {
    const QSizeF points(200, 100);  // scale 2
    const QList<Annotation> marks{
        mark(A::Rect{QRectF(40, 20, 60, 40)}, Qt::blue, 4),
        mark(A::Arrow{QPointF(60, 30), QPointF(95, 55)}, Qt::red, 3),
        mark(A::Marker{{QPointF(55, 40), QPointF(90, 42)}}, Qt::yellow, 3),
        mark(A::Text{QStringLiteral("Here"), QPointF(70, 50), 14}, Qt::darkGreen),
    };
    const QList<Annotation> pixelate{mark(A::Pixelate{QRectF(60, 30, 20, 20)}, Qt::black)};
    const struct {
        const char* what;
        QRectF selection;
        QList<Annotation> marks;
        bool inPlace;
    } cases[] = {
        {"no marks", QRectF(50, 25, 60, 40), {}, true},
        {"marks, some past the edge", QRectF(50, 25, 60, 40), marks, true},
        {"the whole screen", QRectF(0, 0, 200, 100), marks, true},
        {"half a point in: whole pixels", QRectF(50.5, 25.5, 60, 40), marks, true},
        {"off the pixel grid", QRectF(50.25, 25, 60, 40), marks, false},
        {"past the screen's edge", QRectF(150, 50, 100, 100), {}, false},
        {"a mark that reads the screen", QRectF(50, 25, 60, 40), marks + pixelate, false},
    };
    for (const auto& c : cases) {
        const QImage screen = patterned(400, 200);
        const auto rendered = Renderer::render(screen, points, c.selection, c.marks);
        ASSERT_TRUE(rendered) << c.what;
        const QImage before = screen.copy();
        auto inPlace = Renderer::renderInPlace(screen, points, c.selection, c.marks);
        ASSERT_EQ(inPlace.has_value(), c.inPlace) << c.what;
        if (!inPlace) {
            EXPECT_EQ(screen, before) << c.what << ": the screen is left alone";
            continue;
        }
        EXPECT_EQ(*inPlace, *rendered) << c.what;
        EXPECT_EQ(Renderer::png(*inPlace), Renderer::png(*rendered)) << c.what;
    }

    // The picture keeps the screen's pixels alive, and its marks are in the screen's memory.
    QImage screen = patterned(400, 200);
    const QImage untouched = screen.copy();
    auto inPlace = Renderer::renderInPlace(screen, points, QRectF(50, 25, 60, 40), marks);
    ASSERT_TRUE(inPlace);
    EXPECT_NE(screen, untouched);
    screen = QImage();
    const QImage kept = *inPlace;
    inPlace.reset();
    EXPECT_EQ(kept, *Renderer::render(untouched, points, QRectF(50, 25, 60, 40), marks));
}
