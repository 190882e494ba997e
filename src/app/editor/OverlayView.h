#pragma once

#include "annotation/Annotation.h"
#include "annotation/TextStyle.h"
#include "editor/Drag.h"
#include "editor/Shortcuts.h"
#include "editor/Toolbar.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaptureSession;
class OverlayWindow;
class Pointer;

// The capture editor of one screen: the frozen picture, the selection, the marks drawn on it and
// the ways out with the finished picture. Coordinates are points from the screen's top-left corner,
// y down. Split by concern: OverlayPointer.cpp (mouse and selection), OverlayTools.cpp (marks and
// undo), OverlayKeys.cpp, OverlayPainting.cpp and OverlayActions.cpp.
class OverlayView : public QWidget {
    Q_OBJECT
public:
    // `image` is the frozen screen at full pixel size; `windows` are the pickable windows of this
    // screen in view coordinates, front to back.
    OverlayView(QSizeF frame, QImage image, std::vector<QRectF> windows, QWidget* parent = nullptr);

    QPointer<CaptureSession> session;  // the capture this editor belongs to
    QPointer<OverlayWindow> host;      // the window holding this view
    Pointer* pointer = nullptr;        // where the pointer is to the pixel; outlives the view

    const QImage& image() const { return image_; }
    const std::vector<QRectF>& windows() const { return windows_; }

    std::optional<QRectF> selection;
    std::optional<QRectF> hoverWindow;
    QPointF mouse;
    Drag::State drag;
    bool dragMoved = false;
    std::optional<Tool> tool;
    QColor color;
    qreal lineWidth = 3;
    QList<Annotation> annotations;  // bottom to top
    QList<Annotation> redactions;   // hidden personal information, under the marks
    QList<QList<Annotation>> undoStack;
    QList<QList<Annotation>> redoStack;
    std::optional<Annotation> drawing;
    std::optional<qsizetype> selectedShape;
    std::optional<qsizetype> editing;
    qint64 counter = 1;
    bool hidingPersonal = false;
    std::optional<QString> busy;
    std::optional<QString> flash;
    bool paletteOpen = false;
    TextStyle textStyle;
    qreal textSize = 22;
    bool fontListOpen = false;

    // A button of one of the editor's bars.
    struct BarHit {
        Toolbar* bar = nullptr;
        BarIndex at;
        bool operator==(const BarHit&) const = default;
    };
    std::optional<BarHit> hover;  // the button under the pointer

    // A cell of the palette: a colour or a line width.
    struct PaletteCell {
        QRectF rect;
        std::optional<QColor> color;
        std::optional<qreal> width;
    };

    // Image pixels per view point.
    qreal scale() const;
    // The text mark that text styling acts on: the one being typed, else a picked text mark.
    std::optional<qsizetype> textTarget() const;
    // Whether text styling applies: a selection exists and text is involved.
    bool textBarApplies() const;
    // True while the selection itself is being dragged out, moved or resized.
    bool adjustingSelection() const;

    // Selection and pointer.
    void resetAnnotationsForNewSelection();
    void clearForOtherScreen();

    // Marks and undo.
    void begin(Tool tool, QPointF p);
    void extendDrawing(QPointF start, QPointF p, bool shift);
    static Annotation::Kind initialKind(Tool tool, QPointF p);
    void finishDrawing();
    void finishText();
    void restyleEditedText();
    void restyleSelectedShape(std::optional<QColor> newColor, std::optional<qreal> newWidth);
    void restyle(const std::function<void(TextStyle&)>& change);
    void deleteSelectedShape();
    void undo();
    void redo();
    void add(const Annotation& annotation);
    void chooseTool(Tool chosen);

