#include "core/annotation/TextLayout.h"

#include "core/annotation/EmojiRuns.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QTextCharFormat>
#include <QTextLayout>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace TextLayout {

namespace {

// Wide enough to leave room for long lines; alignment is worked out separately in alignedX, from
// each line's own advance.
constexpr qreal maximumLineWidth = 10000;

// The text's emoji set in the colour emoji font at the text's size.
QList<QTextLayout::FormatRange> emojiFormats(const QString& text, const QFont& font) {
    const QString family = TextStyle::emojiFamily();
    const bool mayHaveEmoji = std::any_of(
        text.begin(), text.end(), [](QChar c) { return c.isSurrogate() || c.unicode() == 0xFE0F; });
    if (family.isEmpty() || !mayHaveEmoji) return {};
    QFont emoji(family);
    emoji.setPixelSize(font.pixelSize());
    emoji.setHintingPreference(font.hintingPreference());
    const QRawFont raw = QRawFont::fromFont(emoji);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [begin, end] :
         EmojiRuns::find(text, [&](char32_t c) { return raw.supportsCharacter(uint(c)); })) {
        QTextLayout::FormatRange range;
        range.start = int(begin);
        range.length = int(end - begin);
        range.format.setFont(emoji, QTextCharFormat::FontPropertiesAll);
        formats << range;
    }
    return formats;
}

// Lays the text out line by line; the caller's callback sees every line once.
template <typename PerLine>
void layOut(const QString& text, const QFont& font, PerLine&& perLine) {
    QString lines = text;
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines, font);
    layout.setFormats(emojiFormats(lines, font));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(maximumLineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) perLine(layout.lineAt(i));
}

qreal alignedX(TextAlign align, qreal boxWidth, qreal lineWidth) {
    switch (align) {
        case TextAlign::left:
            return 0;
        case TextAlign::center:
            return (boxWidth - lineWidth) / 2;
        case TextAlign::right:
            return boxWidth - lineWidth;
    }
    return 0;
}

// Adds the run's outlines; false when its glyphs are pictures instead (the colour emoji font's,
// which have no outlines: asking Qt for one anyway spoils the advance it keeps for that glyph).
bool addRun(QPainterPath& path, const QGlyphRun& run, qreal dx, qreal obliqueness) {
    const QRawFont font = run.rawFont();
    const QString emoji = TextStyle::emojiFamily();
    if (!emoji.isEmpty() && font.familyName() == emoji) return false;
    const auto glyphs = run.glyphIndexes();
    const auto positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
        const QPointF at = positions[i] + QPointF(dx, 0);
        // A slant about the glyph's baseline: x moves right by obliqueness × height above it.
        const QTransform place(1, 0, -obliqueness, 1, at.x() + obliqueness * at.y(), at.y());
        path.addPath(place.map(font.pathForGlyph(glyphs[i])));
    }
    return true;
}

// Marks are redrawn from their values at every paint; laying out and outlining the same text
// again each time would be most of a repaint. Small, bounded, shared by every thread.
template <typename Value>
class Memo {
public:
    // The lock is not held while make runs, so a slow layout does not hold up other threads. Two
    // threads missing the same key may both compute it; the later insert simply replaces an equal
    // value. Values are returned as copies, so clearing the table cannot invalidate one in use.
    template <typename Make>
    Value get(const QString& key, Make&& make) {
        {
            std::lock_guard lock(mutex_);
            if (const auto it = values_.constFind(key); it != values_.cend()) return *it;
        }
        Value value = make();
        std::lock_guard lock(mutex_);
        // At 512 entries the whole table is dropped before the next insert, which bounds memory
        // without tracking use; the entries still needed are rebuilt on demand.
        if (values_.size() >= limit) values_.clear();
        values_.insert(key, value);
        return value;
    }

private:
    static constexpr qsizetype limit = 512;
    std::mutex mutex_;
    QHash<QString, Value> values_;
};

