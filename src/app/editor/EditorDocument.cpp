// The editor's rules: the selection, drawing marks, typing, picking and restyling them, and undo.
// Every change to the marks is recorded as a whole snapshot of the list before it; a step that
// replaced or dropped a selection holding marks also keeps that selection.
#include "app/editor/EditorDocument.h"

#include "core/annotation/Geometry.h"
#include "core/base/Overloaded.h"
#include "app/editor/Palette.h"
#include "core/images/PixelScale.h"

#include <QTextBoundaryFinder>

#include <cmath>
#include <numbers>

namespace {

// A shape is dropped only when both its sides are under the mark limit, so a flat line survives; a
// selection is dropped when either side is under its limit. The tolerance is how far from a mark a
// point may be and still hit it.
constexpr qreal smallestMark = 3;
constexpr qreal smallestSelection = 4;
constexpr qreal markTolerance = 5;

// Shift while drawing: lines snap to multiples of 45° keeping their length, everything else to
// equal sides.
QPointF constrained(const Annotation::Kind& kind, QPointF start, QPointF p) {
    const QPointF d = p - start;
    if (std::holds_alternative<Annotation::Line>(kind) ||
        std::holds_alternative<Annotation::Arrow>(kind)) {
        // A drag of (10, 1) is about 10.05 long at about 6°, which rounds to 0°, so the end lands
        // at (10.05, 0) from the start.
        const qreal length = std::hypot(d.x(), d.y());
        const qreal step = std::numbers::pi / 4;
        const qreal angle = std::round(std::atan2(d.y(), d.x()) / step) * step;
        return start + length * QPointF(std::cos(angle), std::sin(angle));
    }
    // The longer side wins and each axis keeps its direction: a drag of (30, -12) becomes (30,
    // -30).
    const qreal side = std::max(std::abs(d.x()), std::abs(d.y()));
    return start + QPointF(d.x() < 0 ? -side : side, d.y() < 0 ? -side : side);
}

// Line feed to carriage return, next line, and Unicode's line and paragraph separators.
bool isLineBreak(char32_t u) {
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Letters, numbers, punctuation, symbols, marks and the plain space start something typeable;
// line breaks, tabs, other controls and lone format characters do not.
bool typeableStart(char32_t u) {
    if (u == U' ') return true;
    if (isLineBreak(u)) return false;
    return QChar::isLetterOrNumber(u) || QChar::isPunct(u) || QChar::isSymbol(u) ||
           QChar::isMark(u);
}

// The typed text in whole grapheme clusters (what the user sees as one character), keeping the
// joiners, selectors and combining marks that belong to a cluster's start.
QString typeable(const QString& typed) {
    QString kept;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, typed);
    qsizetype start = 0;
    while (clusters.toNextBoundary() != -1) {
        const qsizetype end = clusters.position();
        const QString cluster = typed.mid(start, end - start);
        // The first code point decides for the whole cluster, so "e" with a combining accent is
        // kept whole and "a", tab, "b" becomes "ab". Going through UCS-4 keeps a surrogate pair
        // from being judged by one half.
        if (!cluster.isEmpty() && typeableStart(cluster.toUcs4().front())) kept += cluster;
        start = end;
    }
    return kept;
}

}  // namespace

EditorDocument::EditorDocument(QSizeF size, QImage image, std::vector<QRectF> windows)
    : size_(size),
      image_(std::move(image)),
      windows_(std::move(windows)),
      color_(Palette::colors.front()) {}

// One operation may call this several times, and partway through: replaceSelection can report the
// end of typing while the old selection still stands. A listener has to cope with such in-between
// states.
void EditorDocument::changed() const {
    if (changed_) changed_();
}

qreal EditorDocument::scale() const {
    return PixelScale::imageScale(image_, size_.width());
}

std::optional<QRectF> EditorDocument::windowAt(QPointF p) const {
    // The first window containing the point wins, so the list must run front to back.
    for (const QRectF& window : windows_)
        if (window.contains(p)) return window;
    return std::nullopt;
}

// The selection.

QPointF EditorDocument::clamped(QPointF p) const {
    return QPointF(std::clamp(p.x(), 0.0, size_.width()), std::clamp(p.y(), 0.0, size_.height()));
}

void EditorDocument::dragOut(QPointF from, QPointF to) {
    // Called again for every move of the drag. Only the first call finds marks to put away, so a
    // drag adds at most one undo step.
    leaveArea();
    selection_ = Geometry::rect(from, clamped(to)).intersected(bounds());
    changed();
}

void EditorDocument::selectArea(std::optional<QRectF> area) {
    selection_ = area ? std::optional(area->intersected(bounds())) : std::nullopt;
    changed();
}

