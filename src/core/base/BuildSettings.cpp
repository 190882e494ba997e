/*
 * Reads a setting from the environment first and falls back to the built-in value. Web addresses
 * pass a further check, and the release key looks at the environment only when the build was
 * configured for it.
 */
#include "core/base/BuildSettings.h"

#include "base/BuildOptions.h"

#include <QByteArray>
#include <QUrl>

namespace BuildSettings {

QString value(const Entry& entry) {
    const QByteArray name = QByteArray("KELVANE_") + entry.name;
    const QByteArray override = qgetenv(name.constData());
    // A variable set to nothing counts as unset.
    return override.isEmpty() ? QString::fromUtf8(entry.fallback) : QString::fromUtf8(override);
}

QString webAddress(const Entry& entry) {
    const QString address = value(entry);
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return address;
    return QString::fromUtf8(entry.fallback);
}

bool releaseKeyFromEnvironment() {
    return KELVANE_RELEASE_KEY_FROM_ENVIRONMENT;
}

QString releaseKey(bool fromEnvironment) {
    return fromEnvironment ? value(ReleaseKey) : QString::fromUtf8(ReleaseKey.fallback);
}

QString releaseKey() {
    return releaseKey(releaseKeyFromEnvironment());
}

QByteArray userAgent(const QString& version) {
    QString word = platformWord();
    if (!word.isEmpty()) word[0] = word[0].toUpper();
    return "Kelvane-" + word.toUtf8() + '/' + version.toUtf8();
}

}  // namespace BuildSettings
