#pragma once

#include "app/pins/PinState.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class WindowShaper;

// A screenshot floating above other windows: borderless, with a thin outline, moved by dragging,
// zoomed with the wheel (Alt: opacity), turned with R, L, H and V, nudged with the arrow keys;
// T lets clicks through to the windows below. Double-click, Escape or Ctrl+W closes it.
// The open pins are owned by one list; closing a pin removes and frees it.
class PinWindow : public QWidget {
    Q_OBJECT
public:
    // Opens a pin of `image` over `frame` (points, top-left origin, on the desktop).
    static PinWindow* open(QImage image, const QRectF& frame);
    // The open pins, oldest first.
    static std::vector<PinWindow*> pins();
    static bool anyClickThrough();
    // Every pin that lets clicks through takes them again.
    static void makeAllClickable();
    // Closes every pin at once (not from a pin's own handler).
    static void closeAll();
    // The service that asks the window manager to show pins on every workspace; none: they stay
    // where the window manager puts them.
    static void setWindowShaper(WindowShaper* shaper);

    ~PinWindow() override;

    const PinState& state() const { return state_; }

    void zoom(qreal factor);
    void turn(Turn turn);
    void actualSize();
    void setClickThrough(bool on);
    void setOpacity(qreal opacity);
    void copyImage();
    void copyText();
    void saveImage();
    void closePin();
    QMenu* contextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PinWindow(QImage image, const QRectF& frame);
    // Puts the window where the state says, at its opacity and with its click-through.
    void apply();

    PinState state_;
    // A press near an edge resizes, keeping the shape: which edges move.
    struct Resize {
        Qt::Edges edges;
    };
    std::optional<Resize> resizing_;
    std::optional<QPointF> dragFrom_;  // the press in global points while dragging by hand
    std::unique_ptr<QMenu> menu_;
};
