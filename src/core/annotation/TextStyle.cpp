/*
 * Turns a style into a concrete QFont and makes up for bold or italic that the family lacks.
 * Registration has to come first: it files each face in a process-wide registry under its
 * PostScript name, and resolve() looks there, so a style whose font is not registered yet is set
 * in the default font. qFont() and attributes() both go through resolve() and therefore agree on
 * the font. The registry and the emoji family each have their own mutex.
 */
#include "core/annotation/TextStyle.h"

#include "core/annotation/FontFile.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>

#include <cmath>
#include <mutex>

// The entry without a PostScript name has to stay first, because fontName() answers with the front
// entry when a style's font is not listed.
const std::array<FontFace, 8> TextStyle::fonts{{
    {QStringLiteral("System"), std::nullopt},
    {QStringLiteral("Poppins SemiBold"), QStringLiteral("Poppins-SemiBold")},
    {QStringLiteral("Bebas Neue"), QStringLiteral("BebasNeue-Regular")},
    {QStringLiteral("Pacifico"), QStringLiteral("Pacifico-Regular")},
    {QStringLiteral("Permanent Marker"), QStringLiteral("PermanentMarker-Regular")},
    {QStringLiteral("Patrick Hand"), QStringLiteral("PatrickHand-Regular")},
    {QStringLiteral("Anton"), QStringLiteral("Anton-Regular")},
    {QStringLiteral("Archivo Black"), QStringLiteral("ArchivoBlack-Regular")},
}};

const std::array<qreal, 11> TextStyle::sizes{12, 14, 16, 18, 22, 28, 34, 42, 54, 72, 96};

// The range test holds as long as the enumerators count up from 0 without gaps: 2 is the last
// valid value, and -1 or 3 gives nothing.
std::optional<TextAlign> textAlignFrom(int raw) {
    if (raw < 0 || raw >= int(allTextAligns.size())) return std::nullopt;
    return TextAlign(raw);
}

std::optional<TextLook> textLookFrom(int raw) {
    if (raw < 0 || raw >= int(allTextLooks.size())) return std::nullopt;
    return TextLook(raw);
}

