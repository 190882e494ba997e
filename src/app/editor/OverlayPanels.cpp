// The editor's floating bars, the palette and the font list: their buttons, where they go and
// what a press on them does.
#include "app/base/Settings.h"
#include "app/editor/EditorCommands.h"
#include "app/editor/OverlayView.h"
#include "app/editor/Palette.h"
#include "core/annotation/Annotation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <tuple>

namespace {

// The least distance from the view's edges. Both bar layouts shrink the view by it first and then
// place everything within what is left.
constexpr qreal edgeInset = 4;
constexpr qreal barGap = 10;

// Bar positions come from selection edges that can be fractional; whole coordinates keep lines and
// labels from blurring at a whole-number scale.
QPointF rounded(QPointF p) {
    return QPointF(std::round(p.x()), std::round(p.y()));
}

// Keeps a length-long span starting at `at` inside [low, high], preferring the low edge.
qreal clampSpan(qreal at, qreal length, qreal low, qreal high) {
    // For limits 4 and 996, a span of 100 at 950 moves back to 896. One of 1200 does not fit, so
    // the inner max makes it start at 4 and it runs over the high end.
    return std::min(std::max(at, low), std::max(low, high - length));
}

}  // namespace

QList<QList<ToolButton>> OverlayView::barButtons(EditorBar bar) {
    return EditorCommands::buttons(bar, *this);
}

// Built at the first call and reused afterwards, like the other two bars. paintBars compares bar
// addresses with those in hover_ and drag_, which works because the same object comes back.
Toolbar& OverlayView::tools() {
    if (!tools_) tools_ = std::make_unique<Toolbar>(true, barButtons(EditorBar::tools));
    return *tools_;
}

Toolbar& OverlayView::actions() {
    if (!actions_) actions_ = std::make_unique<Toolbar>(false, barButtons(EditorBar::actions));
    return *actions_;
}

Toolbar& OverlayView::textBar() {
    if (!textBar_) textBar_ = std::make_unique<Toolbar>(false, barButtons(EditorBar::text));
    return *textBar_;
}

// Without a selection there are no bars, hence nothing to draw or to hit. The order is also the
// order in which hitBar tests them.
QList<Toolbar*> OverlayView::bars() {
    if (!document_.selection()) return {};
    QList<Toolbar*> shown{&tools(), &actions()};
    if (document_.textApplies()) shown.append(&textBar());
    return shown;
}

ToolbarLook OverlayView::look() const {
    return ToolbarLook{Settings::boolean(Settings::BrightMode),
                       palette().color(QPalette::Highlight)};
}

// Places the bars anew from the selection, the settings and the view; painting and hit testing
// both call it first, so they work on the same frames.
void OverlayView::layoutBars() {
    const auto& selection = document_.selection();
    if (!selection) return;
    const bool bright = look().bright;
    std::optional<QFont> labels;
    if (Settings::boolean(Settings::ButtonNames)) labels = Annotation::font(bright ? 12 : 11);
    Toolbar& toolBar = tools();
    Toolbar& actionBar = actions();
    // The names are set before the sizes are read, so that the sizes below already take them into
    // account.
    toolBar.labelFont = labels;
    actionBar.labelFont = labels;

    const QRectF a = bounds().adjusted(edgeInset, edgeInset, -edgeInset, -edgeInset);
    const QRectF s = *selection;
    const QSizeF t = toolBar.size(), b = actionBar.size();

    // Right of the selection, else left of it, else inside its right edge. With the limit at 996,
    // a selection from 200 to 980 and a bar 40 wide, 990 + 40 is too far, so the bar goes to 150.
    qreal tx = s.right() + barGap;
    if (tx + t.width() > a.right()) tx = s.left() - barGap - t.width();
    if (tx < a.left()) tx = s.right() - barGap - t.width();
    qreal ty = clampSpan(s.bottom() - t.height(), t.height(), a.top(), a.bottom());

    // The same idea downwards: below the selection, else above it, else inside its bottom edge.
    qreal ay = s.bottom() + barGap;
    if (ay + b.height() > a.bottom()) ay = s.top() - barGap - b.height();
    if (ay < a.top()) ay = s.bottom() - barGap - b.height();
    const qreal ax = clampSpan(s.right() - b.width(), b.width(), a.left(), a.right());

    // If the two meet, the tool bar gives way and ends barGap above the actions: with those at 700
    // and a height of 300 it starts at 390, though never above the limit.
    if (QRectF(tx, ty, t.width(), t.height()).intersects(QRectF(ax, ay, b.width(), b.height())))
        ty = std::max(a.top(), ay - barGap - t.height());

    toolBar.layout(rounded(QPointF(tx, ty)));
    actionBar.layout(rounded(QPointF(ax, ay)));
    // Comes last, because the text bar steers around the tool bar's new frame.
    if (document_.textApplies()) layoutTextBar();
}