    // Bars, palette and font list.
    Toolbar& tools();
    Toolbar& actions();
    Toolbar& textBar();
    QList<Toolbar*> bars();  // laid out: none without a selection; the text bar when it applies
    std::optional<BarHit> hitBar(QPointF p);
    void layoutBars();
    void layoutTextBar();
    ToolbarLook look() const;
    TextStyle shownStyle() const;  // the text target's style, else the style for new text
    QRectF paletteRect();
    QList<PaletteCell> paletteCells();
    QRectF fontListRect();
    std::optional<int> fontRow(QPointF p);
    void paintLook(QPainter& painter, const QRectF& box) const;
    void stepTextSize(int delta);

    // Where the size label of a selection goes, and the words of a button's tip.
    static QPointF sizeLabelAt(const QRectF& frame);
    static QString tipText(const ToolButton& button);
    // The caret of a text mark being typed.
    static QRectF caretRect(const Annotation& mark);

    // The magnifier and colour picking.
    bool magnifierVisible() const;
    QRectF loupeRect() const;  // the magnified square beside the pointer
    std::optional<QColor> pixelColor(QPointF p) const;
    std::optional<QColor> pixelColor(QPoint pixel) const;
    // The pixel of `image` under the pointer, and what the magnifier says of a pixel.
    std::optional<QPoint> pointerPixel() const;
    QString magnifierReadout(QPoint pixel) const;
    static QString hex(const QColor& color);
    void copyColor();

    // Keys.
    bool handleKey(QKeyEvent* event);
    bool runCommand(Shortcuts::Command command);
    void type(QKeyEvent* event);
    void selectAll();

    // Result actions.
    std::optional<QImage> renderResult(bool annotated);
    void copyToClipboard();
    void save();
    void printImage();
    void showFlash(const QString& text);

    static constexpr int flashMs = 1600;

signals:
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Pointer.
    void trackHover(QPointF point);
    void updateCursor();
    void leftPress(QPointF point);
    void rightPress();
    void dragTo(QPointF point, bool shift);
    void release(QPointF point);
    bool pressOnPanels(QPointF point);
    std::optional<qsizetype> markAt(QPointF point) const;
    QPointF clamped(QPointF point) const;
    QRectF bounds() const { return QRectF(rect()); }
    QPointF exactMouse() const;

    // Marks.
    void record();
    bool validIndex(std::optional<qsizetype> index) const;
    Annotation::Text* editedText();

    // Painting.
    void paintScreen(QPainter& painter);
    const QImage& composed();
    void paintMarks(QPainter& painter);
    void paintEditor(QPainter& painter, const Annotation& mark);
    void paintPicked(QPainter& painter, const Annotation& mark);
    void paintFrame(QPainter& painter, const QRectF& frame);
    void paintBars(QPainter& painter);
    void drawPalette(QPainter& painter, const ToolbarLook& look);
    void drawFontList(QPainter& painter, const ToolbarLook& look);
    void drawSizeLabel(QPainter& painter, const QRectF& frame);
    void drawTip(QPainter& painter, const ToolButton& button, const Toolbar& bar,
                 const QRectF& buttonFrame);
    void drawPill(QPainter& painter, const QString& text, const QRectF& near);
    void drawPillText(QPainter& painter, const QString& text, QPointF at);
    QFont pillFont() const;
    void drawMagnifier(QPainter& painter);
    QList<QList<ToolButton>> toolButtons();
    QList<QList<ToolButton>> actionButtons();
    QList<QList<ToolButton>> textButtons();

    // Actions.
    std::optional<QImage> takeResult(const std::function<void(const QImage&)>& beforeClosing = {});
    void handOverLater(void (*receiver)(const QImage&, qreal));

    QImage image_;
    std::vector<QRectF> windows_;
    std::unique_ptr<Toolbar> tools_, actions_, textBar_;

    // What the composed picture was drawn from.
    struct Composed {
        QRectF selection;
        QList<Annotation> annotations, redactions;
        std::optional<qsizetype> editing, selectedShape;
        qreal ratio = 1;
        bool operator==(const Composed&) const = default;
    };
    std::optional<QImage> composed_;
    Composed composedState_;
    QTimer flashTimer_;
    bool painted_ = false;
};
