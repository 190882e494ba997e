/*
 * Checks how file name patterns become names: fields are filled from a moment and a counter,
 * unusable patterns are refused, and a taken name leads on to the next free one. Which paths are
 * taken comes from a callback, so the tests need no real files.
 */
#include "core/saving/SaveName.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The minute 5 has one digit, so the expected "14.05.11" also proves zero padding.
const QDateTime moment(QDate(2026, 12, 18), QTime(14, 5, 11));

TEST(SaveName, PatternsExpandTheirFieldsOrSayWhyNot) {
    EXPECT_EQ(SaveName::expand(SaveName::defaultPattern, moment, 1),
              "Kelvane 2026-12-18 at 14.05.11");
    EXPECT_EQ(SaveName::expand("shot {n} of {dd}.{MM}", moment, 7), "shot 7 of 18.12");
    const struct {
        const char* pattern;
        bool fine;
    } cases[] = {
        {"Kelvane {yyyy}-{MM}-{dd} at {HH}.{mm}.{ss}", true},
        {"{n}", true},
        {"plain", true},
        {"{year}", false},   // not a field
        {"a {yyyy", false},  // no partner
        {"a}", false},       // no partner
        {"../up", false},    // a path
        {"sub/{n}", false},  // a path
        {"a..b", false},     // ".."
        {"", false},         // no file
        {"   ", false},      // no file
        {"{}", false},       // an empty field
    };
    for (const auto& c : cases) EXPECT_EQ(SaveName::check(c.pattern).ok(), c.fine) << c.pattern;
}

TEST(SaveName, TakenNamesGetANumberOrCountTheCounterUp) {
    QSet<QString> taken{"/pics/Kelvane 2026-12-18 at 14.05.11.png",
                        "/pics/Kelvane 2026-12-18 at 14.05.11 2.png", "/pics/shot 1.jpg"};
    // Captures the set by reference, so it must outlive every call.
    const auto exists = [&](const QString& path) { return taken.contains(path); };
    // The plain name and the one ending in 2 are both taken, which leaves 3.
    EXPECT_EQ(SaveName::freePath("/pics", SaveName::defaultPattern, "png", moment, exists).value(),
              "/pics/Kelvane 2026-12-18 at 14.05.11 3.png");
    // With {n} in the pattern the counter itself moves from 1 to 2, and no number is appended.
    EXPECT_EQ(SaveName::freePath("/pics", "shot {n}", "jpg", moment, exists).value(),
              "/pics/shot 2.jpg");
    EXPECT_EQ(SaveName::freePath("/pics", "new", "png", moment, exists).value(), "/pics/new.png");
    // A refused pattern, and a folder where every name is taken, say so.
    EXPECT_FALSE(SaveName::freePath("/pics", "../x", "png", moment, exists).ok());
    const auto full = SaveName::freePath("/pics", "x", "png", moment, [](auto&) { return true; });
    // Must stop here on success, as the next line reads the failure.
    ASSERT_FALSE(full.ok());
    EXPECT_TRUE(full.failure().message.contains("taken"));
}

}  // namespace
