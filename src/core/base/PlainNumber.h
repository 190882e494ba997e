#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>

// A number as people type it on a command line or in a setting: digits with at most one point
// among them ("2", "1.5", ".5", "3."), at most `longest` characters; no sign, exponent, spaces,
// "inf" or hexadecimal. Read the same in every locale.
inline std::optional<double> plainNumber(std::string_view text, std::size_t longest = 16) {
    if (text.empty() || text.size() > longest) return std::nullopt;
    std::size_t points = 0, digits = 0;
    for (const char c : text) {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return std::nullopt;
    }
    if (points > 1 || digits == 0) return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}
