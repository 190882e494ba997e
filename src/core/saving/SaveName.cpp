/*
 * Turns a name pattern with fields in braces into a file path that is not yet taken. freePath
 * checks the pattern first, then expands it with a rising counter until the caller's `exists` says
 * no. Checking and expanding share one expression and one field lookup, so they agree on what a
 * field is.
 */
#include "core/saving/SaveName.h"

#include <QDir>
#include <QRegularExpression>

namespace SaveName {

namespace {

const QRegularExpression& fieldPattern() {
    static const QRegularExpression field(QStringLiteral("\\{([^{}]*)\\}"));
    return field;
}

// The date and time names double as Qt format codes, so they go to toString as they are. Case
// matters: MM is the month, mm the minutes.
std::optional<QString> field(const QString& name, const QDateTime& at, int counter) {
    static const QStringList dateAndTime{QStringLiteral("yyyy"), QStringLiteral("MM"),
                                         QStringLiteral("dd"),   QStringLiteral("HH"),
                                         QStringLiteral("mm"),   QStringLiteral("ss")};
    if (dateAndTime.contains(name)) return at.toString(name);
    if (name == u"n") return QString::number(counter);
    return std::nullopt;
}

bool counts(const QString& pattern) {
    return pattern.contains(QStringLiteral("{n}"));
}

}  // namespace

Status check(const QString& pattern) {
    // Only whether the field is known matters here, so an invalid date will do. "{}" matches with
    // an empty name and is refused as well.
    for (const QRegularExpressionMatch& m : fieldPattern().globalMatch(pattern))
        if (!field(m.captured(1), QDateTime(), 1))
            return Failure{
                QStringLiteral("“%1” is not a field. Use {yyyy} {MM} {dd} {HH} {mm} {ss} or {n}.")
                    .arg(m.captured(0))};
    QString plain = pattern;
    plain.remove(fieldPattern());
    // Whole fields are gone by now, so a brace still left is unpaired or nested: "{{n}}" leaves
    // "{}".
    if (plain.contains(u'{') || plain.contains(u'}'))
        return Failure{
            QStringLiteral("A brace has no partner: fields are written {yyyy}, {n} and so on.")};
    if (pattern.contains(u'/') || pattern.contains(QChar(0)))
        return Failure{QStringLiteral("A name can't contain “/”: the folder is chosen above.")};
    if (pattern.contains(QStringLiteral("..")))
        return Failure{QStringLiteral("A name can't contain “..”.")};
    if (pattern.trimmed().isEmpty())
        return Failure{QStringLiteral("The pattern names no file: give it some text or a field.")};
    return succeeded();
}

QString expand(const QString& pattern, const QDateTime& at, int counter) {
    QString name;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : fieldPattern().globalMatch(pattern)) {
        name += pattern.mid(from, m.capturedStart() - from);
        // An unknown field stays in the name as written, braces included.
        name += field(m.captured(1), at, counter).value_or(m.captured(0));
        from = m.capturedEnd();
    }
    return name + pattern.mid(from);
}

Result<QString> freePath(const QString& folder, const QString& pattern, const QString& extension,
                         const QDateTime& at, const std::function<bool(const QString&)>& exists) {
    if (const Status usable = check(pattern); !usable) return usable.failure();
    const QDir dir(folder);
    for (int n = 1; n <= maximumTries; ++n) {
        QString name = expand(pattern, at, n);
        // Without {n} each try would give the same name, so the number is added from the second
        // on: "Shot.png", then "Shot 2.png".
        if (!counts(pattern) && n > 1) name += QStringLiteral(" %1").arg(n);
        const QString path = dir.filePath(name + u'.' + extension);
        if (!exists(path)) return path;
    }
    return Failure{QStringLiteral("%1 names are taken in that folder").arg(maximumTries)};
}

}  // namespace SaveName
