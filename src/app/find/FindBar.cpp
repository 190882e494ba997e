/*
 * Runs the find bar over the editor's selection: a text field, a status text and three buttons,
 * with the hits marked on the picture. Text is read from the rendered selection by scan(), handed
 * to search_, and searched by update() whenever the query, the selection or the table of related
 * words calls for it. Keys, clicks and the pointer act on search_ and ask the editor's surface to
 * repaint. paint() lays the bar out before drawing it, so press() and hover() work with the frames
 * of the last layout.
 */
#include "app/find/FindBar.h"

#include "app/base/Settings.h"
#include "app/editor/EditorDocument.h"
#include "app/editor/Toolbar.h"
#include "app/vision/VisionTools.h"
#include "core/text/RelatedWords.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

namespace {

const QColor yellow = FindSearch::yellow;
// Outlines the current hit; the others are outlined in yellow, or in blue when only related words
// were found.
const QColor orange = QColor::fromRgbF(1, 0.58, 0);
const QColor blue = QColor::fromRgbF(0.04, 0.52, 1);
const QColor warning = QColor::fromRgbF(1, 0.47, 0.43);
const QColor relatedText = QColor::fromRgbF(0.4, 0.71, 1);

QColor white(qreal alpha) {
    return QColor::fromRgbF(1, 1, 1, alpha);
}

QPainterPath capsule(const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return path;
}

// Used for the hole in the dimming as well as for the coloured fill, so the two edges coincide.
QPainterPath roundedHit(const QRectF& hit) {
    QPainterPath path;
    path.addRoundedRect(FindSearch::grown(hit), 4, 4);
    return path;
}

// The search field: keys that step, highlight or close go to the bar; Ctrl with C, V, X, A or Z
// edits the field; any other Ctrl shortcut is the editor's.
class FindField : public QLineEdit {
public:
    FindField(FindBar& bar, EditorPanelHost& editor)
        : QLineEdit(&editor.surface()), bar_(bar), editor_(editor) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const bool command = event->modifiers() & Qt::ControlModifier;
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Ctrl+Enter highlights all hits, Enter goes to the next one and Shift+Enter to the
            // one before.
            if (command) {
                bar_.highlight();
            } else {
                bar_.step(shift ? -1 : 1);
            }
        } else if (key == Qt::Key_Down || key == Qt::Key_Up) {
            bar_.step(key == Qt::Key_Down ? 1 : -1);
        } else if (key == Qt::Key_Escape) {
            // Closing hides the field but does not delete it, so this handler can still return
            // through it.
            bar_.close();
        } else if (command && key != Qt::Key_C && key != Qt::Key_V && key != Qt::Key_X &&
                   key != Qt::Key_A && key != Qt::Key_Z) {
            // A key the editor does not take is ignored, which lets Qt pass it on to the parent
            // widget.
            if (!editor_.handleKey(event)) event->ignore();
        } else {
            QLineEdit::keyPressEvent(event);
        }
    }

private:
    FindBar& bar_;
    EditorPanelHost& editor_;
};

}  // namespace

FindBar::FindBar(EditorPanelHost& editor) : editor_(editor) {
    auto* field = new FindField(*this, editor);  // owned by the editor's widget
    field_ = field;
    field->hide();
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = field->palette();
    // The field paints no background of its own: draw() paints the capsule beneath it, and only
    // text and cursor come from the widget.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::PlaceholderText, white(0.45));
    field->setPalette(colours);
    field->setPlaceholderText(QStringLiteral("Find on screen"));
    // Also runs when setText() changes the text. A new query starts at its first hit, so the index
    // goes back to 0 before the search. With the bar as the context object, the connection ends
    // with the bar even if the field lives longer.
    connect(field, &QLineEdit::textChanged, this, [this] {
        search_.setIndex(0);
        update();
    });
}

FindBar::~FindBar() = default;

bool FindBar::bright() const {
    return Settings::boolean(Settings::BrightMode);
}

void FindBar::repaint() {
    editor_.surface().update();
}