void EditorDocument::replaceSelection(std::optional<QRectF> area) {
    // Typing ends first so that an abandoned empty text box does not count as a mark. The step is
    // recorded before selectArea because it must hold the old selection; the marks themselves
    // stay.
    finishText();
    if (!annotations_.isEmpty() && area != selection_) recordArea();
    selectArea(area);
}

void EditorDocument::moveSelection(const QRectF& start, QPointF offset) {
    // The offset counts from the press and is applied to the selection as it was then, so clamping
    // does not build up over a drag. With a width of 1000, a selection 300 wide starting at 600
    // and moved by 200 stops at 700. The inner max keeps the upper limit from falling below 0,
    // which std::clamp does not allow.
    QRectF moved = start.translated(offset);
    moved.moveTo(std::clamp(moved.x(), 0.0, std::max(0.0, size_.width() - moved.width())),
                 std::clamp(moved.y(), 0.0, std::max(0.0, size_.height() - moved.height())));
    selection_ = moved;
    changed();
}

void EditorDocument::resizeSelection(int handle, QPointF to) {
    if (!selection_) return;
    selection_ = Geometry::resize(*selection_, handle, clamped(to));
    changed();
}

// Meant for the end of a drag: a 3 × 200 sliver is dropped, a 4 × 4 area stays. The result tells
// whether a selection is left.
bool EditorDocument::settleSelection() {
    if (selection_ &&
        (selection_->width() < smallestSelection || selection_->height() < smallestSelection)) {
        selection_.reset();
        changed();
    }
    return selection_.has_value();
}

void EditorDocument::selectAll() {
    finishText();
    selection_ = bounds();
    changed();
}

void EditorDocument::dropSelection() {
    // This must come before the reset, since the recorded step takes the selection from the
    // current state.
    leaveArea();
    selection_.reset();
    changed();
}

void EditorDocument::clearForOtherScreen() {
    finishText();
    selection_.reset();
    resetAnnotationsForNewSelection();
    changed();
}

void EditorDocument::resetAnnotationsForNewSelection() {
    selectedShape_.reset();
    if (annotations_.isEmpty() && redactions_.isEmpty()) return;
    // Unlike leaveArea, this clears both histories, so undo cannot bring back marks made on the
    // earlier selection.
    undoStack_.clear();
    redoStack_.clear();
    clearArea();
}

// The marks of the selection go with it, as one step that brings both back.
void EditorDocument::leaveArea() {
    selectedShape_.reset();
    if (annotations_.isEmpty() && redactions_.isEmpty()) return;
    // Redactions alone make no step; with marks present they are saved as part of the area.
    if (!annotations_.isEmpty()) recordArea();
    clearArea();
}

void EditorDocument::clearArea() {
    annotations_.clear();
    redactions_.clear();
    hidingPersonal_ = false;
    counter_ = 1;
    changed();
}

EditorDocument::Area EditorDocument::area() const {
    return {selection_, redactions_, hidingPersonal_, counter_};
}

// Puts back everything of an area but the marks, which step() sets itself; it also leaves the
// changed() call to its caller.
void EditorDocument::restore(const Area& area) {
    selection_ = area.selection;
    redactions_ = area.redactions;
    hidingPersonal_ = area.hiding;
    counter_ = area.counter;
}

void EditorDocument::recordArea() {
    undoStack_.append({annotations_, area()});
    redoStack_.clear();
}

// The marks.

bool EditorDocument::validIndex(std::optional<qsizetype> index) const {
    // Stored indices can outlast a change of the list, so they are checked here before use.
    return index && *index >= 0 && *index < annotations_.size();
}

std::optional<qsizetype> EditorDocument::markAt(QPointF p) const {
    // Searching from the end lets the newest mark win where several overlap.
    for (qsizetype i = annotations_.size() - 1; i >= 0; --i)
        if (annotations_[i].hit(p, markTolerance)) return i;
    return std::nullopt;
}

std::optional<qsizetype> EditorDocument::textTarget() const {
    // Text being typed comes before a picked text mark, so styling goes to what the user is
    // writing.
    if (validIndex(editing_)) return editing_;
    if (validIndex(selectedShape_) &&
        std::holds_alternative<Annotation::Text>(annotations_[*selectedShape_].kind))
        return selectedShape_;
    return std::nullopt;
}

bool EditorDocument::textApplies() const {
    return selection_ && (tool_ == Tool::text || editing_ || textTarget());
}

TextStyle EditorDocument::shownStyle() const {
    if (const auto target = textTarget()) return annotations_[*target].style;
    return textStyle_;
}

Annotation::Text* EditorDocument::editedText() {
    if (!validIndex(editing_)) return nullptr;
    return std::get_if<Annotation::Text>(&annotations_[*editing_].kind);
}

void EditorDocument::record() {
    // Call this before changing the marks: the snapshot has to show the list as it was. A new step
    // also ends what could be redone.
    undoStack_.append({annotations_, std::nullopt});
    redoStack_.clear();
}

