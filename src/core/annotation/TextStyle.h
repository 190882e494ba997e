#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <optional>

enum class TextAlign { left = 0, center = 1, right = 2 };
inline constexpr std::array<TextAlign, 3> allTextAligns{TextAlign::left, TextAlign::center,
                                                        TextAlign::right};
std::optional<TextAlign> textAlignFrom(int raw);

// How a text block is set off from the picture behind it.
enum class TextLook { plain = 0, outline = 1, label = 2, shadow = 3 };
inline constexpr std::array<TextLook, 4> allTextLooks{TextLook::plain, TextLook::outline,
                                                      TextLook::label, TextLook::shadow};
std::optional<TextLook> textLookFrom(int raw);
QString name(TextLook look);

// A face the font list offers: the name shown and the PostScript name stored (none: the
// system font).
struct FontFace {
    QString name;
    std::optional<QString> postScript;
};

// Everything needed to measure and draw text in one style and colour. The stroke width is in
// per cent of the font size: negative fills and strokes (synthetic bold), positive only strokes.
// Obliqueness is the slant of synthetic italic (x moves by obliqueness × height above baseline).
struct TextAttributes {
    QFont font;
    QColor color;
    TextAlign align = TextAlign::left;
    std::optional<qreal> strokeWidth;
    std::optional<QColor> strokeColor;
    std::optional<qreal> obliqueness;

    bool operator==(const TextAttributes&) const = default;
};

struct TextStyle {
    std::optional<QString> font;  // PostScript name; none is the system font
    bool bold = false;
    bool italic = false;
    TextAlign align = TextAlign::left;
    TextLook look = TextLook::plain;

    bool operator==(const TextStyle&) const = default;

    static const std::array<FontFace, 8> fonts;
    static const std::array<qreal, 11> sizes;

    // The font list's name for this style's face ("System" when it is not in the list).
    QString fontName() const;

    // The font at a size in points (one point is one font pixel, whatever the device).
    QFont qFont(qreal size) const;

    TextAttributes attributes(qreal size, const QColor& color) const;

    // Registers every .ttf/.otf file of a folder (any case of the extension) for this process so
    // that styles find them by PostScript name. A missing folder or a bad file is passed over
    // silently.
    static void registerBundledFonts(const std::optional<QString>& folder);
    // Registers the colour emoji font that every style sets its emoji in (TextLayout). The file
    // is read as glyphs are needed, not held whole. A missing or bad file leaves the desktop's
    // own fallback.
    static void registerEmojiFont(const std::optional<QString>& file);
    // The emoji font's family; empty when none is registered.
    static QString emojiFamily();
};