// Does nothing without a selection. On a bar already open it only takes the focus back and selects
// the query.
void FindBar::open() {
    const auto& selection = editor_.document().selection();
    if (!selection) return;
    if (!open_) {
        // Has to be set first, because update() and layout() return at once while the bar is
        // closed.
        open_ = true;
        search_.setIndex(0);
        QFont font = QApplication::font();
        font.setPixelSize(bright() ? 15 : 14);
        field_->setFont(font);
        field_->show();
        // The related-words table is read in the background; searches never wait for it, and the
        // bar searches again when it has arrived.
        if (!RelatedWords::loaded()) {
            // The table loads on a pool thread and the result is posted to the application's
            // thread. The QPointer is tested only there, where a bar destroyed in the meantime
            // reads as null.
            QThreadPool::globalInstance()->start([bar = QPointer<FindBar>(this)] {
                if (!RelatedWords::shared()) return;
                QMetaObject::invokeMethod(qApp, [bar] {
                    if (bar) bar->update();
                });
            });
        }
        // The text in the field is searched again: the bar shows what it finds, not what it
        // showed when it closed.
        if (search_.covers(*selection)) {
            update();
        } else {
            scan();
        }
        layout();
    }
    field_->setFocus();
    // The editor holds the keyboard grab while the capture is up, which would keep the keys
    // from the field: the field takes it over while the bar is open.
    if (QWidget::keyboardGrabber() == &editor_.surface()) field_->grabKeyboard();
    // Typing then replaces the old query.
    field_->selectAll();
    repaint();
}

void FindBar::close() {
    if (!open_) return;
    open_ = false;
    field_->hide();
    // Only the hits go here; open() searches the text in the field again.
    search_.clearHits();
    hoverButton.reset();
    // The editor gets the keyboard back only if the field had taken it from there in open().
    if (QWidget::keyboardGrabber() == field_) editor_.surface().grabKeyboard();
    editor_.surface().setFocus();
    repaint();
}

void FindBar::scan() {
    const auto image = editor_.renderResult(false);
    const auto& selection = editor_.document().selection();
    if (!image || !selection) return;
    // A copy, since the answer may come after the editor's selection has changed. It goes back to
    // search_ together with the lines, and the bar updates only if finishScan() returns true.
    const QRectF area = *selection;
    search_.beginScan(area);
    if (VisionTools* vision = VisionTools::shared()) {
        vision->observations(*image, this, [this, area](const VisionTools::Lines& lines) {
            if (search_.finishScan(area, lines)) update();
        });
    } else {
        search_.finishScan(area, Failure{QStringLiteral("No text recognition")});
    }
    // scan() and update() call each other. update() ends the circle only when search_ covers the
    // selection or reports a running scan, so beginScan() has to come before this call.
    update();
}

// Waits for the recognition instead of taking its answer later, so the hits are there on return.
// Nothing is searched when the image, the selection or the recogniser is missing, though the bar
// may already be open by then.
void FindBar::scanNow(const QString& query) {
    open();
    const auto image = editor_.renderResult(false);
    const auto& selection = editor_.document().selection();
    VisionTools* vision = VisionTools::shared();
    if (!image || !selection || !vision) return;
    search_.beginScan(*selection);
    search_.finishScan(*selection, vision->observationsNow(*image));
    field_->setText(query);  // searches
    // setText() sends no change signal when the field already holds this query, so the search is
    // asked for here as well.
    update();
}

void FindBar::update() {
    const auto& selection = editor_.document().selection();
    if (!open_ || !selection) return;
    // A selection that has moved or grown needs its text read first; scan() then comes back here.
    // While a scan is running the search goes ahead with what search_ has.
    if (!search_.covers(*selection) && !search_.scanning()) return scan();
    // The table is null until it has loaded, and the search then runs without related words.
    // open() arranges another update for when it arrives.
    search_.search(field_->text(), *selection, RelatedWords::loaded().get());
    repaint();
}

void FindBar::step(int by) {
    search_.step(by);
    repaint();
}

void FindBar::setIndex(int index) {
    search_.setIndex(index);
    repaint();
}

void FindBar::highlight() {
    // A copy on purpose: close() clears the hits in search_, and the message below still needs
    // their number.
    const QList<QRectF> hits = search_.hits();
    if (hits.isEmpty()) return;
    editor_.document().addMarks(FindSearch::marks(hits));
    close();
    editor_.showFlash(hits.size() == 1 ? QStringLiteral("Highlighted 1 match")
                                       : QStringLiteral("Highlighted %1 matches").arg(hits.size()));
}

void FindBar::click(QPointF point) {
    // Buttons 0, 1 and 2 are previous, next and highlight. Elsewhere on the bar the click only
    // puts the focus back in the field.
    switch (button(point).value_or(-1)) {
        case 2:
            highlight();
            break;
        case 1:
            step(1);
            break;
        case 0:
            step(-1);
            break;
        default:
            break;
    }
    // highlight() may have closed the bar, and a hidden field must not take the focus from the
    // editor.
    if (open_) field_->setFocus();
}

std::optional<int> FindBar::button(QPointF point) const {
    // Without hits the buttons neither react nor light up, which matches their dimmed ink in
    // drawButtons().
    if (search_.hits().isEmpty()) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        if (buttons_[size_t(i)].contains(point)) return i;
    }
    return std::nullopt;
}

QFont FindBar::statusFont() const {
    QFont font = QApplication::font();
    font.setPixelSize(bright() ? 13 : 12);
    font.setWeight(QFont::Medium);
    return font;
}