// What new marks take.

void EditorDocument::chooseTool(Tool chosen) {
    finishText();
    selectedShape_.reset();
    // Choosing the active tool again puts it away, leaving no tool.
    tool_ = tool_ == chosen ? std::nullopt : std::optional(chosen);
    changed();
}

void EditorDocument::pickFromPalette(std::optional<QColor> color, std::optional<qreal> width) {
    if (color) color_ = *color;
    if (width) lineWidth_ = *width;
    // Text being typed takes only the colour and adds no step; a picked mark takes both and
    // records one. The second call does nothing while typing, so they do not overlap.
    restyleEditedText();
    restyleSelectedShape(color, width);
    changed();
}

void EditorDocument::restyle(const std::function<void(TextStyle&)>& change) {
    change(textStyle_);
    if (const auto target = textTarget()) {
        // Text being typed is already covered by the step recorded when its box was made, so
        // restyling it is undone together with the box.
        if (target != editing_) record();
        change(annotations_[*target].style);
    }
    changed();
}

void EditorDocument::stepTextSize(int delta) {
    const auto target = textTarget();
    Annotation::Text* text =
        target ? std::get_if<Annotation::Text>(&annotations_[*target].kind) : nullptr;
    const qreal current = text ? text->size : textSize_;
    const auto& sizes = TextStyle::sizes;
    // Finds the first listed size not more than half a point below the current one, which absorbs
    // small rounding differences. Above the whole list the last entry is the starting point, and
    // the clamp below stops steps at both ends.
    const auto found =
        std::find_if(sizes.begin(), sizes.end(), [current](qreal s) { return s >= current - 0.5; });
    const int from = found == sizes.end() ? int(sizes.size()) - 1 : int(found - sizes.begin());
    textSize_ = sizes[size_t(std::clamp(from + delta, 0, int(sizes.size()) - 1))];
    if (text) {
        if (target != editing_) {
            record();
            // The snapshot shares the list's storage until the next write. The pointer from before
            // record() could therefore lead into the snapshot, so it is fetched again through a
            // non-const access, which gives the live list its own copy.
            text = std::get_if<Annotation::Text>(&annotations_[*target].kind);
        }
        text->size = textSize_;
    }
    changed();
}

// Drawing.

Annotation::Kind EditorDocument::initialKind(Tool tool, QPointF p) {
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
        // begin() handles text and counter itself; they are listed only to keep the switch
        // complete.
        case Tool::pen:
        case Tool::text:
        case Tool::counter:
            break;
    }
    return Annotation::Pen{{p}};
}

// True means the mark is still being drawn and wants extendDrawing and then finishDrawing. A
// counter is complete at once, and text goes on through type().
bool EditorDocument::begin(Tool chosen, QPointF p) {
    bool follows = false;
    switch (chosen) {
        case Tool::counter:
            record();
            annotations_.append(
                Annotation{Annotation::Counter{counter_, p}, color_, lineWidth_, TextStyle()});
            ++counter_;
            break;
        case Tool::text:
            // The box starts 0.6 × size above the click, so the click lands in the first line.
            record();
            // At size 20, a click at y 100 puts the top of the box at 88.
            annotations_.append(Annotation{
                Annotation::Text{QString(), QPointF(p.x(), p.y() - 0.6 * textSize_), textSize_},
                color_, lineWidth_, textStyle_});
            editing_ = annotations_.size() - 1;
            break;
        default:
            drawing_ = Annotation{initialKind(chosen, p), color_, lineWidth_, TextStyle()};
            follows = true;
            break;
    }
    changed();
    return follows;
}

void EditorDocument::extendDrawing(QPointF start, QPointF p, bool shift) {
    if (!drawing_) return;
    const QPointF to = shift ? constrained(drawing_->kind, start, p) : p;
    // Strokes collect points, while the other shapes are set anew from the start point, so
    // pressing or releasing Shift midway takes full effect. Text and counter are not drawn by
    // dragging and fall to the empty case.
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
               drawing_->kind);
    changed();
}

void EditorDocument::finishDrawing() {
    if (!drawing_) return;
    // The drawing is taken out first, so it is gone whether or not the mark is kept. A step is
    // recorded only for a kept mark, and a pen or marker stroke is kept at any size.
    const Annotation mark = *std::exchange(drawing_, std::nullopt);
    const bool stroke = std::holds_alternative<Annotation::Pen>(mark.kind) ||
                        std::holds_alternative<Annotation::Marker>(mark.kind);
    const QRectF box = mark.bounds();
    if (stroke || box.width() >= smallestMark || box.height() >= smallestMark) {
        record();
        annotations_.append(mark);
    }
    changed();
}

// Typing.

