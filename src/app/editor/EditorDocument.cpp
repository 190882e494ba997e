// Drawing marks, picking and restyling them, and undo: every change to the marks is recorded as a
// whole snapshot of the list before it.
#include "annotation/Geometry.h"
#include "base/Overloaded.h"
#include "editor/OverlayView.h"

#include <cmath>
#include <numbers>

namespace {

constexpr qreal smallestMark = 3;

// Shift while drawing: lines snap to multiples of 45° keeping their length, everything else to
// equal sides.
QPointF constrained(const Annotation::Kind& kind, QPointF start, QPointF p) {
    const QPointF d = p - start;
    if (std::holds_alternative<Annotation::Line>(kind) ||
        std::holds_alternative<Annotation::Arrow>(kind)) {
        const qreal length = std::hypot(d.x(), d.y());
        const qreal step = std::numbers::pi / 4;
        const qreal angle = std::round(std::atan2(d.y(), d.x()) / step) * step;
        return start + length * QPointF(std::cos(angle), std::sin(angle));
    }
    const qreal side = std::max(std::abs(d.x()), std::abs(d.y()));
    return start + QPointF(d.x() < 0 ? -side : side, d.y() < 0 ? -side : side);
}

}  // namespace

bool OverlayView::validIndex(std::optional<qsizetype> index) const {
    return index && *index >= 0 && *index < annotations.size();
}

Annotation::Text* OverlayView::editedText() {
    if (!validIndex(editing)) return nullptr;
    return std::get_if<Annotation::Text>(&annotations[*editing].kind);
}

void OverlayView::record() {
    undoStack.append(annotations);
    redoStack.clear();
}

Annotation::Kind OverlayView::initialKind(Tool tool, QPointF p) {
    switch (tool) {
        case Tool::line:
            return Annotation::Line{p, p};
        case Tool::arrow:
            return Annotation::Arrow{p, p};
        case Tool::rect:
            return Annotation::Rect{QRectF(p, QSizeF(0, 0))};
        case Tool::ellipse:
            return Annotation::Ellipse{QRectF(p, QSizeF(0, 0))};
        case Tool::marker:
            return Annotation::Marker{{p}};
        case Tool::pixelate:
            return Annotation::Pixelate{QRectF(p, QSizeF(0, 0)), false};
        case Tool::pen:
        case Tool::text:
        case Tool::counter:
            break;
    }
    return Annotation::Pen{{p}};
}

void OverlayView::begin(Tool chosen, QPointF p) {
    switch (chosen) {
        case Tool::counter:
            record();
            annotations.append(
                Annotation{Annotation::Counter{counter, p}, color, lineWidth, TextStyle()});
            ++counter;
            break;
        case Tool::text:
            record();
            annotations.append(Annotation{
                Annotation::Text{QString(), QPointF(p.x(), p.y() - 0.6 * textSize), textSize},
                color, lineWidth, textStyle});
            editing = annotations.size() - 1;
            break;
        default:
            drawing = Annotation{initialKind(chosen, p), color, lineWidth, TextStyle()};
            drag = Drag::Draw{p};
            break;
    }
    update();
}

void OverlayView::extendDrawing(QPointF start, QPointF p, bool shift) {
    if (!drawing) return;
    const QPointF to = shift ? constrained(drawing->kind, start, p) : p;
    std::visit(Overloaded{
                   [&](Annotation::Pen& k) { k.points.append(to); },
                   [&](Annotation::Marker& k) { k.points.append(to); },
                   [&](Annotation::Line& k) { k.start = start, k.end = to; },
                   [&](Annotation::Arrow& k) { k.start = start, k.end = to; },
                   [&](Annotation::Rect& k) { k.rect = Geometry::rect(start, to); },
                   [&](Annotation::Ellipse& k) { k.rect = Geometry::rect(start, to); },
                   [&](Annotation::Pixelate& k) { k.rect = Geometry::rect(start, to); },
                   [](auto&) {},
               },
               drawing->kind);
}

void OverlayView::finishDrawing() {
    if (!drawing) return;
    const Annotation mark = *std::exchange(drawing, std::nullopt);
    const bool stroke = std::holds_alternative<Annotation::Pen>(mark.kind) ||
                        std::holds_alternative<Annotation::Marker>(mark.kind);
    const QRectF box = mark.bounds();
    if (!stroke && box.width() < smallestMark && box.height() < smallestMark) return;
    record();
    annotations.append(mark);
    update();
}

void OverlayView::finishText() {
    if (!editing) return;
    const qsizetype index = *std::exchange(editing, std::nullopt);
    if (validIndex(index)) {
        const auto* text = std::get_if<Annotation::Text>(&annotations[index].kind);
        if (text && text->text.trimmed().isEmpty()) {
            annotations.removeAt(index);
            if (!undoStack.isEmpty()) undoStack.removeLast();
        }
    }
    update();
}

void OverlayView::restyleEditedText() {
    if (editedText()) annotations[*editing].color = color;
}

void OverlayView::restyleSelectedShape(std::optional<QColor> newColor,
                                       std::optional<qreal> newWidth) {
    if (editing || !validIndex(selectedShape)) return;
    record();
    Annotation& mark = annotations[*selectedShape];
    if (newColor) mark.color = *newColor;
    if (newWidth) mark.width = *newWidth;
    update();
}

void OverlayView::restyle(const std::function<void(TextStyle&)>& change) {
    change(textStyle);
    if (const auto target = textTarget()) {
        if (target != editing) record();
        change(annotations[*target].style);
    }
    update();
}

void OverlayView::deleteSelectedShape() {
    if (!validIndex(selectedShape)) return;
    record();
    annotations.removeAt(*selectedShape);
    selectedShape.reset();
    update();
}

void OverlayView::undo() {
    // An empty text box abandoned here takes its own snapshot with it: that is this undo.
    const qsizetype before = undoStack.size();
    finishText();
    selectedShape.reset();
    if (undoStack.isEmpty() || undoStack.size() < before) return;
    redoStack.append(annotations);
    annotations = undoStack.takeLast();
    update();
}

void OverlayView::redo() {
    selectedShape.reset();
    if (redoStack.isEmpty()) return;
    undoStack.append(annotations);
    annotations = redoStack.takeLast();
    update();
}

void OverlayView::add(const Annotation& annotation) {
    record();
    annotations.append(annotation);
    update();
}

void OverlayView::chooseTool(Tool chosen) {
    finishText();
    selectedShape.reset();
    tool = tool == chosen ? std::nullopt : std::optional(chosen);
    updateCursor();
    update();
}
