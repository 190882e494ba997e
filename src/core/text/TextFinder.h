#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class RelatedWords;

// A half-open range of UTF-16 positions in a string.
struct TextRange {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype length() const { return end - start; }
    bool operator==(const TextRange&) const = default;
};

// How typed text is found in recognised lines, and in which order found places are visited.
// Strings and rectangles only: nothing here knows about images.
namespace TextFinder {

// The query with leading and trailing whitespace removed and every inner run of it made one
// space; nothing when it holds no word. Letter case stays as typed.
std::optional<QString> normalized(const QString& query);

// Where `text` matches `query`, in order and never overlapping: literally, ignoring case and
// diacritics ("cafe" finds "Café"); failing that, for several words, the words in order with any
// whitespace between them (line breaks too), ignoring case but not diacritics.
QList<TextRange> ranges(const QString& query, const QString& text);

// Rectangles (y down) in the order a reader visits them: line by line from the top, each line
// from the left. A rectangle joins the line of the highest rectangle not yet placed when their
// centres differ by less than half the smaller height; equal places keep their input order.
QList<QRectF> readingOrder(QList<QRectF> rects);

// The words of `text` related to a single-word query (a broader term up to its grandparent, the
// same meaning, or a kind of it), skipping the query word itself; none for several words or a
// query without a usable meaning.
QList<TextRange> relatedRanges(const QString& query, const QString& text,
                               const RelatedWords& words);

}  // namespace TextFinder
