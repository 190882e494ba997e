#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The `kelvane --full` request a later start sends the running copy, and the answer it gets, in
// plain C++ for the launcher; the running copy's FullShotRequest wraps the same code. The
// request: "full <SCREEN|all|area:X,Y,W,H|window> <clipboard|file:BASE64URL-PATH>"; the answer:
// "ok clipboard",
// "ok file:BASE64URL-PATH" or "error SENTENCE". Paths are UTF-8; the path travels in base64 so
// that no character of it can end or bend the line. Lines come from another process: the readers
// refuse anything not well formed.
namespace FullShotLine {

inline constexpr size_t maxLine = 8192;

// A rectangle of the desktop in its pixels: corners within 2^24 pixels of the origin, sides up to
// 65,536 pixels.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Area&) const = default;
};

// "X,Y,W,H" as std::to_string writes the numbers; nothing for anything else or an area out of
// bounds.
std::optional<Area> readArea(std::string_view text);
// The area as readArea reads it.
std::string writeArea(const Area& area);

// What is taken: one screen, an area of the desktop, the active window, or (none of those) every
// screen side by side; and the absolute path of the picture, or the clipboard when empty.
struct Request {
    std::optional<int> screen;
    std::optional<Area> area;
    bool window = false;
    std::string path;
    bool operator==(const Request&) const = default;
};
// The line for a request that names at most one of screen, area and window, with an area of
// positive size.
std::string request(const Request& request);
// Nothing for a line that is not a well-formed request, or that names a relative path.
std::optional<Request> readRequest(std::string_view line);

struct Answer {
    bool ok = false;
    // The written file's path (empty for the clipboard), or the sentence: valid UTF-8 with
    // nothing a terminal would act on (control characters are spaces, bad bytes U+FFFD).
    std::string text;
    bool operator==(const Answer&) const = default;
};
// The line for a written picture (`text` its path, empty for the clipboard) or a failure (`text`
// the sentence, kept to one line).
std::string answer(const Answer& answer);
// Nothing for a line that is not an answer (a copy too old to know the request answers a bare
// "ok" at once).
std::optional<Answer> readAnswer(std::string_view line);

std::string base64(std::string_view bytes);
// Nothing for text that is not unpadded base64url.
std::optional<std::string> fromBase64(std::string_view text);
// Valid UTF-8 without NUL.
bool isText(std::string_view bytes);

}  // namespace FullShotLine
