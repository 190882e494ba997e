// The editor's mouse handling: choosing, moving and resizing the selection, and routing presses
// to the marks.
#include "Pointer.h"
#include "annotation/Geometry.h"
#include "base/Overloaded.h"
#include "capture/CaptureSession.h"
#include "capture/OverlayWindow.h"
#include "editor/OverlayView.h"
#include "images/PixelScale.h"
#include "shell/Settings.h"

#include <QLineF>
#include <QMouseEvent>

namespace {

constexpr qreal selectDeadZone = 3;
constexpr qreal moveShapeDeadZone = 2;
constexpr qreal handleReach = 8;
constexpr qreal markTolerance = 5;
constexpr qreal smallestSelection = 4;

}  // namespace

std::optional<qsizetype> OverlayView::markAt(QPointF point) const {
    for (qsizetype i = annotations.size() - 1; i >= 0; --i)
        if (annotations[i].hit(point, markTolerance)) return i;
    return std::nullopt;
}

QPointF OverlayView::clamped(QPointF point) const {
    return QPointF(std::clamp(point.x(), 0.0, qreal(width())),
                   std::clamp(point.y(), 0.0, qreal(height())));
}

// The pointer in this view's points as exactly as the desktop knows it. Event positions are whole
// points, which at a scale of 2 skip every other pixel; the desktop's answer counts only while it
// agrees with the last event (the pointer may have left the screen since).
QPointF OverlayView::exactMouse() const {
    if (!pointer) return mouse;
    const auto device = pointer->devicePosition();
    if (!device) return mouse;
    const QPointF exact =
        PixelScale::toScreenPoint(*device, mapToGlobal(QPoint(0, 0)), devicePixelRatioF());
    return QLineF(exact, mouse).length() <= 1 ? exact : mouse;
}

void OverlayView::trackHover(QPointF point) {
    if (selection) return;
    std::optional<QRectF> hovered;
    for (const QRectF& window : windows_)
        if (window.contains(point)) {
            hovered = window;
            break;
        }
    if (hovered != hoverWindow) {
        hoverWindow = hovered;
        update();
    }
}

void OverlayView::updateCursor() {
    if (!selection || !selection->contains(mouse) || tool) {
        setCursor(Qt::CrossCursor);
    } else if (markAt(mouse)) {
        setCursor(Qt::PointingHandCursor);
    } else {
        setCursor(Qt::OpenHandCursor);
    }
}

// The font list, the palette and the tool bars take their presses before the selection and the
// marks do. (The find bar will come first of all.)
bool OverlayView::pressOnPanels(QPointF point) {
    const auto onBar = hitBar(point);
    if (fontListOpen && selection && textBarApplies()) {
        if (const auto row = fontRow(point)) {
            const auto face = TextStyle::fonts[size_t(*row)].postScript;
            restyle([face](TextStyle& style) { style.font = face; });
            fontListOpen = false;
            update();
            return true;
        }
        // The list's bottom margin: nothing to pick, but the press is the list's.
        if (fontListRect().contains(point)) return true;
        if (!onBar) {
            fontListOpen = false;
            update();
        }
    }
    if (paletteOpen) {
        if (paletteRect().contains(point)) {
            for (const PaletteCell& cell : paletteCells()) {
                if (!cell.rect.adjusted(-4, -4, 4, 4).contains(point)) continue;
                if (cell.color) color = *cell.color;
                if (cell.width) lineWidth = *cell.width;
                restyleEditedText();
                restyleSelectedShape(cell.color, cell.width);
                break;
            }
            drag = Drag::Palette{};
            update();
            return true;
        }
        if (!onBar) {
            paletteOpen = false;
            update();
        }
    }
    if (onBar) {
        drag = Drag::Button{onBar->bar, onBar->at};
        update();
        return true;
    }
    return false;
}

void OverlayView::mouseMoveEvent(QMouseEvent* event) {
    mouse = event->position();
    if (event->buttons() & Qt::LeftButton) {
        dragTo(mouse, event->modifiers() & Qt::ShiftModifier);
        return;
    }
    if (Settings::boolean(Settings::ShowMagnifier)) update();
    trackHover(mouse);
    const auto onBar = hitBar(mouse);
    if (onBar != hover) {
        hover = onBar;
        update();
    }
    if (onBar || (paletteOpen && paletteRect().contains(mouse))) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    updateCursor();
}

void OverlayView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        rightPress();
    } else if (event->button() == Qt::LeftButton) {
        leftPress(event->position());
    }
}

void OverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) release(event->position());
}

void OverlayView::leftPress(QPointF point) {
    mouse = point;
    dragMoved = false;
    // Keys follow the screen the user works on.
    if (session && host) session->makeKey(host);
    if (pressOnPanels(point)) return;

    if (editing && validIndex(editing)) {
        const QRectF box = annotations[*editing].bounds().adjusted(-6, -4, 6, 4);
        if (box.contains(point)) return;
    }
    finishText();

    if (selection) {
        if (const auto handle = Geometry::handle(point, *selection, handleReach)) {
            drag = Drag::Resize{*handle};
            return;
        }
        if (selection->contains(point)) {
            if (tool) {
                begin(*tool, point);
                return;
            }
            if (const auto index = markAt(point)) {
                selectedShape = index;
                drag = Drag::MoveShape{point, *index, annotations[*index]};
                update();
                return;
            }
            selectedShape.reset();
            drag = Drag::Move{point, *selection};
            setCursor(Qt::ClosedHandCursor);
            update();
            return;
        }
    }
    selectedShape.reset();
    drag = Drag::Select{point};
    if (session && host) session->began(host);
    update();
}

void OverlayView::dragTo(QPointF point, bool shift) {
    const bool redraw = std::visit(
        Overloaded{
            [&](const Drag::Select& d) {
                if (!dragMoved && QLineF(d.from, point).length() < selectDeadZone) return false;
                dragMoved = true;
                hoverWindow.reset();
                selection = Geometry::rect(d.from, clamped(point)).intersected(bounds());
                resetAnnotationsForNewSelection();
                return true;
            },
            [&](const Drag::Move& d) {
                dragMoved = true;
                QRectF moved = d.start.translated(point - d.from);
                moved.moveTo(std::clamp(moved.x(), 0.0, std::max(0.0, width() - moved.width())),
                             std::clamp(moved.y(), 0.0, std::max(0.0, height() - moved.height())));
                selection = moved;
                return true;
            },
            [&](const Drag::Resize& d) {
                if (!selection) return false;
                dragMoved = true;
                selection = Geometry::resize(*selection, d.handle, clamped(point));
                return true;
            },
            [&](const Drag::Draw& d) {
                extendDrawing(d.from, point, shift);
                return true;
            },
            [&](const Drag::MoveShape& d) {
                if (!validIndex(d.index)) return false;
                if (!dragMoved) {
                    if (QLineF(d.from, point).length() < moveShapeDeadZone) return false;
                    dragMoved = true;
                    record();
                }
                const QPointF offset = point - d.from;
                annotations[d.index] = d.start.moved(QSizeF(offset.x(), offset.y()));
                return true;
            },
            [](const auto&) { return false; },
        },
        drag);
    if (redraw) update();
}

void OverlayView::release(QPointF point) {
    if (const auto* held = std::get_if<Drag::Button>(&drag)) {
        const Drag::Button button = *held;
        drag = Drag::None{};
        dragMoved = false;
        // The bar may have moved or gone since the press; act only on the same button.
        for (Toolbar* bar : bars()) {
            if (bar != button.bar || bar->hit(point) != button.at) continue;
            const ToolButton* pressed = bar->buttonAt(button.at);
            if (pressed && (!pressed->isEnabled || pressed->isEnabled()) && pressed->action) {
                const auto action = pressed->action;  // may close the capture and this view
                update();
                action();
                return;
            }
        }
        update();
        return;
    }
    std::visit(Overloaded{
                   [&](const Drag::Select&) {
                       if (!dragMoved) {
                           selection = hoverWindow
                                           ? std::optional(hoverWindow->intersected(bounds()))
                                           : std::nullopt;
                           hoverWindow.reset();
                       }
                       if (selection && (selection->width() < smallestSelection ||
                                         selection->height() < smallestSelection))
                           selection.reset();
                       // A kept selection is where hiding personal information will start.
                   },
                   [&](const Drag::Draw&) { finishDrawing(); },
                   [&](const Drag::Move&) { setCursor(Qt::OpenHandCursor); },
                   [&](const Drag::Resize&) { setCursor(Qt::OpenHandCursor); },
                   [](const auto&) {},
               },
               drag);
    drag = Drag::None{};
    dragMoved = false;
    mouse = point;
    trackHover(point);
    update();
}

void OverlayView::rightPress() {
    if (selection && !editing) {
        selection.reset();
        resetAnnotationsForNewSelection();
        trackHover(mouse);
        update();
        return;
    }
    if (session) session->finish();
}
