#include "base/BuildSettings.h"

#include <QByteArray>

namespace BuildSettings {

QString value(const Entry& entry) {
    const QByteArray name = QByteArray("KELVANE_") + entry.name;
    const QByteArray override = qgetenv(name.constData());
    return override.isEmpty() ? QString::fromUtf8(entry.fallback) : QString::fromUtf8(override);
}

}  // namespace BuildSettings
