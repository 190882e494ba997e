// What the editor paints: the frozen screen, the dim around the selection, the marks, the text
// being typed and the selection frame.
#include "app/editor/EditorPanel.h"
#include "app/editor/OverlayView.h"

#include "app/base/Settings.h"
#include "core/annotation/Geometry.h"
#include "core/annotation/TextLayout.h"
#include "core/images/Images.h"
#include "core/images/LargeBuffer.h"
#include "core/images/PixelScale.h"

#include <QBackingStore>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Used both as the pen's width and, halved, as the distance the hovered window's outline is pushed
// out, so a change here keeps the two in step.
constexpr qreal hoverLineWidth = 3;

// Dash lengths are in units of the pen's width, so at width 1 this gives 4 on and 3 off. It is
// meant to go over a solid dark stroke that shows through the gaps.
QPen dashed(const QColor& color) {
    QPen pen(color, 1);
    pen.setDashPattern({4, 3});
    return pen;
}

// A floating panel: filled in the panel colour, its border just inside its edge.
void drawPanel(QPainter& p, const QRectF& panel, qreal radius, const ToolbarLook& style) {
    QPainterPath back;
    back.addRoundedRect(panel, radius, radius);
    p.fillPath(back, style.panelFill());
    QPainterPath border;
    // A stroke is centred on its path; moved in by half a unit, a border one unit wide falls
    // wholly inside the panel rather than half outside it.
    border.addRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.strokePath(border, QPen(style.panelBorder(), style.borderWidth()));
}

}  // namespace