QString fontKey(const QFont& font) {
    return font.key() + QLatin1Char('|') + QString::number(font.pixelSize());
}

// The width is that of the widest line, and the height is the bottom edge of the last one.
QSizeF measureNow(const QString& text, const QFont& font) {
    QSizeF size;
    layOut(text, font, [&](const QTextLine& line) {
        size.setWidth(std::max(size.width(), line.horizontalAdvance()));
        size.setHeight(line.y() + line.height());
    });
    return size;
}

struct Outlines {
    QPainterPath path;
    bool pictures = false;  // some glyphs are pictures, drawn apart from the outlines
};

Outlines outlinesNow(const QString& text, const TextAttributes& attributes, qreal boxWidth) {
    Outlines outlines;
    outlines.path.setFillRule(Qt::WindingFill);
    const qreal obliqueness = attributes.obliqueness.value_or(0);
    layOut(text, attributes.font, [&](const QTextLine& line) {
        const qreal dx = alignedX(attributes.align, boxWidth, line.horizontalAdvance());
        for (const QGlyphRun& run : line.glyphRuns())
            outlines.pictures |= !addRun(outlines.path, run, dx, obliqueness);
    });
    return outlines;
}

Outlines memoOutlines(const QString& text, const TextAttributes& attributes, qreal boxWidth) {
    static Memo<Outlines> memo;
    const QString key = QStringLiteral("%1|%2|%3|%4|")
                            .arg(fontKey(attributes.font))
                            .arg(int(attributes.align))
                            .arg(boxWidth)
                            .arg(attributes.obliqueness.value_or(0)) +
                        text;
    return memo.get(key, [&] { return outlinesNow(text, attributes, boxWidth); });
}

// Colour glyphs have no outlines: they are painted as the font gives them, in their own colours
// and upright, by Qt's own text drawing with an invisible pen (which leaves the outlined glyphs
// out). Laid out again for each paint: glyph runs hold font engines that are not shared between
// threads.
void drawPictures(QPainter& painter, const QString& text, const TextAttributes& attributes,
                  const QRectF& box) {
    painter.setPen(Qt::transparent);
    layOut(text, attributes.font, [&](const QTextLine& line) {
        const qreal dx = alignedX(attributes.align, box.width(), line.horizontalAdvance());
        line.draw(&painter, box.topLeft() + QPointF(dx, 0));
    });
}

}  // namespace

QSizeF measure(const QString& text, const QFont& font) {
    static Memo<QSizeF> sizes;
    return sizes.get(fontKey(font) + QLatin1Char('|') + text,
                     [&] { return measureNow(text, font); });
}

QPainterPath outlines(const QString& text, const TextAttributes& attributes, qreal boxWidth) {
    return memoOutlines(text, attributes, boxWidth).path;
}

void draw(QPainter& painter, const QString& text, const TextAttributes& attributes,
          const QRectF& box, Pictures pictures) {
    const Outlines laid = memoOutlines(text, attributes, box.width());
    const QPainterPath path = laid.path.translated(box.topLeft());
    if (laid.pictures && pictures == Pictures::drawn) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawPictures(painter, text, attributes, box);
        painter.restore();
    }
    if (path.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = attributes.strokeWidth.value_or(0);
    const QColor strokeColor = attributes.strokeColor.value_or(attributes.color);
    QPen pen(strokeColor, std::abs(stroke) / 100 * attributes.font.pixelSize(), Qt::SolidLine,
             Qt::RoundCap, Qt::RoundJoin);
    if (stroke > 0) {
        painter.strokePath(path, pen);
    } else if (stroke < 0 && strokeColor == attributes.color && attributes.color.alpha() < 255) {
        // Filling and stroking one translucent colour separately would darken where they meet.
        QPainterPathStroker stroker(pen);
        painter.fillPath(path.united(stroker.createStroke(path)), attributes.color);
    } else {
        painter.fillPath(path, attributes.color);
        if (stroke < 0) painter.strokePath(path, pen);
    }
    painter.restore();
}

}  // namespace TextLayout
