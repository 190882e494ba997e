/*
 * Turns a request for a picture, and the answer to it, into one line of text and back. The writers
 * put a path through base64, while the readers take the line apart piece by piece and return
 * nothing at the first piece that does not fit. Numbers are accepted in a single spelling, and the
 * UTF-8 decoder serves both the check of received paths and the cleaning of error sentences. No
 * state is kept between calls.
 */
#include "core/ipc/FullShotLine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace FullShotLine {

namespace {

// A character's position is its six-bit value, so the order is part of the line format: 'A' is 0,
// 'a' 26, '0' 52 and '_' 63.
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
    const size_t at = alphabet.find(c);
    return at == std::string_view::npos ? -1 : int(at);
}

// The code point of the UTF-8 sequence at `text[at]` and its length; -1 for a bad sequence
// (overlong, a surrogate, past U+10FFFF, cut short).
std::pair<long, size_t> codePoint(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return std::uint8_t(text[at + i]); };
    // `at` must lie inside the text, as this byte is read before the length is checked.
    const std::uint8_t first = byte(0);
    if (first < 0x80) return {first, 1};
    const size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 0;
    // A bad sequence reports length 1, so callers step over one byte and try again at the next,
    // and their loops always advance.
    if (length == 0 || first > 0xf4 || at + length > text.size()) return {-1, 1};
    // The shift leaves the payload bits of the first byte: for C3 A9 the mask is 0x1f, giving 3,
    // and the loop makes 3 << 6 | 0x29 = 0xE9.
    long value = first & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return {-1, 1};
        value = value << 6 | (byte(i) & 0x3f);
    }
    // The smallest value that needs each length; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    constexpr long least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return {-1, 1};
    return {value, length};
}

// A sentence fit for a terminal: bad bytes become U+FFFD, control characters spaces.
std::string printable(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const auto [value, length] = codePoint(text, at);
        if (value < 0)
            out += "\xef\xbf\xbd";
        else if (value < 0x20 || (value >= 0x7f && value < 0xa0))
            out += ' ';
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

// A number written the one way std::to_string writes it: no plus, no leading zero, no "-0".
std::optional<int> canonicalNumber(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars alone would take "007" or "-0"; writing the number back and comparing refuses
    // both. Empty text and overflow fail through `error`.
    if (error != std::errc() || end != text.data() + text.size() || text != std::to_string(number))
        return std::nullopt;
    return number;
}

std::string target(const Request& request) {
    if (request.screen) return std::to_string(*request.screen);
    if (request.window) return "window";
    if (request.area) return "area:" + writeArea(*request.area);
    return "all";
}

}  // namespace

// Whole groups of six bits leave as soon as they are there, and the last 2 or 4 bits are filled up
// with zeros. "/a" (2F 61) gives 11, 54 and 4, written "L2E".
std::string base64(std::string_view bytes) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : bytes) {
        bits = bits << 8 | std::uint8_t(c);
        count += 8;
        while (count >= 6) out += alphabet[(bits >> (count -= 6)) & 63];
    }
    if (count > 0) out += alphabet[(bits << (6 - count)) & 63];
    return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
    // One character over a multiple of four carries six bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = sextet(c);
        if (value < 0) return std::nullopt;
        bits = bits << 6 | std::uint32_t(value);
        count += 6;
        // Older bits stay in `bits` above `count` and are masked off here; "L2F" ends with
        // leftover bits 01 and is refused below, so each byte string has one spelling.
        if (count >= 8) out += char((bits >> (count -= 8)) & 0xff);
    }
    // The bits left over are padding: they must be zero.
    if (bits & ((1u << count) - 1)) return std::nullopt;
    return out;
}

bool isText(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const auto [value, length] = codePoint(bytes, at);
        // Refuses NUL (0) along with bad sequences (-1).
        if (value <= 0) return false;
        at += length;
    }
    return true;
}

std::optional<Area> readArea(std::string_view text) {
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        // The fourth number takes all the remaining text, so a fifth one leaves a comma in it and
        // canonicalNumber refuses it.
        const size_t comma = i < 3 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) return std::nullopt;
        const auto number = canonicalNumber(text.substr(0, comma));
        if (!number) return std::nullopt;
        numbers[i] = *number;
        // After the last number `comma + 1` is past the end, hence the min.
        text.remove_prefix(std::min(text.size(), comma + 1));
    }
    constexpr int far = 1 << 24, wide = 1 << 16;
    if (std::abs(numbers[0]) > far || std::abs(numbers[1]) > far || numbers[2] <= 0 ||
        numbers[3] <= 0 || numbers[2] > wide || numbers[3] > wide)
        return std::nullopt;
    return Area{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::string writeArea(const Area& area) {
    return std::to_string(area.x) + ',' + std::to_string(area.y) + ',' +
           std::to_string(area.width) + ',' + std::to_string(area.height);
}

std::string request(const Request& request) {
    return "full " + target(request) + ' ' +
           (request.path.empty() ? std::string("clipboard") : "file:" + base64(request.path));
}

std::optional<Request> readRequest(std::string_view line) {
    constexpr std::string_view prefix = "full ", file = "file:", area = "area:";
    if (line.size() > maxLine || line.substr(0, prefix.size()) != prefix) return std::nullopt;
    line.remove_prefix(prefix.size());
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    // Split at the first space; a second one would land in `where`, which then matches neither
    // form, as base64 has no space.
    const std::string_view which = line.substr(0, space), where = line.substr(space + 1);
    Request request;
    if (which == "window") {
        request.window = true;
    } else if (which.substr(0, area.size()) == area) {
        request.area = readArea(which.substr(area.size()));
        if (!request.area) return std::nullopt;
    } else if (which != "all") {
        // Negative numbers are canonical too, so the sign is checked separately.
        request.screen = canonicalNumber(which);
        if (!request.screen || *request.screen < 0) return std::nullopt;
    }
    if (where == "clipboard") return request;
    if (where.substr(0, file.size()) != file) return std::nullopt;
    const auto path = fromBase64(where.substr(file.size()));
    // The emptiness test must come before front().
    if (!path || path->empty() || path->front() != '/' || !isText(*path)) return std::nullopt;
    request.path = *path;
    return request;
}

std::string answer(const Answer& answer) {
    if (answer.ok) return answer.text.empty() ? "ok clipboard" : "ok file:" + base64(answer.text);
    // Cleaned before it is cut, because a bad byte grows to three; the cut can then rely on valid
    // UTF-8 when it steps back over continuation bytes.
    std::string line = "error " + printable(answer.text);
    // Cut whole characters only.
    size_t end = std::min(line.size(), maxLine);
    while (end < line.size() && (std::uint8_t(line[end]) & 0xc0) == 0x80) --end;
    line.resize(end);
    return line;
}

std::optional<Answer> readAnswer(std::string_view line) {
    constexpr std::string_view error = "error ", clipboard = "ok clipboard", file = "ok file:";
    if (line.substr(0, error.size()) == error)
        return Answer{false, printable(line.substr(error.size()))};
    if (line == clipboard) return Answer{true, {}};
    if (line.substr(0, file.size()) != file) return std::nullopt;
    const auto path = fromBase64(line.substr(file.size()));
    // An empty path is refused here, since the clipboard has its own spelling.
    if (!path || path->empty() || !isText(*path)) return std::nullopt;
    return Answer{true, *path};
}

}  // namespace FullShotLine
