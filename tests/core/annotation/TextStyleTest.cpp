/*
 * Checks how a text style turns a font's PostScript name, bold and italic flags into a font,
 * drawing attributes and a measured box. The fixture's tests rely on the bundled fonts being
 * registered once before the first of them runs. The contrast test needs no fonts, and the
 * registration test builds its own font directory. Font registration lasts for the whole process,
 * so a face made known by one test stays known to those after it.
 */
#include "core/annotation/Annotation.h"
#include "core/annotation/TextStyle.h"

#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString fonts = QStringLiteral(KELVANE_FONTS_DIR);

TextStyle face(const char* postScript, bool bold = false, bool italic = false) {
    TextStyle style;
    style.font = QString::fromLatin1(postScript);
    style.bold = bold;
    style.italic = italic;
    return style;
}

class TextStyleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TextStyle::registerBundledFonts(fonts); }
};

}  // namespace

TEST_F(TextStyleTest, FontNames) {
    EXPECT_EQ(TextStyle().fontName(), "System");
    EXPECT_EQ(face("Anton-Regular").fontName(), "Anton");
    EXPECT_EQ(face("Poppins-SemiBold").fontName(), "Poppins SemiBold");
    // An unknown face is reported under the same name as no face at all.
    EXPECT_EQ(face("Nobody-Regular").fontName(), "System");
    EXPECT_EQ(TextStyle::sizes.size(), 11u);
    EXPECT_EQ(name(TextLook::label), "Label");
    EXPECT_EQ(textLookFrom(4), std::nullopt);
    EXPECT_EQ(textAlignFrom(2), TextAlign::right);
}

TEST_F(TextStyleTest, EveryBundledFaceIsFoundByItsPostScriptName) {
    for (const FontFace& entry : TextStyle::fonts) {
        // An entry without a PostScript name has nothing to look up.
        if (!entry.postScript) continue;
        // QFontInfo reports the font really matched, while QFont::family() would only echo the
        // requested name, even if registration had failed.
        const QFontInfo info(face(entry.postScript->toLatin1()).qFont(30));
        EXPECT_EQ(info.family(), entry.name) << entry.postScript->toStdString();
    }
    // A face that is not there falls back to the plain system font, semibold.
    const QFont fallback = face("Nobody-Regular").qFont(30);
    EXPECT_EQ(fallback.family(), QFont().family());
    EXPECT_EQ(fallback.weight(), QFont::DemiBold);
    EXPECT_EQ(fallback.pixelSize(), 30);
}

TEST_F(TextStyleTest, SyntheticBoldAndItalic) {
    const QColor blue(Qt::blue);
    // System font: bold is a real weight, italic is always synthetic.
    TextStyle system;
    system.bold = true;
    system.italic = true;
    const TextAttributes plain = system.attributes(20, blue);
    EXPECT_EQ(plain.font.weight(), QFont::Bold);
    EXPECT_EQ(plain.strokeWidth, std::nullopt);
    EXPECT_EQ(plain.obliqueness, 0.2);

    // Anton has neither a bold nor an italic member.
    const TextAttributes anton = face("Anton-Regular", true, true).attributes(20, blue);
    // With no bold member to switch to, boldness is carried by a stroke in the text's own colour.
    // Without the flags, stroke and slant stay unset rather than zero.
    EXPECT_EQ(anton.strokeWidth, -4.5);
    EXPECT_EQ(anton.strokeColor, blue);
    EXPECT_EQ(anton.obliqueness, 0.2);
    EXPECT_EQ(anton.color, blue);

    const TextAttributes regular = face("Anton-Regular").attributes(20, blue);
    EXPECT_EQ(regular.strokeWidth, std::nullopt);
    EXPECT_EQ(regular.obliqueness, std::nullopt);
}

TEST_F(TextStyleTest, TextBoxes) {
    Annotation text{Annotation::Text{}, QColor(Qt::black), 2, TextStyle()};
    const QRectF empty = text.textRect("", QPointF(10, 20), 22);
    // Empty text is measured as a single space, so its box keeps a width and a line's height.
    EXPECT_EQ(empty, text.textRect(" ", QPointF(10, 20), 22));
    EXPECT_GT(empty.width(), 0);
    EXPECT_GT(empty.height(), 0);
    EXPECT_EQ(empty.topLeft(), QPointF(10, 20));

    const QRectF one = text.textRect("Kelvane", QPointF(0, 0), 22);
    const QRectF two = text.textRect("Kelvane\nKelvane", QPointF(0, 0), 22);
    EXPECT_EQ(two.width(), one.width());
    EXPECT_NEAR(two.height(), 2 * one.height(), 1);
    EXPECT_EQ(one.width(), std::ceil(one.width()));

    text.style.italic = true;
    // The slant's extra width is added after rounding up to whole points: 0.2 × 22 = 4.4 more, so
    // an italic box is no longer a whole number wide.
    EXPECT_DOUBLE_EQ(text.textRect("Kelvane", QPointF(0, 0), 22).width(), one.width() + 0.2 * 22);
}

TEST(TextContrast, LightColoursGetNearBlack) {
    // Built from the same fractions because QColor compares 16-bit channels: QColor(28, 28, 31)
    // looks alike but would not be equal.
    const QColor nearBlack = QColor::fromRgbF(0.11f, 0.11f, 0.12f, 1);
    EXPECT_EQ(Annotation::contrast(Qt::yellow), nearBlack);
    EXPECT_EQ(Annotation::contrast(Qt::red), QColor(Qt::white));
    EXPECT_EQ(Annotation::contrast(QColor::fromRgbF(0.5, 0.5, 0.5)), QColor(Qt::white));
    EXPECT_EQ(Annotation::contrast(QColor::fromHsvF(0.5, 0.1, 1)), nearBlack);
}

// A bundled font under a PostScript name of our own, so that no earlier registration in this
// process has made it known already.
QByteArray renamedPacifico() {
    QFile file(fonts + "/Pacifico-Regular.ttf");
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    const QString from = "Pacifico-Regular", to = "Pacifico-Capital";
    // Both names are 16 characters long, so the replacement shifts no byte and the offsets inside
    // the font file stay valid.
    bytes.replace(from.toLatin1(), to.toLatin1());
    // Font files also store names as big-endian UTF-16: "P" becomes the bytes 00 50. Writing a
    // zero high byte is enough for these ASCII names.
    const auto utf16 = [](const QString& text) {
        QByteArray big;
        for (QChar c : text) big.append(char(0)).append(char(c.unicode()));
        return big;
    };
    bytes.replace(utf16(from), utf16(to));
    return bytes;
}

TEST(FontRegistration, TakesFontFilesOfAnyCaseAndIgnoresTheRest) {
    QTemporaryDir dir;
    QFile font(dir.filePath("PACIFICO.TTF"));
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.write(renamedPacifico());
    font.close();
    QFile text(dir.filePath("notes.ttf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a font at all\n");
    text.close();
    QFile readme(dir.filePath("readme.txt"));
    ASSERT_TRUE(readme.open(QIODevice::WriteOnly));

    // The name must be unknown at first, or the last check would prove nothing about this
    // directory.
    EXPECT_EQ(face("Pacifico-Capital").qFont(20).family(), QFont().family());
    TextStyle::registerBundledFonts(dir.filePath("missing"));
    TextStyle::registerBundledFonts(std::nullopt);
    TextStyle::registerBundledFonts(dir.path());
    // Only the PostScript name was altered, so the family is still Pacifico.
    EXPECT_EQ(QFontInfo(face("Pacifico-Capital").qFont(20)).family(), "Pacifico");
}
