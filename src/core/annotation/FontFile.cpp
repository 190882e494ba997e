/*
 * Finds the name by following offsets through the file: signature, table directory, name table,
 * then the name records. Numbers are read through Reader, and a read past the end gives up with an
 * empty result.
 */
#include "core/annotation/FontFile.h"

#include <QtEndian>

#include <optional>

namespace FontFile {

namespace {

// Bounds-checked big-endian reads; nothing past the end of the bytes.
struct Reader {
    const QByteArray& bytes;

    std::optional<quint32> u16(qsizetype at) const {
        if (at < 0 || at + 2 > bytes.size()) return std::nullopt;
        return qFromBigEndian<quint16>(bytes.constData() + at);
    }
    std::optional<quint32> u32(qsizetype at) const {
        if (at < 0 || at + 4 > bytes.size()) return std::nullopt;
        return qFromBigEndian<quint32>(bytes.constData() + at);
    }
};

std::optional<qsizetype> nameTable(const Reader& in) {
    const auto tables = in.u16(4);
    if (!tables) return std::nullopt;
    for (quint32 i = 0; i < *tables; ++i) {
        // The directory starts at byte 12 with 16 bytes for each table, so the second record is at
        // 28 and its offset field at 36.
        const qsizetype record = 12 + qsizetype(i) * 16;
        const auto tag = in.u32(record);
        const auto offset = in.u32(record + 8);
        if (!tag || !offset) return std::nullopt;
        if (*tag == 0x6e616d65u) return qsizetype(*offset);  // 'name'
    }
    return std::nullopt;
}

QString decode(const QByteArray& raw, quint32 platform) {
    if (platform == 1) return QString::fromLatin1(raw);  // Macintosh Roman, ASCII in practice
    QString text;
    // Two bytes make one UTF-16 unit, high byte first: 00 41 is "A". An odd last byte is dropped.
    for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
        text += QChar(qFromBigEndian<quint16>(raw.constData() + i));
    return text;
}

}  // namespace

QString postScriptName(const QByteArray& font) {
    const Reader in{font};
    const auto version = in.u32(0);
    // The last two values spell "OTTO" and "true". A font collection starts with "ttcf" and is
    // turned away here.
    if (!version || (*version != 0x00010000u && *version != 0x4f54544fu && *version != 0x74727565u))
        return {};
    const auto table = nameTable(in);
    if (!table) return {};
    const auto count = in.u16(*table + 2);
    const auto strings = in.u16(*table + 4);
    if (!count || !strings) return {};
    for (quint32 i = 0; i < *count; ++i) {
        const qsizetype record = *table + 6 + qsizetype(i) * 12;
        const auto platform = in.u16(record);
        const auto nameId = in.u16(record + 6);
        const auto length = in.u16(record + 8);
        const auto offset = in.u16(record + 10);
        if (!platform || !nameId || !length || !offset) return {};
        if (*nameId != 6 || (*platform != 1 && *platform != 3 && *platform != 0)) continue;
        // A string's offset counts from the string storage, which itself counts from the table:
        // 300 + 78 + 20 gives byte 398.
        const qsizetype start = *table + *strings + *offset;
        // mid() would quietly return a shortened name, so such a record is passed over and a later
        // one may still serve.
        if (start + *length > font.size()) continue;
        const QString name = decode(font.mid(start, *length), *platform);
        if (!name.isEmpty()) return name;
    }
    return {};
}

}  // namespace FontFile
