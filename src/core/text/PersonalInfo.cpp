#include "core/text/PersonalInfo.h"

#include <QRegularExpression>

#include <algorithm>

namespace PersonalInfo {

namespace {

QRegularExpression compiled(const char* pattern) {
    QRegularExpression expression(QString::fromLatin1(pattern),
                                  QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT_X(expression.isValid(), "PersonalInfo", "a built-in pattern does not compile");
    return expression;
}

// Read text of monospace terminals often has a space after a full stop ("jane. doe@example. com")
// and reads "0@" as "@@": an address is found all the same. Hiding a word too many is the safe
// side.
const QRegularExpression& email() {
    static const QRegularExpression e = compiled(
        R"([A-Za-z0-9._%+-]+(?:(?<=\.)\s[A-Za-z0-9._%+-]+)*@+\s?[A-Za-z0-9-]+(?:\.\s?[A-Za-z0-9-]+)*\.\s?[A-Za-z]{2,})");
    return e;
}
// An address whose @ was read as a letter or sign, as small monospace type often is
// ("jane.doe6Gexample.com"): a name with a full stop or a digit, one of those signs, and a domain
// ending in a common top-level one.
const QRegularExpression& misreadEmail() {
    static const QRegularExpression e = compiled(
        R"((?<![A-Za-z0-9._%+-])[A-Za-z0-9._%+-]*[A-Za-z0-9](?:[G¢©®&]|@G)[A-Za-z0-9-]+(?:\.\s?[A-Za-z0-9-]+)*\.\s?(?:com|org|net|edu|gov|io|co|uk|de|fr|nl|eu|info|me)(?![A-Za-z]))");
    return e;
}

const QRegularExpression& phone() {
    static const QRegularExpression e = compiled(
        R"((?<![\w-]|\d\s)(?:\+?\d{1,3}[\s.-]?)?(?:\(\d{2,4}\)|\d{2,4})[\s.-]\d{3,4}[\s.-]\d{3,4}(?![\w-]|\s\d))");
    return e;
}
const QRegularExpression& ssn() {
    static const QRegularExpression e = compiled(R"((?<!\d)\d{3}-\d{2}-\d{4}(?!\d))");
    return e;
}
const QRegularExpression& cardLike() {
    static const QRegularExpression e = compiled(R"((?<!\d)(?:\d[ -]?){12,18}\d(?!\d))");
    return e;
}

QList<int> digitsOf(QStringView text) {
    QList<int> digits;
    for (QChar c : text) {
        if (const int value = c.digitValue(); value >= 0) digits.append(value);
    }
    return digits;
}

template <class Keep>
void appendMatches(QList<TextRange>& out, const QRegularExpression& pattern, const QString& text,
                   Keep keep) {
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        if (keep(match.capturedView())) out.append({match.capturedStart(), match.capturedEnd()});
    }
}

}  // namespace

bool luhn(const QList<int>& digits) {
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        int value = digits[digits.size() - 1 - i];
        if (i % 2 == 1) {
            value *= 2;
            if (value > 9) value -= 9;
        }
        sum += value;
    }
    return sum % 10 == 0;
}

QList<TextRange> ranges(const QString& text, const QStringList& keywords) {
    QList<TextRange> found;
    appendMatches(found, email(), text, [](QStringView) { return true; });
    appendMatches(found, misreadEmail(), text, [](QStringView match) {
        const auto dots = match.count(u'.');
        return dots >= 2 ||
               std::any_of(match.begin(), match.end(), [](QChar c) { return c.isDigit(); });
    });
    appendMatches(found, phone(), text, [](QStringView match) {
        qsizetype digits = 0;
        for (QChar c : match) digits += c.isDigit() ? 1 : 0;
        return digits >= 7 && digits <= 15;
    });
    appendMatches(found, ssn(), text, [](QStringView) { return true; });
    appendMatches(found, cardLike(), text, [](QStringView match) {
        const QList<int> digits = digitsOf(match);
        return digits.size() >= 13 && digits.size() <= 19 && luhn(digits);
    });
    for (const QString& keyword : keywords) {
        qsizetype start = 0, end = keyword.size();
        while (start < end && (keyword[start] == u' ' || keyword[start] == u'\t')) ++start;
        while (end > start && (keyword[end - 1] == u' ' || keyword[end - 1] == u'\t')) --end;
        const QString word = keyword.mid(start, end - start);
        if (word.size() < 2) continue;
        for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(word, at + word.size(), Qt::CaseInsensitive)) {
            found.append({at, at + word.size()});
        }
    }
    return found;
}

}  // namespace PersonalInfo
