// The editor's floating bars, the palette and the font list: their buttons, where they go and
// what a press on them does.
#include "app/base/Settings.h"
#include "app/capture/CaptureSession.h"
#include "app/editor/OverlayView.h"
#include "app/editor/Palette.h"
#include "app/editor/Shortcuts.h"
#include "app/recording/ScreenRecording.h"
#include "core/annotation/Annotation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <tuple>

namespace {

constexpr qreal edgeInset = 4;
constexpr qreal barGap = 10;

QPointF rounded(QPointF p) {
    return QPointF(std::round(p.x()), std::round(p.y()));
}

// Keeps a length-long span starting at `at` inside [low, high], preferring the low edge.
qreal clampSpan(qreal at, qreal length, qreal low, qreal high) {
    return std::min(std::max(at, low), std::max(low, high - length));
}

using Shortcuts::Command;

std::optional<QString> keys(Command command) {
    return Shortcuts::text(command);
}

ToolButton toolButton(OverlayView* view, const char* tip, const char* label, Command command,
                      QStringList symbols, Tool tool) {
    ToolButton b{tip, label, keys(command), std::move(symbols)};
    b.isActive = [view, tool] { return view->document().tool() == tool; };
    b.action = [view, tool] { view->chooseTool(tool); };
    return b;
}

ToolButton actionButton(const char* tip, const char* label, std::optional<QString> key,
                        QStringList symbols, std::function<void()> action) {
    ToolButton b{tip, label, std::move(key), std::move(symbols)};
    b.action = std::move(action);
    return b;
}

}  // namespace

QList<QList<ToolButton>> OverlayView::toolButtons() {
    ToolButton color{"Color and size", "Color", std::nullopt, {}};
    color.isActive = [this] { return paletteOpen; };
    color.paint = [this](QPainter& p, const QRectF& box) {
        QPainterPath disc;
        disc.addEllipse(box);
        p.fillPath(disc, document_.color());
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
    };
    color.paintKey = [this] { return document_.color().name(QColor::HexArgb); };
    color.action = [this] {
        paletteOpen = !paletteOpen;
        update();
    };
    ToolButton hide =
        actionButton("Hide personal info", "Hide info", keys(Command::hidePersonalInfo),
                     {"eye.slash"}, [this] { toggleHidePersonal(); });
    hide.isActive = [this] { return document_.hidingPersonal(); };
    ToolButton undoButton{"Undo", "Undo", keys(Command::undo), {"arrow.uturn.backward"}};
    undoButton.isEnabled = [this] { return document_.undoCount() > 0; };
    undoButton.action = [this] { document_.undo(); };
    ToolButton redoButton{"Redo", "Redo", keys(Command::redo), {"arrow.uturn.forward"}};
    redoButton.isEnabled = [this] { return document_.redoCount() > 0; };
    redoButton.action = [this] { document_.redo(); };
    return {
        {toolButton(this, "Pen", "Pen", Command::pen, {"pencil"}, Tool::pen),
         toolButton(this, "Line", "Line", Command::line, {"line.diagonal"}, Tool::line),
         toolButton(this, "Arrow", "Arrow", Command::arrow, {"arrow.up.right"}, Tool::arrow),
         toolButton(this, "Rectangle", "Rectangle", Command::rect, {"rectangle"}, Tool::rect),
         toolButton(this, "Ellipse", "Ellipse", Command::ellipse, {"circle"}, Tool::ellipse),
         toolButton(this, "Marker", "Marker", Command::marker, {"highlighter"}, Tool::marker),
         toolButton(this, "Text", "Text", Command::text, {"textformat"}, Tool::text),
         toolButton(this, "Step number", "Number", Command::counter, {"1.circle"}, Tool::counter)},
        {hide,
         toolButton(this, "Pixelate", "Pixelate", Command::pixelate, {"checkerboard.rectangle"},
                    Tool::pixelate),
         actionButton("Blur faces", "Blur faces", keys(Command::blurFaces),
                      {"face.dashed", "person.crop.circle.badge.xmark"}, [this] { blurFaces(); })},
        {color},
        {undoButton, redoButton},
    };
}

