#pragma once

#include <optional>
#include <string>
#include <string_view>

// The `kelvane --capture [--last] [--delay SECONDS]` request a later start sends the running copy,
// in plain C++ for the launcher: "capture", then "last" to select the last area chosen again and
// "delay MILLISECONDS" for a countdown first. A plain capture stays the bare word older copies
// know. Lines come from another process: the reader refuses anything not well formed.
namespace CaptureLine {

inline constexpr int longestDelayMs = 3'600'000;

struct Request {
    bool last = false;
    int delayMs = 0;
    bool operator==(const Request&) const = default;
};

std::string request(const Request& request);
std::optional<Request> readRequest(std::string_view line);

// `kelvane --record`: a capture that records the area chosen, or the end of the recording under
// way.
inline constexpr std::string_view recordRequest = "record";

// `kelvane --edit FILE`: "edit file:BASE64URL-PATH" with the absolute UTF-8 path. The running
// copy answers it once the picture is open or refused, as FullShotLine's answers say.
std::string editRequest(const std::string& path);
// The absolute path; nothing for anything else.
std::optional<std::string> readEditRequest(std::string_view line);

}  // namespace CaptureLine
