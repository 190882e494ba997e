#include "app/pins/PinWindow.h"

#include "app/base/Hud.h"
#include "app/base/ImageActions.h"
#include "app/base/QtOwnership.h"
#include "app/vision/VisionTools.h"

#include "platform/WindowShaper.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineF>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {

// Being local to the function, the list is built at its first use rather than while the program
// loads.
OwnedWindows<PinWindow>& openPins() {
    static OwnedWindows<PinWindow> pins;
    return pins;
}

// Borrowed and shared by all pins. It may stay null, in which case open() skips the workspace
// step.
WindowShaper* shaper = nullptr;

// The screen a frame belongs on: the one under its centre, else the main one (its screen went
// away).
QRectF screenFor(const QRectF& frame) {
    const QScreen* screen = QGuiApplication::screenAt(frame.center().toPoint());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all the result is empty, which keepOn() takes as a reason to change
    // nothing.
    return screen ? QRectF(screen->geometry()) : QRectF();
}

}  // namespace

PinWindow::PinWindow(QImage image, const QRectF& frame) : state_(std::move(image), frame) {
    // Move events are needed with no button held as well, so that the cursor can change over the
    // edges.
    setMouseTracking(true);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("Kelvane pin"));
    setFocusPolicy(Qt::StrongFocus);
}

PinWindow::~PinWindow() = default;

void PinWindow::setWindowShaper(WindowShaper* windowShaper) {
    shaper = windowShaper;
}

// The list owns the new pin; the pointer returned must not be deleted.
PinWindow* PinWindow::open(QImage image, const QRectF& frame) {
    PinWindow* pin =
        openPins().add(std::unique_ptr<PinWindow>(new PinWindow(std::move(image), frame)));
    // Fitted before the first apply(), so the window never appears at a size or place it would
    // have to leave at once.
    pin->state_.keepOn(screenFor(frame));
    pin->apply();
    // A reference picture follows the user from workspace to workspace.
    pin->winId();
    // Asking for winId() has just created the native window; before that, windowHandle() would be
    // null and the shaper would be passed over.
    if (shaper && pin->windowHandle()) shaper->onEveryWorkspace(*pin->windowHandle());
    pin->show();
    pin->raise();
    pin->activateWindow();
    return pin;
}

std::vector<PinWindow*> PinWindow::pins() {
    return openPins().all();
}

bool PinWindow::anyClickThrough() {
    const auto all = pins();
    return std::any_of(all.begin(), all.end(),
                       [](const PinWindow* pin) { return pin->state_.clickThrough(); });
}

void PinWindow::makeAllClickable() {
    for (PinWindow* pin : pins()) {
        // Pins that take clicks already are left out, because setClickThrough(false) would also
        // lift their opacity to at least 0.9.
        if (pin->state_.clickThrough()) pin->setClickThrough(false);
    }
}

void PinWindow::closeAll() {
    openPins().clear();
}

// Copies the state to the window and asks for a repaint. The state keeps its fractions and only
// the window gets whole numbers, so repeated zooming does not add up rounding errors.
void PinWindow::apply() {
    const QRectF frame = state_.frame();
    // A very flat picture can round to nothing: 48 wide at a ratio of 0.005 is 0.24 high, which
    // becomes 1.
    const QSize size(std::max(1, qRound(frame.width())), std::max(1, qRound(frame.height())));
    setGeometry(QRect(frame.topLeft().toPoint(), size));
    setWindowOpacity(state_.opacity());
    // On X11 an empty input shape, set in place.
    if (QWindow* window = windowHandle()) {
        // Skipped by the first apply() of a pin if there is no native window yet; nothing is lost,
        // as a pin starts out taking clicks.
        window->setFlag(Qt::WindowTransparentForInput, state_.clickThrough());
    }
    update();
}

void PinWindow::zoom(qreal factor) {
    state_.zoom(factor);
    apply();
}

void PinWindow::turn(Turn turn) {
    // A failed turn has changed nothing, so there is nothing to apply.
    if (state_.turn(turn)) apply();
}

void PinWindow::actualSize() {
    state_.actualSize();
    apply();
}

void PinWindow::setOpacity(qreal opacity) {
    state_.setOpacity(opacity);
    apply();
}

void PinWindow::setClickThrough(bool on) {
    state_.setClickThrough(on);
    apply();
    // The message is for turning it on only: from then on the pin gets no clicks, so its own menu
    // cannot be opened with the mouse.
    if (!on) return;
    // Without a tray there is no menu to bring it back: say what will.
    HUD::show(QSystemTrayIcon::isSystemTrayAvailable()
                  ? QStringLiteral("Clicks pass through · make it clickable from the tray menu")
                  : QStringLiteral("Clicks pass through · run kelvane --pins-clickable to make "
                                   "it clickable"));
}

void PinWindow::copyImage() {
    ImageActions::copyAndSay(state_.image(), state_.scale());
}

void PinWindow::copyText() {
    VisionTools::copyText(state_.image());
}