void OverlayView::layoutTextBar() {
    const auto& selection = document_.selection();
    if (!selection) return;
    Toolbar& bar = textBar();
    bar.labelFont = tools().labelFont;
    const QSizeF size = bar.size();
    const QRectF a = bounds().adjusted(edgeInset, edgeInset, -edgeInset, -edgeInset);
    // With a text mark as target the bar keeps to that mark's padded box; without one it keeps to
    // the selection.
    const auto target = document_.textTarget();
    const QRectF anchor =
        target ? document_.annotations()[*target].bounds().adjusted(-6, -4, 6, 4) : *selection;

    const QRectF toolFrame = tools().frame;
    // The bar with its top at `y`, beside the tool bar rather than over it, inside the screen.
    const auto placed = [&](qreal y) {
        qreal x = target ? anchor.left() : selection->right() - size.width();
        // The tool bar's frame is widened by barGap, so being too close counts as overlapping.
        if (QRectF(QPointF(x, y), size)
                .intersects(toolFrame.adjusted(-barGap, -barGap, barGap, barGap)))
            x = toolFrame.left() > anchor.left() ? toolFrame.left() - barGap - size.width()
                                                 : toolFrame.right() + barGap;
        return QRectF(QPointF(clampSpan(x, size.width(), a.left(), a.right()),
                              clampSpan(y, size.height(), a.top(), a.bottom())),
                      size);
    };
    const qreal above = anchor.top() - barGap - size.height();
    // Above the anchor if there is room. Otherwise it goes below the text or, with no target, just
    // inside the selection's top.
    QRectF frame = placed(
        above >= a.top() ? above : (target ? anchor.bottom() + barGap : selection->top() + barGap));
    if (target) {
        // Above or below the text, whichever covers less: never the text itself, then the
        // fewest other marks, then the least of the picture; above when it is even.
        QList<QRectF> marks;
        for (qsizetype i = 0; i < document_.annotations().size(); ++i)
            if (i != *target) marks.append(document_.annotations()[i].bounds());
        // Tuples compare from the left, so a later entry matters only when those before it are
        // equal: a place touching the text loses to one that does not, however many other marks
        // that one covers.
        const auto cost = [&](const QRectF& r) {
            qreal covered = 0;
            for (const QRectF& mark : marks) {
                const QRectF both = r.intersected(mark);
                covered += both.width() * both.height();
            }
            const QRectF picture = r.intersected(*selection);
            return std::tuple(r.intersects(anchor), covered, picture.width() * picture.height());
        };
        const QRectF below = placed(anchor.bottom() + barGap);
        // When there was no room above, frame is already the place below. The strict comparison
        // keeps the bar above on a tie.
        if (above >= a.top() && cost(below) < cost(frame)) frame = below;
    }
    bar.layout(rounded(frame.topLeft()));
}

