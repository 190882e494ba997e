/*
 * Turns the recent-uploads list into compact JSON and back, and puts an upload's dates into words.
 * Both directions share one date form, a JSON number of seconds counted from 2001, so secondsOf
 * and dateOf must stay inverses. Decoding is all or nothing for malformed data: one bad record
 * empties the whole result, while an expired one is merely skipped. The wording functions get the
 * current time from their caller; nothing here reads the clock.
 */
#include "core/uploads/Upload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC, where stored dates count from.
constexpr double referenceEpoch = 978307200;
// More records than this is not a list this program wrote.
constexpr qsizetype maxStored = 1000;

// Milliseconds survive as a fraction: 978307261500 ms becomes 1.5.
double secondsOf(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000 - referenceEpoch;
}

// A stored date, if it is a number of seconds any host or clock could have given.
std::optional<QDateTime> dateOf(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double ms = (value.toDouble() + referenceEpoch) * 1000;
    // Written as a negated range so that NaN is refused too. The bound, roughly 31,700 years
    // either side of 1970, keeps the cast to qint64 below well defined.
    if (!(ms > -1e15 && ms < 1e15)) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

QJsonObject encode(const Upload& upload) {
    QJsonObject o{{"url", upload.url},
                  {"id", upload.id},
                  {"deleteToken", upload.deleteToken},
                  {"expires", secondsOf(upload.expires)}};
    // An unknown upload time is left out, since decode accepts a missing key but rejects one that
    // holds no usable date.
    if (upload.uploaded.isValid()) o.insert("uploaded", secondsOf(upload.uploaded));
    return o;
}

std::optional<Upload> decode(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    const QJsonValue url = o.value("url"), id = o.value("id"), token = o.value("deleteToken");
    // A value that is no object became an empty one above, so the lookups were harmless and the
    // refusal can wait until here.
    if (!value.isObject() || !url.isString() || !id.isString() || !token.isString())
        return std::nullopt;
    const std::optional<QDateTime> expires = dateOf(o.value("expires"));
    if (!expires) return std::nullopt;
    Upload upload{url.toString(), id.toString(), token.toString(), *expires};
    // Records written before the upload time was kept have none.
    if (o.contains("uploaded")) {
        const std::optional<QDateTime> uploaded = dateOf(o.value("uploaded"));
        if (!uploaded) return std::nullopt;
        upload.uploaded = *uploaded;
    }
    return upload;
}

}  // namespace

QByteArray Upload::encodeList(const QList<Upload>& uploads) {
    QJsonArray array;
    // The list is newest first, so the cut drops the oldest; mid copes with shorter lists.
    for (const Upload& upload : uploads.mid(0, maxRecent)) array.append(encode(upload));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<Upload> Upload::decodeList(const QByteArray& stored, const QDateTime& now) {
    const QJsonDocument document = QJsonDocument::fromJson(stored);
    // Text that fails to parse gives a null document, which is no array either.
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
    // Rounds up: 61 s gives 2 min. From 3541 s on this reaches 60 and falls through to hours,
    // where 3541 / 3600 rounds to 1 h.
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60) return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h").arg(std::max(1, qRound(seconds / 3600.0)));
}

QString Upload::day(const QDateTime& at, const QDateTime& now) {
    const QDateTime local = at.toLocalTime();
    const QString time = QLocale().toString(local.time(), QStringLiteral("HH:mm"));
    // Counts calendar days, not spans of 24 hours: 23:50 seen at 00:10 is already yesterday.
    const qint64 days = local.date().daysTo(now.toLocalTime().date());
    if (days == 0) return QStringLiteral("Today ") + time;
    if (days == 1) return QStringLiteral("Yesterday ") + time;
    return QLocale().toString(local.date(), QStringLiteral("ddd d MMM ")) + time;
}

QString Upload::when(const QDateTime& at, const QDateTime& now) {
    const QDateTime local = at.toLocalTime();
    const QString time = QLocale().toString(local.time(), QStringLiteral("HH:mm"));
    // The operands are the other way round from day(), so future dates count positive here.
    const qint64 days = now.toLocalTime().date().daysTo(local.date());
    if (days == 0) return QStringLiteral("today at ") + time;
    if (days == 1) return QStringLiteral("tomorrow at ") + time;
    return QStringLiteral("on %1 at %2")
        .arg(QLocale().toString(local.date(), QStringLiteral("ddd d MMM")), time);
}
