#pragma once

#include "app/editor/Drag.h"
#include "app/editor/EditorCommands.h"
#include "app/editor/EditorDocument.h"
#include "app/editor/EditorHandoff.h"
#include "app/editor/EditorPanel.h"
#include "app/editor/Toolbar.h"
#include "core/annotation/Annotation.h"
#include "core/annotation/TextStyle.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EditorPanel;
class Pointer;

// What an editor is given besides its picture.
struct EditorSetup {
    // The screen it covers; none for a picture opened to mark up, where the features that
    // work on the screen (scrolling capture, recording) are off.
    QPointer<QScreen> screen;
    bool showsScreen = true;
    // The frozen screen is this capture's own: a result used up as the editor closes may be
    // drawn over its pixels.
    bool ownsScreen = false;
    Pointer* pointer = nullptr;  // where the pointer is to the pixel; outlives the view
    // Whether the window's drawing memory is new: then the first paint maps it in at once.
    bool freshWindow = true;
    EditorHandoff handoff = EditorHandoff::standard();
};

// The capture editor of one screen as a widget: it turns pointer and key events into operations
// of its EditorDocument (the picture, selection, marks, undo and their rules) and paints the
// result with the bars, palette, font list, pills and magnifier. Its commands are the rows of
// EditorCommands; the features it hands the picture or the area to are reached through its
// EditorHandoff, and what happens to the capture as a whole is told through its signals.
// Coordinates are points from the screen's top-left corner, y down. Split by concern:
// OverlayPointer.cpp (mouse), OverlayKeys.cpp, OverlayPanels.cpp (bars, palette, font list),
// OverlayPainting.cpp and OverlayActions.cpp.
class OverlayView : public QWidget, public EditorPanelHost {
    Q_OBJECT
public:
    // `image` is the frozen screen at full pixel size; `windows` are the pickable windows of this
    // screen in view coordinates, front to back.
    OverlayView(QSizeF frame, QImage image, std::vector<QRectF> windows, QWidget* parent = nullptr,
                EditorSetup setup = {});
    ~OverlayView() override;

    // How much black darkens the screen outside the selection.
    static constexpr qreal dimAlpha = 0.45;
    static constexpr int flashMs = 1600;

    // What is edited; every change to it redraws the view.
    EditorDocument& document() override { return document_; }
    const EditorDocument& document() const { return document_; }
    const EditorHandoff& handoff() const { return setup_.handoff; }

    // A button of one of the editor's bars.
    struct BarHit {
        Toolbar* bar = nullptr;
        BarIndex at;
        bool operator==(const BarHit&) const = default;
    };

    // What only the widget shows.
    const std::optional<QRectF>& hoveredWindow() const { return hoverWindow_; }
    QPointF pointerPosition() const { return mouse_; }
    const Drag::State& dragState() const { return drag_; }
    const std::optional<BarHit>& hoveredButton() const { return hover_; }
    // The message of a job running in the background; a short confirmation; how to choose an
    // area, while none is chosen.
    const std::optional<QString>& busyMessage() const { return busy_; }
    const std::optional<QString>& flashMessage() const { return flash_; }
    const std::optional<QString>& hintMessage() const { return hint_; }
    void showHint(const QString& text);
    bool paletteIsOpen() const { return paletteOpen_; }
    bool fontListIsOpen() const { return fontListOpen_; }
    void togglePalette();
    void toggleFontList();

    // Choosing an area (Return: the whole screen) records it instead of editing it.
    void recordOnChoice(const QString& hint);
    bool records() const { return records_; }

    // A cell of the palette: a colour or a line width.
    struct PaletteCell {
        QRectF rect;
        std::optional<QColor> color;
        std::optional<qreal> width;
    };

    // True while the selection itself is being dragged out, moved or resized.
    bool adjustingSelection() const;
    // Another screen's editor took over.
    void clearForOtherScreen();
    // Selects a tool (or none, when it was already selected) and shows its cursor.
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
    QRectF paletteRect();
    QList<PaletteCell> paletteCells();
    QRectF fontListRect();
    std::optional<int> fontRow(QPointF p);
    void paintLook(QPainter& painter, const QRectF& box) const;

    // Where the size label of a selection goes, and the words of a button's tip.
    static QPointF sizeLabelAt(const QRectF& frame);
    // Where a button's tip of that size goes: beside its bar, clear of the open panels.
    static QPointF tipAt(QSizeF tip, const QRectF& bar, bool vertical, const QRectF& button,
                         const QList<QRectF>& panels, QSizeF view);
    // Where a label of that size goes clear of the bars, inside `bounds`.
    static QPointF sizeLabelAt(const QRectF& frame, QSizeF label, const QList<QRectF>& bars,
                               const QRectF& bounds);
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

    // The find bar, made on first use through the hand-off; none when it makes none.
    EditorPanel* findPanel();
    bool findOpen() const;
    // Opens the find bar (selecting the whole screen when nothing is selected), or closes it.
    void toggleFind();
    // The frames of the bar with a command's button and of the button; the action bar's when
    // no bar shows it.
    ButtonFrames buttonFrames(QStringView command) override;
    QWidget& surface() override { return *this; }

