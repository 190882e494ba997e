/*
 * Decides whether an update check carries the daily usage count, and makes or checks the
 * identifier it carries.
 */
#include "core/updates/UsageCount.h"

#include <QUuid>

#include <algorithm>

std::optional<UsageCount> UsageCount::forCheck(bool countUsage, const QString& lastCountedDay,
                                               const QString& storedId, const QDateTime& now) {
    if (!countUsage) return std::nullopt;
    const QString today = now.toUTC().date().toString(Qt::ISODate);
    // Compares UTC days, so 23:30 at two hours behind UTC already counts for the next day.
    if (lastCountedDay == today) return std::nullopt;
    return UsageCount{isInstallId(storedId) ? storedId : newInstallId(), today};
}

bool UsageCount::isInstallId(const QString& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QString UsageCount::newInstallId() {
    // Id128 leaves out braces and dashes, giving the 32 digits isInstallId expects.
    return QUuid::createUuid().toString(QUuid::Id128).toLower();
}