// Layers go from the bottom up: screen with its dim, finished marks, the mark being drawn, the
// find panel's marks, the frame, the size label, the bars, the message and last the magnifier.
// Whatever belongs to the picture is clipped to the selection; the rest may lie outside it.
void OverlayView::paintEvent(QPaintEvent*) {
    // A new window's drawing memory is fresh (shared with the X server, so without huge pages):
    // mapped in at once rather than a fault per page as the frame is drawn.
    QBackingStore* store = backingStore();
    // Needed only before the first paint. The cast gives null when the store does not paint into a
    // QImage, and the step is then skipped.
    if (!painted_ && setup_.freshWindow && store) {
        if (auto* surface = dynamic_cast<QImage*>(store->paintDevice()))
            LargeBuffer::prefault(surface->bits(), std::size_t(surface->sizeInBytes()));
    }
    QPainter p(this);
    const auto& selection = document_.selection();
    if (selection) {
        // The frozen screen, the dim and the finished marks change far less often than the
        // editor repaints (a pen stroke, the pointer, the bars): with many marks, or pixelated
        // ones, they are drawn once into a picture and copied from it until one of them
        // changes. A few plain marks are drawn over the screen as they are, as cheaply, without
        // a screen's worth of memory for the picture.
        if (marked() && worthComposing()) {
            // Source mode copies the pixels without blending, which is enough since the picture
            // covers the whole view. SourceOver has to come back before anything translucent is
            // drawn.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(bounds(), composed());
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // paintScreen sets these hints at its end, but here it ran on the picture's own
            // painter, so this painter still needs them.
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        } else {
            // Frees the picture's memory as soon as it no longer pays; composed() builds it again
            // when needed.
            composed_.reset();
            paintScreen(p);
            if (marked()) {
                // The save and restore confine the clip to the marks; the frame, its handles and
                // the labels drawn later reach beyond the selection.
                p.save();
                p.setClipRect(*selection);
                paintMarks(p);
                p.restore();
            }
        }
        // The unfinished mark stays out of the composed picture and its state: it changes with
        // each movement, and would otherwise force a full redraw of the picture every time.
        if (const auto& drawing = document_.drawing()) {
            p.save();
            p.setClipRect(*selection);
            drawing->draw(p, document_.image(), QSizeF(size()));
            p.restore();
        }
        if (findOpen()) {
            p.save();
            p.setClipRect(*selection);
            findPanel_->paintOnPicture(p, *selection);
            p.restore();
        }
        paintFrame(p, *selection);
        drawSizeLabel(p, *selection);
        // While the selection is being adjusted the bars are left out, and drawSizeLabel likewise
        // ignores their frames.
        if (!adjustingSelection()) paintBars(p);
        // A busy message takes precedence: the flash shows only while busy_ is empty.
        if (const auto& message = busy_ ? busy_ : flash_) drawPill(p, *message, *selection);
    } else {
        paintScreen(p);
        if (hint_) drawHint(p, *hint_);
        if (hoverWindow_) {
            // The pen straddles its path, so moving the path out by half its width leaves the
            // window itself uncovered. For a window starting at x = 100 the path is at 98.5 and
            // the line covers 97 to 100.
            const qreal grow = hoverLineWidth / 2;
            p.setPen(QPen(palette().color(QPalette::Highlight), hoverLineWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRect(hoverWindow_->adjusted(-grow, -grow, grow, grow));
        }
    }
    if (magnifierVisible()) drawMagnifier(p);
    // Emitted once, after everything is drawn but with the painter still open. The flag is set
    // first, so a slot that causes another paint does not get the signal twice; it also ends the
    // prefaulting above.
    if (!painted_) {
        painted_ = true;
        emit firstPainted();
    }
}

// An edited or picked index counts by itself, even with empty lists, because paintMarks also draws
// the editing box and the outline. Whether the index is valid is checked there, not here.
bool OverlayView::marked() const {
    const EditorDocument& doc = document_;
    return !doc.annotations().isEmpty() || !doc.redactions().isEmpty() || doc.editing() ||
           doc.selectedShape();
}

// Asked only once marked() is true. The limit is exclusive: exactly fewMarks plain marks are still
// drawn directly, one more switches to the picture.
bool OverlayView::worthComposing() const {
    const EditorDocument& doc = document_;
    // Hidden areas and pixelated marks are drawn from the screen, block by block.
    if (!doc.redactions().isEmpty() || doc.annotations().size() > fewMarks) return true;
    return std::any_of(doc.annotations().begin(), doc.annotations().end(), [](const Annotation& a) {
        return std::holds_alternative<Annotation::Pixelate>(a.kind);
    });
}

// Draws on the widget or on the composed picture alike, as both painters work in view coordinates.
// It leaves the painter in SourceOver mode with antialiasing and smooth scaling on, which the
// marks drawn next rely on.
void OverlayView::paintScreen(QPainter& p) {
    const QRectF all = bounds();
    // The frozen pixels map one to one onto the screen's device pixels: a plain copy.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Source and target are both given in full, so the image fills the view whatever its own
    // device pixel ratio says.
    const QImage& image = shownImage();
    p.drawImage(all, image, QRectF(image.rect()));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The dim is rectangles around the selection, filled without antialiasing: the cheap path
    // for the largest fill.
    const QColor shade = QColor::fromRgbF(0, 0, 0, dimAlpha);
    // Four bands that never overlap, as an overlap would be dimmed twice. In a 1000 × 800 view
    // with a 300 × 200 selection at (200, 100): 1000 × 100 on top, 1000 × 500 from y = 300, and
    // beside the hole 200 × 200 on the left and 500 × 200 on the right.
    if (const auto& selection = document_.selection()) {
        // Cut to the view so that no band gets a negative size. A selection wholly outside gives
        // an empty hole at the origin, and the bottom band then dims everything.
        const QRectF hole = selection->intersected(all);
        p.fillRect(QRectF(0, 0, all.width(), hole.top()), shade);
        p.fillRect(QRectF(0, hole.bottom(), all.width(), all.height() - hole.bottom()), shade);
        p.fillRect(QRectF(0, hole.top(), hole.left(), hole.height()), shade);
        p.fillRect(QRectF(hole.right(), hole.top(), all.width() - hole.right(), hole.height()),
                   shade);
    } else {
        p.fillRect(all, shade);
    }
    // Switched on only now, after the fills: with antialiasing the bands' edges would be blended
    // at fractional positions, and the fills would cost more.
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
}

// A picture opened to mark up has pixels of its own size: it is made smooth at the view's pixels
// once, rather than sampled anew at every frame.
const QImage& OverlayView::shownImage() {
    const QImage& image = document_.image();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = PixelScale::toPixels(QSizeF(size()), ratio);
    // A frozen screen is at the screen's own pixels (to rounding, at fractional scales).
    if (image.isNull() || std::abs(document_.scale() - ratio) < 1e-3) return image;
    // The proportions are not kept: the result must have exactly the view's pixels to be copied
    // one to one. It stays in shown_, and the reference returned lasts until the next rescaling.
    if (!shown_ || shown_->size() != pixels)
        shown_ = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return *shown_;
}

// Needs a selection, which it dereferences unchecked; paintEvent calls it only inside that branch.
// The picture holds the screen, the dim and the finished marks, clipped as they are when drawn
// directly.
const QImage& OverlayView::composed() {
    const qreal ratio = devicePixelRatioF();
    const EditorDocument& doc = document_;
    // Everything the picture depends on belongs in this state. Something paintScreen or paintMarks
    // newly reads must be added here, or an outdated picture keeps being shown.
    const Composed state{*doc.selection(), doc.annotations(),   doc.redactions(),
                         doc.editing(),    doc.selectedShape(), ratio};
    if (composed_ && composedState_ == state) return *composed_;
    const QSize pixels = PixelScale::toPixels(QSizeF(size()), ratio);
    // A picture of the right size is drawn over without clearing, because paintScreen replaces
    // every pixel in Source mode.
    if (!composed_ || composed_->size() != pixels) {
        composed_ = Images::makeSurface(pixels, Images::Surface::Opaque);
        // makeSurface can come back empty; an ordinary image then takes its place, so the
        // dereferences below always have one.
        if (!composed_) composed_ = QImage(pixels, QImage::Format_RGB32);
        // With the ratio set, the painter takes view coordinates, and the same drawing code serves
        // the widget and the picture.
        composed_->setDevicePixelRatio(ratio);
    }
    QPainter p(&*composed_);
    paintScreen(p);
    p.setClipRect(*doc.selection());
    paintMarks(p);
    // The painter is closed before the image is handed out to be drawn from, and the state is
    // recorded only once the picture matches it.
    p.end();
    composedState_ = state;
    return *composed_;
}

// Hidden areas go first so that annotations lie over them, and the box or outline goes last, over
// all marks. Editing wins over picking: a mark being edited gets its box and no outline. An index
// that is no longer valid draws nothing extra.
void OverlayView::paintMarks(QPainter& p) {
    const QSizeF screenSize(size());
    const EditorDocument& doc = document_;
    for (const Annotation& mark : doc.redactions()) mark.draw(p, doc.image(), screenSize);
    for (const Annotation& mark : doc.annotations()) mark.draw(p, doc.image(), screenSize);
    if (const auto editing = doc.editing(); doc.validIndex(editing)) {
        paintEditor(p, doc.annotations()[*editing]);
    } else if (const auto picked = doc.selectedShape(); doc.validIndex(picked)) {
        paintPicked(p, doc.annotations()[*picked]);
    }
}

void OverlayView::paintEditor(QPainter& p, const Annotation& mark) {
    // Dark under light dashes: the box shows on a white page and on a black one.
    const QRectF box = mark.bounds().adjusted(-6, -4, 6, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 1));
    p.drawRect(box);
    p.setPen(dashed(Qt::white));
    p.drawRect(box);
    // Other kinds of mark get the box but no caret.
    if (!std::holds_alternative<Annotation::Text>(mark.kind)) return;
    const QRectF caret = caretRect(mark);
    const QColor rim = Annotation::contrast(mark.color);
    if (mark.style.look == TextLook::label) {
        // On the label's plate, which has the mark's colour: the colour of the label's text.
        p.fillRect(caret, rim);
    } else {
        // The rim is one unit wider on each side, so the 2 wide caret sits on a 4 wide strip in
        // the contrasting colour and shows on a background of the mark's own colour too.
        p.fillRect(caret.adjusted(-1, -1, 1, 1), rim);
        p.fillRect(caret, mark.color);
    }
}

// Gives an empty rectangle for a mark that is not text. The caret is 2 wide and one line high, and
// starts one unit after the last line's end.
QRectF OverlayView::caretRect(const Annotation& mark) {
    const auto* text = std::get_if<Annotation::Text>(&mark.kind);
    if (!text) return {};
    // The caret sits after the last line, moved as that line's alignment moves it.
    const QStringList lines = text->text.split(u'\n');
    const TextAttributes attributes = mark.style.attributes(text->size, mark.color);
    const qreal last = TextLayout::measure(lines.back(), attributes.font).width();
    // Measured on a space and not on the last line, so the caret keeps its height when that line
    // is empty. Rounded up, with three lines of height 20 it starts 40 below the text's top.
    const qreal lineHeight =
        std::ceil(TextLayout::measure(QStringLiteral(" "), attributes.font).height());
    const qreal box = mark.textRect(text->text, text->at, text->size).width();
    // With a box 100 wide and a last line of 40, the line ends at 40 when aligned left, at (40 +
    // 100) / 2 = 70 when centred and at 100 when aligned right.
    const qreal offset = mark.style.align == TextAlign::left     ? last
                         : mark.style.align == TextAlign::center ? (last + box) / 2
                                                                 : box;
    return QRectF(text->at.x() + offset + 1, text->at.y() + (lines.size() - 1) * lineHeight, 2,
                  lineHeight);
}

void OverlayView::paintPicked(QPainter& p, const Annotation& mark) {
    QPainterPath outline;
    outline.addRoundedRect(mark.bounds().adjusted(-5, -5, 5, 5), 4, 4);
    // The solid dark stroke is twice as wide as the dashes over it, so it shows both in the gaps
    // and along their sides.
    p.strokePath(outline, QPen(QColor::fromRgbF(0, 0, 0, 0.45), 2));
    p.strokePath(outline, dashed(Qt::white));
}

// Both lines lie just outside the selection and cover none of it: with its left edge at 100, the
// white line fills 99 to 100 and the dark one 98 to 99.
void OverlayView::paintFrame(QPainter& p, const QRectF& frame) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35), 1));
    p.drawRect(frame.adjusted(-1.5, -1.5, 1.5, 1.5));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5));
    // The handles are left out during an adjustment, so that they do not hide the edges being
    // placed.
    if (adjustingSelection()) return;
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.3), 1));
    p.setBrush(Qt::white);
    for (const QPointF& handle : Geometry::handles(frame)) p.drawEllipse(handle, 4.5, 4.5);
}

