/*
 * Finds the application bundle the running program sits in and reads its version from the info
 * file there. A bundle is recognised by its layout alone: a program in `bin`, directly inside a
 * directory ending in `.app` that holds the info file. A bundle without a usable version reports
 * 0.0.0.
 */
#include "core/updates/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>

namespace Bundle {

namespace {

constexpr qint64 maxInfoBytes = 64 << 10;
constexpr qsizetype maxVersionLength = 64;

QString programPath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

}  // namespace

std::optional<QString> containing(const QString& programPath) {
    const QFileInfo programInfo(programPath);
    const QDir bin = programInfo.absoluteDir();
    if (bin.dirName() != u"bin") return std::nullopt;
    const QString bundle = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("..")));
    if (!bundle.endsWith(u".app") || !QFileInfo(bundle + u'/' + infoFile).isFile())
        return std::nullopt;
    return bundle;
}

QString versionIn(const QByteArray& info) {
    // Stateless decoding also reports a sequence cut off at the end as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(info);
    if (utf8.hasError()) return QStringLiteral("0.0.0");
    for (const QString& line : text.split(u'\n')) {
        if (!line.startsWith(u"version=")) continue;
        const QString value = line.mid(8).trimmed();
        // The first version line decides: when its value is empty or too long, later ones are not
        // tried.
        if (value.isEmpty() || value.size() > maxVersionLength) break;
        return value;
    }
    return QStringLiteral("0.0.0");
}

QString version(const QString& bundlePath) {
    QFile file(bundlePath + u'/' + infoFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxInfoBytes)
        return QStringLiteral("0.0.0");
    return versionIn(file.read(maxInfoBytes));
}

std::optional<QString> runningBundle() {
    return containing(programPath());
}

QString runningVersion() {
    const auto bundle = runningBundle();
    // The compiled-in version serves only outside a bundle; an unreadable info file inside one
    // still gives 0.0.0.
    return bundle ? version(*bundle) : QStringLiteral(KELVANE_VERSION);
}

}  // namespace Bundle
