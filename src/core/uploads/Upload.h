#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// One uploaded link: the link to hand out (with the key in its fragment when encrypted), the
// host's id for the file, the token that deletes it early, when the host deletes it, and when
// it was uploaded (unknown for records kept before that was stored).
struct Upload {
    QString url;
    QString id;
    QString deleteToken;
    QDateTime expires;
    QDateTime uploaded = {};
    bool operator==(const Upload&) const = default;

    // The recent-uploads list as stored: a JSON array of records, newest first, `expires` in
    // seconds since 2001-01-01 UTC. Writing keeps the first `maxRecent`; reading drops records
    // that have expired by `now`, and reads anything else than such an array as no records.
    static constexpr int maxRecent = 20;
    static QByteArray encodeList(const QList<Upload>& uploads);
    static QList<Upload> decodeList(const QByteArray& stored, const QDateTime& now);

    // How long is left until `at`, for a sentence: "23 h", "45 min", "less than a minute";
    // empty once it has come.
    static QString timeLeft(const QDateTime& at, const QDateTime& now);
    // When `at` is, in local time, as a person says it: "today at 14:05", "tomorrow at 14:05",
    // "on Sat 20 Dec at 14:05".
    static QString when(const QDateTime& at, const QDateTime& now);
    // When `at` was, in local time, for a list: "Today 14:05", "Yesterday 09:12",
    // "Sat 12 Dec 14:05".
    static QString day(const QDateTime& at, const QDateTime& now);
};