// Lays the bars out first, since the frames used below are written by layoutBars. Open panels are
// drawn over the bars, and the tip over both.
void OverlayView::paintBars(QPainter& p) {
    layoutBars();
    const ToolbarLook style = look();
    const QList<Toolbar*> shown = bars();
    for (Toolbar* bar : shown) {
        std::optional<BarIndex> hovered, pressed;
        if (hover_ && hover_->bar == bar) hovered = hover_->at;
        // A button is shown pressed only while the current drag began on a button of this same
        // bar.
        if (const auto* held = std::get_if<Drag::Button>(&drag_); held && held->bar == bar)
            pressed = held->at;
        bar->draw(p, style, hovered, pressed);
    }
    if (paletteOpen_) drawPalette(p, style);
    // The list may still be flagged open when no text is concerned any more; it is then simply not
    // drawn.
    if (fontListOpen_ && document_.textApplies()) drawFontList(p, style);
    if (findOpen()) {
        findPanel_->paint(p, style);
    }
    // With names on the buttons no tip is needed. The contains test drops a hover left on a bar
    // that is not shown now, such as the text bar after the text was deselected.
    if (hover_ && !tools().labelFont && shown.contains(hover_->bar)) {
        if (const ToolButton* button = hover_->bar->buttonAt(hover_->at)) {
            const QRectF frame = hover_->bar->buttonFrames[hover_->at.group][hover_->at.index];
            drawTip(p, *button, *hover_->bar, frame);
        }
    }
}

