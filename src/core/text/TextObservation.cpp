#include "text/TextObservation.h"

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

}  // namespace ReadingOrder
