#pragma once

#include "core/annotation/Annotation.h"
#include "core/base/Result.h"
#include "core/text/TextObservation.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class RelatedWords;

// What the find bar knows, apart from its widgets: the lines read from an area of the screen,
// the places where the query was found in the selection, and which of them is current.
// Rectangles are in the editor's points.
class FindSearch {
public:
    static constexpr int maxRelated = 150;
    // The colour of found places and of the marks Highlight makes.
    static inline const QColor yellow = QColor::fromRgbF(1, 0.84, 0.04);

    // The area the lines were read from (null before any scan).
    const QRectF& scanArea() const { return scanArea_; }
    bool scanning() const { return scanning_; }
    bool failed() const { return failed_; }
    const QList<TextObservation>& observations() const { return observations_; }
    const QList<QRectF>& hits() const { return hits_; }
    bool related() const { return related_; }
    int index() const { return index_; }

    // Whether the lines at hand cover `selection`.
    bool covers(const QRectF& selection) const { return scanArea_.contains(selection); }
    // A scan of `area` has started; what was read before is forgotten.
    void beginScan(const QRectF& area);
    // A scan of `area` finished. False (and nothing changes) when the area scanned since is
    // another: the answer is stale.
    bool finishScan(const QRectF& area, const Result<QList<TextObservation>>& lines);

    // Finds `query` in the lines, keeping the places whose centre is inside `selection`: exact
    // places first; for a single word with none, related words (at most `maxRelated`) when a
    // table is given. For the query searched last, the current place stays where it was when it
    // still exists; another query starts at the first place.
    void search(const QString& query, const QRectF& selection, const RelatedWords* words);
    // Forgets the places and the query: the next search starts at the first place.
    void clearHits();

    // What the bar says: "Reading…", "Couldn't read", "No matches", "2 of 5", "1 of 3 related".
    QString status(const QString& query) const;

    void step(int by);
    void setIndex(int index);
    // The place under a point, with a little room around the text.
    std::optional<int> hitIndex(QPointF p) const;
    static QRectF grown(const QRectF& hit) { return hit.adjusted(-3, -2, 3, 2); }

    // Marker marks over places: yellow, 1.15 times the text's height.
    static QList<Annotation> marks(const QList<QRectF>& hits);

private:
    QList<TextObservation> observations_;
    QRectF scanArea_;
    bool scanning_ = false;
    bool failed_ = false;
    QList<QRectF> hits_;
    bool related_ = false;
    int index_ = 0;
    QString query_;  // searched last
};
