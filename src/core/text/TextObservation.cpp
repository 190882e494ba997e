/*
 * Works on recognised lines whose boxes lie in a unit square with y up: measures part of a line,
 * moves a line into a larger picture, sorts lines for reading and rejoins split ones. Each unit of
 * text is paired by index with a character box, and an empty box marks a unit without ink. The
 * functions take their lists by value or const reference, so a caller's observations stay as they
 * were.
 */
#include "core/text/TextObservation.h"

#include <algorithm>

std::optional<QRectF> TextObservation::boxOf(TextRange range) const {
    if (range.start < 0 || range.end > characters.size() || range.start >= range.end) {
        return std::nullopt;
    }
    qreal left = 0, right = 0;
    bool inked = false;
    for (qsizetype i = range.start; i < range.end; ++i) {
        const QRectF& c = characters[i];
        if (c.isEmpty()) continue;
        left = inked ? std::min(left, c.left()) : c.left();
        right = inked ? std::max(right, c.right()) : c.right();
        inked = true;
    }
    if (!inked) return std::nullopt;
    return QRectF(left, box.top(), right - left, box.height());
}

TextObservation TextObservation::placedIn(const QRectF& part) const {
    const auto place = [&part](const QRectF& r) {
        // An empty box stays as it is, so units without ink remain recognisable after the move.
        // With a part at left 0.5 and width 0.5, a left edge of 0.2 becomes 0.6.
        if (r.isEmpty()) return r;
        return QRectF(part.left() + r.left() * part.width(), part.top() + r.top() * part.height(),
                      r.width() * part.width(), r.height() * part.height());
    };
    TextObservation placed = *this;
    placed.box = place(box);
    for (QRectF& c : placed.characters) c = place(c);
    return placed;
}

namespace ReadingOrder {

QList<TextObservation> lines(QList<TextObservation> observations, qreal tolerance) {
    observations.removeIf([](const TextObservation& o) { return o.text.isEmpty(); });
    if (observations.isEmpty()) return observations;
    // "Same line, else higher first" is no order a sort may be given (it is not transitive), so
    // lines are grouped first: by height of centre (y is up), each group anchored at its highest.
    const auto higher = [](const TextObservation& a, const TextObservation& b) {
        return a.box.center().y() > b.box.center().y();
    };
    const auto lefter = [](const TextObservation& a, const TextObservation& b) {
        return a.box.left() < b.box.left();
    };
    std::stable_sort(observations.begin(), observations.end(), higher);
    auto lineStart = observations.begin();
    for (auto it = observations.begin();; ++it) {
        const bool sameLine = it != observations.end() &&
                              lineStart->box.center().y() - it->box.center().y() <= tolerance;
        // The anchor stays the highest line, not the last one added: at tolerance 0.01, centres
        // 0.900 and 0.895 share a line, but 0.885 starts a new one. The group is sorted by left
        // edge only once it is closed, as sorting earlier could move the anchor.
        if (sameLine) continue;
        std::stable_sort(lineStart, it, lefter);
        if (it == observations.end()) break;
        lineStart = it;
    }
    return observations;
}

QString text(const QList<TextObservation>& observations) {
    QStringList texts;
    for (const TextObservation& line : lines(observations)) texts.append(line.text);
    return texts.join(u'\n');
}

namespace {

bool continues(const TextObservation& line, const TextObservation& piece, qreal aspect) {
    const QRectF& a = line.box;
    const QRectF& b = piece.box;
    const qreal overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    const qreal height = std::min(line.box.height(), b.height());
    const qreal tallest = std::max(line.box.height(), b.height());
    if (height <= 0 || tallest > 2 * height || overlap < height / 2 ||
        std::abs(a.center().y() - b.center().y()) > tallest / 2)
        return false;
    // Multiplying by the aspect turns a horizontal distance into units of the picture's height, so
    // it can be divided by a line height: 0.02 at aspect 1.5 and height 0.03 is a gap of 1.
    // Slightly negative gaps let boxes overlap a little.
    const qreal gap = (b.left() - line.box.right()) * aspect / height;
    return gap >= -0.25 && gap <= 2;
}

}  // namespace

QList<TextObservation> joined(QList<TextObservation> observations, qreal aspect) {
    observations.removeIf([](const TextObservation& o) { return o.text.isEmpty(); });
    // Going from left to right lets each line grow at its right end. The result keeps this order,
    // not reading order.
    std::stable_sort(observations.begin(), observations.end(),
                     [](const TextObservation& a, const TextObservation& b) {
                         return a.box.left() < b.box.left();
                     });
    QList<TextObservation> lines;
    for (const TextObservation& piece : observations) {
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const TextObservation& l) {
            return continues(l, piece, aspect);
        });
        // Without one box per unit on both sides, joining would shift the boxes against the text,
        // so the piece stays separate.
        if (line == lines.end() || line->characters.size() != line->text.size() ||
            piece.characters.size() != piece.text.size()) {
            lines.append(piece);
            continue;
        }
        line->text += u' ' + piece.text;
        // Stands for the added space, which `boxOf` then skips.
        line->characters += QRectF();
        line->characters += piece.characters;
        line->box = line->box.united(piece.box);
        line->confidence = std::min(line->confidence, piece.confidence);
    }
    return lines;
}

}  // namespace ReadingOrder