QList<QList<ToolButton>> OverlayView::actionButtons() {
    ToolButton find =
        actionButton("Find on screen", "Find", keys(Command::find),
                     {"text.magnifyingglass", "magnifyingglass"}, [this] { toggleFind(); });
    ToolButton saveButton = actionButton("Save", "Save", keys(Command::save),
                                         {"square.and.arrow.down"}, [this] { save(); });
    saveButton.more = {{QStringLiteral("Save As…"), [this] { saveAs(); }}};
    find.isActive = [this] { return findOpen(); };
    ToolButton scroll =
        actionButton("Scrolling capture", "Scroll", keys(Command::scroll),
                     {"arrow.down.doc", "scroll"}, [this] { startScrollCapture(); });
    scroll.isEnabled = [this] { return showsScreen(); };
    ToolButton record = actionButton("Record the area as a video", "Record", keys(Command::record),
                                     {"record.circle"}, [this] { startRecording(); });
    record.isEnabled = [this] {
        const ScreenRecording* recording = ScreenRecording::shared();
        return showsScreen() && recording && !recording->unavailable();
    };
    return {
        {scroll, record},
        {actionButton("Pin to screen", "Pin", keys(Command::pin), {"pin"}, [this] { pin(); }),
         actionButton("Copy text", "Copy text", keys(Command::copyText), {"text.viewfinder"},
                      [this] { copyText(); }),
         find},
        {actionButton("Upload and copy link", "Upload", keys(Command::upload),
                      {"icloud.and.arrow.up"}, [this] { upload(Uploads::Kind::link); }),
         actionButton("Share", "Share", std::nullopt, {"square.and.arrow.up"},
                      [this] { upload(Uploads::Kind::share); }),
         actionButton("Search similar images", "Search", keys(Command::searchImages),
                      {"photo.badge.magnifyingglass", "magnifyingglass"},
                      [this] { upload(Uploads::Kind::search); }),
         actionButton("Print", "Print", keys(Command::print), {"printer"},
                      [this] { printImage(); })},
        {actionButton("Ask AI about it", "Ask AI", keys(Command::askAI),
                      {"bubble.left.and.text.bubble.right", "bubble.left"}, [this] { askAI(); }),
         actionButton("Edit with AI", "AI edit", std::nullopt, {"sparkles"},
                      [this] { runAI(false); }),
         actionButton("Make a video", "Video", std::nullopt, {"video"}, [this] { runAI(true); })},
        {actionButton("Copy", "Copy", keys(Command::copy), {"doc.on.doc"},
                      [this] { copyToClipboard(); }),
         saveButton},
        {actionButton("Close", "Close", keys(Command::close), {"xmark"},
                      [this] {
                          if (session) session->finish();
                      })},
    };
}

QList<QList<ToolButton>> OverlayView::textButtons() {
    ToolButton font{"Font", "Font", std::nullopt, {"textformat"}};
    font.isActive = [this] { return fontListOpen; };
    font.action = [this] {
        fontListOpen = !fontListOpen;
        paletteOpen = false;
        update();
    };
    const auto step = [this](const char* tip, const char* label, Command command,
                             const char* symbol, int delta) {
        ToolButton b{tip, label, keys(command), {symbol}};
        b.action = [this, delta] { document_.stepTextSize(delta); };
        return b;
    };
    const auto styleButton = [this](const char* tip, const char* label, std::optional<QString> key,
                                    const char* symbol, std::function<bool(const TextStyle&)> shown,
                                    std::function<void(TextStyle&)> change) {
        ToolButton b{tip, label, std::move(key), {symbol}};
        b.isActive = [this, shown] { return shown(document_.shownStyle()); };
        b.action = [this, change] { document_.restyle(change); };
        return b;
    };
    const auto align = [&](const char* tip, const char* label, const char* symbol, TextAlign to) {
        return styleButton(
            tip, label, std::nullopt, symbol, [to](const TextStyle& s) { return s.align == to; },
            [to](TextStyle& s) { s.align = to; });
    };
    ToolButton lookButton{"Text look: plain, outline, label, shadow", "Look", std::nullopt, {}};
    lookButton.paint = [this](QPainter& p, const QRectF& box) { paintLook(p, box); };
    lookButton.paintKey = [this] { return QString::number(int(document_.shownStyle().look)); };
    lookButton.action = [this] {
        document_.restyle(
            [](TextStyle& s) { s.look = TextLook((int(s.look) + 1) % int(allTextLooks.size())); });
    };
    return {
        {font},
        {step("Smaller", "Smaller", Command::smaller, "textformat.size.smaller", -1),
         step("Larger", "Larger", Command::larger, "textformat.size.larger", 1)},
        {styleButton(
             "Bold", "Bold", keys(Command::bold), "bold", [](const TextStyle& s) { return s.bold; },
             [](TextStyle& s) { s.bold = !s.bold; }),
         styleButton(
             "Italic", "Italic", keys(Command::italic), "italic",
             [](const TextStyle& s) { return s.italic; },
             [](TextStyle& s) { s.italic = !s.italic; })},
        {align("Align left", "Left", "text.alignleft", TextAlign::left),
         align("Center", "Center", "text.aligncenter", TextAlign::center),
         align("Align right", "Right", "text.alignright", TextAlign::right)},
        {lookButton},
    };
}

