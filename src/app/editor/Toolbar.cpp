/*
 * Measures, places, hit-tests and paints a bar of grouped buttons. cells() gives the size of each
 * button, size() adds these up and layout() turns them into frames, which hit-testing and drawing
 * then read, so layout() has to run again after the groups, the label font or the position change.
 * draw() keeps the finished bar as an image and paints it anew only when the text from drawKey()
 * differs. Shadows have a cache of their own, shared by all bars and by other panels that call
 * drawShadow().
 */
#include "app/editor/Toolbar.h"

#include "app/base/Icons.h"
#include "core/images/Images.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Nearly opaque: a page's own text showing through a bar or panel (14 % of it did) competes with
// the panel's text.
QColor ToolbarLook::panelFill() const {
    return bright ? QColor::fromRgbF(0.055f, 0.055f, 0.063f)
                  : QColor::fromRgbF(0.12f, 0.12f, 0.12f, 0.95f);
}

QColor ToolbarLook::panelBorder() const {
    return bright ? QColor(Qt::white) : QColor::fromRgbF(1, 1, 1, 0.16f);
}

qreal ToolbarLook::borderWidth() const {
    return bright ? 2 : 1;
}

QColor ToolbarLook::on() const {
    return bright ? QColor::fromRgbF(1, 0.84f, 0.04f) : accent;
}

Toolbar::Toolbar(bool vertical, QList<QList<ToolButton>> groups)
    : vertical(vertical), groups(std::move(groups)) {}

// Without a label font each cell is a 32 point square. With one, a vertical bar gives all cells
// the width of its widest name, so that its groups line up, while a horizontal bar sizes each cell
// by its own name.
QList<QList<QSizeF>> Toolbar::cells() const {
    QList<QList<QSizeF>> sizes;
    if (!labelFont) {
        for (const auto& group : groups)
            sizes.append(QList<QSizeF>(group.size(), QSizeF(button, button)));
        return sizes;
    }
    const QFontMetricsF metrics(*labelFont);
    const auto labelWidth = [&](const ToolButton& b) {
        // Rounded up so that a fraction of a point does not cut a name, then capped at
        // longestLabel.
        return std::min(std::ceil(metrics.horizontalAdvance(b.label)), longestLabel);
    };
    if (vertical) {
        qreal widest = 0;
        for (const auto& group : groups)
            for (const ToolButton& b : group) widest = std::max(widest, labelWidth(b));
        for (const auto& group : groups)
            sizes.append(QList<QSizeF>(group.size(), QSizeF(widest + button + 12, button)));
        return sizes;
    }
    // Icon above name: with an ascent of 11 and a descent of 3 the cell is 11 + 3 + 32 + 2 = 48
    // points high.
    const qreal height = std::ceil(metrics.ascent() + metrics.descent() + button + 2);
    for (const auto& group : groups) {
        QList<QSizeF> row;
        // A name 40 points wide gives a cell of 56; one of 10 points would give 26 and is raised
        // to 32, so the icon keeps its room.
        for (const ToolButton& b : group)
            row.append(QSizeF(std::max(button, labelWidth(b) + 16), height));
        sizes.append(row);
    }
    return sizes;
}

QSizeF Toolbar::size() const {
    // Along the bar and across it, then turned for a vertical bar.
    qreal along = 0, across = 0;
    const auto sizes = cells();
    for (const auto& group : sizes) {
        // Padding at both ends and spacing between neighbours: three plain buttons take 8 + 4 + 3
        // * 32 = 108 points. layout() has to reach the same sum, or the frame and the groups in it
        // drift apart.
        along += 2 * padding + (group.size() - 1) * spacing;
        for (const QSizeF& cell : group) {
            along += vertical ? cell.height() : cell.width();
            across = std::max(across, vertical ? cell.width() : cell.height());
        }
    }
    // Gaps lie only between groups; the lower limit of 0 keeps a bar without groups from getting a
    // negative gap.
    along += std::max<qsizetype>(0, sizes.size() - 1) * gap;
    across += 2 * padding;
    return vertical ? QSizeF(across, along) : QSizeF(along, across);
}

