#include "core/annotation/EmojiRuns.h"

#include <gtest/gtest.h>

namespace {

using Runs = std::vector<std::pair<qsizetype, qsizetype>>;

bool everything(char32_t) {
    return true;
}

TEST(EmojiRuns, FindsWholePicturesAndLeavesTheLettersDigitsAndSpaces) {
    const struct {
        const char* text;
        Runs runs;
    } cases[] = {
        {"plain text 123", {}},
        {"Hi \U0001F600!", {{3, 5}}},
        {"\U0001F600\U0001F41F", {{0, 4}}},                        // neighbours are one run
        {"a \U0001F44D\U0001F3FD b", {{2, 6}}},                    // a skin tone
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", {{0, 8}}},  // a family, joined
        {"\U0001F1EB\U0001F1F7", {{0, 4}}},                        // a flag
        {"1\uFE0F\u20E3 and 2", {}},                               // a keycap stays with the face
        {"\u2764\uFE0F \u2764", {{0, 2}}},   // a heart asked for as an emoji; the bare one is text
        {"\U0001F600\uFE0E", {}},            // a smiley asked for as text
        {"end \U0001F600\u200D", {{4, 6}}},  // a joiner with nothing after it
        {"\xF0\x9F", {}},                    // half a character
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmojiRuns::find(QString::fromUtf8(c.text), everything), c.runs) << c.text;
}

TEST(EmojiRuns, WhatTheFontLacksStaysWithTheFace) {
    const auto noFish = [](char32_t c) { return c != 0x1F41F; };
    EXPECT_EQ(EmojiRuns::find(QString::fromUtf8("\U0001F600\U0001F41F\U0001F600"), noFish),
              (Runs{{0, 2}, {4, 6}}));
    // A lone surrogate reads as itself, never past the end.
    const QString lone = QString(QChar(0xD83D)) + QStringLiteral("x");
    EXPECT_TRUE(EmojiRuns::find(lone, everything).empty());
}

}  // namespace