Toolbar& OverlayView::tools() {
    if (!tools_) tools_ = std::make_unique<Toolbar>(true, toolButtons());
    return *tools_;
}

Toolbar& OverlayView::actions() {
    if (!actions_) actions_ = std::make_unique<Toolbar>(false, actionButtons());
    return *actions_;
}

Toolbar& OverlayView::textBar() {
    if (!textBar_) textBar_ = std::make_unique<Toolbar>(false, textButtons());
    return *textBar_;
}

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

void OverlayView::layoutBars() {
    const auto& selection = document_.selection();
    if (!selection) return;
    const bool bright = look().bright;
    std::optional<QFont> labels;
    if (Settings::boolean(Settings::ButtonNames)) labels = Annotation::font(bright ? 12 : 11);
    Toolbar& toolBar = tools();
    Toolbar& actionBar = actions();
    toolBar.labelFont = labels;
    actionBar.labelFont = labels;

    const QRectF a = bounds().adjusted(edgeInset, edgeInset, -edgeInset, -edgeInset);
    const QRectF s = *selection;
    const QSizeF t = toolBar.size(), b = actionBar.size();

    qreal tx = s.right() + barGap;
    if (tx + t.width() > a.right()) tx = s.left() - barGap - t.width();
    if (tx < a.left()) tx = s.right() - barGap - t.width();
    qreal ty = clampSpan(s.bottom() - t.height(), t.height(), a.top(), a.bottom());

    qreal ay = s.bottom() + barGap;
    if (ay + b.height() > a.bottom()) ay = s.top() - barGap - b.height();
    if (ay < a.top()) ay = s.bottom() - barGap - b.height();
    const qreal ax = clampSpan(s.right() - b.width(), b.width(), a.left(), a.right());

    if (QRectF(tx, ty, t.width(), t.height()).intersects(QRectF(ax, ay, b.width(), b.height())))
        ty = std::max(a.top(), ay - barGap - t.height());

    toolBar.layout(rounded(QPointF(tx, ty)));
    actionBar.layout(rounded(QPointF(ax, ay)));
    if (document_.textApplies()) layoutTextBar();
}

void OverlayView::layoutTextBar() {
    const auto& selection = document_.selection();
    if (!selection) return;
    Toolbar& bar = textBar();
    bar.labelFont = tools().labelFont;
    const QSizeF size = bar.size();
    const QRectF a = bounds().adjusted(edgeInset, edgeInset, -edgeInset, -edgeInset);
    const auto target = document_.textTarget();
    const QRectF anchor =
        target ? document_.annotations()[*target].bounds().adjusted(-6, -4, 6, 4) : *selection;

    const QRectF toolFrame = tools().frame;
    // The bar with its top at `y`, beside the tool bar rather than over it, inside the screen.
    const auto placed = [&](qreal y) {
        qreal x = target ? anchor.left() : selection->right() - size.width();
        if (QRectF(QPointF(x, y), size)
                .intersects(toolFrame.adjusted(-barGap, -barGap, barGap, barGap)))
            x = toolFrame.left() > anchor.left() ? toolFrame.left() - barGap - size.width()
                                                 : toolFrame.right() + barGap;
        return QRectF(QPointF(clampSpan(x, size.width(), a.left(), a.right()),
                              clampSpan(y, size.height(), a.top(), a.bottom())),
                      size);
    };
    const qreal above = anchor.top() - barGap - size.height();
    QRectF frame = placed(
        above >= a.top() ? above : (target ? anchor.bottom() + barGap : selection->top() + barGap));
    if (target) {
        // Above or below the text, whichever covers less: never the text itself, then the
        // fewest other marks, then the least of the picture; above when it is even.
        QList<QRectF> marks;
        for (qsizetype i = 0; i < document_.annotations().size(); ++i)
            if (i != *target) marks.append(document_.annotations()[i].bounds());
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
        if (above >= a.top() && cost(below) < cost(frame)) frame = below;
    }
    bar.layout(rounded(frame.topLeft()));
}

std::optional<OverlayView::BarHit> OverlayView::hitBar(QPointF p) {
    layoutBars();
    for (Toolbar* bar : bars())
        if (const auto at = bar->hit(p)) return BarHit{bar, *at};
    return std::nullopt;
}

QRectF OverlayView::paletteRect() {
    const qreal rows = std::ceil(Palette::colors.size() / 5.0) + 1;
    const QSizeF size(186, rows * 26 + (rows - 1) * 8 + 24);
    const Toolbar& bar = tools();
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
    const QRectF textBox = sample.textRect(QStringLiteral("A"), QPointF(), size);
    sample.drawText(painter, QStringLiteral("A"), box.center() - textBox.center(), size);
}