QString name(TextLook look) {
    switch (look) {
        case TextLook::plain:
            return QStringLiteral("Plain");
        case TextLook::outline:
            return QStringLiteral("Outline");
        case TextLook::label:
            return QStringLiteral("Label");
        case TextLook::shadow:
            return QStringLiteral("Shadow");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new look is not handled.
    return {};
}

namespace {

// A registered face, found again by its PostScript name.
struct Face {
    QString family;
    int weight = QFont::Normal;
    bool italic = false;

    // A face of weight 600 does not count as bold, so a bold style on it still looks for a heavier
    // member or gets the synthetic stroke.
    bool hasBold() const { return weight >= QFont::Bold; }
};

// Lookups hand out copies, so no reference into the hash outlives the lock.
class FaceRegistry {
public:
    void add(const QString& postScript, const Face& face) {
        std::lock_guard lock(mutex_);
        // A second face with the same PostScript name replaces the first.
        faces_.insert(postScript, face);
    }

    std::optional<Face> find(const QString& postScript) const {
        std::lock_guard lock(mutex_);
        const auto it = faces_.constFind(postScript);
        if (it == faces_.cend()) return std::nullopt;
        return *it;
    }

    // The face of the same family with the bold or italic trait turned on; the face itself when
    // the family has no such member.
    Face member(const Face& face, bool bold, bool italic) const {
        std::lock_guard lock(mutex_);
        for (const Face& other : faces_) {
            if (other.family != face.family) continue;
            // A trait asked for must be present, and one not asked for must match the starting
            // face. Asking for bold from an upright 400 accepts an upright 700 but not an italic
            // 700.
            if ((!bold || other.hasBold()) && (!italic || other.italic) &&
                (bold || other.weight == face.weight) && (italic || other.italic == face.italic))
                return other;
        }
        return face;
    }

private:
    mutable std::mutex mutex_;
    QHash<QString, Face> faces_;
};

FaceRegistry& registry() {
    // Built on first use, so it is ready even for a call made while other statics are being set
    // up.
    static FaceRegistry shared;
    return shared;
}

struct EmojiFamily {
    std::mutex mutex;
    QString family;
};

EmojiFamily& emoji() {
    static EmojiFamily shared;
    return shared;
}

void setSize(QFont& font, qreal size) {
    // A size of NaN would pass through the clamp, so non-finite sizes become 12 first. The lower
    // bound matters because a pixel size must be above zero: 0 becomes 1, and 13.5 rounds to 14.
    const int pixels = std::isfinite(size) ? int(std::lround(std::clamp(size, 1.0, 4096.0))) : 12;
    font.setPixelSize(pixels);
    // Outlines are drawn unhinted so a block measures the same on screen and in the picture.
    font.setHintingPreference(QFont::PreferNoHinting);
}

// The font together with the traits it really has, which tells attributes() what is left to
// imitate.
struct Resolved {
    QFont font;
    bool hasBold = false;
    bool hasItalic = false;
};

Resolved resolve(const TextStyle& style, qreal size) {
    std::optional<Face> face = style.font ? registry().find(*style.font) : std::nullopt;
    if (!face) {
        QFont font;
        font.setWeight(style.bold ? QFont::Bold : QFont::DemiBold);
        setSize(font, size);
        // The default font takes its boldness from the weight set above, so a bold style gets no
        // extra stroke; italic is reported as absent and ends up as a slant.
        return {font, style.bold, false};
    }
    if (style.bold) *face = registry().member(*face, true, false);
    // Passing on whether the face is bold now keeps the first step's result: 400 becomes 700, then
    // 700 italic. If no bold was found, the weight has to stay the same.
    if (style.italic) *face = registry().member(*face, face->hasBold(), true);
    QFont font(face->family);
    font.setWeight(QFont::Weight(face->weight));
    font.setItalic(face->italic);
    setSize(font, size);
    return {font, face->hasBold(), face->italic};
}

}  // namespace

QString TextStyle::fontName() const {
    for (const FontFace& face : fonts) {
        // Two empty optionals compare equal, so a style without a font matches the first entry.
        if (face.postScript == font) return face.name;
    }
    return fonts.front().name;
}

QFont TextStyle::qFont(qreal size) const {
    return resolve(*this, size).font;
}

TextAttributes TextStyle::attributes(qreal size, const QColor& color) const {
    const Resolved resolved = resolve(*this, size);
    TextAttributes result{resolved.font, color, align, {}, {}, {}};
    if (bold && !resolved.hasBold) {
        // At a size of 40 this is a stroke 1.8 wide, in the text's own colour so that it only
        // thickens the glyphs.
        result.strokeWidth = -4.5;
        result.strokeColor = color;
    }
    if (italic && !resolved.hasItalic) result.obliqueness = 0.2;
    return result;
}

void TextStyle::registerBundledFonts(const std::optional<QString>& folder) {
    if (!folder) return;
    const QDir dir(*folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Readable)) {
        const QString extension = entry.suffix().toLower();
        if (extension != QLatin1String("ttf") && extension != QLatin1String("otf")) continue;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        const QString postScript = FontFile::postScriptName(bytes);
        if (postScript.isEmpty()) continue;
        const int id = QFontDatabase::addApplicationFontFromData(bytes);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty()) continue;
        // Opened only to read the weight and the slant, so the size given here has no effect on
        // them. An oblique face counts as italic.
        const QRawFont raw(bytes, 12);
        registry().add(postScript, Face{families.front(), raw.isValid() ? raw.weight() : 400,
                                        raw.isValid() && raw.style() != QFont::StyleNormal});
    }
}

void TextStyle::registerEmojiFont(const std::optional<QString>& file) {
    if (!file) return;
    const int id = QFontDatabase::addApplicationFont(*file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (id < 0 || families.isEmpty()) return;
    // Taken only once the font has loaded; a failed call leaves the family registered before.
    std::lock_guard lock(emoji().mutex);
    emoji().family = families.front();
}

QString TextStyle::emojiFamily() {
    std::lock_guard lock(emoji().mutex);
    return emoji().family;
}
