/*
 * Turns opening at login on and off by writing or deleting one desktop entry in the user's
 * autostart folder. That file is the only state, and isEnabled() reads it afresh on each call.
 * Switching on builds the Exec value from the running executable's path, makes the folder and then
 * replaces the entry in one step, so a failure on the way leaves an earlier entry as it was.
 */
#include "platform/x11/XdgLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QString XdgLoginItem::entryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/kelvane.desktop");
}

Result<QString> XdgLoginItem::execLine(const QString& program) {
    // A line break would end the Exec= line and start lines of its own in the entry.
    if (program.contains(u'\n') || program.contains(u'\r'))
        return Failure{
            QStringLiteral("Kelvane's path has a line break in it, which an autostart "
                           "entry cannot hold.")};
    // Inside the quotes, ", `, $ and \ take a backslash and % doubles (a single one would be a
    // field code the launcher replaces); then the value as a whole escapes its backslashes
    // once more.
    QString quoted;
    for (QChar ch : program) {
        if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\') quoted += u'\\';
        if (ch == u'%') quoted += u'%';
        quoted += ch;
    }
    // A path /opt/a$b%c is /opt/a\$b%%c by now and becomes /opt/a\\$b%%c here; a backslash in the
    // path itself ends up as four.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

bool XdgLoginItem::isEnabled() const {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    while (!file.atEnd()) {
        // An entry can be switched off by one of these lines while its file stays in place, so the
        // file's presence alone does not mean enabled.
        const QByteArray line = file.readLine().trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
    }
    return true;
}

Status XdgLoginItem::setEnabled(bool enabled) {
    const QString path = entryPath();
    if (!enabled) {
        QFile file(path);
        // A missing entry counts as success, so switching off twice is fine.
        if (file.exists() && !file.remove()) return Failure{file.errorString()};
        return succeeded();
    }
    const auto exec = execLine(QCoreApplication::applicationFilePath());
    if (!exec) return exec.failure();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Failure{
            QStringLiteral("Cannot make the folder %1.").arg(QFileInfo(path).absolutePath())};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return Failure{file.errorString()};
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Kelvane\n"
                              "Comment=Screenshots with markup, from the tray\n"
                              "Exec=%1\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec.value());
    file.write(entry.toUtf8());
    // The new text takes the entry's place only here. An error from the write above also surfaces
    // here, since QSaveFile refuses to commit after one.
    if (!file.commit()) return Failure{file.errorString()};
    return succeeded();
}
