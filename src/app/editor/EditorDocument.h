#pragma once

#include "core/annotation/Annotation.h"
#include "core/annotation/TextStyle.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

// What one screen's editor edits: the frozen picture and the windows on it, the selection, the
// marks with their undo history, and the tool, colour, width and text style new marks take. It
// holds the editor's rules; the widget (OverlayView) turns input into these operations and
// paints what they leave. No widget, no painting, no timers. Every change goes through an
// operation and is announced through the change callback. Coordinates are points from the
// screen's top-left corner, y down; marks are referred to by index, and an index that is no
// longer valid makes an operation do nothing.
class EditorDocument {
public:
    // `image` is the frozen screen at full pixel size; `windows` are the pickable windows of
    // this screen in points, front to back.
    EditorDocument(QSizeF size, QImage image, std::vector<QRectF> windows);

    // Called after every change (for a redraw).
    void setOnChange(std::function<void()> changed) { changed_ = std::move(changed); }

    // The screen.
    QSizeF size() const { return size_; }
    QRectF bounds() const { return QRectF(QPointF(0, 0), size_); }
    const QImage& image() const { return image_; }
    const std::vector<QRectF>& windows() const { return windows_; }
    qreal scale() const;  // image pixels per point
    // The frontmost pickable window under a point.
    std::optional<QRectF> windowAt(QPointF p) const;

    // The selection.
    const std::optional<QRectF>& selection() const { return selection_; }
    // A new area dragged out from `from` to `to` (held inside the screen); the marks of the
    // area before go, as one undo step that brings back the area and its marks.
    void dragOut(QPointF from, QPointF to);
    // The selection becomes an area (a clicked window), clipped to the screen, or none; the
    // marks stay.
    void selectArea(std::optional<QRectF> area);
    // A click outside the selection: as `selectArea`, and one undo step when marks are there.
    void replaceSelection(std::optional<QRectF> area);
    // The selection as it was at a press, moved by an offset and pushed back inside the screen.
    void moveSelection(const QRectF& start, QPointF offset);
    // One of the eight handles (the order of Geometry::handles) dragged to a point.
    void resizeSelection(int handle, QPointF to);
    // The end of choosing: an area under 4 points either way is dropped. True when one is kept.
    bool settleSelection();
    // The whole screen; typing ends.
    void selectAll();
    // The selection and its marks go (a right click), as one undo step.
    void dropSelection();
    // Another screen's editor took over: typing ends, the selection and marks go.
    void clearForOtherScreen();
    // Forgets the picked mark, and the marks with their history when there are any.
    void resetAnnotationsForNewSelection();

    // The marks.
    const QList<Annotation>& annotations() const { return annotations_; }  // bottom to top
    // Hidden personal information: pixelated areas under the marks, kept apart from them.
    const QList<Annotation>& redactions() const { return redactions_; }
    bool hidingPersonal() const { return hidingPersonal_; }
    const std::optional<Annotation>& drawing() const { return drawing_; }  // following the pointer
    std::optional<qsizetype> selectedShape() const { return selectedShape_; }
    std::optional<qsizetype> editing() const { return editing_; }  // the text being typed
    qint64 counter() const { return counter_; }                    // the next step number
    qsizetype undoCount() const { return undoStack_.size(); }
    qsizetype redoCount() const { return redoStack_.size(); }
    bool validIndex(std::optional<qsizetype> index) const;
    // The topmost mark within 5 points of a point.
    std::optional<qsizetype> markAt(QPointF p) const;
    // The text mark that text styling acts on: the one being typed, else a picked text mark.
    std::optional<qsizetype> textTarget() const;
    // Whether text styling applies: a selection exists and text is involved.
    bool textApplies() const;
    // The text target's style, else the style for new text.
    TextStyle shownStyle() const;

    // What new marks take.
    std::optional<Tool> tool() const { return tool_; }
    QColor color() const { return color_; }
    qreal lineWidth() const { return lineWidth_; }
    const TextStyle& textStyle() const { return textStyle_; }
    qreal textSize() const { return textSize_; }
    // Selects a tool, or none when it was already selected; typing ends, no mark stays picked.
    void chooseTool(Tool chosen);
    // A palette pick: the colour or width for new marks, given to the text being typed (colour,
    // no history) or to the picked mark (one undo step).
    void pickFromPalette(std::optional<QColor> color, std::optional<qreal> width);
    // Changes the style of new text and of the text target (one undo step unless it is being
    // typed).
    void restyle(const std::function<void(TextStyle&)>& change);
    // Steps the text size through the sizes of TextStyle, for new text and the text target.
    void stepTextSize(int delta);

    // Drawing with the current tool. `begin` places a step number or starts a text at once; for
    // the other tools it starts a mark that follows the pointer and answers true.
    bool begin(Tool chosen, QPointF p);
    void extendDrawing(QPointF start, QPointF p, bool shift);
    // Keeps the drawn mark as one undo step, or drops one too small to see.
    void finishDrawing();
    static Annotation::Kind initialKind(Tool tool, QPointF p);

    // Typing into the text being edited; whole grapheme clusters go in and out.
    void type(const QString& typed);
    void newLine();
    void deleteBackward();
    // Ends typing; an empty text goes without a trace in the history.
    void finishText();

    // Picking, moving, restyling and deleting a mark.
    void pick(std::optional<qsizetype> index);
    // Puts the mark at `index` at `start` moved by `offset`; the first move of a press is one
    // undo step.
    void moveMark(qsizetype index, const Annotation& start, QPointF offset, bool firstMove);
    void restyleSelectedShape(std::optional<QColor> color, std::optional<qreal> width);
    void deleteSelectedShape();

    // History: whole snapshots of the marks, with the selection for the steps that replaced it.
    void undo();
    void redo();
    // Appends a mark as one undo step.
    void add(const Annotation& annotation);
    // Appends several marks as one undo step; nothing when there are none.
    void addMarks(const QList<Annotation>& marks);

    // Hiding personal information is on; what it hides comes later (`hidePersonal`).
    void startHiding();
    // Hides personal information under the marks (replacing what was hidden), or shows it again.
    void hidePersonal(QList<Annotation> redactions);
    void showPersonal();

private:
    // What goes and comes back with a selection.
    struct Area {
        std::optional<QRectF> selection;
        QList<Annotation> redactions;
        bool hiding = false;
        qint64 counter = 1;
    };
    struct Step {
        QList<Annotation> marks;
        std::optional<Area> area;  // set for a step that replaced or dropped the selection
    };

    void changed() const;
    void record();
    void recordArea();
    void leaveArea();
    void clearArea();
    Area area() const;
    void restore(const Area& area);
    void step(QList<Step>& from, QList<Step>& to);
    void restyleEditedText();
    Annotation::Text* editedText();
    QPointF clamped(QPointF p) const;

    QSizeF size_;
    QImage image_;
    std::vector<QRectF> windows_;
    std::optional<QRectF> selection_;
    std::optional<Tool> tool_;
    QColor color_;
    qreal lineWidth_ = 3;
    QList<Annotation> annotations_;
    QList<Annotation> redactions_;
    QList<Step> undoStack_;
    QList<Step> redoStack_;
    std::optional<Annotation> drawing_;
    std::optional<qsizetype> selectedShape_;
    std::optional<qsizetype> editing_;
    qint64 counter_ = 1;
    bool hidingPersonal_ = false;
    TextStyle textStyle_;
    qreal textSize_ = 22;
    std::function<void()> changed_;
};
