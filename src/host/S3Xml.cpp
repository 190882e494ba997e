#include "host/S3Xml.h"

#include <QXmlStreamReader>

#include <functional>

namespace S3Xml {

namespace {

constexpr qsizetype maxTextBytes = 4096;  // a message, a token

// Walks the document under a root element named `root`, calling `text` with the path of names
// below the root (such as "Contents/Key") and the whole text of each element that has any
// (entities and CDATA joined); false when the document breaks a bound, is not well formed, has
// a document type, or has another root.
bool walk(QByteArrayView xml, QStringView root,
          const std::function<bool(const QString& path, const QString& text)>& text) {
    if (xml.size() > maxBytes) return false;
    QXmlStreamReader reader(xml.toByteArray());
    QStringList path;
    QString inside;
    bool rooted = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                return false;  // no document types, no entities of its own to expand
            case QXmlStreamReader::StartElement:
                if (path.isEmpty() && (rooted || reader.name() != root)) return false;
                rooted = true;
                path.append(reader.name().toString());
                if (path.size() > maxDepth) return false;
                inside.clear();
                break;
            case QXmlStreamReader::Characters:
                inside += reader.text();
                if (inside.size() > maxTextBytes) return false;
                break;
            case QXmlStreamReader::EndElement:
                if (path.size() > 1 && !inside.trimmed().isEmpty() &&
                    !text(path.mid(1).join(u'/'), inside))
                    return false;
                inside.clear();
                path.removeLast();
                break;
            default:
                break;
        }
    }
    return rooted && !reader.hasError();
}

}  // namespace

std::optional<Listing> listing(QByteArrayView xml) {
    Listing page;
    QString truncated;
    const bool read = walk(xml, u"ListBucketResult", [&](const QString& path, const QString& text) {
        if (path == u"Contents/Key") {
            if (text.toUtf8().size() > maxKeyBytes || page.keys.size() >= maxKeys) return false;
            page.keys.append(text);
        } else if (path == u"IsTruncated") {
            truncated = text;
        } else if (path == u"NextContinuationToken") {
            page.nextToken = text;
        }
        return true;
    });
    if (!read) return std::nullopt;
    page.truncated = truncated.trimmed() == u"true";
    // A page that says more follows but not where would be read again forever.
    if (page.truncated && page.nextToken.isEmpty()) return std::nullopt;
    if (!page.truncated) page.nextToken.clear();
    return page;
}

std::optional<Error> error(QByteArrayView xml) {
    Error found;
    const bool read = walk(xml, u"Error", [&](const QString& path, const QString& text) {
        if (path == u"Code") found.code = text.trimmed();
        if (path == u"Message") found.message = text.trimmed();
        return true;
    });
    if (!read || found.code.isEmpty()) return std::nullopt;
    return found;
}

}  // namespace S3Xml
