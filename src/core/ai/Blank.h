#pragma once

#include <QString>

// Text with its spaces and tabs trimmed at both ends (and nothing else: a line break counts).
inline QString trimmedOfSpaces(const QString& text) {
    qsizetype start = 0, end = text.size();
    auto space = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && space(text[start])) ++start;
    while (end > start && space(text[end - 1])) --end;
    return text.mid(start, end - start);
}

inline bool isBlank(const QString& text) {
    return trimmedOfSpaces(text).isEmpty();
}
