// The editor's mouse handling: which press goes where (bars, palette and font list before the
// selection and the marks), the dead zones of drags, and the cursor. The rules themselves are
// the document's.
#include "app/base/Settings.h"
#include "app/capture/CaptureSession.h"
#include "app/capture/OverlayWindow.h"
#include "app/editor/OverlayView.h"
#include "app/find/FindBar.h"
#include "core/annotation/Geometry.h"
#include "core/base/Overloaded.h"
#include "core/images/PixelScale.h"
#include "platform/Pointer.h"

#include <QLineF>
#include <QMenu>
#include <QMouseEvent>

namespace {

constexpr qreal selectDeadZone = 3;
constexpr qreal moveShapeDeadZone = 2;
constexpr qreal handleReach = 8;

}  // namespace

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
    if (document_.selection()) return;
    const std::optional<QRectF> hovered = document_.windowAt(point);
    if (hovered != hoverWindow) {
        hoverWindow = hovered;
        update();
    }
}

void OverlayView::updateCursor() {
    const auto& selection = document_.selection();
    if (!selection || !selection->contains(mouse) || document_.tool()) {
        setCursor(Qt::CrossCursor);
    } else if (document_.markAt(mouse)) {
        setCursor(Qt::PointingHandCursor);
    } else {
        setCursor(Qt::OpenHandCursor);
    }
}

// The find bar, the font list, the palette and the tool bars take their presses before the
// selection and the marks do.
bool OverlayView::pressOnPanels(QPointF point) {
    const auto onBar = hitBar(point);
    if (findOpen()) {
        FindBar& find = findBar();
        if (find.frame().contains(point)) {
            find.click(point);
            return true;
        }
        if (const auto hit = find.hitIndex(point)) {
            find.setIndex(*hit);
            find.field().setFocus();  // the press gave the focus to the editor
            return true;
        }
        find.close();
        // The find button closes the bar and does not open it again.
        if (findButtonFrame().contains(point) && onBar && onBar->bar == &actions()) return true;
    }
    if (fontListOpen && document_.textApplies()) {
        if (const auto row = fontRow(point)) {
            const auto face = TextStyle::fonts[size_t(*row)].postScript;
            fontListOpen = false;
            document_.restyle([face](TextStyle& style) { style.font = face; });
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
            drag = Drag::Palette{};
            for (const PaletteCell& cell : paletteCells()) {
                if (!cell.rect.adjusted(-4, -4, 4, 4).contains(point)) continue;
                document_.pickFromPalette(cell.color, cell.width);
                break;
            }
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
    if (findOpen()) {
        FindBar& find = findBar();
        const bool inside = find.frame().contains(mouse);
        const auto button = inside ? find.button(mouse) : std::nullopt;
        if (button != find.hoverButton) {
            find.hoverButton = button;
            update();
        }
        if (inside) return setCursor(Qt::ArrowCursor);
        if (find.hitIndex(mouse)) return setCursor(Qt::PointingHandCursor);
    }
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

    EditorDocument& doc = document_;
    if (const auto editing = doc.editing(); doc.validIndex(editing)) {
        const QRectF box = doc.annotations()[*editing].bounds().adjusted(-6, -4, 6, 4);
        if (box.contains(point)) return;
    }
    doc.finishText();

    if (const auto& selection = doc.selection()) {
        if (const auto handle = Geometry::handle(point, *selection, handleReach)) {
            drag = Drag::Resize{*handle};
            return;
        }
        if (selection->contains(point)) {
            if (const auto tool = doc.tool()) {
                if (doc.begin(*tool, point)) drag = Drag::Draw{point};
                return;
            }
            if (const auto index = doc.markAt(point)) {
                drag = Drag::MoveShape{point, *index, doc.annotations()[*index]};
                doc.pick(index);
                return;
            }
            drag = Drag::Move{point, *selection};
            doc.pick(std::nullopt);
            setCursor(Qt::ClosedHandCursor);
            return;
        }
    }
    drag = Drag::Select{point};
    doc.pick(std::nullopt);
    if (session && host) session->began(host);
}

void OverlayView::dragTo(QPointF point, bool shift) {
    EditorDocument& doc = document_;
    std::visit(Overloaded{
                   [&](const Drag::Select& d) {
                       if (!dragMoved && QLineF(d.from, point).length() < selectDeadZone) return;
                       dragMoved = true;
                       hoverWindow.reset();
                       doc.dragOut(d.from, point);
                   },
                   [&](const Drag::Move& d) {
                       dragMoved = true;
                       doc.moveSelection(d.start, point - d.from);
                   },
                   [&](const Drag::Resize& d) {
                       if (!doc.selection()) return;
                       dragMoved = true;
                       doc.resizeSelection(d.handle, point);
                   },
                   [&](const Drag::Draw& d) { doc.extendDrawing(d.from, point, shift); },
                   [&](const Drag::MoveShape& d) {
                       const bool first = !dragMoved;
                       if (first && QLineF(d.from, point).length() < moveShapeDeadZone) return;
                       dragMoved = true;
                       doc.moveMark(d.index, d.start, point - d.from, first);
                   },
                   [](const auto&) {},
               },
               drag);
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
    bool recordNow = false;
    std::visit(Overloaded{
                   [&](const Drag::Select&) {
                       if (!dragMoved) {
                           document_.replaceSelection(document_.windowAt(point));
                           hoverWindow.reset();
                       }
                       const bool settled = document_.settleSelection();
                       // A capture to record starts once an area or a window is chosen.
                       if (settled && session && session->records()) {
                           recordNow = true;
                           return;
                       }
                       // With the preference on, every new selection is hidden by itself.
                       if (settled && Settings::boolean(Settings::HidePersonalInfo))
                           findPersonalInfo();
                   },
                   [&](const Drag::Draw&) { document_.finishDrawing(); },
                   [&](const Drag::Move&) { selectionMoved(); },
                   [&](const Drag::Resize&) { selectionMoved(); },
                   [](const auto&) {},
               },
               drag);
    drag = Drag::None{};
    dragMoved = false;
    mouse = point;
    trackHover(point);
    update();
    if (recordNow) startRecording();  // last: it closes the editor
}

// What a moved or resized selection brings into view is found and hidden again.
void OverlayView::selectionMoved() {
    setCursor(Qt::OpenHandCursor);
    if (findOpen()) findBar().update();
    if (dragMoved && document_.hidingPersonal()) findPersonalInfo();
}

// A right click on a button with more ways to do it shows them in a menu at the pointer.
bool OverlayView::offerMore(QPointF point) {
    for (Toolbar* bar : bars()) {
        const auto at = bar->hit(point);
        const ToolButton* button = at ? bar->buttonAt(*at) : nullptr;
        if (!button || button->more.empty()) continue;
        std::function<void()> chosen;
        {
            QMenu menu(this);
            for (const auto& [title, run] : button->more)
                connect(menu.addAction(title), &QAction::triggered, &menu,
                        [&chosen, run = run] { chosen = run; });
            menu.exec(mapToGlobal(point.toPoint()));
        }
        if (chosen) chosen();  // after the menu is gone: it may close the capture and this view
        return true;
    }
    return false;
}

void OverlayView::rightPress() {
    if (offerMore(mouse)) return;
    if (document_.selection() && !document_.editing()) {
        if (findOpen()) findBar().close();
        document_.dropSelection();
        trackHover(mouse);
        return;
    }
    if (session) session->finish();
}
