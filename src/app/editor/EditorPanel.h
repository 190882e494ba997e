#pragma once

#include <QImage>
#include <QRectF>
#include <QStringView>

#include <optional>

class EditorDocument;
class QKeyEvent;
class QPainter;
class QWidget;
struct ToolbarLook;

// What a panel floating over the editor (the find bar) may ask of the editor.
class EditorPanelHost {
public:
    // The editor's widget: the parent of the panel's fields, and what repaints.
    virtual QWidget& surface() = 0;
    virtual EditorDocument& document() = 0;
    // The selection's picture, with or without the marks; none without a selection.
    virtual std::optional<QImage> renderResult(bool annotated) = 0;
    virtual void showFlash(const QString& text) = 0;
    // Lets the editor handle a key the panel's field does not use.
    virtual bool handleKey(QKeyEvent* event) = 0;
    // The frame of the bar holding a command's button, and of the button itself.
    struct ButtonFrames {
        QRectF bar, button;
    };
    virtual ButtonFrames buttonFrames(QStringView command) = 0;

protected:
    ~EditorPanelHost() = default;
};

// A panel a feature floats over the editor. The editor lays it out and paints it, and gives it
// the pointer's presses and moves before its bars and the selection get them.
class EditorPanel {
public:
    virtual ~EditorPanel() = default;
    virtual bool isOpen() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    // The selection moved or changed size.
    virtual void selectionChanged() = 0;
    // What the panel shows on the picture itself, under the bars.
    virtual void paintOnPicture(QPainter& painter, const QRectF& selection) const = 0;
    // The panel itself, over everything else.
    virtual void paint(QPainter& painter, const ToolbarLook& look) = 0;
    // A press while the panel is open: true when it took the press; otherwise it has closed.
    virtual bool press(QPointF point) = 0;
    // The pointer moved; the cursor the panel wants there, when the point is the panel's.
    virtual std::optional<Qt::CursorShape> hover(QPointF point) = 0;
};
