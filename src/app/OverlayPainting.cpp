// What the editor paints: the frozen screen, the dim around the selection, the marks, the text
// being typed and the selection frame.
#include "OverlayView.h"

#include "Geometry.h"
#include "TextLayout.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal dimAlpha = 0.45;
constexpr qreal hoverLineWidth = 3;

// Dash lengths are multiples of the pen width, which is 1 here: 4 points drawn, 3 left open.
QPen dashed(const QColor& color) {
    QPen pen(color, 1);
    pen.setDashPattern({4, 3});
    return pen;
}

}  // namespace

void OverlayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF all = bounds();
    // The frozen pixels map one to one onto the screen's device pixels: a plain copy.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(all, image_, QRectF(image_.rect()));
    // Back to blending, as in Source mode the translucent shade would replace the picture instead
    // of darkening it.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The dim is rectangles around the selection, filled without antialiasing: the cheap path
    // for the largest fill of every frame.
    const QColor shade = QColor::fromRgbF(0, 0, 0, dimAlpha);
    if (selection) {
        // Cutting the selection to the screen keeps the strips below from getting negative sizes.
        const QRectF hole = selection->intersected(all);
        // Four strips that do not overlap, so nothing is dimmed twice. On a 1000 × 800 screen with
        // a selection at (200, 100) of 300 × 400, they are 1000 × 100 above, 1000 × 300 below, 200
        // × 400 left and 500 × 400 right.
        p.fillRect(QRectF(0, 0, all.width(), hole.top()), shade);
        p.fillRect(QRectF(0, hole.bottom(), all.width(), all.height() - hole.bottom()), shade);
        p.fillRect(QRectF(0, hole.top(), hole.left(), hole.height()), shade);
        p.fillRect(QRectF(hole.right(), hole.top(), all.width() - hole.right(), hole.height()),
                   shade);
    } else {
        p.fillRect(all, shade);
    }
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    if (!selection) {
        if (hoverWindow) {
            // A line is centred on its path, so moving it out by half its width (1.5) keeps it off
            // the window's own pixels.
            const qreal grow = hoverLineWidth / 2;
            p.setPen(QPen(palette().color(QPalette::Highlight), hoverLineWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRect(hoverWindow->adjusted(-grow, -grow, grow, grow));
        }
    } else {
        // The clip holds the marks inside the selection. It is lifted before the frame is painted,
        // because the frame and its handles reach outside.
        p.save();
        p.setClipRect(*selection);
        paintMarks(p);
        p.restore();
        paintFrame(p, *selection);
    }
    // Sent once per view, after everything in its first paint has been drawn.
    if (!painted_) {
        painted_ = true;
        emit firstPainted();
    }
}

void OverlayView::paintMarks(QPainter& p) {
    const QSizeF screenSize(size());
    // Redactions come first, so annotations lie on top of them; the mark still being drawn comes
    // above both.
    for (const Annotation& mark : redactions) mark.draw(p, image_, screenSize);
    for (const Annotation& mark : annotations) mark.draw(p, image_, screenSize);
    if (drawing) drawing->draw(p, image_, screenSize);
    if (validIndex(editing)) {
        paintEditor(p, annotations[*editing]);
    } else if (validIndex(selectedShape)) {
        paintPicked(p, annotations[*selectedShape]);
    }
}

void OverlayView::paintEditor(QPainter& p, const Annotation& mark) {
    p.setPen(dashed(Qt::white));
    p.setBrush(Qt::NoBrush);
    p.drawRect(mark.bounds().adjusted(-6, -4, 6, 4));
    const auto* text = std::get_if<Annotation::Text>(&mark.kind);
    if (!text) return;
    // The caret sits after the last line, moved as that line's alignment moves it.
    const QStringList lines = text->text.split(u'\n');
    // An empty text still splits into one empty line, so lines.back() is valid and the caret
    // stands on the first line.
    const TextAttributes attributes = mark.style.attributes(text->size, mark.color);
    const qreal last = TextLayout::measure(lines.back(), attributes.font).width();
    const qreal lineHeight =
        std::ceil(TextLayout::measure(QStringLiteral(" "), attributes.font).height());
    const qreal box = mark.textRect(text->text, text->at, text->size).width();
    // With a box 100 wide and a last line of 40, the caret's offset is 40 for left, (40 + 100) / 2
    // = 70 for centre and 100 for right alignment.
    const qreal offset = mark.style.align == TextAlign::left     ? last
                         : mark.style.align == TextAlign::center ? (last + box) / 2
                                                                 : box;
    p.fillRect(QRectF(text->at.x() + offset + 1, text->at.y() + (lines.size() - 1) * lineHeight, 2,
                      lineHeight),
               mark.color);
}

void OverlayView::paintPicked(QPainter& p, const Annotation& mark) {
    QPainterPath outline;
    outline.addRoundedRect(mark.bounds().adjusted(-5, -5, 5, 5), 4, 4);
    // The dark line under the white dashes keeps the outline visible on light pictures too.
    p.strokePath(outline, QPen(QColor::fromRgbF(0, 0, 0, 0.45), 2));
    p.strokePath(outline, dashed(Qt::white));
}

void OverlayView::paintFrame(QPainter& p, const QRectF& frame) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35), 1));
    // Both lines are 1 wide and centred on their paths: the white one covers 0 to 1 point outside
    // the selection and the dark one 1 to 2, so neither hides selected pixels.
    p.drawRect(frame.adjusted(-1.5, -1.5, 1.5, 1.5));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5));
    // The handles are left out while the selection is being adjusted.
    if (adjustingSelection()) return;
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.3), 1));
    p.setBrush(Qt::white);
    for (const QPointF& handle : Geometry::handles(frame)) p.drawEllipse(handle, 4.5, 4.5);
}
