#include "core/text/PersonalInfo.h"

#include <gtest/gtest.h>

namespace {

// What was found, as the texts of the ranges in order.
QStringList found(const QString& text, const QStringList& keywords = {}) {
    QStringList parts;
    for (const TextRange& r : PersonalInfo::ranges(text, keywords)) {
        parts.append(text.mid(r.start, r.length()));
    }
    return parts;
}

TEST(PersonalInfo, Ranges) {
    const struct {
        QString text;
        QStringList keywords;
        QStringList expected;
    } cases[] = {
        {"Write to ann.lee+work@mail.example.co.uk today", {}, {"ann.lee+work@mail.example.co.uk"}},
        {"Call +1 (555) 123-4567 now", {}, {"+1 (555) 123-4567"}},  // 11 digits
        {"Call 555 123 4567", {}, {"555 123 4567"}},
        {"Room 12 345 678", {}, {"12 345 678"}},  // the shortest phone: 2-3-3 digits
        {"v1.2.3 and 2024-1-15", {}, {}},         // versions and dates are not phones
        {"order 5551234567", {}, {}},             // no separators: not a phone
        {"Card 4111 1111 1111 1111 ok", {}, {"4111 1111 1111 1111"}},
        {"Card 4111 1111 1111 1112 no", {}, {}},  // fails Luhn
        {"Twelve 411111111111", {}, {}},          // 12 digits: never a card
        {"Card 4111-1111-1111-1111", {}, {"4111-1111-1111-1111"}},
        {"Card 4111 1111 1111 1111 1", {}, {}},  // 17 digits, Luhn fails
        {"SSN 078-05-1120.", {}, {"078-05-1120"}},
        {"ID 9078-05-1120", {}, {}},  // a digit before
        {"Acme and ACME and acme", {"  Acme\t"}, {"Acme", "ACME", "acme"}},
        {"a b c", {"a", "   ", ""}, {}},                 // one letter, spaces only, empty
        {"x@acme.io", {"acme"}, {"x@acme.io", "acme"}},  // duplicates kept
        // As recognition reads terminals: spaces after full stops, a doubled @.
        {"for jane. doe10@example. com, call", {}, {"jane. doe10@example. com"}},
        {"for jane.doe3@@example.com, call", {}, {"jane.doe3@@example.com"}},
        {"see bob @ home. Or not", {}, {}},
        {"for jane.doe6Gexample.com, call", {}, {"jane.doe6Gexample.com"}},
        {"for jane.doe28@Gexample.com, call",
         {},
         {"jane.doe28@Gexample.com", "jane.doe28@Gexample.com"}},
        {"Visit www.Google.com or fooGbar.com", {}, {}},  // a capital G in a name is no @
        {"aaaa", {"aa"}, {"aa", "aa"}},                   // keyword hits never overlap
    };
    for (const auto& c : cases) {
        EXPECT_EQ(found(c.text, c.keywords), c.expected) << c.text.toStdString();
    }
}

TEST(PersonalInfo, Luhn) {
    EXPECT_TRUE(PersonalInfo::luhn({7, 9, 9, 2, 7, 3, 9, 8, 7, 1, 3}));
    EXPECT_FALSE(PersonalInfo::luhn({7, 9, 9, 2, 7, 3, 9, 8, 7, 1, 4}));
    EXPECT_TRUE(PersonalInfo::luhn({}));
}

}  // namespace
