// Text matching, personal information and reading order on arbitrary input: the bytes are UTF-16
// (lone surrogates included), split into a query and a text at the first zero; rectangles are made
// from them too.
#include "core/text/PersonalInfo.h"
#include "core/text/TextFinder.h"
#include "core/text/TextObservation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    const QString all(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    const qsizetype zero = all.indexOf(QChar(0));
    const QString query = zero < 0 ? all : all.left(zero);
    const QString text = zero < 0 ? all : all.mid(zero + 1);

    if (const auto q = TextFinder::normalized(query)) check(!q->isEmpty());
    qsizetype end = 0;
    for (const TextRange& r : TextFinder::ranges(query, text)) {
        check(r.start >= end && r.end > r.start && r.end <= text.size());
        end = r.end;
    }

    for (const TextRange& r : PersonalInfo::ranges(text, {query, query.left(3)})) {
        check(r.start >= 0 && r.end > r.start && r.end <= text.size());
    }

    // Rectangles and lines from the numbers in the input.
    QList<QRectF> rects;
    QList<TextObservation> lines;
    for (qsizetype i = 0; i + 3 < all.size() && rects.size() < 200; i += 4) {
        const QRectF r(all[i].unicode() % 500, all[i + 1].unicode() % 500,
                       all[i + 2].unicode() % 60, all[i + 3].unicode() % 60);
        rects.append(r);
        const QRectF unit(r.x() / 500, r.y() / 500, r.width() / 500, r.height() / 500);
        lines.append({text.left(i % 7), unit, QList<QRectF>(i % 7, unit)});
    }
    const QList<QRectF> ordered = TextFinder::readingOrder(rects);
    check(ordered.size() == rects.size());
    for (const QRectF& r : rects) check(ordered.count(r) == rects.count(r));
    (void)ReadingOrder::text(lines);
    for (const TextObservation& line : lines) {
        (void)line.boxOf({qsizetype(size % 5) - 1, qsizetype(size % 9)});
    }
    return 0;
}