void PinWindow::saveImage() {
    // The dialog opens after this event is handled, with the picture as it is now.
    QTimer::singleShot(0, qApp, [image = state_.image(), scale = state_.scale()] {
        ImageActions::save(image, scale);
    });
}

void PinWindow::closePin() {
    hide();
    // This comes last, since the list gives up its hold on the window here. Callers likewise leave
    // the pin alone after closePin().
    openPins().letGo(this);
}

void PinWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A close asked for by the window manager takes the same way out as the key and the menu
    // entry, so the list does not keep a closed pin.
    closePin();
}

// Builds the menu at the first request and keeps it for later ones. The pin owns it through menu_,
// as it has no parent widget.
QMenu* PinWindow::contextMenu() {
    if (menu_) return menu_.get();
    menu_ = std::make_unique<QMenu>();
    const auto add = [this](const QString& title, const QKeySequence& keys, auto action) {
        // Passing the pin as the context object ties the connection to its lifetime.
        QAction* item = menu_->addAction(title, this, action);
        item->setShortcut(keys);
        item->setShortcutVisibleInContextMenu(true);
    };
    add(QStringLiteral("Copy"), QKeySequence::Copy, [this] { copyImage(); });
    add(QStringLiteral("Copy Text"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        [this] { copyText(); });
    add(QStringLiteral("Save…"), QKeySequence::Save, [this] { saveImage(); });
    menu_->addSeparator();
    add(QStringLiteral("Rotate Right"), QKeySequence(Qt::Key_R), [this] { turn(Turn::right); });
    add(QStringLiteral("Rotate Left"), QKeySequence(Qt::Key_L), [this] { turn(Turn::left); });
    add(QStringLiteral("Flip Horizontally"), QKeySequence(Qt::Key_H),
        [this] { turn(Turn::flipH); });
    add(QStringLiteral("Flip Vertically"), QKeySequence(Qt::Key_V), [this] { turn(Turn::flipV); });
    add(QStringLiteral("Actual Size"), QKeySequence(Qt::Key_0), [this] { actualSize(); });
    // This entry only turns it on, as a pin that lets clicks through cannot be right-clicked to
    // turn it off.
    add(QStringLiteral("Let Clicks Through"), QKeySequence(Qt::Key_T),
        [this] { setClickThrough(true); });
    // For desktops whose window manager takes Alt and the wheel for itself.
    QMenu* opacity = menu_->addMenu(QStringLiteral("Opacity"));
    // The ends of the list match the limits of the state, 1 and 0.2.
    for (const int percent : {100, 80, 60, 40, 20}) {
        QAction* step = opacity->addAction(QStringLiteral("%1%").arg(percent), this,
                                           [this, percent] { setOpacity(percent / 100.0); });
        step->setCheckable(true);
        step->setData(percent);
    }
    // The ticks are worked out each time the submenu opens, since the wheel and click-through
    // change the opacity too. A value between the steps, such as 0.7, ticks none.
    connect(opacity, &QMenu::aboutToShow, this, [this, opacity] {
        for (QAction* step : opacity->actions())
            step->setChecked(qRound(state_.opacity() * 100) == step->data().toInt());
    });
    menu_->addSeparator();
    add(QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { closePin(); });
    // The keys are the pin's own (keyPressEvent); the menu only shows them.
    for (QAction* item : menu_->actions()) item->setShortcutContext(Qt::WidgetShortcut);
    return menu_.get();
}

void PinWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), state_.image());
    // A dark outer ring and a light inner one: the edge shows over white and over black.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, isActiveWindow() ? 0.55 : 0.25), 1));
    p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

namespace {

constexpr qreal edgeReach = 6;

// The edges within reach of a point of the window; none in the middle.
Qt::Edges edgesAt(QPointF p, QSizeF size) {
    // The sides are tested one by one, so a corner yields two flags: in a window of 200 x 100 the
    // point (3, 2) gives left and top.
    Qt::Edges edges;
    if (p.x() < edgeReach) edges |= Qt::LeftEdge;
    if (p.x() > size.width() - edgeReach) edges |= Qt::RightEdge;
    if (p.y() < edgeReach) edges |= Qt::TopEdge;
    if (p.y() > size.height() - edgeReach) edges |= Qt::BottomEdge;
    // A window too small for both edges of a side to be told apart is moved, not resized.
    if (size.width() < 4 * edgeReach || size.height() < 4 * edgeReach) return {};
    return edges;
}

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = (edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal) return Qt::SizeHorCursor;
    if (vertical) return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

}  // namespace

void PinWindow::mousePressEvent(QMouseEvent* event) {
    // Other buttons start neither a drag nor a resize.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Edges resize by our own hand, keeping the picture's shape: window managers do not all
    // honour aspect hints.
    if (const Qt::Edges edges = edgesAt(event->position(), size()); edges) {
        // A press sets either resizing_ or dragFrom_, and the move handler looks at resizing_
        // first.
        resizing_ = Resize{edges};
        return;
    }
    // The grip is kept as an offset from the corner: pressed at (130, 90) on a pin at (100, 50) it
    // is (30, 40), and each move subtracts it from the pointer.
    dragFrom_ = event->globalPosition() - state_.frame().topLeft();
}

void PinWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        setCursor(cursorFor(edgesAt(event->position(), size())));
        return;
    }
    if (resizing_) {
        // The corner across from the moving edges stays; the width follows the pointer (or the
        // height, for the top and bottom edges alone).
        const Qt::Edges edges = resizing_->edges;
        const QRectF frame = state_.frame();
        const QPointF p = event->globalPosition();
        const bool left = edges & Qt::LeftEdge, top = edges & Qt::TopEdge;
        // Measured from the side that stays: with a frame from 100 to 500, pulling the left edge
        // to 80 gives 420. Past the other side it turns negative, and resize() puts it within the
        // limits.
        qreal width = left ? frame.right() - p.x() : p.x() - frame.left();
        if (!(edges & (Qt::LeftEdge | Qt::RightEdge))) {
            const qreal height = top ? frame.bottom() - p.y() : p.y() - frame.top();
            // For a frame of 400 x 200, a height of 250 becomes a width of 500.
            width = height * frame.width() / std::max(frame.height(), 1.0);
        }
        // A single edge needs a fixed corner as well: right or bottom alone hold the top left,
        // left alone the top right, top alone the bottom left.
        const Qt::Corner fixed = top ? (left ? Qt::BottomRightCorner : Qt::BottomLeftCorner)
                                     : (left ? Qt::TopRightCorner : Qt::TopLeftCorner);
        state_.resize(width, fixed);
        apply();
        return;
    }
    // Empty once the window manager has taken over the drag, so later moves do not compete with
    // it.
    if (!dragFrom_) return;
    const QPointF to = event->globalPosition() - *dragFrom_;
    // Once the pointer really moves, the window manager takes the drag where there is one (a
    // move it started on a mere click would wait for a release that has already happened).
    if (QLineF(to, state_.frame().topLeft()).length() > 3 && windowHandle() &&
        windowHandle()->startSystemMove()) {
        dragFrom_.reset();
        return;
    }
    // Reached for the first few points of a drag, and throughout where no system move can be
    // started.
    state_.moveTo(to);
    move(state_.frame().topLeft().toPoint());
}

void PinWindow::mouseReleaseEvent(QMouseEvent*) {
    dragFrom_.reset();
    // After a resize the state is already exact; reading the position back would replace its
    // fractions with the window's whole numbers.
    if (std::exchange(resizing_, std::nullopt)) return;
    // The window manager may have moved it.
    state_.moveTo(pos());
}

void PinWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) closePin();
}

void PinWindow::wheelEvent(QWheelEvent* event) {
    // Touchpads and the like report pixels; a plain wheel leaves pixelDelta() null and reports
    // angles, 120 to a usual notch, so one notch gives 1.
    const bool precise = !event->pixelDelta().isNull();
    const bool alt = event->modifiers() & Qt::AltModifier;
    // With Alt held, Qt hands a vertical wheel over as a horizontal one.
    const auto vertical = [alt](QPoint d) { return alt && d.y() == 0 ? d.x() : d.y(); };
    const qreal delta =
        precise ? vertical(event->pixelDelta()) : vertical(event->angleDelta()) / 120.0;
    // A purely sideways scroll without Alt ends here.
    if (delta == 0) return;
    state_.wheel(delta, precise, alt);
    apply();
}

void PinWindow::keyPressEvent(QKeyEvent* event) {
    const bool command = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int key = event->key();
    if (command) {
        // Shift is tested first, as the next line would also match Ctrl+Shift+C.
        if (key == Qt::Key_C && shift) return copyText();
        if (key == Qt::Key_C) return copyImage();
        if (key == Qt::Key_S) return saveImage();
        if (key == Qt::Key_W) return closePin();
        // Other keys with Ctrl stop here, so Ctrl+R does not rotate.
        return QWidget::keyPressEvent(event);
    }
    // An arrow key moves the pin by 1 point, or by 10 with Shift.
    const qreal step = shift ? 10 : 1;
    switch (key) {
        case Qt::Key_Left:
            state_.moveBy({-step, 0});
            return apply();
        case Qt::Key_Right:
            state_.moveBy({step, 0});
            return apply();
        case Qt::Key_Up:
            state_.moveBy({0, -step});
            return apply();
        case Qt::Key_Down:
            state_.moveBy({0, step});
            return apply();
        case Qt::Key_Escape:
            return closePin();
        case Qt::Key_R:
            return turn(Turn::right);
        case Qt::Key_L:
            return turn(Turn::left);
        case Qt::Key_H:
            return turn(Turn::flipH);
        case Qt::Key_V:
            return turn(Turn::flipV);
        case Qt::Key_T:
            return setClickThrough(true);
        case Qt::Key_0:
            return actualSize();
        default:
            QWidget::keyPressEvent(event);
    }
}

void PinWindow::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once, unlike exec(), so this handler is not still waiting when an entry
    // such as Close runs.
    contextMenu()->popup(event->globalPos());
}
