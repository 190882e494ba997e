#include "core/text/RelatedWords.h"
#include "core/text/TextFinder.h"

#include <gtest/gtest.h>

namespace {

using Ranges = QList<TextRange>;

TEST(TextFinder, Normalized) {
    const struct {
        QString query;
        std::optional<QString> expected;
    } cases[] = {
        {"  big\n  fish  ", "big fish"},
        {" \t  \t", std::nullopt},
        {"", std::nullopt},
        {"Fish", "Fish"},                                        // case stays
        {QString::fromUtf8("new\u2003\u2028york"), "new york"},  // Unicode spaces and breaks
        {QString::fromUtf8("a\u00a0b"), "a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFinder::normalized(c.query), c.expected) << c.query.toStdString();
    }
}

TEST(TextFinder, Ranges) {
    const struct {
        QString query, text;
        Ranges expected;
    } cases[] = {
        {"aa", "aaaa", {{0, 2}, {2, 4}}},  // never overlapping
        {"cafe", QString::fromUtf8("Café or CAFE"), {{0, 4}, {8, 12}}},
        {"naive", QString::fromUtf8("na\u00efve"), {{0, 5}}},
        // A decomposed accent goes with its letter.
        {"cafe", QString::fromUtf8("cafe\u0301!"), {{0, 5}}},
        {QString::fromUtf8("caf\u00e9"), "CAFE", {{0, 4}}},
        {"new york", "New\nYork", {{0, 8}}},      // through the whitespace pattern
        {"new  york", "New \n York", {{0, 10}}},  // the query is normalised first
        {"naive cafe", QString::fromUtf8("na\u00efve\ncaf\u00e9"), {}},  // diacritics count there
        {"a+b c", "a+b\nc and aab c", {{0, 5}}},                         // escaped: + is literal
        // Any white space of the text: no-break space, line and paragraph separators, ideographic.
        {"new york", QString::fromUtf8("New\u00a0York"), {{0, 8}}},
        {"new york", QString::fromUtf8("New\u2028York"), {{0, 8}}},
        {"new york", QString::fromUtf8("New \u2029\u3000York"), {{0, 10}}},
        // And of the query, which is split wherever it has white space.
        {QString::fromUtf8("new\u00a0york"), "New York", {{0, 8}}},
        {"(x", "f(x) (x", {{1, 3}, {5, 7}}},
        {"fish", "", {}},
        {"   ", "anything", {}},
        {"fish", "Salmon", {}},  // one word: no pattern pass
        {QString::fromUtf8("\U0001F600"), QString::fromUtf8("a\U0001F600b"), {{1, 3}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFinder::ranges(c.query, c.text), c.expected)
            << c.query.toStdString() << " in " << c.text.toStdString();
    }
}

TEST(TextFinder, ReadingOrder) {
    // Same line (centres 4 apart, heights 20): left to right though the right one sits higher.
    EXPECT_EQ(TextFinder::readingOrder({QRectF(100, 10, 50, 20), QRectF(0, 14, 50, 20)}),
              (QList<QRectF>{QRectF(0, 14, 50, 20), QRectF(100, 10, 50, 20)}));
    // Different lines: top to bottom whatever the x.
    EXPECT_EQ(TextFinder::readingOrder({QRectF(0, 50, 50, 20), QRectF(300, 10, 50, 20)}),
              (QList<QRectF>{QRectF(300, 10, 50, 20), QRectF(0, 50, 50, 20)}));
    // Equal places keep their order.
    EXPECT_EQ(TextFinder::readingOrder({QRectF(5, 5, 10, 10), QRectF(5, 5, 10, 10.0001)}),
              (QList<QRectF>{QRectF(5, 5, 10, 10), QRectF(5, 5, 10, 10.0001)}));
    EXPECT_TRUE(TextFinder::readingOrder({}).isEmpty());
}

// "Same line, else higher first" is not transitive here: a ~ b and b ~ c, but c is a line below
// a. The order must still be a proper one: every rectangle once, stable for every input order.
TEST(TextFinder, ReadingOrderWhereTheLineTestIsNotTransitive) {
    const QRectF a(200, 0, 40, 20), b(0, 8, 40, 20), c(100, 16, 40, 20);
    const QList<QRectF> expected{b, a, c};  // a's line holds b; c starts the next
    QList<QRectF> input{a, b, c};
    std::sort(input.begin(), input.end(), [](auto& l, auto& r) { return l.x() < r.x(); });
    do {
        EXPECT_EQ(TextFinder::readingOrder(input), expected);
    } while (std::next_permutation(input.begin(), input.end(),
                                   [](auto& l, auto& r) { return l.x() < r.x(); }));
    // Many rectangles in a staircase: no crash, nothing lost.
    QList<QRectF> stairs;
    for (int i = 0; i < 500; ++i) stairs.append(QRectF((i * 37) % 400, i * 3, 30, 20));
    const auto ordered = TextFinder::readingOrder(stairs);
    EXPECT_EQ(ordered.size(), stairs.size());
    for (const QRectF& r : stairs) EXPECT_TRUE(ordered.contains(r));
}

}  // namespace
