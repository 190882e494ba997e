/*
 * Turns a command into one line that a POSIX shell splits back into the same words, and a Qt key
 * into its X keysym name.
 */
#include "platform/DesktopShortcut.h"

#include <algorithm>

QString DesktopShortcut::shellWord(const QString& argument) {
    // An empty argument must be quoted too, or the word would vanish from the line.
    const bool plain =
        !argument.isEmpty() && std::all_of(argument.begin(), argument.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                   (c >= u'0' && c <= u'9') || QStringView(u"/._+-=,:@").contains(c);
        });
    if (plain) return argument;
    QString quoted = argument;
    // A quote can't stand inside single quotes, so it closes them, adds an escaped one and
    // reopens: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString DesktopShortcut::shellLine(const QStringList& command) {
    QStringList words;
    for (const QString& argument : command) words << shellWord(argument);
    return words.join(u' ');
}

QString DesktopShortcut::keysymName(Qt::Key key) {
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return QString(QChar(key)).toLower();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return QStringLiteral("F%1").arg(int(key) - int(Qt::Key_F1) + 1);
    if (key == Qt::Key_Print) return QStringLiteral("Print");
    return {};
}
