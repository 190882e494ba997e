/*
 * Keeps the lines read from an area and finds a query's rectangles among them. beginScan and
 * finishScan bracket a reading done elsewhere; search then maps the matching ranges onto the
 * scanned area and stores the places that stepping, hit testing and the status text work from. A
 * new scan drops the lines but not the places, which stay until the next search or clearHits.
 */
#include "app/find/FindSearch.h"

#include "core/annotation/Geometry.h"
#include "core/text/RelatedWords.h"
#include "core/text/TextFinder.h"

#include <utility>

void FindSearch::beginScan(const QRectF& area) {
    scanArea_ = area;
    scanning_ = true;
    failed_ = false;
    observations_.clear();
}

// A failed reading leaves no lines, yet the area stays recorded, so `covers` still answers true
// for it.
bool FindSearch::finishScan(const QRectF& area, const Result<QList<TextObservation>>& lines) {
    if (area != scanArea_) return false;
    scanning_ = false;
    failed_ = !lines.ok();
    observations_ = lines ? lines.value() : QList<TextObservation>();
    return true;
}

void FindSearch::search(const QString& query, const QRectF& selection, const RelatedWords* words) {
    const auto find = [&](auto&& rangesIn, qsizetype cap) {
        QList<QRectF> found;
        for (const TextObservation& line : observations_) {
            for (const TextRange& range : rangesIn(line.text)) {
                const auto box = line.boxOf(range);
                if (!box) continue;
                const QRectF hit = Geometry::fromNormalized(*box, scanArea_);
                if (!selection.contains(hit.center())) continue;
                found.append(hit);
                // Lines are walked in stored order, so the cap drops later ones before the places
                // are sorted.
                if (found.size() >= cap) return found;
            }
        }
        return found;
    };
    QList<QRectF> found = find([&](const QString& text) { return TextFinder::ranges(query, text); },
                               std::numeric_limits<qsizetype>::max());
    related_ = false;
    if (found.isEmpty() && words) {
        found = find(
            [&](const QString& text) { return TextFinder::relatedRanges(query, text, *words); },
            maxRelated);
        related_ = !found.isEmpty();
    }
    hits_ = TextFinder::readingOrder(found);
    // The exchange stores the new query while comparing it with the old. For the same query, index
    // 4 with 3 places left becomes 2.
    if (query != std::exchange(query_, query)) index_ = 0;
    index_ = hits_.isEmpty() ? 0 : std::min(index_, int(hits_.size()) - 1);
}

void FindSearch::clearHits() {
    hits_.clear();
    index_ = 0;
    query_.clear();
}

QString FindSearch::status(const QString& query) const {
    if (scanning_) return QStringLiteral("Reading…");
    if (failed_) return QStringLiteral("Couldn't read");
    if (!TextFinder::normalized(query)) return QString();
    if (hits_.isEmpty()) return QStringLiteral("No matches");
    const QString place = QStringLiteral("%1 of %2").arg(index_ + 1).arg(hits_.size());
    return related_ ? place + QStringLiteral(" related") : place;
}

void FindSearch::step(int by) {
    const int n = int(hits_.size());
    if (n == 0) return;
    // C++ remainders can be negative: one step back from 0 among 5 gives -1, which adding 5 turns
    // into 4.
    index_ = ((index_ + by) % n + n) % n;
}

void FindSearch::setIndex(int index) {
    if (index >= 0 && index < hits_.size()) index_ = index;
}

std::optional<int> FindSearch::hitIndex(QPointF p) const {
    for (int i = 0; i < hits_.size(); ++i) {
        // Grown places may overlap; the first in reading order wins.
        if (grown(hits_[i]).contains(p)) return i;
    }
    return std::nullopt;
}

QList<Annotation> FindSearch::marks(const QList<QRectF>& hits) {
    QList<Annotation> made;
    for (const QRectF& r : hits) {
        Annotation mark;
        mark.kind = Annotation::Marker{
            {QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y())}};
        mark.color = yellow;
        // A place 20 points high gets width 4.6.
        mark.width = r.height() * 1.15 / 5;
        made.append(mark);
    }
    return made;
}
