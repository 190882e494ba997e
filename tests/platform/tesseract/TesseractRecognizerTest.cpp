/*
 * Draws known text into pictures, has Tesseract read them and compares the lines, their order and
 * their boxes with what was drawn. The plain reading tests share one recognizer through read(),
 * which turns an error into a test failure and an empty list. Tests that release the recognizer or
 * change its languages use one of their own, so the shared one keeps its state whatever order the
 * tests run in.
 */
#include "platform/tesseract/TesseractRecognizer.h"

#include "core/text/TextFinder.h"
#include "core/text/TextObservation.h"

#include "TextPicture.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

using Text = PlacedText;

// The default of 30 pixels is also the size at which the substring test measures its letters;
// change both together.
QImage picture(QSize size, const QList<Text>& texts, int pixelSize = 30) {
    return textPicture(size, texts, pixelSize);
}

// The recognizer is slow to set up; one for the whole suite, as the application keeps one.
TesseractRecognizer& recognizer() {
    // Built at the first call, so a run that never reads a picture does not pay for it.
    static TesseractRecognizer shared;
    return shared;
}

QList<TextObservation> read(const QImage& image) {
    auto lines = recognizer().recognize(image);
    // Not fatal, so the caller goes on with an empty list, but the test has failed already. A test
    // that expects no lines therefore cannot pass because of an error.
    if (!lines) ADD_FAILURE() << lines.failure().message.toStdString();
    return lines ? lines.value() : QList<TextObservation>();
}

TEST(TesseractRecognizer, TwoColumnsInReadingOrder) {
    const QStringList left{"The quick brown fox", "jumps over the lazy", "dog while the cat",
                           "sleeps on a warm mat", "near the open door"};
    const QStringList right{"Meanwhile a small bird", "sings in the garden", "and the old tree",
                            "sways in the wind", "under a grey sky"};
    QList<Text> texts;
    QStringList expected;  // lines top to bottom, a row's left line before its right line
    for (int i = 0; i < 5; ++i) {
        // Both columns share their baselines, from 80 for the first row to 80 + 50 * 4 = 280 for
        // the last, with a wide gap between them. Lines joined across the gap would give 6 instead
        // of 5 * 2 + 1 = 11.
        texts.append({left[i], {40, 80.0 + 50 * i}});
        texts.append({right[i], {760, 80.0 + 50 * i}});
        expected << left[i] << right[i];
    }
    texts.append({"A footer across the whole page", {40, 400}});
    expected << "A footer across the whole page";
    const QList<TextObservation> lines = read(picture({1400, 440}, texts));
    // Each column's line is a line of its own.
    EXPECT_EQ(lines.size(), 11);
    EXPECT_EQ(ReadingOrder::text(lines).toStdString(), expected.join(u'\n').toStdString());
    for (const TextObservation& line : lines) {
        // One entry for each UTF-16 unit of the text, so an index into one is valid in the other.
        EXPECT_EQ(line.characters.size(), line.text.size());
        // Boxes are fractions of the picture, not pixels.
        EXPECT_TRUE(QRectF(0, 0, 1, 1).contains(line.box));
    }
}

