#include "core/text/TextFinder.h"

#include "core/text/CodePoints.h"
#include "core/text/RelatedWords.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextFinder {

namespace {

// A string with case and diacritics folded away, and for every folded unit the source range of
// the character it came from. Marks that fold to nothing join the character before them, so a
// hit ending on "e" of a decomposed "é" takes its accent along.
struct Folded {
    QString text;
    QList<TextRange> source;
};

QString foldCharacter(char32_t c) {
    if (c < 0x80) return QChar(char16_t(c)).toLower();
    QString kept;
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
    for (qsizetype i = 0; i < decomposed.size();) {
        const auto [part, next] = CodePoints::at(decomposed, i);
        if (!QChar::isMark(part)) kept.append(QStringView(decomposed).sliced(i, next - i));
        i = next;
    }
    return kept.toCaseFolded();
}

Folded fold(const QString& s) {
    Folded folded;
    folded.text.reserve(s.size());
    folded.source.reserve(s.size());
    for (qsizetype start = 0; start < s.size();) {
        const auto [c, next] = CodePoints::at(s, start);
        const QString piece = foldCharacter(c);
        const TextRange from{start, next};
        start = next;
        if (piece.isEmpty() && !folded.source.isEmpty()) folded.source.last().end = from.end;
        for (QChar unit : piece) {
            folded.text.append(unit);
            folded.source.append(from);
        }
    }
    return folded;
}

QList<TextRange> literal(const QString& q, const QString& text) {
    const QString needle = fold(q).text;
    if (needle.isEmpty()) return {};
    const Folded hay = fold(text);
    QList<TextRange> hits;
    qsizetype from = 0;
    while (from < hay.text.size()) {
        const qsizetype at = hay.text.indexOf(needle, from);
        if (at < 0) break;
        const qsizetype end = at + needle.size();
        hits.append({hay.source[at].start, hay.source[end - 1].end});
        from = end;
    }
    return hits;
}

QList<TextRange> acrossWhitespace(const QString& q, const QString& text) {
    QStringList words = q.split(u' ', Qt::SkipEmptyParts);
    for (QString& word : words) word = QRegularExpression::escape(word);
    // Unicode properties: \s takes the no-break space and the line separator too.
    const QRegularExpression pattern(
        words.join(QStringLiteral("\\s+")),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.isValid()) return {};
    QList<TextRange> hits;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        hits.append({match.capturedStart(), match.capturedEnd()});
    }
    return hits;
}

// The words of a text as the Unicode word rules find them (punctuation and spaces are not words).
QList<TextRange> words(const QString& text) {
    QList<TextRange> found;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = -1;
    for (qsizetype at = finder.position(); at >= 0; at = finder.toNextBoundary()) {
        const auto reasons = finder.boundaryReasons();
        if (start >= 0 && (reasons & QTextBoundaryFinder::EndOfItem)) {
            found.append({start, at});
            start = -1;
        }
        if (reasons & QTextBoundaryFinder::StartOfItem) start = at;
    }
    return found;
}

}  // namespace

std::optional<QString> normalized(const QString& query) {
    QStringList pieces;
    qsizetype start = -1;
    for (qsizetype at = 0; at <= query.size();) {
        const bool end = at == query.size();
        const auto [c, next] =
            end ? std::pair<char32_t, qsizetype>{0, at + 1} : CodePoints::at(query, at);
        const bool space = !end && QChar::isSpace(c);
        if ((end || space) && start >= 0) {
            pieces.append(query.mid(start, at - start));
            start = -1;
        } else if (!end && !space && start < 0) {
            start = at;
        }
        at = next;
    }
    if (pieces.isEmpty()) return std::nullopt;
    return pieces.join(u' ');
}

QList<TextRange> ranges(const QString& query, const QString& text) {
    const auto q = normalized(query);
    if (!q || text.isEmpty()) return {};
    if (auto hits = literal(*q, text); !hits.isEmpty()) return hits;
    if (!q->contains(u' ')) return {};
    return acrossWhitespace(*q, text);
}

QList<QRectF> readingOrder(QList<QRectF> rects) {
    if (rects.isEmpty()) return rects;
    // Comparing every pair by "same line, else higher first" is not transitive (a may share a
    // line with b and b with c while a and c do not), which no sort may be given. Lines are made
    // first instead: top to bottom, each line anchored at its highest rectangle.
    std::stable_sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) {
        return a.center().y() < b.center().y();
    });
    QList<QRectF> ordered;
    ordered.reserve(rects.size());
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= rects.size(); ++i) {
        const QRectF& anchor = rects[lineStart];
        const bool sameLine =
            i < rects.size() && std::abs(rects[i].center().y() - anchor.center().y()) <
                                    0.5 * std::min(rects[i].height(), anchor.height());
        if (sameLine) continue;
        const auto first = rects.begin() + lineStart, last = rects.begin() + i;
        std::stable_sort(first, last,
                         [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
        ordered.append(QList<QRectF>(first, last));
        lineStart = i;
        if (i == rects.size()) break;
    }
    return ordered;
}

QList<TextRange> relatedRanges(const QString& query, const QString& text,
                               const RelatedWords& table) {
    const auto q = normalized(query);
    if (!q || q->contains(u' ')) return {};
    const auto related = table.matcher(*q);
    if (!related) return {};
    const QString self = RelatedWords::clean(*q);
    QList<TextRange> found;
    for (const TextRange& word : words(text)) {
        const QString candidate = text.mid(word.start, word.length());
        if (RelatedWords::clean(candidate) == self) continue;
        if ((*related)(candidate)) found.append(word);
    }
    return found;
}

}  // namespace TextFinder
