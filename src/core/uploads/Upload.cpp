#include "uploads/Upload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC, where stored dates count from.
constexpr double referenceEpoch = 978307200;
// More records than this is not a list this program wrote.
constexpr qsizetype maxStored = 1000;

QJsonObject encode(const Upload& upload) {
    return {{"url", upload.url},
            {"id", upload.id},
            {"deleteToken", upload.deleteToken},
            {"expires", double(upload.expires.toMSecsSinceEpoch()) / 1000 - referenceEpoch}};
}

std::optional<Upload> decode(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    const QJsonValue url = o.value("url"), id = o.value("id"), token = o.value("deleteToken"),
                     expires = o.value("expires");
    if (!value.isObject() || !url.isString() || !id.isString() || !token.isString() ||
        !expires.isDouble())
        return std::nullopt;
    const double ms = (expires.toDouble() + referenceEpoch) * 1000;
    // Beyond this a date is not one any host gave.
    if (!(ms > -1e15 && ms < 1e15)) return std::nullopt;
    return Upload{url.toString(), id.toString(), token.toString(),
                  QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC)};
}

}  // namespace

QByteArray Upload::encodeList(const QList<Upload>& uploads) {
    QJsonArray array;
    for (const Upload& upload : uploads.mid(0, maxRecent)) array.append(encode(upload));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<Upload> Upload::decodeList(const QByteArray& stored, const QDateTime& now) {
    const QJsonDocument document = QJsonDocument::fromJson(stored);
    if (!document.isArray() || document.array().size() > maxStored) return {};
    QList<Upload> uploads;
    for (const QJsonValue& value : document.array()) {
        const auto upload = decode(value);
        if (!upload) return {};
        if (upload->expires > now) uploads.append(*upload);
    }
    return uploads;
}

QString Upload::timeLeft(const QDateTime& at, const QDateTime& now) {
    const qint64 seconds = now.secsTo(at);
    if (seconds <= 0) return {};
    if (seconds < 60) return QStringLiteral("less than a minute");
    if (seconds < 3600) return QStringLiteral("%1 min").arg((seconds + 59) / 60);
    return QStringLiteral("%1 h").arg(qRound(seconds / 3600.0));
}

QString Upload::when(const QDateTime& at, const QDateTime& now) {
    const QDateTime local = at.toLocalTime();
    const QString time = QLocale().toString(local.time(), QStringLiteral("HH:mm"));
    const qint64 days = now.toLocalTime().date().daysTo(local.date());
    if (days == 0) return QStringLiteral("today at ") + time;
    if (days == 1) return QStringLiteral("tomorrow at ") + time;
    return QStringLiteral("on %1 at %2")
        .arg(QLocale().toString(local.date(), QStringLiteral("ddd d MMM")), time);
}