void EditorDocument::type(const QString& typed) {
    Annotation::Text* text = editedText();
    if (!text) return;
    // Typing records no steps of its own, so one undo takes away the whole text.
    text->text += typeable(typed);
    changed();
}

void EditorDocument::newLine() {
    Annotation::Text* text = editedText();
    if (!text) return;
    text->text += u'\n';
    changed();
}

void EditorDocument::deleteBackward() {
    Annotation::Text* text = editedText();
    if (!text) return;
    // The last grapheme cluster: a flag, an accented letter or a family emoji goes at once.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text->text);
    clusters.toEnd();
    const qsizetype last = clusters.toPreviousBoundary();
    // Empty text has no earlier boundary and gives -1, so nothing is cut.
    if (last >= 0) text->text.truncate(last);
    changed();
}

void EditorDocument::finishText() {
    if (!editing_) return;
    const qsizetype index = *std::exchange(editing_, std::nullopt);
    if (validIndex(index)) {
        const auto* text = std::get_if<Annotation::Text>(&annotations_[index].kind);
        // Text of nothing but spaces and line breaks counts as empty. Its box goes along with the
        // snapshot from begin(); restyling while typing records nothing, so that snapshot is still
        // on top.
        if (text && text->text.trimmed().isEmpty()) {
            annotations_.removeAt(index);
            if (!undoStack_.isEmpty()) undoStack_.removeLast();
        }
    }
    changed();
}

void EditorDocument::restyleEditedText() {
    if (editedText()) annotations_[*editing_].color = color_;
}

// Picking.

void EditorDocument::pick(std::optional<qsizetype> index) {
    selectedShape_ = validIndex(index) ? index : std::nullopt;
    changed();
}

void EditorDocument::moveMark(qsizetype index, const Annotation& start, QPointF offset,
                              bool firstMove) {
    if (!validIndex(index)) return;
    // Only the first move of a drag records, so the whole drag is one step. Later moves start
    // again from the mark as it was at the press, so the offset is the total one.
    if (firstMove) record();
    annotations_[index] = start.moved(QSizeF(offset.x(), offset.y()));
    changed();
}

void EditorDocument::restyleSelectedShape(std::optional<QColor> color, std::optional<qreal> width) {
    if (editing_ || !validIndex(selectedShape_)) return;
    record();
    // Take the reference after record(): the non-const access then separates the live list from
    // the snapshot that shares its storage.
    Annotation& mark = annotations_[*selectedShape_];
    if (color) mark.color = *color;
    if (width) mark.width = *width;
    changed();
}

void EditorDocument::deleteSelectedShape() {
    if (!validIndex(selectedShape_)) return;
    record();
    annotations_.removeAt(*selectedShape_);
    // After the removal the same index would point at the next mark.
    selectedShape_.reset();
    changed();
}

// History.

void EditorDocument::undo() {
    // An empty text box abandoned here takes its own snapshot with it: that is this undo.
    const qsizetype before = undoStack_.size();
    finishText();
    selectedShape_.reset();
    // A smaller stack means finishText just removed an empty box and its snapshot; going on would
    // undo an earlier step too.
    if (undoStack_.isEmpty() || undoStack_.size() < before) return changed();
    step(undoStack_, redoStack_);
}

void EditorDocument::redo() {
    selectedShape_.reset();
    if (redoStack_.isEmpty()) return changed();
    step(redoStack_, undoStack_);
}

// Takes the last step of one history and keeps what it replaces in the other.
void EditorDocument::step(QList<Step>& from, QList<Step>& to) {
    Step last = from.takeLast();
    // The current state must be saved before it is overwritten. Undoing the third mark moves the
    // list of three to the redo side and brings back the list of two. The area is saved only if
    // the step carries one, so both directions restore the same things.
    to.append({annotations_, last.area ? std::optional(area()) : std::nullopt});
    annotations_ = std::move(last.marks);
    if (last.area) restore(*last.area);
    changed();
}

void EditorDocument::add(const Annotation& annotation) {
    record();
    annotations_.append(annotation);
    changed();
}

void EditorDocument::addMarks(const QList<Annotation>& marks) {
    // An empty batch leaves no step that would undo nothing; otherwise the whole batch is one
    // step.
    if (marks.isEmpty()) return;
    record();
    annotations_.append(marks);
    changed();
}

void EditorDocument::startHiding() {
    // Turns the state on before there are redactions to show; hidePersonal() supplies them. They
    // are kept apart from the marks, and switching them on or off records no step.
    hidingPersonal_ = true;
    changed();
}

void EditorDocument::hidePersonal(QList<Annotation> redactions) {
    redactions_ = std::move(redactions);
    hidingPersonal_ = true;
    changed();
}

void EditorDocument::showPersonal() {
    redactions_.clear();
    hidingPersonal_ = false;
    changed();
}