// Laid out first, so that a press is tested against the present frames even if nothing was painted
// since the last change.
std::optional<OverlayView::BarHit> OverlayView::hitBar(QPointF p) {
    layoutBars();
    for (Toolbar* bar : bars())
        if (const auto at = bar->hit(p)) return BarHit{bar, *at};
    return std::nullopt;
}

QRectF OverlayView::paletteRect() {
    // One row for each five colours, rounded up, and one for the widths. Ten colours make 3 rows:
    // 3 × 26 + 2 × 8 + 24 = 118 high; five cells across make 5 × 26 + 4 × 8 + 24 = 186 wide.
    const qreal rows = std::ceil(Palette::colors.size() / 5.0) + 1;
    const QSizeF size(186, rows * 26 + (rows - 1) * 8 + 24);
    const Toolbar& bar = tools();
    // Centred on the tool bar's third group of buttons, or on the whole bar when it has fewer
    // groups.
    const QRectF anchor = bar.groupFrames.size() >= 3 ? bar.groupFrames[2] : bar.frame;
    qreal x = bar.frame.left() - barGap - size.width();
    if (x < edgeInset) x = bar.frame.right() + barGap;
    const qreal y = std::min(std::max(edgeInset, anchor.center().y() - size.height() / 2),
                             height() - size.height() - edgeInset);
    return QRectF(QPointF(x, y), size);
}

QList<OverlayView::PaletteCell> OverlayView::paletteCells() {
    const QPointF origin = paletteRect().topLeft() + QPointF(12, 12);
    QList<PaletteCell> cells;
    // Cells of 26 with gaps of 8 repeat every 34: index 7 is in column 2 of row 1, at (68, 34)
    // from the origin.
    for (int i = 0; i < int(Palette::colors.size()); ++i)
        cells.append({QRectF(origin + QPointF((i % 5) * 34, (i / 5) * 34), QSizeF(26, 26)),
                      Palette::colors[size_t(i)], std::nullopt});
    for (int j = 0; j < int(Palette::widths.size()); ++j)
        cells.append({QRectF(origin + QPointF(j * 34, 2 * 34), QSizeF(26, 26)), std::nullopt,
                      Palette::widths[size_t(j)]});
    return cells;
}

QRectF OverlayView::fontListRect() {
    const QSizeF size(230, TextStyle::fonts.size() * 34 + 16);
    const Toolbar& bar = textBar();
    qreal y = bar.frame.bottom() + 8;
    // Above the bar if there is no room below. If it does not fit there either, the next line
    // holds it at the top inset, where it may cover the bar.
    if (y + size.height() > height() - edgeInset) y = bar.frame.top() - 8 - size.height();
    y = std::max(edgeInset, y);
    const qreal left =
        bar.groupFrames.isEmpty() ? bar.frame.left() : bar.groupFrames.front().left();
    const qreal x = std::min(std::max(edgeInset, left), width() - size.width() - edgeInset);
    return QRectF(QPointF(x, y), size);
}

std::optional<int> OverlayView::fontRow(QPointF p) {
    const QRectF list = fontListRect();
    if (!list.contains(p)) return std::nullopt;
    // Truncated toward zero: the list's top margin belongs to the first row.
    const int row = int((p.y() - list.top() - 8) / 34);
    if (row < 0 || row >= int(TextStyle::fonts.size())) return std::nullopt;
    return row;
}

void OverlayView::paintLook(QPainter& painter, const QRectF& box) const {
    TextStyle style;
    style.bold = true;
    style.look = document_.shownStyle().look;
    const Annotation sample{Annotation::Text{QStringLiteral("A"), QPointF(), box.height() * 1.05},
                            Qt::white, 3, style};
    const qreal size = box.height() * 1.05;
    // Measured at the origin, so the centre of this rectangle is the letter's offset from its
    // drawing point; subtracting it puts the letter, with its plate if it has one, in the middle
    // of the box.
    const QRectF textBox = sample.textRect(QStringLiteral("A"), QPointF(), size);
    sample.drawText(painter, QStringLiteral("A"), box.center() - textBox.center(), size);
}