// Runs at every paint, so the bar follows the editor's buttons, the selection and a switch of
// bright mode.
void FindBar::layout() {
    if (!open_) return;
    const bool b = bright();
    const QFontMetricsF status(statusFont());
    // Room for a long status text is kept at all times, so the bar does not change its width as
    // the number of hits changes.
    const qreal sw = status.horizontalAdvance(QStringLiteral("88 of 88 related")) + 16;
    const qreal hw = status.horizontalAdvance(QStringLiteral("Highlight")) + 48;
    const qreal fw = 190 + sw;
    // The 121 points are 34 before the field, 8 after it, 68 for the two arrow buttons with their
    // spacing, and 11 at the right end. They have to change together with the offsets below.
    const qreal width = fw + hw + 121;

    const auto [a, f] = editor_.buttonFrames(u"find");
    const auto& selection = editor_.document().selection();
    const qreal s = selection ? selection->bottom() - 1 : -1;
    const QRectF bounds = editor_.surface().rect();
    // Next to a button bar below the selection, the find bar goes further down, otherwise above.
    // With the selection's bottom at 498, s is 497 and a bar starting at 500 counts as below. The
    // point taken off allows for rounding.
    qreal y = a.top() >= s ? a.bottom() + 10 : a.top() - 10 - height;
    // Where the lower edge leaves no room the bar goes above instead, and back below if that would
    // pass the top edge.
    if (y + height > bounds.bottom() - 4) {
        y = a.top() - 10 - height;
        if (y < 4) y = a.bottom() + 10;
    }
    // Centred on the find button but kept 4 points from the sides. With a width of 500 and a right
    // edge at 1000, a button centred at 900 asks for 650 and gets 496. On a surface too narrow for
    // the bar the left margin wins.
    const qreal x = std::min(std::max(f.center().x() - width / 2, 4.0),
                             std::max(bounds.right() - width - 4, 4.0));

    frame_ = QRectF(std::round(x), std::round(y), std::ceil(width), height);
    fieldFrame_ = QRectF(frame_.left() + 34, frame_.top() + 7, fw, 32);
    const qreal buttonsLeft = fieldFrame_.right() + 8;
    buttons_ = {QRectF(buttonsLeft, frame_.top() + 7, 32, 32),
                QRectF(buttonsLeft + 34, frame_.top() + 7, 32, 32),
                QRectF(buttonsLeft + 68, frame_.top() + 7, hw, 32)};

    QFont font = QApplication::font();
    font.setPixelSize(b ? 15 : 14);
    const QFontMetricsF metrics(font);
    const qreal line = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    // The widget ends sw points before the capsule does, so a long query does not run under the
    // status text.
    const QRect fieldGeometry =
        QRectF(fieldFrame_.left() + 14, fieldFrame_.center().y() - (line + 2) / 2,
               fieldFrame_.width() - 14 - sw, line + 2)
            .toRect();
    // Set only when different, because this runs during painting and a change to the field can ask
    // for another paint.
    if (field_->geometry() != fieldGeometry) field_->setGeometry(fieldGeometry);
    if (field_->font() != font) field_->setFont(font);
}

void FindBar::drawHits(QPainter& p, const QRectF& area) const {
    const QList<QRectF>& hits = search_.hits();
    if (!open_ || hits.isEmpty()) return;
    const bool b = bright();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    // With the odd-even rule each hit's shape cuts a hole in the dimming, so the found words keep
    // their brightness.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(area);
    for (const QRectF& hit : hits) dim.addPath(roundedHit(hit));
    p.fillPath(dim, QColor::fromRgbF(0, 0, 0, b ? 0.5 : 0.33));
    const QColor c = search_.related() ? blue : yellow;
    for (int i = 0; i < hits.size(); ++i) {
        const bool current = i == search_.index();
        const QPainterPath shape = roundedHit(hits[i]);
        QColor fill = c;
        fill.setAlphaF(current ? 0.38 : 0.22);
        p.fillPath(shape, fill);
        // The current hit gets 3 points and the others 1.6; bright mode makes that 4.2 and 2.24.
        p.strokePath(shape, QPen(current ? orange : c, (current ? 3.0 : 1.6) * (b ? 1.4 : 1)));
    }
    p.restore();
}

