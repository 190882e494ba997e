#include "core/text/InkColumns.h"
#include "core/text/TextObservation.h"

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TextObservation line(const QString& text, qreal x, qreal centreY, qreal height = 0.02) {
    return {text, QRectF(x, centreY - height / 2, 0.2, height), {}};
}

TEST(ReadingOrder, LinesAndWords) {
    // y is up: a larger centre is higher. Centres 0.005 apart share a line; 0.02 apart do not.
    const QList<TextObservation> found{line("world", 0.5, 0.800), line("Hello", 0.1, 0.805),
                                       line("second", 0.6, 0.78), line("", 0.0, 0.9),
                                       line("third", 0.0, 0.70)};
    EXPECT_EQ(ReadingOrder::text(found), "Hello\nworld\nsecond\nthird");
    EXPECT_EQ(ReadingOrder::text({}), "");
    // Equal keys keep the reader's order.
    EXPECT_EQ(ReadingOrder::text({line("a", 0.1, 0.5), line("b", 0.1, 0.5)}), "a\nb");
}

TEST(ReadingOrder, NotTransitiveStillOrdered) {
    // a ~ b and b ~ c under the 0.01 rule, but a and c are 0.016 apart.
    const auto a = line("a", 0.5, 0.516), b = line("b", 0.0, 0.508), c = line("c", 0.2, 0.500);
    QList<TextObservation> input{a, b, c};
    for (int turn = 0; turn < 3; ++turn) {
        std::rotate(input.begin(), input.begin() + 1, input.end());
        EXPECT_EQ(ReadingOrder::text(input), "b\na\nc");
    }
}

TEST(TextObservation, BoxOfARange) {
    // "ab c": one box per unit, the space without ink.
    TextObservation o{"ab c",
                      QRectF(0.1, 0.5, 0.4, 0.1),
                      {QRectF(0.1, 0.52, 0.1, 0.05), QRectF(0.2, 0.51, 0.1, 0.07), QRectF(),
                       QRectF(0.4, 0.52, 0.1, 0.05)}};
    EXPECT_EQ(o.boxOf({1, 2}), QRectF(0.2, 0.5, 0.1, 0.1));  // the line's height
    EXPECT_EQ(o.boxOf({0, 4}), QRectF(0.1, 0.5, 0.4, 0.1));
    EXPECT_EQ(o.boxOf({2, 3}), std::nullopt);
    EXPECT_EQ(o.boxOf({3, 9}), std::nullopt);
    EXPECT_EQ(o.boxOf({-1, 2}), std::nullopt);
    EXPECT_EQ(o.boxOf({2, 2}), std::nullopt);
}

// A piece of a line as the reader gives it: boxes in a 1000 × 500 picture's unit square, one
// character 10 pixels wide, the line 20 high, its top `top` pixels from the picture's top.
TextObservation piece(const QString& text, qreal left, qreal top, qreal height = 20) {
    const auto unit = [](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(x / 1000, 1 - (y + h) / 500, w / 1000, h / 500);
    };
    TextObservation o{text, unit(left, top, 10 * text.size(), height), {}};
    for (qsizetype i = 0; i < text.size(); ++i)
        o.characters.append(text[i] == u' ' ? QRectF() : unit(left + 10 * i, top, 10, height));
    return o;
}

TEST(ReadingOrder, PiecesOfOneLineAreJoinedAgain) {
    const QList<TextObservation> read{
        piece("com, call", 235, 100),  // the end of the first line, read as a column
        piece("mail jane.doe@example.", 0, 100),
        piece("far away", 700, 100),  // on the same row, but another window's
        piece("next line", 0, 125),
        piece("tall", 245, 60, 120),  // overlaps in height, but is no line's piece
    };
    const QList<TextObservation> lines = ReadingOrder::joined(read, 2.0);
    QStringList texts;
    for (const TextObservation& line : lines) texts << line.text;
    texts.sort();
    EXPECT_EQ(texts,
              (QStringList{"far away", "mail jane.doe@example. com, call", "next line", "tall"}));
    const auto joined = std::find_if(lines.begin(), lines.end(), [](const TextObservation& l) {
        return l.text.startsWith(u"mail");
    });
    ASSERT_NE(joined, lines.end());
    EXPECT_EQ(joined->characters.size(), joined->text.size());
    // A range across the cut has one box over both pieces.
    const qsizetype at = joined->text.indexOf(u"jane");
    const auto box = joined->boxOf({at, joined->text.indexOf(u",")});
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->left() * 1000, 50, 0.01);
    EXPECT_NEAR(box->right() * 1000, 265, 0.01);
}

TEST(TextObservation, PlacedInThePartItWasReadFrom) {
    // Read from the right half's lower quarter of a picture (y is up).
    const TextObservation read{
        "ab", QRectF(0.5, 0.5, 0.5, 0.5), {QRectF(0.5, 0.5, 0.25, 0.5), QRectF()}};
    const TextObservation placed = read.placedIn(QRectF(0.5, 0, 0.5, 0.25));
    EXPECT_EQ(placed.box, QRectF(0.75, 0.125, 0.25, 0.125));
    EXPECT_EQ(placed.characters, (QList<QRectF>{QRectF(0.75, 0.125, 0.125, 0.125), QRectF()}));
    EXPECT_EQ(placed.text, "ab");
}

QImage word(const QString& text, QColor ink, QColor paper) {
    QImage image(240, 60, QImage::Format_RGB32);
    image.fill(paper);
    QPainter painter(&image);
    QFont font("DejaVu Sans");
    font.setPixelSize(36);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QPointF(10, 44), text);
    painter.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

TEST(InkColumns, OneRunPerLetter) {
    const QImage dark = word("year,", Qt::black, Qt::white);
    const auto runs = InkColumns::characters(dark, dark.rect(), 5);
    ASSERT_TRUE(runs);
    // Runs are separated by clean columns and in order.
    for (qsizetype i = 1; i < runs->size(); ++i)
        EXPECT_GT((*runs)[i].left(), (*runs)[i - 1].right());
    // White on dark gives the same columns.
    const QImage light = word("year,", Qt::white, QColor(30, 30, 30));
    EXPECT_EQ(InkColumns::characters(light, light.rect(), 5), runs);
    // Another count than the runs: no answer.
    EXPECT_FALSE(InkColumns::characters(dark, dark.rect(), 4));
    // A blank box or one outside the picture.
    EXPECT_FALSE(InkColumns::runs(word("", Qt::black, Qt::white), QRect(0, 0, 50, 50)));
    EXPECT_FALSE(InkColumns::runs(dark, QRect(500, 500, 10, 10)));
}

}  // namespace
