/*
 * Checks the editor's bars, palette, font list, tips, magnifier and size label by laying out the
 * view, sending it events and comparing frames or painted pixels. Most tests use Bars, which sets
 * the look, attaches the view to a session and restores the settings afterwards; those needing
 * another scale or page build their own view. Button frames are current only after layoutBars, so
 * it has to run before they are read or clicked. In Bars one point is one image pixel, and painted
 * pictures are sampled at point coordinates.
 */
#include "EditorEvents.h"
#include "app/base/Hud.h"
#include "app/base/Icons.h"
#include "app/base/Resources.h"
#include "app/base/Settings.h"
#include "app/capture/CaptureSession.h"
#include "app/editor/OverlayView.h"
#include "app/editor/Palette.h"
#include "core/images/PixelScale.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using A = Annotation;

// An editor over a 1440 × 900-point screen of a plain grey, with settings of its own.
struct Bars {
    int closed = 0;
    CaptureSession session{[this] { ++closed; }};
    OverlayView view{QSizeF(1440, 900), grey(), {}};

    // The view is a member and already exists when these settings are written; they are in place
    // before it is attached.
    explicit Bars(bool names = false, bool bright = false) {
        Settings::set(Settings::ButtonNames, names);
        Settings::set(Settings::BrightMode, bright);
        Settings::set(Settings::ShowMagnifier, false);
        Icons::setFolder(Resources::folder("icons"));
        attach(view, session);
    }
    // The settings are shared by the process, so names, bright mode or a magnifier switched on by
    // one test would change the look in the next.
    ~Bars() {
        Settings::set(Settings::ButtonNames, false);
        Settings::set(Settings::BrightMode, false);
        Settings::set(Settings::ShowMagnifier, false);
    }
    static QImage grey() {
        QImage image(1440, 900, QImage::Format_RGB32);
        image.fill(QColor(128, 128, 128));
        // The single red pixel lets a test tell the very corner of the picture from its
        // neighbours.
        image.setPixel(0, 0, qRgb(255, 0, 0));
        return image;
    }
    // The last argument is the set of buttons held after the event, as Qt reports it: left for a
    // press, none for a release or a hover.
    void send(QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
        QMouseEvent event(type, p, view.mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    void click(QPointF p) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    void hover(QPointF p) { send(QEvent::MouseMove, p, Qt::NoButton); }
    // Lays the bars out first, since a change of selection or tool moves them, and returns the
    // centre to click. Group and index are not checked against the bar.
    QPointF button(Toolbar& bar, int group, int index) {
        view.layoutBars();
        return bar.buttonFrames[group][index].center();
    }
    QImage paint() { return view.grab().toImage(); }
};

}  // namespace

TEST(Toolbars, SizesAndPlacement) {
    {
        Bars b;
        EXPECT_EQ(b.view.tools().size(), QSizeF(40, 524));
        b.view.document().selectArea(QRectF(200, 200, 400, 300));
        // The area spans x 200 to 600 and y 200 to 500. Bars keep 10 points away, so the tool bar
        // starts at x 610 and the action bar at y 510. Aligned at the bottom, the tool bar would
        // start at 500 - 524 = -24.
        b.view.layoutBars();
        // Bottom-aligned with the selection would start above the screen: kept 4 points in.
        EXPECT_EQ(b.view.tools().frame.topLeft(), QPointF(610, 4));
        EXPECT_EQ(b.view.actions().frame.top(), 510);
        EXPECT_EQ(b.view.actions().frame.right(), 600);
    }
    struct Case {
        const char* what;
        QRectF selection;
        std::function<void(const QRectF& tools, const QRectF& actions)> check;
    };
    const std::vector<Case> cases{
        {"at the right edge: tool bar on the left", QRectF(1000, 100, 440, 700),
         [](const QRectF& t, const QRectF&) { EXPECT_EQ(t.right(), 990); }},
        {"at the bottom: action bar above", QRectF(300, 500, 500, 400),
         [](const QRectF&, const QRectF& a) { EXPECT_EQ(a.bottom(), 490); }},
        {"filling the screen: both inside, tool bar above the action bar", QRectF(0, 0, 1440, 900),
         [](const QRectF& t, const QRectF& a) {
             // With no room outside the area, both bars move in by 10 points: 1440 - 10 = 1430 and
             // 900 - 10 = 890. Unlike QRect, QRectF has its right and bottom exactly at position
             // plus size.
             EXPECT_EQ(t.right(), 1430);
             EXPECT_EQ(a.bottom(), 890);
             EXPECT_EQ(t.bottom(), a.top() - 10);
             EXPECT_FALSE(t.intersects(a));
         }},
    };
    for (const Case& c : cases) {
        Bars b;
        b.view.document().selectArea(c.selection);
        b.view.layoutBars();
        c.check(b.view.tools().frame, b.view.actions().frame);
        for (Toolbar* bar : b.view.bars())
            EXPECT_TRUE(QRectF(0, 0, 1440, 900).contains(bar->frame)) << c.what;
    }
}

TEST(Toolbars, NamesWidenTheCells) {
    Bars b(true);
    b.view.document().selectArea(QRectF(300, 200, 600, 400));
    b.view.layoutBars();
    Toolbar& tools = b.view.tools();
    ASSERT_TRUE(tools.labelFont);
    // The label font is set when names are shown. Measuring with the bar's own font and rounding
    // each width up gives the same number as the layout.
    const QFontMetricsF metrics(*tools.labelFont);
    qreal widest = 0;
    for (const auto& group : tools.groups)
        for (const ToolButton& button : group)
            widest = std::max(widest, std::ceil(metrics.horizontalAdvance(button.label)));
    // All cells share one width across the groups, set by the longest label, not by their own.
    for (const auto& group : tools.buttonFrames)
        for (const QRectF& frame : group) EXPECT_EQ(frame.width(), widest + 44);
    EXPECT_GT(tools.size().width(), 40);
}

TEST(Toolbars, EveryLookKeepsButtonsApartInsideTheViewWithLabelsThatFit) {
    // Each look is tried with the whole screen selected, the case where the bars have to share the
    // space inside the area.
    for (auto [names, bright] : {std::pair{false, false}, {true, false}, {true, true}}) {
        Bars b(names, bright);
        b.view.document().selectArea(QRectF(0, 0, 1440, 900));
        b.view.chooseTool(Tool::text);
        b.view.layoutBars();
        QList<QRectF> all;
        for (Toolbar* bar : b.view.bars()) {
            EXPECT_TRUE(QRectF(0, 0, 1440, 900).contains(bar->frame));
            for (int g = 0; g < bar->groups.size(); ++g)
                for (int i = 0; i < bar->groups[g].size(); ++i) {
                    const QRectF frame = bar->buttonFrames[g][i];
                    all.append(frame);
                    // Without names there may be no label font to dereference, so the label check
                    // is left out.
                    if (!names) continue;
                    const qreal label =
                        QFontMetricsF(*bar->labelFont).horizontalAdvance(bar->groups[g][i].label);
                    EXPECT_LE(label, frame.width() - 4) << bar->groups[g][i].label.toStdString();
                }
        }
        // Compares each pair once, across all bars. Touching edges don't count as an intersection,
        // so neighbouring cells may share a border.
        for (int i = 0; i < all.size(); ++i)
            for (int j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE(all[i].intersects(all[j])) << names << bright << " " << i << "," << j;
        EXPECT_FALSE(b.paint().isNull());
    }
}

TEST(Toolbars, TipsShowTheKeyOnlyWhileNamesAreHidden) {
    for (bool names : {false, true}) {
        Bars b(names);
        b.view.document().selectArea(QRectF(300, 200, 600, 400));
        const QPointF onCopy = b.button(b.view.actions(), 4, 0);
        // Parks the pointer in a far corner so that the first picture has no tip in it.
        b.hover(QPointF(20, 880));
        const QImage before = b.paint();
        b.hover(onCopy);
        ASSERT_TRUE(b.view.hoveredButton());
        const QImage after = b.paint();
        // Below the bar, where a tip goes.
        const QRectF bar = b.view.actions().frame;
        const QRect below = QRect(int(onCopy.x()) - 40, int(bar.bottom()) + 12, 80, 16);
        // The strip must change exactly when names are hidden; with names shown, hovering may not
        // alter a single pixel there.
        EXPECT_EQ(before.copy(below) != after.copy(below), !names) << names;
    }
}

TEST(Toolbars, ShadowsAreSoftAndDoNotStack) {
    Bars b;
    b.view.document().selectArea(QRectF(300, 200, 600, 400));
    b.view.layoutBars();
    const QImage shot = b.paint();
    const Toolbar& tools = b.view.tools();
    const int x = int(tools.frame.center().x());
    // Below the bar, the shadow fades into the dimmed page in small steps, darkest at the bar.
    const int page = qGray(shot.pixel(x, int(tools.frame.bottom()) + 40));
    QList<int> below;
    for (int y = int(tools.frame.bottom()) + 1; y < int(tools.frame.bottom()) + 24; ++y)
        below << qGray(shot.pixel(x, y));
    EXPECT_LT(below.front(), page - 10);
    EXPECT_GE(below.back(), page - 2);
    for (int i = 1; i < below.size(); ++i) {
        EXPECT_GE(below[i], below[i - 1]) << i;
        EXPECT_LE(below[i] - below[i - 1], 3) << i;
    }
    // At least ten different greys in 23 rows: a hard edge or a few broad bands would fail.
    EXPECT_GE(QSet<int>(below.begin(), below.end()).size(), 10);
    // Between two groups the shadows of both meet without getting darker than one shadow.
    const QRectF gap(tools.groupFrames[0].bottomLeft(), tools.groupFrames[1].topRight());
    // The floor is 65 percent of the page's grey, less 2 for rounding: a page of 100 allows
    // nothing below 63. Two shadows multiplied together would fall under it.
    for (int y = int(gap.top()) + 1; y < int(gap.bottom()); ++y)
        EXPECT_GE(qGray(shot.pixel(x, y)), int(page * 0.65) - 2) << y;
}

TEST(Toolbars, EverySwatchStandsOutFromThePanel) {
    for (bool bright : {true, false}) {
        Bars b(false, bright);
        b.view.document().selectArea(QRectF(300, 200, 600, 400));
        // The toggle would close a palette that is already open, so the state is asked first.
        if (b.view.paletteIsOpen() != true) b.view.togglePalette();
        const QImage shot = b.paint();
        const QRectF panel = b.view.paletteRect();
        // A spot close to the panel's left edge serves as the background for all swatches.
        const int fill = qGray(shot.pixel(QPointF(panel.left() + 6, panel.center().y()).toPoint()));
        for (const auto& cell : b.view.paletteCells()) {
            // Cells without a colour, such as those for line widths, are not swatches.
            if (!cell.color) continue;
            int strongest = 0;
            const int y = int(cell.rect.center().y());
            // Scans from near the left edge to the middle and keeps the largest difference. One
            // contrasting pixel is enough, so a swatch of nearly the panel's own grey can pass by
            // its outline.
            for (int x = int(cell.rect.left()) + 2; x < int(cell.rect.center().x()); ++x)
                strongest = std::max(strongest, std::abs(qGray(shot.pixel(x, y)) - fill));
            EXPECT_GT(strongest, 40) << bright << " " << cell.color->name().toStdString();
        }
    }
}

TEST(Toolbars, TipsNameTheKeysAsTheDesktopWritesThem) {
    Bars b;
    const auto tip = [](Toolbar& bar, int group, int index) {
        return OverlayView::tipText(bar.groups[group][index]);
    };
    Toolbar &tools = b.view.tools(), &actions = b.view.actions(), &text = b.view.textBar();
    // Three spaces part the name from the key. Other tests click by these same group and index
    // pairs, so moving a button in its bar means changing them too.
    EXPECT_EQ(tip(actions, 4, 0), "Copy   Ctrl+C");
    EXPECT_EQ(tip(actions, 3, 0), "Ask AI about it   Ctrl+Shift+A");
    EXPECT_EQ(tip(actions, 1, 1), "Copy text   Ctrl+Shift+C");
    EXPECT_EQ(tip(actions, 0, 0), "Scrolling capture   S");
    EXPECT_EQ(tip(actions, 5, 0), "Close   Esc");
    // A button without a key shows its name alone, with no trailing spaces.
    EXPECT_EQ(tip(actions, 2, 1), "Share");
    EXPECT_EQ(tip(tools, 0, 0), "Pen   P");
    EXPECT_EQ(tip(tools, 3, 1), "Redo   Ctrl+Shift+Z");
    EXPECT_EQ(tip(text, 1, 1), "Larger   Ctrl+]");
}

TEST(Toolbars, ButtonsActOnReleaseOverThemselves) {
    Bars b;
    b.view.document().selectArea(QRectF(300, 200, 600, 400));
    const QPointF arrow = b.button(b.view.tools(), 0, 2);
    b.click(arrow);
    EXPECT_EQ(b.view.document().tool(), Tool::arrow);
    // Released elsewhere: nothing.
    b.send(QEvent::MouseButtonPress, b.button(b.view.tools(), 0, 0), Qt::LeftButton);
    // Over the selection, well away from the pressed button, so the arrow stays chosen.
    b.send(QEvent::MouseButtonRelease, QPointF(600, 400), Qt::NoButton);
    EXPECT_EQ(b.view.document().tool(), Tool::arrow);
    // Undo is dimmed in a fresh selection and does nothing; a later feature's button too.
    EXPECT_FALSE(b.view.tools().groups[3][0].isEnabled());
    b.click(b.button(b.view.actions(), 1, 0));  // Pin
    EXPECT_EQ(b.closed, 0);
    b.click(b.button(b.view.actions(), 5, 0));  // Close
    EXPECT_EQ(b.closed, 1);
}

TEST(Toolbars, PalettePicksRestyleTheTypedTextOrThePickedMark) {
    Bars b;
    b.view.document().selectArea(QRectF(300, 200, 600, 400));
    b.view.document().add(A{A::Rect{QRectF(400, 300, 100, 80)}, Palette::colors[0], 3, {}});
    // The left edge of the rectangle is at x 400 and spans y 300 to 380.
    b.click(QPointF(400, 340));  // pick the rectangle by its edge
    ASSERT_EQ(b.view.document().selectedShape(), 0);
    b.click(b.button(b.view.tools(), 2, 0));
    ASSERT_TRUE(b.view.paletteIsOpen());
    const auto cells = b.view.paletteCells();
    EXPECT_TRUE(b.view.paletteRect().right() < b.view.tools().frame.left());
    // Colour cells come first, in the order of Palette::colors, so cell 5 is colour 5.
    b.click(cells[5].rect.center());   // blue
    b.click(cells[13].rect.center());  // width 8
    EXPECT_EQ(b.view.document().color(), Palette::colors[5]);
    EXPECT_EQ(b.view.document().lineWidth(), 8);
    EXPECT_EQ(b.view.document().annotations()[0].color, Palette::colors[5]);
    EXPECT_EQ(b.view.document().annotations()[0].width, 8);
    // Adding the rectangle, recolouring it and changing its width are one step each.
    EXPECT_EQ(b.view.document().undoCount(), 3);
    EXPECT_TRUE(b.view.paletteIsOpen());
    // Inside the selection, but off the rectangle, the bars and the palette.
    b.click(QPointF(350, 580));  // elsewhere: closes
    EXPECT_FALSE(b.view.paletteIsOpen());

    // Near the left edge the palette opens right of the tool bar.
    Bars left;
    left.view.document().selectArea(QRectF(4, 100, 150, 600));
    left.view.layoutBars();
    EXPECT_EQ(left.view.paletteRect().left(), left.view.tools().frame.right() + 10);
}

TEST(Toolbars, TextBarFontListAndSizes) {
    Bars b;
    b.view.document().selectArea(QRectF(100, 0, 900, 800));
    // As many steps as there are sizes reach the largest from any starting size; the extra step
    // after the loop shows that it stops there.
    for (int step = 0; step < int(TextStyle::sizes.size()); ++step)
        b.view.document().stepTextSize(1);
    b.view.document().stepTextSize(1);
    EXPECT_EQ(b.view.document().textSize(), 96);
    b.view.document().add(A{A::Text{"Near the top", QPointF(200, 20), 20}, Qt::red, 3, {}});
    b.click(b.view.document().annotations()[0].bounds().center());
    ASSERT_EQ(b.view.document().textTarget(), 0);
    b.view.layoutBars();
    // No room above a text near the top: its bar goes below it.
    EXPECT_GE(b.view.textBar().frame.top(),
              b.view.document().annotations()[0].bounds().bottom() + 4);
    b.view.document().stepTextSize(1);
    // One step up from 20 gives 28, not 22, although 22 is the size below 28 at the end of this
    // test.
    EXPECT_EQ(std::get<A::Text>(b.view.document().annotations()[0].kind).size, 28);
    // Only the added text and its new size count. The steps taken before there was a text changed
    // the default and left nothing to undo.
    EXPECT_EQ(b.view.document().undoCount(), 2);

    b.click(b.button(b.view.textBar(), 0, 0));
    ASSERT_TRUE(b.view.fontListIsOpen());
    const QRectF list = b.view.fontListRect();
    // Rows are 34 points high below a margin of 8, so the middle of row 6, counted from 0, is 8 +
    // 204 + 17 = 229 points down.
    b.click(QPointF(list.center().x(), list.top() + 8 + 6 * 34 + 17));  // Anton
    EXPECT_FALSE(b.view.fontListIsOpen());
    EXPECT_EQ(b.view.document().annotations()[0].style.font, "Anton-Regular");
    // The choice also becomes the style for the next text, not just for the picked one.
    EXPECT_EQ(b.view.document().textStyle().font, "Anton-Regular");
    // The list's top margin is its first row ("System"); its bottom margin picks nothing and
    // keeps the press from reaching the text and the selection below.
    const QList<Annotation> marks = b.view.document().annotations();
    const QRectF area = *b.view.document().selection();
    b.click(b.button(b.view.textBar(), 0, 0));
    // Three points above the lower edge lies in the bottom margin, below the last row. The list
    // stays open.
    b.click(QPointF(list.center().x(), b.view.fontListRect().bottom() - 3));
    EXPECT_TRUE(b.view.fontListIsOpen());
    EXPECT_EQ(b.view.document().annotations().size(), marks.size());
    b.click(QPointF(list.center().x(), b.view.fontListRect().top() + 3));
    EXPECT_FALSE(b.view.fontListIsOpen());
    // "System" is stored as no font at all rather than as a name.
    EXPECT_EQ(b.view.document().annotations()[0].style.font, std::nullopt);
    EXPECT_EQ(b.view.document().selection(), area);
    EXPECT_EQ(b.view.document().annotations().size(), marks.size());

    b.view.layoutBars();
    b.click(b.button(b.view.textBar(), 4, 0));  // look: plain → outline
    EXPECT_EQ(b.view.document().annotations()[0].style.look, TextLook::outline);
    QTest::keyClick(&b.view, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(std::get<A::Text>(b.view.document().annotations()[0].kind).size, 22);
}

TEST(Toolbars, SizeLabelMagnifierAndColourPicking) {
    // The label goes 30 points above the area, at 200 - 30 = 170. For an area at y 20 that would
    // be -10, off the screen, so it goes inside, 8 points from the corner.
    EXPECT_EQ(OverlayView::sizeLabelAt(QRectF(100, 200, 50, 50)), QPointF(100, 170));
    EXPECT_EQ(OverlayView::sizeLabelAt(QRectF(100, 20, 50, 50)), QPointF(108, 28));
    // Bars and the label never overlap: the label moves aside.
    const QRectF screen(0, 0, 1440, 900), area(100, 300, 1000, 560);
    const QSizeF label(90, 26);
    // The label's usual place is (100, 270), 26 high and 4 above the area. The second bar spans x
    // 90 to 590 there, so the label moves to 590 + 8 = 598. The third spans the whole width, so
    // the label goes inside the area at (108, 308).
    const struct {
        const char* what;
        QList<QRectF> bars;
        QPointF at;
    } cases[] = {
        {"no bar in the way", {QRectF(100, 870, 500, 40)}, {100, 270}},
        {"a bar above the area", {QRectF(90, 250, 500, 40)}, {598, 270}},
        {"no room beside it", {QRectF(0, 250, 1440, 40)}, {108, 308}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OverlayView::sizeLabelAt(area, label, c.bars, screen), c.at) << c.what;
    EXPECT_EQ(OverlayView::hex(Qt::red), "#FF0000");
    // Each channel takes two digits: 10 is written 0A, not A.
    EXPECT_EQ(OverlayView::hex(QColor(10, 171, 255)), "#0AABFF");

    Bars b;
    // Has to follow the construction of Bars, which switches the magnifier off.
    Settings::set(Settings::ShowMagnifier, true);
    b.hover(QPointF(1430, 890));
    EXPECT_TRUE(b.view.magnifierVisible());
    const QRectF loupe = b.view.loupeRect();
    // Near the bottom right corner the loupe goes up and left of the pointer, ending at (1406,
    // 832); near the top left it goes down and right.
    EXPECT_EQ(loupe.bottomRight(), QPointF(1430 - 24, 890 - 24 - 26 - 8));
    EXPECT_FALSE(b.paint().isNull());
    // On the top-left pixel, which is red: C copies its colour.
    b.hover(QPointF(0, 0));
    EXPECT_EQ(b.view.loupeRect().topLeft(), QPointF(24, 24));
    EXPECT_FALSE(b.paint().isNull());
    QTest::keyClick(&b.view, Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "#FF0000");
    ASSERT_TRUE(HUD::panel());
    EXPECT_EQ(HUD::panel()->accessibleName(), "Copied #FF0000");
    // Outside the picture there is no colour.
    EXPECT_EQ(b.view.pixelColor(QPointF(1440, 10)), std::nullopt);
    // Cutting off the fraction would turn -0.5 into 0 and read the first pixel, so the coordinate
    // needs rounding down before the bounds are checked.
    EXPECT_EQ(b.view.pixelColor(QPointF(-0.5, 10)), std::nullopt);
}

TEST(Toolbars, TheMagnifierAndCReadThePixelUnderThePointer) {
    Settings::set(Settings::ShowMagnifier, true);
    // The fractional scales matter: at 1.75 the white pixel is at about x 141.1, and 141 rounded
    // would give 141 × 1.75 = 246.75, which is in pixel 246.
    for (const qreal scale : {2.0, 1.5, 1.75}) {
        // A 400 × 300-point screen, grey but for one white pixel at odd coordinates.
        QImage image(int(400 * scale), int(300 * scale), QImage::Format_RGB32);
        image.fill(QColor(128, 128, 128));
        image.setPixel(247, 135, qRgb(255, 255, 255));
        CaptureSession session{[] {}};
        OverlayView view(QSizeF(400, 300), image, {});
        attach(view, session);
        const QPointF on = PixelScale::toScreenPoint(QPoint(247, 135), QPoint(0, 0), scale);
        // Built by hand to carry the exact fractional position, which a whole-point QPoint would
        // lose.
        QMouseEvent move(QEvent::MouseMove, on, view.mapToGlobal(on), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        ASSERT_TRUE(view.magnifierVisible());
        ASSERT_EQ(view.pointerPixel(), QPoint(247, 135)) << scale;
        EXPECT_EQ(view.magnifierReadout(QPoint(247, 135)), "247, 135   #FFFFFF");
        QTest::keyClick(&view, Qt::Key_C);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "#FFFFFF") << scale;
        EXPECT_FALSE(view.grab().isNull());
    }
    // No Bars is used here to put the setting back.
    Settings::set(Settings::ShowMagnifier, false);
}

TEST(Toolbars, IconsForEverySymbolOfTheBars) {
    Bars b;
    QStringList missing;
    // Collects the tips of all failing buttons so that one run names them all. A button with its
    // own paint function needs no symbol.
    for (Toolbar* bar : {&b.view.tools(), &b.view.actions(), &b.view.textBar()})
        for (const auto& group : bar->groups)
            for (const ToolButton& button : group)
                if (!button.paint && !Toolbar::symbol(button.symbols, 15, false, Qt::white, 2))
                    missing << button.tip;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    EXPECT_EQ(Toolbar::symbol({"no.such.symbol"}, 15, false, Qt::white, 1), std::nullopt);
    // The names are tried in order: the unknown one is passed over and the pencil is used. At 17
    // points and scale 2 the picture is 34 pixels wide.
    const auto icon = Toolbar::symbol({"no.such.symbol", "pencil"}, 17, true, Qt::red, 2);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(34, 34));

    // Icons say what their buttons do: the arrow is as large as the pen and line beside it, and
    // Find (text) and Search (similar images) do not share a picture.
    const auto inkOf = [](const QStringList& symbols) {
        const QImage image = *Toolbar::symbol(symbols, 17, false, Qt::white, 2);
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 64) ink |= QRect(x, y, 1, 1);
        return ink;
    };
    const ToolButton& arrow = b.view.tools().groups[0][2];
    for (const ToolButton& neighbour : {b.view.tools().groups[0][0], b.view.tools().groups[0][1]}) {
        EXPECT_GE(inkOf(arrow.symbols).width(), 0.8 * inkOf(neighbour.symbols).width());
        EXPECT_GE(inkOf(arrow.symbols).height(), 0.8 * inkOf(neighbour.symbols).height());
    }
    const ToolButton& find = b.view.actions().groups[1][2];
    const ToolButton& search = b.view.actions().groups[2][2];
    // Makes sure that the indices above still lead to these two buttons before their pictures are
    // compared.
    ASSERT_EQ(find.tip, "Find on screen");
    ASSERT_EQ(search.tip, "Search similar images");
    EXPECT_NE(*Toolbar::symbol(find.symbols, 17, false, Qt::white, 2),
              *Toolbar::symbol(search.symbols, 17, false, Qt::white, 2));
}

TEST(Toolbars, SmallScreensCornersAndOddScales) {
    // A screen smaller than the tool bar, at a scale of 1.5.
    CaptureSession session{[] {}};
    // 300 × 225 pixels for 200 × 150 points gives the scale of 1.5.
    QImage image(300, 225, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    OverlayView view(QSizeF(200, 150), image, {});
    attach(view, session);
    Settings::set(Settings::ShowMagnifier, true);
    view.document().selectArea(QRectF(0, 0, 200, 150));
    if (view.paletteIsOpen() != true) view.togglePalette();
    view.layoutBars();
    for (Toolbar* bar : view.bars()) {
        // When a bar can't fit, its left and top edges are the ones kept on the screen; it may run
        // off the others.
        EXPECT_GE(bar->frame.left(), 4);
        EXPECT_GE(bar->frame.top(), 4);
    }
    // The tiny allowance is for floating-point rounding in the computed position.
    EXPECT_GE(view.paletteRect().top(), 4 - 1e-9);
    EXPECT_FALSE(view.grab().isNull());
    // The last pixel is inside the picture; a hair beyond is not.
    EXPECT_EQ(view.pixelColor(QPointF(199.9, 149.9)), QColor(Qt::darkGreen));
    EXPECT_EQ(view.pixelColor(QPointF(200, 75)), std::nullopt);
    // The magnifier part below starts with no area selected and the palette closed.
    view.document().selectArea(std::nullopt);
    if (view.paletteIsOpen() != false) view.togglePalette();
    movePointer(view, QPointF(199.9, 149.9));
    EXPECT_TRUE(view.magnifierVisible());
    EXPECT_FALSE(view.grab().isNull());
    Settings::set(Settings::ShowMagnifier, false);
}

// An area reaching the bottom puts the action bar above it: the size label is not under it.
TEST(Toolbars, TheSizeLabelStaysClearOfTheBars) {
    Bars b(true);
    // The area ends at y 890, which leaves 10 points below it: no room for the action bar.
    b.view.document().selectArea(QRectF(500, 120, 300, 770));  // narrower than the bar
    b.view.layoutBars();
    const QRectF actions = b.view.actions().frame;
    // If the bar were not above the area, it could not cover the label and the rest would prove
    // nothing.
    ASSERT_LT(actions.bottom(), 120 + 1) << "the action bar went above the area";
    const QImage painted = b.paint();
    // The label's dark pill shows outside every bar, near the area's top.
    QRectF label;
    // Grows one rectangle around all dark pixels in the top 300 rows that lie outside both bars.
    // The dimmed page has to stay at 40 or brighter, or it would be counted as label.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 1440; ++x)
            if (qGray(painted.pixel(x, y)) < 40 && !b.view.tools().frame.contains(QPointF(x, y)) &&
                !actions.contains(QPointF(x, y)))
                label |= QRectF(x, y, 1, 1);
    // Whole, not a sliver peeking out from under the bar.
    EXPECT_GE(label.height(), 20) << label.x() << "," << label.y();
    EXPECT_FALSE(label.intersects(actions)) << label.x() << "," << label.y();
}

// A tip never covers its own open panel (the palette beside the tool bar): it goes to the other
// side of the bar, or beyond the panel.
TEST(Toolbars, ATipStaysOffTheOpenPanel) {
    // The tip is centred on a button 32 high: 600 + (32 - 26) / 2 = 603. Left of the bar it starts
    // at 1390 - 10 - 140 = 1240, which overlaps the palette; beyond that it starts at 1190 - 10 -
    // 140 = 1040.
    const QSizeF view(1440, 900), tip(140, 26);
    const QRectF bar(1390, 300, 40, 500), button(1390, 600, 40, 32);
    const QRectF palette(1190, 520, 186, 200);  // left of the bar, where the tip would go
    const struct {
        const char* what;
        QRectF bar;
        QList<QRectF> panels;
        QPointF at;
    } cases[] = {
        {"no panel: left of a bar at the right edge", bar, {}, {1240, 603}},
        {"the palette there: beyond it", bar, {palette}, {1040, 603}},
        {"room on the right: right of the bar", QRectF(700, 300, 40, 500), {}, {750, 603}},
    };
    for (const auto& c : cases) {
        // Moves the button into the bar of the case, keeping its height on the screen.
        const QRectF at(c.bar.left(), button.top(), 40, 32);
        EXPECT_EQ(OverlayView::tipAt(tip, c.bar, true, at, c.panels, view), c.at) << c.what;
    }
}

// Over a busy page (black and white stripes) the bars' and panels' background hardly changes:
// their text reads on any page.
TEST(Toolbars, PanelsHideABusyPageBelowThem) {
    QImage stripes(1440, 900, QImage::Format_RGB32);
    // Stripes two pixels wide, from full black to full white, are the strongest contrast a page
    // can put behind a panel.
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x / 2) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    CaptureSession session{[] {}};
    OverlayView view{QSizeF(1440, 900), stripes, {}};
    attach(view, session);
    view.document().selectArea(QRectF(200, 200, 900, 500));
    view.layoutBars();
    const QImage painted = view.grab().toImage();
    const QRectF group = view.tools().groupFrames.front();
    int darkest = 255, brightest = 0;
    // Along the top of the first group, clear of its round corners and above its first button.
    for (int x = int(group.left()) + 12; x < int(group.right()) - 12; ++x) {
        const int grey = qGray(painted.pixel(x, int(group.top()) + 3));
        darkest = std::min(darkest, grey);
        brightest = std::max(brightest, grey);
    }
    // The page swings over 255 levels, of which at most 16 may show through.
    EXPECT_LE(brightest - darkest, 16);
}

// The text bar goes above the text being typed, or below it when that covers fewer marks; never
// over the text itself.
TEST(Toolbars, TheTextBarCoversTheFewestMarks) {
    for (const bool markAbove : {false, true}) {
        SCOPED_TRACE(markAbove);
        Bars b(true);
        b.view.document().selectArea(QRectF(100, 100, 1000, 700));
        // This text is added first so that it stays annotation 0, the one clicked and measured
        // below, with or without the rectangle.
        b.view.document().add(A{A::Text{"Typed here", QPointF(300, 400), 20}, Qt::red, 3, {}});
        if (markAbove)
            b.view.document().add(A{A::Rect{QRectF(250, 300, 500, 90)}, Qt::blue, 3, {}});
        // Picking the text makes it the target, which the text bar is then placed around.
        b.click(b.view.document().annotations()[0].bounds().center());
        ASSERT_EQ(b.view.document().textTarget(), 0);
        b.view.layoutBars();
        const QRectF text = b.view.document().annotations()[0].bounds();
        const QRectF bar = b.view.textBar().frame;
        // Holds in both cases: the marks decide the side, but the text itself is never covered.
        // The rectangle spans y 300 to 390, just above the text at 400, where the bar would
        // otherwise go.
        EXPECT_FALSE(bar.intersects(text));
        if (markAbove)
            EXPECT_GT(bar.top(), text.bottom()) << "below, off the rectangle";
        else
            EXPECT_LT(bar.bottom(), text.top()) << "above, as usual";
    }
}