// s runs along the bar from group to group, g within one group from button to button. The old
// frames are dropped first, so a repeated call does not pile them up.
void Toolbar::layout(QPointF origin) {
    frame = QRectF(origin, size());
    groupFrames.clear();
    buttonFrames.clear();
    qreal s = 0;
    for (const auto& group : cells()) {
        qreal g = padding;
        QList<QRectF> frames;
        for (const QSizeF& cell : group) {
            const QPointF at =
                vertical ? origin + QPointF(padding, s + g) : origin + QPointF(s + g, padding);
            frames.append(QRectF(at, cell));
            g += (vertical ? cell.height() : cell.width()) + spacing;
        }
        // g has one spacing too many after the last button. For three plain buttons it ends at 4 +
        // 3 * 34 = 106, and 106 - 2 + 4 gives the 108 that size() counted.
        const qreal length = g - spacing + padding;
        groupFrames.append(vertical ? QRectF(origin.x(), origin.y() + s, frame.width(), length)
                                    : QRectF(origin.x() + s, origin.y(), length, frame.height()));
        buttonFrames.append(frames);
        s += length + gap;
    }
}

std::optional<BarIndex> Toolbar::hit(QPointF p) const {
    if (!frame.contains(p)) return std::nullopt;
    // Each button reaches 1 point further on every side, which closes the 2 points of spacing: the
    // pointer finds no dead strip between neighbours. Disabled buttons are reported too, as
    // isEnabled is not asked here.
    for (int g = 0; g < buttonFrames.size(); ++g)
        for (int i = 0; i < buttonFrames[g].size(); ++i)
            if (buttonFrames[g][i].adjusted(-1, -1, 1, 1).contains(p)) return BarIndex{g, i};
    return std::nullopt;
}

const ToolButton* Toolbar::buttonAt(BarIndex at) const {
    if (at.group < 0 || at.group >= groups.size()) return nullptr;
    if (at.index < 0 || at.index >= groups[at.group].size()) return nullptr;
    // Points into groups, so it must not be kept across a change to them.
    return &groups[at.group][at.index];
}

