// The editor's mouse handling: which press goes where (bars, palette and font list before the
// selection and the marks), the dead zones of drags, and the cursor. The rules themselves are
// the document's.
#include "app/base/Settings.h"
#include "app/editor/EditorPanel.h"
#include "app/editor/OverlayView.h"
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
    if (!setup_.pointer) return mouse_;
    const auto device = setup_.pointer->devicePosition();
    if (!device) return mouse_;
    const QPointF exact =
        PixelScale::toScreenPoint(*device, mapToGlobal(QPoint(0, 0)), devicePixelRatioF());
    return QLineF(exact, mouse_).length() <= 1 ? exact : mouse_;
}

void OverlayView::trackHover(QPointF point) {
    if (document_.selection()) return;
    const std::optional<QRectF> hovered = document_.windowAt(point);
    if (hovered != hoverWindow_) {
        hoverWindow_ = hovered;
        update();
    }
}

void OverlayView::updateCursor() {
    const auto& selection = document_.selection();
    if (!selection || !selection->contains(mouse_) || document_.tool()) {
        setCursor(Qt::CrossCursor);
    } else if (document_.markAt(mouse_)) {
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
        if (findPanel_->press(point)) return true;
        // The find button closes the bar and does not open it again.
        if (buttonFrames(u"find").button.contains(point) && onBar && onBar->bar == &actions())
            return true;
    }
    if (fontListOpen_ && document_.textApplies()) {
        if (const auto row = fontRow(point)) {
            const auto face = TextStyle::fonts[size_t(*row)].postScript;
            fontListOpen_ = false;
            document_.restyle([face](TextStyle& style) { style.font = face; });
            return true;
        }
        // The list's bottom margin: nothing to pick, but the press is the list's.
        if (fontListRect().contains(point)) return true;
        if (!onBar) {
            fontListOpen_ = false;
            update();
        }
    }
    if (paletteOpen_) {
        if (paletteRect().contains(point)) {
            drag_ = Drag::Palette{};
            for (const PaletteCell& cell : paletteCells()) {
                if (!cell.rect.adjusted(-4, -4, 4, 4).contains(point)) continue;
                document_.pickFromPalette(cell.color, cell.width);
                break;
            }
            update();
            return true;
        }
        if (!onBar) {
            paletteOpen_ = false;
            update();
        }
    }
    if (onBar) {
        drag_ = Drag::Button{onBar->bar, onBar->at};
        update();
        return true;
    }
    return false;
}

void OverlayView::mouseMoveEvent(QMouseEvent* event) {
    mouse_ = event->position();
    if (event->buttons() & Qt::LeftButton) {
        dragTo(mouse_, event->modifiers() & Qt::ShiftModifier);
        return;
    }
    if (Settings::boolean(Settings::ShowMagnifier)) update();
    trackHover(mouse_);
    if (findOpen()) {
        if (const auto cursor = findPanel_->hover(mouse_)) return setCursor(*cursor);
    }
    const auto onBar = hitBar(mouse_);
    if (onBar != hover_) {
        hover_ = onBar;
        update();
    }
    if (onBar || (paletteOpen_ && paletteRect().contains(mouse_))) {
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
    mouse_ = point;
    dragMoved_ = false;
    // Keys follow the screen the user works on.
    emit wantsKeyboard();
    if (pressOnPanels(point)) return;

    EditorDocument& doc = document_;
    if (const auto editing = doc.editing(); doc.validIndex(editing)) {
        const QRectF box = doc.annotations()[*editing].bounds().adjusted(-6, -4, 6, 4);
        if (box.contains(point)) return;
    }
    doc.finishText();

    if (const auto& selection = doc.selection()) {
        if (const auto handle = Geometry::handle(point, *selection, handleReach)) {
            drag_ = Drag::Resize{*handle};
            return;
        }
        if (selection->contains(point)) {
            if (const auto tool = doc.tool()) {
                if (doc.begin(*tool, point)) drag_ = Drag::Draw{point};
                return;
            }
            if (const auto index = doc.markAt(point)) {
                drag_ = Drag::MoveShape{point, *index, doc.annotations()[*index]};
                doc.pick(index);
                return;
            }
            drag_ = Drag::Move{point, *selection};
            doc.pick(std::nullopt);
            setCursor(Qt::ClosedHandCursor);
            return;
        }
    }
    drag_ = Drag::Select{point};
    doc.pick(std::nullopt);
    emit selectionBegan();
}

void OverlayView::dragTo(QPointF point, bool shift) {
    EditorDocument& doc = document_;
    std::visit(Overloaded{
                   [&](const Drag::Select& d) {
                       if (!dragMoved_ && QLineF(d.from, point).length() < selectDeadZone) return;
                       dragMoved_ = true;
                       hoverWindow_.reset();
                       doc.dragOut(d.from, point);
                   },
                   [&](const Drag::Move& d) {
                       dragMoved_ = true;
                       doc.moveSelection(d.start, point - d.from);
                   },
                   [&](const Drag::Resize& d) {
                       if (!doc.selection()) return;
                       dragMoved_ = true;
                       doc.resizeSelection(d.handle, point);
                   },
                   [&](const Drag::Draw& d) { doc.extendDrawing(d.from, point, shift); },
                   [&](const Drag::MoveShape& d) {
                       const bool first = !dragMoved_;
                       if (first && QLineF(d.from, point).length() < moveShapeDeadZone) return;
                       dragMoved_ = true;
                       doc.moveMark(d.index, d.start, point - d.from, first);
                   },
                   [](const auto&) {},
               },
               drag_);
}

void OverlayView::release(QPointF point) {
    if (const auto* held = std::get_if<Drag::Button>(&drag_)) {
        const Drag::Button button = *held;
        drag_ = Drag::None{};
        dragMoved_ = false;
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
                       if (!dragMoved_) {
                           document_.replaceSelection(document_.windowAt(point));
                           hoverWindow_.reset();
                       }
                       const bool settled = document_.settleSelection();
                       // A capture to record starts once an area or a window is chosen.
                       if (settled && records_) {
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
               drag_);
    drag_ = Drag::None{};
    dragMoved_ = false;
    mouse_ = point;
    trackHover(point);
    update();
    if (recordNow) startRecording();  // last: it closes the editor
}

// What a moved or resized selection brings into view is found and hidden again.
void OverlayView::selectionMoved() {
    setCursor(Qt::OpenHandCursor);
    if (findOpen()) findPanel_->selectionChanged();
    if (dragMoved_ && document_.hidingPersonal()) findPersonalInfo();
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
    if (offerMore(mouse_)) return;
    if (document_.selection() && !document_.editing()) {
        if (findOpen()) findPanel_->close();
        document_.dropSelection();
        trackHover(mouse_);
        return;
    }
    finish();
}
