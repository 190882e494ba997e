#include "text/PersonalInfo.h"

#include <QRegularExpression>

namespace PersonalInfo {

namespace {

QRegularExpression compiled(const char* pattern) {
    QRegularExpression expression(QString::fromLatin1(pattern),
                                  QRegularExpression::UseUnicodePropertiesOption);
    Q_ASSERT_X(expression.isValid(), "PersonalInfo", "a built-in pattern does not compile");
    return expression;
}

const QRegularExpression& email() {
    static const QRegularExpression e =
        compiled(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})");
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