namespace {

// The panels' shadow: black at 0.35, as soft as a Gaussian of 7 points, 4 points below.
constexpr qreal shadowAlpha = 0.35;
constexpr qreal shadowSigma = 7;
constexpr qreal shadowDrop = 4;
// A Gaussian has all but faded at three sigma, so 3 * 7 points plus the drop of 4 leave 25 points
// around a panel without a visible cut edge.
constexpr qreal shadowRoom = 3 * shadowSigma + shadowDrop;

// Normally 32 / 2 + 4 = 20 points, which is concentric with the round ends of the buttons inside;
// a panel thinner than 40 points gets half its shorter side instead.
qreal cornerRadius(const QRectF& group) {
    return std::min(Toolbar::button / 2 + Toolbar::padding,
                    std::min(group.width(), group.height()) / 2);
}

// One shadow for all of a bar's groups, blurred as one shape so that neighbouring groups do not
// darken the gap between them twice. Blurring is the costly part, and a bar's shape seldom
// changes: shadows are kept by shape and pixel ratio.
const QImage& shadowOf(const QList<QRectF>& groups, const QRectF& area, qreal ratio) {
    // Shared by all callers and not locked, so drawing has to stay on one thread. The returned
    // reference points into this table and lasts only until the next call that adds to or clears
    // it.
    static QHash<QString, QImage> kept;
    QString key = QStringLiteral("%1x%2@%3").arg(area.width()).arg(area.height()).arg(ratio);
    // Positions are taken relative to the area, so a bar that only moves finds its shadow again.
    for (const QRectF& group : groups)
        key += QStringLiteral("|%1,%2,%3,%4")
                   .arg(group.x() - area.x())
                   .arg(group.y() - area.y())
                   .arg(group.width())
                   .arg(group.height());
    if (const auto it = kept.constFind(key); it != kept.cend()) return *it;
    // The whole table is emptied once it holds 33 shadows and another is needed, which bounds the
    // memory without tracking which shadow was used last.
    if (kept.size() > 32) kept.clear();
    QImage shadow((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image goes to the blur.
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(-area.topLeft() + QPointF(0, shadowDrop));
        QPainterPath shape;
        for (const QRectF& group : groups) {
            const qreal r = cornerRadius(group);
            shape.addRoundedRect(group, r, r);
        }
        painter.fillPath(shape.simplified(), QColor::fromRgbF(0, 0, 0, shadowAlpha));
    }
    Images::blurShadow(shadow, int(std::lround(shadowSigma * ratio)));
    // Set only now: the painter above scales by hand, and a ratio set before it began would have
    // scaled the shape twice. From here on the image measures in points.
    shadow.setDevicePixelRatio(ratio);
    return *kept.insert(key, shadow);
}

}  // namespace

// Everything that may change the picture has to be in this text, or draw() goes on showing the old
// one. A button with its own paint function must therefore report through paintKey whatever its
// icon depends on. The bar's position is left out, since the picture is drawn relative to it and
// moving needs no new one.
QString Toolbar::drawKey(const ToolbarLook& look, std::optional<BarIndex> hover,
                         std::optional<BarIndex> pressed, qreal ratio) const {
    QString key = QStringLiteral("%1%2|%3x%4|%5|%6|")
                      .arg(look.bright)
                      .arg(look.accent.name())
                      .arg(frame.width())
                      .arg(frame.height())
                      .arg(ratio)
                      .arg(labelFont ? labelFont->key() : QString());
    const auto at = [](std::optional<BarIndex> i) {
        return i ? QStringLiteral("%1.%2").arg(i->group).arg(i->index) : QStringLiteral("-");
    };
    key += at(hover) + u'|' + at(pressed) + u'|';
    for (const auto& group : groups)
        for (const ToolButton& b : group) {
            // A missing isActive counts as off and a missing isEnabled as enabled, just as in
            // drawButton().
            key += (b.isActive && b.isActive()) ? u'A' : u'a';
            key += (!b.isEnabled || b.isEnabled()) ? u'E' : u'e';
            if (b.paintKey) key += b.paintKey() + u';';
        }
    return key;
}

void Toolbar::draw(QPainter& painter, const ToolbarLook& look, std::optional<BarIndex> hover,
                   std::optional<BarIndex> pressed) const {
    // Before the first layout() the frame is empty and there is nothing to show.
    if (frame.isEmpty()) return;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QString key = drawKey(look, hover, pressed, ratio);
    const QRectF area = frame.adjusted(-shadowRoom, -shadowRoom, shadowRoom, shadowRoom);
    if (key != pictureKey_ || picture_.isNull()) {
        picture_ = QImage((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter inside(&picture_);
        // The frames are in the editor's coordinates; this moves the corner of the shadow's area
        // to the image's origin.
        inside.translate(-area.topLeft());
        drawGroups(inside, look, hover, pressed);
        pictureKey_ = key;
    }
    painter.drawImage(area.topLeft(), picture_);
}

void Toolbar::drawGroups(QPainter& painter, const ToolbarLook& look, std::optional<BarIndex> hover,
                         std::optional<BarIndex> pressed) const {
    painter.save();
    const QRectF area = frame.adjusted(-shadowRoom, -shadowRoom, shadowRoom, shadowRoom);
    painter.drawImage(area.topLeft(),
                      shadowOf(groupFrames, area, painter.device()->devicePixelRatioF()));
    painter.setRenderHint(QPainter::Antialiasing);
    // Both counts are checked because groups is public and may have changed since the last
    // layout().
    for (int g = 0; g < groupFrames.size() && g < groups.size(); ++g) {
        const QRectF box = groupFrames[g];
        const qreal r = cornerRadius(box);
        QPainterPath panel;
        panel.addRoundedRect(box, r, r);
        painter.fillPath(panel, look.panelFill());
        // A stroke lies half on either side of its path. Moving the path in by half the width
        // keeps the border within the panel: a border of 2 moves it by 1 and turns a radius of 20
        // into 19.
        const qreal inset = look.borderWidth() / 2;
        QPainterPath border;
        border.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), r - inset, r - inset);
        painter.strokePath(border, QPen(look.panelBorder(), look.borderWidth()));
        for (int i = 0; i < groups[g].size() && i < buttonFrames[g].size(); ++i) {
            const BarIndex at{g, i};
            drawButton(painter, groups[g][i], buttonFrames[g][i], look, hover == at, pressed == at);
        }
    }
    painter.restore();
}

void Toolbar::drawButton(QPainter& painter, const ToolButton& b, const QRectF& frame,
                         const ToolbarLook& look, bool hover, bool pressed) const {
    const bool active = b.isActive && b.isActive();
    const bool enabled = !b.isEnabled || b.isEnabled();
    // An active button keeps its backing even when disabled, while hover and press show only on an
    // enabled one.
    if (active || (enabled && (hover || pressed))) {
        const QRectF back = pressed ? frame.adjusted(1.5, 1.5, -1.5, -1.5) : frame;
        // At most 16 points, so a plain button becomes a circle and a labelled cell of 56 by 48 a
        // rounded rectangle.
        const qreal r = std::min(button, std::min(back.width(), back.height())) / 2;
        QPainterPath path;
        path.addRoundedRect(back, r, r);
        painter.fillPath(
            path, active ? look.on() : QColor::fromRgbF(1, 1, 1, look.bright ? 0.3f : 0.14f));
    }
    QColor ink = Qt::white;
    if (!enabled) {
        ink = look.bright ? QColor::fromRgbF(0.5f, 0.5f, 0.5f) : QColor::fromRgbF(1, 1, 1, 0.32f);
    } else if (active && look.bright) {
        // White would hardly show on the bright mode's yellow backing.
        ink = Qt::black;
    }
    QRectF iconBox = frame;
    if (labelFont) {
        // The icon keeps a 32 point box, at the left of a vertical bar's cell or at the top of a
        // horizontal one's, and the name gets the rest.
        iconBox = vertical ? QRectF(frame.topLeft(), QSizeF(button, frame.height()))
                           : QRectF(frame.x(), frame.y() + 1, frame.width(), button);
    }
    // A paint function gets a centred box of 18 points but not the ink, so it has to show a
    // disabled or active state itself. When no symbol is found the icon is left out and the name
    // is still drawn.
    if (b.paint) {
        b.paint(painter, QRectF(iconBox.center() - QPointF(9, 9), QSizeF(18, 18)));
    } else if (const auto icon = symbol(b.symbols, look.bright ? 17 : 15, look.bright, ink,
                                        painter.device()->devicePixelRatioF())) {
        const QSizeF natural = icon->deviceIndependentSize();
        painter.drawImage(
            QRectF(iconBox.center() - QPointF(natural.width(), natural.height()) / 2, natural),
            *icon);
    }
    if (!labelFont) return;
    painter.setFont(*labelFont);
    painter.setPen(ink);
    const QFontMetricsF metrics(*labelFont);
    const QRectF room = labelRect(frame);
    const QString shown = metrics.elidedText(b.label, Qt::ElideRight, room.width() - 4);
    if (vertical) {
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, shown);
    } else {
        // The baseline is counted from the bottom edge, 3 points below the descent, so names in a
        // row line up whatever their icons.
        const qreal baseline = frame.bottom() - 3 - metrics.descent();
        const qreal width = metrics.horizontalAdvance(shown);
        painter.drawText(QPointF(frame.center().x() - width / 2, baseline), shown);
    }
}

