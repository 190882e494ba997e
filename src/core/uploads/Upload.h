#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// One uploaded link: the link to hand out (with the key in its fragment when encrypted), the
// host's id for the file, the token that deletes it early, and when the host deletes it.
struct Upload {
    QString url;
    QString id;
    QString deleteToken;
    QDateTime expires;
    bool operator==(const Upload&) const = default;

    // The recent-uploads list as stored: a JSON array of records, newest first, `expires` in
    // seconds since 2001-01-01 UTC. Writing keeps the first `maxRecent`; reading drops records
    // that have expired by `now`, and reads anything else than such an array as no records.
    static constexpr int maxRecent = 20;
    static QByteArray encodeList(const QList<Upload>& uploads);
    static QList<Upload> decodeList(const QByteArray& stored, const QDateTime& now);
};
