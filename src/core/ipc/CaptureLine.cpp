/*
 * Writes and reads the one-line requests for a capture and for editing a file. Each reader accepts
 * just the form its writer makes, so every option has one place and one spelling, and leftover
 * text refuses the line.
 */
#include "core/ipc/CaptureLine.h"

#include "core/ipc/FullShotLine.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace CaptureLine {

namespace {

constexpr std::string_view word = "capture";

// A count of milliseconds written the one way std::to_string writes it.
std::optional<int> milliseconds(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Comparing with the number written back refuses "0500", which would parse as 500.
    if (error != std::errc() || end != text.data() + text.size() ||
        text != std::to_string(number) || number <= 0 || number > longestDelayMs)
        return std::nullopt;
    return number;
}

}  // namespace

std::string request(const Request& request) {
    std::string line(word);
    if (request.last) line += " last";
    // Zero is left out, as the reader refuses "delay 0".
    if (request.delayMs > 0) line += " delay " + std::to_string(request.delayMs);
    return line;
}

// Takes the parts off the front in fixed order: "capture last delay 1500" is read, "capture delay
// 1500 last" is not.
std::optional<Request> readRequest(std::string_view line) {
    if (line.substr(0, word.size()) != word) return std::nullopt;
    line.remove_prefix(word.size());
    Request out;
    if (line.substr(0, 5) == " last") {
        out.last = true;
        line.remove_prefix(5);
    }
    if (line.substr(0, 7) == " delay ") {
        const auto delay = milliseconds(line.substr(7));
        if (!delay) return std::nullopt;
        out.delayMs = *delay;
        line = {};
    }
    // Also refuses "captured", which passes the prefix test.
    if (!line.empty()) return std::nullopt;
    return out;
}

std::string editRequest(const std::string& path) {
    return "edit file:" + FullShotLine::base64(path);
}

std::optional<std::string> readEditRequest(std::string_view line) {
    constexpr std::string_view prefix = "edit file:";
    // The length is checked before anything is decoded.
    if (line.size() > FullShotLine::maxLine || line.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    auto path = FullShotLine::fromBase64(line.substr(prefix.size()));
    if (!path || path->empty() || path->front() != '/' || !FullShotLine::isText(*path))
        return std::nullopt;
    return path;
}

}  // namespace CaptureLine
