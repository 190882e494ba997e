// The related-words reader on arbitrary bytes: once as a gzip file, once as the text inside one.
// Whatever loads is then asked questions.
#include "core/text/RelatedWords.h"
#include "core/text/TextFinder.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

// The bytes as the content of a gzip file (a stored DEFLATE block; no compression).
QByteArray storedGzip(const QByteArray& content) {
    QByteArray bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    const auto length = quint16(content.size());
    bytes.append(char(1)).append(char(length & 0xff)).append(char(length >> 8));
    bytes.append(char(~length & 0xff)).append(char((~length >> 8) & 0xff));
    bytes.append(content.left(length)).append(QByteArray(8, '\0'));
    return bytes;
}

void ask(const RelatedWords& table, const QByteArray& text) {
    const QStringList words = QString::fromUtf8(text).split(QRegularExpression("[\\s,]+"));
    for (const QString& word : words.mid(0, 20)) {
        (void)table.senses(RelatedWords::clean(word));
        if (auto related = table.matcher(word)) {
            for (const QString& other : words.mid(0, 20)) (void)(*related)(other);
        }
        (void)TextFinder::relatedRanges(word, QString::fromUtf8(text), table);
    }
    for (int sense = -1; sense < 4; ++sense) (void)table.ancestors(sense, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 60000) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto table = RelatedWords::fromGzip(bytes)) ask(*table, bytes);
    if (auto table = RelatedWords::fromGzip(storedGzip(bytes))) ask(*table, bytes);
    return 0;
}