QRectF Toolbar::labelRect(const QRectF& buttonFrame) const {
    if (!vertical) return buttonFrame;
    return buttonFrame.adjusted(button, 0, 0, 0);
}

QStringList Toolbar::labelsCutShort() const {
    QStringList cut;
    if (!labelFont) return cut;
    const QFontMetricsF metrics(*labelFont);
    // Uses the same room as the elision in drawButton(), and the two have to stay in step. With
    // the widest name capped at 120, a vertical cell is 164 wide; less 32 for the icon and 4 to
    // spare, names up to 128 points still fit whole.
    for (int g = 0; g < groups.size() && g < buttonFrames.size(); ++g)
        for (int i = 0; i < groups[g].size() && i < buttonFrames[g].size(); ++i)
            if (metrics.horizontalAdvance(groups[g][i].label) >
                labelRect(buttonFrames[g][i]).width() - 4)
                cut << groups[g][i].label;
    return cut;
}

// Paints the shadow only; the caller draws its panel over it afterwards.
void Toolbar::drawShadow(QPainter& painter, const QRectF& panel) {
    const QRectF area = panel.adjusted(-shadowRoom, -shadowRoom, shadowRoom, shadowRoom);
    painter.drawImage(area.topLeft(),
                      shadowOf({panel}, area, painter.device()->devicePixelRatioF()));
}

std::optional<QImage> Toolbar::symbol(const QStringList& names, qreal size, bool semibold,
                                      const QColor& color, qreal devicePixelRatio) {
    return Icons::symbol(names, size, semibold, color, devicePixelRatio);
}
