#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The daily count of copies in use: at most once per UTC day an update check carries this
// copy's random install identifier, which is made once and never changes.
struct UsageCount {
    QString installId;  // 32 lower-case hexadecimal digits
    QString day;        // the UTC day it counts for, YYYY-MM-DD

    // What today's check sends, or nothing: when counting is off, or today was already counted.
    // A stored identifier that is not 32 lower-case hexadecimal digits is replaced by a new one.
    static std::optional<UsageCount> forCheck(bool countUsage, const QString& lastCountedDay,
                                              const QString& storedId, const QDateTime& now);
    static bool isInstallId(const QString& text);
    static QString newInstallId();

    bool operator==(const UsageCount&) const = default;
};