    // Keys.
    bool handleKey(QKeyEvent* event) override;
    void type(QKeyEvent* event);

    // Hiding personal information and faces (under the marks, in every result), and blurring
    // faces as marks of their own. The work runs in the background with a busy pill; hiding
    // asked for while a job runs follows it, before any waiting result action.
    void toggleHidePersonal();
    void findPersonalInfo();
    void blurFaces();

    // Result actions.
    std::optional<QImage> renderResult(bool annotated) override;
    // Return may also save into the folder for saving without asking (Settings' "After Return").
    void copyToClipboard(bool alsoSave = false);
    // Closes the editor and floats the finished picture where the selection was.
    void pin();
    // Closes the editor and puts the text read in the selection (without marks) on the
    // clipboard.
    void copyText();
    void save();    // as Settings say: at once into the folder, or through the dialog
    void saveAs();  // always through the dialog
    bool offerMore(QPointF point);
    void printImage();
    // Closes the editor and hands the selected area to a feature working on the screen, once
    // the editor is gone (so its first frame is of the screen). False without a selected area
    // on the screen or without the feature.
    bool handOffArea(const std::function<void(const ScreenArea&)>& to);
    std::optional<ScreenArea> selectedScreenArea();
    // Closes the editor and hands the finished picture and its pixels per point to a feature,
    // once the editor is gone (so a window it opens takes the keyboard from nothing).
    bool handOffPicture(const std::function<void(const QImage&, qreal)>& to);
    // Whether the editor is over the frozen screen, rather than over a picture opened to mark up.
    bool showsScreen() const { return setup_.showsScreen; }
    void showFlash(const QString& text) override;
    // Selects the whole screen.
    void selectAll();
    // Ends the capture without a result. From then on the editor takes no input and gives no
    // picture: it lives on only until its window lets it go, and its frozen screen may be gone.
    void finish();
    // The capture ended, here or on another screen: the same, without telling anyone.
    void retire() { closed_ = true; }

signals:
    void firstPainted();
    // The capture is over: a result was taken, or the user closed it.
    void finished();
    // The user began choosing an area here: other screens' editors forget theirs.
    void selectionBegan();
    // The user works on this screen: the keyboard should come here.
    void wantsKeyboard();
    // The result was taken and the frozen screen will not be shown again (the editor closes);
    // its memory may go while the result is encoded. Sent while the editor is still open.
    void resultTaken(const QImage& result);

protected:
    bool event(QEvent* event) override;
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
    void selectionMoved();
    bool pressOnPanels(QPointF point);
    QRectF bounds() const { return QRectF(rect()); }
    QPointF exactMouse() const;

    QList<QList<ToolButton>> barButtons(EditorBar bar);

    // Painting.
    void paintScreen(QPainter& painter);
    const QImage& composed();
    bool marked() const;  // whether anything is drawn over the screen besides the dim
    // Whether the marks are many or costly enough to draw once into a picture of the screen.
    bool worthComposing() const;
    static constexpr int fewMarks = 8;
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
    void drawHint(QPainter& painter, const QString& text);
    QFont pillFont() const;
    void drawMagnifier(QPainter& painter);

    // Actions.
    bool waitForBusy(std::function<void()> action);
    void busyDone();
    void finishHiding(const QRectF& area, const QList<QRectF>& texts, const QList<QRectF>& faces);
    // With `takeScreen`, the result may be drawn over the frozen screen's own pixels
    // (takenArea), for a receiver that uses it up.
    std::optional<QImage> takeResult(const std::function<void(QImage&)>& beforeClosing = {},
                                     bool takeScreen = false);
    std::optional<QImage> takenArea();
    void handOverLater(void (*receiver)(const QImage&, qreal));
    void startRecording();

    EditorSetup setup_;
    EditorDocument document_;
    std::unique_ptr<Toolbar> tools_, actions_, textBar_;
    std::unique_ptr<EditorPanel> findPanel_;

    // Input and what only the widget shows.
    std::optional<QRectF> hoverWindow_;  // the window under the pointer while nothing is selected
    QPointF mouse_;                      // the last pointer position
    Drag::State drag_;                   // what the current press is doing
    bool dragMoved_ = false;             // whether it has moved past its dead zone
    std::optional<BarHit> hover_;        // the button under the pointer
    std::optional<QString> busy_, flash_, hint_;
    bool paletteOpen_ = false;
    bool fontListOpen_ = false;
    bool records_ = false;

    // What the composed picture was drawn from.
    struct Composed {
        QRectF selection;
        QList<Annotation> annotations, redactions;
        std::optional<qsizetype> editing, selectedShape;
        qreal ratio = 1;
        bool operator==(const Composed&) const = default;
    };
    std::optional<QImage> composed_;
    // The picture at the view's device pixels, where its own do not map one to one.
    std::optional<QImage> shown_;
    const QImage& shownImage();
    Composed composedState_;
    QTimer flashTimer_;
    std::function<void()> afterBusy_;  // a result action waiting for the busy job
    bool hideWhenIdle_ = false;        // hiding was asked for while another job ran
    bool closed_ = false;              // finished: input and results are over
    bool painted_ = false;
};