void OverlayView::drawPalette(QPainter& p, const ToolbarLook& style) {
    drawPanel(p, paletteRect(), 18, style);
    // A cell holds either a colour or a line width; the colour branch ends with continue, so the
    // rest of the loop deals with widths.
    for (const PaletteCell& cell : paletteCells()) {
        if (cell.color) {
            QPainterPath dot;
            dot.addEllipse(cell.rect.adjusted(3, 3, -3, -3));
            p.fillPath(dot, *cell.color);
            // A thin light ring: black on the dark panel would vanish without it.
            QPainterPath ring;
            ring.addEllipse(cell.rect.adjusted(3.5, 3.5, -3.5, -3.5));
            p.strokePath(ring, QPen(QColor::fromRgbF(1, 1, 1, 0.45f), 1));
            if (*cell.color == document_.color()) {
                p.setPen(QPen(style.bright ? style.on() : QColor(Qt::white), 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(cell.rect.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            continue;
        }
        const bool current = cell.width && *cell.width == document_.lineWidth();
        if (current) {
            QPainterPath oval;
            oval.addEllipse(cell.rect);
            p.fillPath(oval, style.bright ? style.on() : QColor::fromRgbF(1, 1, 1, 0.14f));
        }
        // The dot grows with the line but is no true-size sample: width 3 gives 3 × 1.6 + 4 = 8.8,
        // and the added 4 keeps thin lines visible.
        const qreal diameter = cell.width.value_or(0) * 1.6 + 4;
        QPainterPath dot;
        dot.addEllipse(cell.rect.center(), diameter / 2, diameter / 2);
        // Black is for the highlighted cell in the bright look only, where the dot lies on the
        // highlight colour.
        p.fillPath(dot, style.bright && current ? QColor(Qt::black) : QColor(Qt::white));
    }
}

void OverlayView::drawFontList(QPainter& p, const ToolbarLook& style) {
    const QRectF list = fontListRect();
    drawPanel(p, list, 14, style);
    const std::optional<QString> current = document_.shownStyle().font;
    for (int i = 0; i < int(TextStyle::fonts.size()); ++i) {
        const FontFace& face = TextStyle::fonts[size_t(i)];
        // The 8 above the first row and the 34 for each row must agree with fontListRect and
        // fontRow, or a press picks another face than the one under the pointer.
        const QRectF row(list.left() + 6, list.top() + 8 + i * 34, list.width() - 12, 34);
        const bool chosen = face.postScript == current;
        if (chosen) {
            QPainterPath mark;
            mark.addRoundedRect(row.adjusted(0, 2, 0, -2), 9, 9);
            p.fillPath(mark, style.on());
        }
        // Each face's name in the face itself; the system font for faces that are missing.
        TextStyle sample;
        sample.font = face.postScript;
        QFont font = sample.qFont(17);
        // QFontInfo tells the family really found and QFont the one asked for, so a difference
        // means the face is not installed.
        if (face.postScript && QFontInfo(font).family() != font.family())
            font = Annotation::font(15);
        p.setFont(font);
        p.setPen(chosen && style.bright ? QColor(Qt::black) : QColor(Qt::white));
        p.drawText(row.adjusted(12, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, face.name);
    }
}

// Shared by the code that measures a pill and the code that draws it, so that positions worked out
// beforehand fit the result.
QFont OverlayView::pillFont() const {
    return Annotation::font(look().bright ? 14 : 12);
}

void OverlayView::drawPillText(QPainter& p, const QString& text, QPointF at) {
    const QFont font = pillFont();
    const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    // The margins are 11 at each side and 5 above and below: text of 80.3 × 15.2 gives a pill of
    // 103 × 26. Callers that place a pill repeat the same 22 and 10 and must change along with
    // them.
    const QRectF pill(at, QSizeF(std::ceil(size.width()) + 22, std::ceil(size.height()) + 10));
    drawPanel(p, pill, pill.height() / 2, look());
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(pill.topLeft() + QPointF(11, 5), size), Qt::AlignLeft | Qt::AlignTop, text);
}

// A quiet line near the bottom of the screen, centred.
void OverlayView::drawHint(QPainter& p, const QString& text) {
    const QSizeF size = QFontMetricsF(pillFont()).size(Qt::TextSingleLine, text);
    const qreal width = std::ceil(size.width()) + 22, height = std::ceil(size.height()) + 10;
    // The pill's bottom edge ends up 72 above the view's: in a view 1000 high, a pill of 26 starts
    // at 902.
    drawPillText(p, text, QPointF((this->width() - width) / 2, this->height() - 72 - height));
}

void OverlayView::drawSizeLabel(QPainter& p, const QRectF& frame) {
    // The label counts the picture's pixels, not the view's units, so the document's scale is used
    // here and not the window's ratio.
    const QSize pixels = PixelScale::toPixels(frame.size(), document_.scale());
    const QString text = QStringLiteral("%1 × %2").arg(pixels.width()).arg(pixels.height());
    const QSizeF size = QFontMetricsF(pillFont()).size(Qt::TextSingleLine, text);
    const QSizeF label(std::ceil(size.width()) + 22, std::ceil(size.height()) + 10);
    QList<QRectF> shownBars;
    if (!adjustingSelection())  // the bars are hidden meanwhile
        for (const Toolbar* bar : bars()) shownBars.append(bar->frame);
    drawPillText(p, text, sizeLabelAt(frame, label, shownBars, QRectF(rect())));
}

// Above the frame's left corner, or just inside it when too near the top: a frame at y = 34 gives
// 4 and stays above, one at 33 gives 3 and goes inside.
QPointF OverlayView::sizeLabelAt(const QRectF& frame) {
    const QPointF above(frame.left(), frame.top() - 30);
    return above.y() < 4 ? frame.topLeft() + QPointF(8, 8) : above;
}

// The usual place, else past the right of the bars in its way, else inside the area's top-left
// corner, else under the area.
QPointF OverlayView::sizeLabelAt(const QRectF& frame, QSizeF label, const QList<QRectF>& bars,
                                 const QRectF& bounds) {
    const auto clear = [&](QPointF at) {
        const QRectF box(at, label);
        return bounds.contains(box) &&
               std::none_of(bars.begin(), bars.end(),
                            [&](const QRectF& bar) { return bar.intersects(box); });
    };
    const QPointF usual = sizeLabelAt(frame);
    if (clear(usual)) return usual;
    QPointF aside = usual;
    // Passing one bar can run the label into another already looked at, so the bars are gone
    // through as many times as there are bars. The label only ever moves right.
    for (int step = 0; step < bars.size(); ++step)
        for (const QRectF& bar : bars)
            if (bar.intersects(QRectF(aside, label))) aside.setX(bar.right() + 8);
    for (const QPointF at :
         {aside, frame.topLeft() + QPointF(8, 8), QPointF(frame.left(), frame.bottom() + 8)})
        if (clear(at)) return at;
    // With no clear place, the usual one is taken even though it overlaps something.
    return usual;
}

QString OverlayView::tipText(const ToolButton& button) {
    return button.key ? button.tip + QStringLiteral("   ") + *button.key : button.tip;
}

void OverlayView::drawTip(QPainter& p, const ToolButton& button, const Toolbar& bar,
                          const QRectF& buttonFrame) {
    const QString text = tipText(button);
    const QSizeF textSize = QFontMetricsF(pillFont()).size(Qt::TextSingleLine, text);
    const QSizeF tip(std::ceil(textSize.width()) + 22, std::ceil(textSize.height()) + 10);
    QList<QRectF> panels;
    if (paletteOpen_) panels.append(paletteRect());
    if (fontListOpen_) panels.append(fontListRect());
    drawPillText(p, text, tipAt(tip, bar.frame, bar.vertical, buttonFrame, panels, size()));
}

// Beside a vertical bar (right, else left), under a horizontal one (else above); never over an
// open panel: then the other side, else beyond the panel.
QPointF OverlayView::tipAt(QSizeF tip, const QRectF& bar, bool vertical, const QRectF& button,
                           const QList<QRectF>& panels, QSizeF view) {
    // A place counts only when the whole tip is at least 4 from the view's edges and touches no
    // open panel.
    const auto fits = [&](const QPointF at) {
        const QRectF box(at, tip);
        return QRectF(QPointF(), view).adjusted(4, 4, -4, -4).contains(box) &&
               std::none_of(panels.begin(), panels.end(),
                            [&](const QRectF& panel) { return panel.intersects(box); });
    };
    QList<QPointF> places;
    if (vertical) {
        const qreal y = button.center().y() - tip.height() / 2;
        places = {{bar.right() + 10, y}, {bar.left() - 10 - tip.width(), y}};
        for (const QRectF& panel : panels)
            places << QPointF(panel.right() + 10, y) << QPointF(panel.left() - 10 - tip.width(), y);
    } else {
        // The outer max keeps the upper limit from falling below 4 for a tip wider than the view;
        // std::clamp is undefined when its limits are reversed.
        const qreal x = std::clamp(button.center().x() - tip.width() / 2, 4.0,
                                   std::max(4.0, view.width() - tip.width() - 4));
        places = {{x, bar.bottom() + 10}, {x, bar.top() - 10 - tip.height()}};
        for (const QRectF& panel : panels)
            places << QPointF(x, panel.bottom() + 10)
                   << QPointF(x, panel.top() - 10 - tip.height());
    }
    // The order is the preference: the bar's two sides come first, then the two sides of each
    // panel.
    for (const QPointF& at : places)
        if (fits(at)) return at;
    // Nowhere clear: the bar's side that has room, kept on the screen.
    QPointF at = places[0];
    if (vertical && at.x() + tip.width() > view.width() - 4) at = places[1];
    if (!vertical && at.y() + tip.height() > view.height() - 4) at = places[1];
    return {std::clamp(at.x(), 4.0, std::max(4.0, view.width() - tip.width() - 4)), at.y()};
}

void OverlayView::drawPill(QPainter& p, const QString& text, const QRectF& near) {
    const QSizeF size = QFontMetricsF(pillFont()).size(Qt::TextSingleLine, text);
    const qreal x = near.center().x() - (size.width() + 22) / 2;
    // The pill ends about 16 above the selection's bottom, or 20 above the view's if that is
    // higher up. With a bottom at 500 and text 16 high, it runs from 458 to 484.
    qreal y = std::min(near.bottom() - size.height() - 26, height() - size.height() - 30);
    // Applied last, so in a low selection the pill keeps 8 below its top and may run out at the
    // bottom.
    y = std::max(y, near.top() + 8);
    drawPillText(p, text, QPointF(x, y));
}

bool OverlayView::magnifierVisible() const {
    if (!Settings::boolean(Settings::ShowMagnifier)) return false;
    if (!QRectF(rect()).contains(mouse_) || paletteOpen_) return false;
    // Shown only while an edge is being chosen: before there is a selection, or while one is drawn
    // or resized. Other drags do not bring it up.
    return !document_.selection() || std::holds_alternative<Drag::Select>(drag_) ||
           std::holds_alternative<Drag::Resize>(drag_);
}

QRectF OverlayView::loupeRect() const {
    constexpr qreal side = 120;
    const QPointF m = mouse_;
    qreal x = m.x() + 24;
    // Flips to the pointer's other side when it would run past the edge: in a view 1000 wide with
    // the pointer at 860, 884 + 120 passes 996, so the loupe starts at 716.
    if (x + side > width() - 4) x = m.x() - 24 - side;
    qreal y = m.y() + 24;
    // The 26 and 8 are the readout's height and its gap below the loupe, as drawMagnifier uses
    // them. Counted when flipping too, they keep the readout off the pointer.
    if (y + side + 26 + 8 > height() - 4) y = m.y() - 24 - side - 26 - 8;
    return QRectF(x, y, side, side);
}

void OverlayView::drawMagnifier(QPainter& p) {
    constexpr qreal zoom = 8;
    const QRectF loupe = loupeRect();
    const qreal x = loupe.x(), y = loupe.y();

    // A pointer over no pixel gets a centre far outside the image, so the window misses it and the
    // loupe stays black.
    const QPoint centre = pointerPixel().value_or(QPoint(-1000, -1000));
    // 15 pixels at 8 units each fill the loupe's 120 exactly, with 7 on either side of the middle
    // one.
    const QRect window = QRect(centre - QPoint(7, 7), QSize(15, 15));
    const QImage& image = document_.image();
    const QRect inside = window & image.rect();

    p.save();
    QPainterPath circle;
    circle.addEllipse(loupe);
    p.setClipPath(circle);
    p.fillRect(loupe, Qt::black);
    if (!inside.isEmpty()) {
        // Near an edge the part that exists must keep its place: with the centre at pixel (2, 5)
        // the window starts at (-5, -2), so the image is drawn 40 to the right and 16 down, and
        // black fills the rest.
        const QPointF offset = QPointF(inside.topLeft() - window.topLeft()) * zoom;
        // Without smoothing each pixel stays a sharp square. The restore below undoes this
        // together with the round clip.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(loupe.topLeft() + offset, QSizeF(inside.size()) * zoom), image, inside);
    }
    // The middle pixel begins 7 × 8 = 56 from the loupe's corner. The dark line runs around it and
    // the light one just inside, so one of them shows on any colour.
    const QRectF middle(x + 56, y + 56, zoom, zoom);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(middle.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(middle.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(loupe.adjusted(1.5, 1.5, -1.5, -1.5));

    const QColor colour = pixelColor(centre).value_or(QColor(Qt::black));
    const QString text = magnifierReadout(centre);
    QFont font = Annotation::font(look().bright ? 13 : 12);
    font.setWeight(QFont::Medium);
    font.setStyleHint(QFont::Monospace);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // The 44 beside the text are 10 before the swatch, 14 for it, 8 after it and 12 at the end.
    const QRectF pill(loupe.center().x() - (textWidth + 44) / 2, loupe.bottom() + 8, textWidth + 44,
                      26);
    QPainterPath back;
    back.addRoundedRect(pill, 13, 13);
    p.fillPath(back, look().panelFill());
    const QRectF swatch(pill.left() + 10, pill.center().y() - 7, 14, 14);
    p.setBrush(colour);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.6f), 1));
    p.drawEllipse(swatch);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(swatch.right() + 8, pill.top(), textWidth + 4, pill.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
}

std::optional<QColor> OverlayView::pixelColor(QPointF at) const {
    const auto pixel = PixelScale::pixelAt(at, document_.scale());
    return pixel ? pixelColor(*pixel) : std::nullopt;
}

// The bounds are checked before the image is read; a pixel outside gives no colour, and callers
// put black in its place.
std::optional<QColor> OverlayView::pixelColor(QPoint pixel) const {
    if (!document_.image().rect().contains(pixel)) return std::nullopt;
    return Images::pixelColor(document_.image(), pixel);
}

std::optional<QPoint> OverlayView::pointerPixel() const {
    return PixelScale::pixelAt(exactMouse(), document_.scale());
}

QString OverlayView::magnifierReadout(QPoint pixel) const {
    const QColor colour = pixelColor(pixel).value_or(QColor(Qt::black));
    return QStringLiteral("%1, %2   %3").arg(pixel.x()).arg(pixel.y()).arg(hex(colour));
}

QString OverlayView::hex(const QColor& color) {
    const QColor rgb = color.toRgb();
    // Rounded, not cut off: 0.5 gives 127.5 and so 128, written as 80. Each channel is padded to
    // two digits, so 10 becomes 0A and the text always has six digits after the sign.
    const auto channel = [](float value) { return int(std::lround(value * 255)); };
    return QStringLiteral("#%1%2%3")
        .arg(channel(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}