void FindBar::draw(QPainter& p, const ToolbarLook& look) const {
    if (!open_) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Toolbar::drawShadow(p, frame_);
    p.fillPath(capsule(frame_), look.panelFill());
    // Half of borderWidth() in either mode, which keeps the stroke inside the capsule.
    const qreal inset = look.bright ? 1 : 0.5;
    p.strokePath(capsule(frame_.adjusted(inset, inset, -inset, -inset)),
                 QPen(look.panelBorder(), look.borderWidth()));

    if (const auto icon =
            Toolbar::symbol({"text.magnifyingglass", "magnifyingglass"}, look.bright ? 17 : 15,
                            look.bright, Qt::white, p.device()->devicePixelRatioF())) {
        const QSizeF size = icon->deviceIndependentSize();
        p.drawImage(QRectF(QPointF(frame_.left() + 17, frame_.center().y()) -
                               QPointF(size.width(), size.height()) / 2,
                           size),
                    *icon);
    }

    p.fillPath(capsule(fieldFrame_), white(look.bright ? 0.14 : 0.1));
    if (field_->hasFocus()) {
        p.strokePath(capsule(fieldFrame_.adjusted(1, 1, -1, -1)),
                     QPen(look.bright ? yellow : look.accent, 2));
    }

    const QString text = status();
    QColor ink = white(look.bright ? 0.85 : 0.6);
    // The colour depends on the exact words status() returns, so a new wording there has to be
    // repeated here. During a scan the text is not yet a result and stays neutral.
    if (search_.failed() || (!search_.scanning() && text == QLatin1String("No matches"))) {
        ink = warning;
    } else if (search_.related() && !search_.hits().isEmpty()) {
        ink = relatedText;
    }
    p.setFont(statusFont());
    p.setPen(ink);
    p.drawText(fieldFrame_.adjusted(0, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    drawButtons(p, look);
    p.restore();
}

void FindBar::drawButtons(QPainter& p, const ToolbarLook& look) const {
    const bool any = !search_.hits().isEmpty();
    const QColor ink = any ? Qt::white : white(look.bright ? 0.5 : 0.32);
    const qreal ratio = p.device()->devicePixelRatioF();
    if (any && hoverButton && *hoverButton >= 0 && *hoverButton < 3) {
        p.fillPath(capsule(buttons_[size_t(*hoverButton)]), white(look.bright ? 0.3 : 0.14));
    }
    const auto drawSymbol = [&](const char* name, QPointF centre) {
        const auto icon = Toolbar::symbol({name}, look.bright ? 17 : 15, look.bright, ink, ratio);
        if (!icon) return 0.0;
        const QSizeF size = icon->deviceIndependentSize();
        p.drawImage(QRectF(centre - QPointF(size.width(), size.height()) / 2, size), *icon);
        return size.width();
    };
    drawSymbol("chevron.up", buttons_[0].center());
    drawSymbol("chevron.down", buttons_[1].center());

    const QRectF& h = buttons_[2];
    QColor outline = ink;
    // Scales the ink's own alpha, so the outline dims with the button: without hits in normal mode
    // 0.32 * 0.4 gives about 0.13.
    outline.setAlphaF(ink.alphaF() * (look.bright ? 1 : 0.4));
    p.strokePath(capsule(h.adjusted(0.5, 0.5, -0.5, -0.5)), QPen(outline, look.bright ? 2 : 1));
    const QFont font = statusFont();
    const QString word = QStringLiteral("Highlight");
    const qreal wordWidth = QFontMetricsF(font).horizontalAdvance(word);
    // A nominal width, so the word keeps its place whether the symbol is narrower or not found at
    // all.
    const qreal iconWidth = look.bright ? 17 : 15;
    const qreal left = h.center().x() - (iconWidth + 5 + wordWidth) / 2;
    drawSymbol("highlighter", QPointF(left + iconWidth / 2, h.center().y()));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(left + iconWidth + 5, h.top(), wordWidth + 2, h.height()),
               Qt::AlignLeft | Qt::AlignVCenter, word);
}

// Returns true when the press was used up here. A press beside both the bar and the hits closes
// the bar and returns false, so the caller can still treat it as its own.
bool FindBar::press(QPointF point) {
    if (frame_.contains(point)) {
        click(point);
        return true;
    }
    if (const auto hit = hitIndex(point)) {
        setIndex(*hit);
        field_->setFocus();  // the press gave the focus to the editor
        return true;
    }
    close();
    return false;
}

std::optional<Qt::CursorShape> FindBar::hover(QPointF point) {
    const bool inside = frame_.contains(point);
    const auto over = inside ? button(point) : std::nullopt;
    // Repaints only when the pointer enters or leaves a button, not at each move.
    if (over != hoverButton) {
        hoverButton = over;
        repaint();
    }
    // The bar is asked before the hits, as it may lie over one. With no value the cursor is left
    // to the caller.
    if (inside) return Qt::ArrowCursor;
    if (hitIndex(point)) return Qt::PointingHandCursor;
    return std::nullopt;
}

void FindBar::paintOnPicture(QPainter& painter, const QRectF& selection) const {
    drawHits(painter, selection);
}

void FindBar::paint(QPainter& painter, const ToolbarLook& look) {
    layout();
    draw(painter, look);
}
