#pragma once

#include <QChar>
#include <QStringView>

#include <utility>

// Walking a UTF-16 string by code points (a lone surrogate is a code point of its own).
namespace CodePoints {

// The code point starting at `i`, and where the next one starts.
inline std::pair<char32_t, qsizetype> at(QStringView s, qsizetype i) {
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        return {QChar::surrogateToUcs4(c, s[i + 1]), i + 2};
    }
    return {c.unicode(), i + 1};
}

// The code point ending at `end`, and where it starts.
inline std::pair<char32_t, qsizetype> before(QStringView s, qsizetype end) {
    const QChar c = s[end - 1];
    if (c.isLowSurrogate() && end >= 2 && s[end - 2].isHighSurrogate()) {
        return {QChar::surrogateToUcs4(s[end - 2], c), end - 2};
    }
    return {c.unicode(), end - 1};
}

}  // namespace CodePoints
