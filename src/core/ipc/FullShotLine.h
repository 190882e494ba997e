#pragma once

#include <optional>
#include <string>
#include <string_view>

// The `kelvane --full` request a later start sends the running copy, and the answer it reads, in
// plain C++ for the launcher (FullShotRequest reads requests and writes answers in the running
// copy). The request: "full <screen|all> <clipboard|file:BASE64URL-PATH>"; the answer: "ok
// clipboard", "ok file:BASE64URL-PATH" or "error SENTENCE". Paths are UTF-8.
namespace FullShotLine {

std::string request(std::optional<int> screen, const std::string& path);

struct Answer {
    bool ok = false;
    // The written file's path (empty for the clipboard), or the sentence: valid UTF-8 with
    // nothing a terminal would act on (control characters are spaces, bad bytes U+FFFD).
    std::string text;
    bool operator==(const Answer&) const = default;
};
// Nothing for a line that is not an answer (a copy too old to know the request answers a bare
// "ok" at once).
std::optional<Answer> readAnswer(std::string_view line);

std::string base64(std::string_view bytes);
// Nothing for text that is not unpadded base64url.
std::optional<std::string> fromBase64(std::string_view text);
// Valid UTF-8 without NUL.
bool isText(std::string_view bytes);

}  // namespace FullShotLine