TEST(TesseractRecognizer, BoxOfASubstringIsTheSubstring) {
    // "year" inside "year," and again inside "yearly": the box spans the four letters only.
    const QImage image = picture({1200, 120}, {{"This year, yearly reports", {30, 70}}});
    const QList<TextObservation> lines = read(image);
    ASSERT_EQ(lines.size(), 1);
    const TextObservation& line = lines[0];
    ASSERT_EQ(line.text, "This year, yearly reports");
    // The hits start at 5, after "This ", and at 11, after "This year, ".
    const auto hits = TextFinder::ranges("year", line.text);
    ASSERT_EQ(hits.size(), 2);

    // Where the letters really are: each word drawn alone gives its ink.
    QFont font("DejaVu Sans");
    // Must match the size the picture was drawn at, or the expected edges are off.
    font.setPixelSize(30);
    const QFontMetricsF metrics(font);
    // The advance of the text before the word gives the pen's position, counted from x = 30 where
    // the line was drawn. The tight rectangle then gives the ink, which starts and ends a little
    // off the pen.
    const auto inkOf = [&](const QString& before, const QString& word) {
        const qreal left = 30 + metrics.horizontalAdvance(before);
        const QRectF tight = metrics.tightBoundingRect(word);
        return std::pair<qreal, qreal>{left + tight.left(), left + tight.right()};
    };
    const std::pair<qreal, qreal> expected[] = {inkOf("This ", "year"),
                                                inkOf("This year, ", "year")};
    for (int i = 0; i < 2; ++i) {
        const auto box = line.boxOf(hits[i]);
        ASSERT_TRUE(box);
        // Fractions times the width give pixels: 0.1 of 1200 is 120. The tolerance of 3 pixels is
        // less than a letter's width here, so a box that took in the comma or "ly" would fail.
        const qreal left = box->left() * image.width(), right = box->right() * image.width();
        EXPECT_NEAR(left, expected[i].first, 3) << "hit " << i;
        EXPECT_NEAR(right, expected[i].second, 3) << "hit " << i;
    }
}

TEST(TesseractRecognizer, NothingToRead) {
    // A blank picture, a null image and one too small for any letter all count as read with no
    // lines, not as errors.
    EXPECT_TRUE(read(picture({400, 300}, {})).isEmpty());
    EXPECT_TRUE(read(QImage()).isEmpty());
    EXPECT_TRUE(read(picture({2, 2}, {})).isEmpty());
}

TEST(TesseractRecognizer, SetUpAgainAfterRelease) {
    TesseractRecognizer own;
    const QImage image = picture({600, 100}, {{"Released and read again", {20, 60}}});
    // The second round starts from a released recognizer, so recognize() has to set itself up
    // again without being told.
    for (int round = 0; round < 2; ++round) {
        const auto lines = own.recognize(image);
        ASSERT_TRUE(lines);
        ASSERT_EQ(lines->size(), 1);
        EXPECT_EQ(lines->at(0).text, "Released and read again");
        own.release();
    }
}

// German with umlauts and ß reads exactly once German is chosen, and English again after.
TEST(TesseractRecognizer, ReadsTheLanguagesItIsGiven) {
    // Looks at one fixed path, so the test is also skipped where the data is installed elsewhere.
    if (!QFile::exists(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/deu.traineddata")))
        GTEST_SKIP() << "needs Tesseract's German data (tesseract-ocr-deu, which the test setup "
                        "installs)";
    TesseractRecognizer own;
    const QStringList german{QStringLiteral("Größere Straßen führen über Brücken"),
                             QStringLiteral("Äpfel und Öl für die Küche")};
    const QImage image = picture({900, 160}, {{german[0], {20, 60}}, {german[1], {20, 120}}});
    own.setLanguages({QStringLiteral("deu"), QStringLiteral("eng")});
    const auto lines = own.recognize(image);
    ASSERT_TRUE(lines) << lines.failure().message.toStdString();
    ASSERT_EQ(lines->size(), 2);
    EXPECT_EQ(lines->at(0).text.toStdString(), german[0].toStdString());
    EXPECT_EQ(lines->at(1).text.toStdString(), german[1].toStdString());

    // Switched without a release() in between: the new choice must replace a recognizer that is
    // already set up.
    own.setLanguages({QStringLiteral("eng")});
    const auto english = own.recognize(picture({600, 100}, {{"Read in English again", {20, 60}}}));
    ASSERT_TRUE(english);
    EXPECT_EQ(english->at(0).text, "Read in English again");
    // A language without data says so.
    own.setLanguages({QStringLiteral("xyz")});
    // The picture was read well before, so only the language can be the cause. setLanguages()
    // returns nothing that is checked; the error comes with the next recognize().
    const auto missing = own.recognize(image);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().message, "Tesseract's data for xyz could not be loaded.");
}

}  // namespace
