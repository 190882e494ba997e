#include "RequestHead.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

RequestHead refused(int status, std::string why) {
    RequestHead head;
    head.verdict = RequestHead::Verdict::refused;
    head.status = status;
    head.why = std::move(why);
    return head;
}

bool namedAs(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

std::string_view valueOf(std::string_view line) {
    std::string_view value = line.substr(line.find(':') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

}  // namespace

RequestHead RequestHead::check(std::string_view bytes, const Limits& limits) {
    const size_t end = bytes.find("\r\n\r\n");
    const size_t seen =
        std::min(end == std::string_view::npos ? bytes.size() : end + 4, limits.bytes + 1);
    // Lines are counted as they arrive, so an endless stream of short ones ends early too.
    if (std::count(bytes.begin(), bytes.begin() + seen, '\n') > limits.lines + 2)
        return refused(431, "the request has too many header lines");
    if (end == std::string_view::npos || end + 4 > limits.bytes) {
        if (bytes.size() >= limits.bytes) return refused(431, "the request's head is too large");
        return {};
    }

    RequestHead head;
    head.length = end + 4;
    bool lengthSeen = false;
    size_t at = bytes.find("\r\n");
    head.head.assign(bytes.substr(0, at + 2));
    while (at < end) {
        const size_t next = bytes.find("\r\n", at + 2);
        const std::string_view line = bytes.substr(at + 2, next - at - 2);
        at = next;
        if (namedAs(line, "transfer-encoding"))
            return refused(411, "send the upload with a Content-Length");
        if (namedAs(line, "range") && valueOf(line).find(',') != std::string_view::npos) continue;
        if (namedAs(line, "content-length")) {
            const std::string_view value = valueOf(line);
            long long length = -1;
            const auto [stop, error] =
                std::from_chars(value.data(), value.data() + value.size(), length);
            if (value.empty() || error != std::errc() || stop != value.data() + value.size() ||
                length < 0 || (lengthSeen && length != head.bodyBytes))
                return refused(400, "the request's Content-Length is not one number");
            if (length > limits.maxBody) {
                RequestHead tooLarge = refused(413, "the upload is larger than this host takes");
                tooLarge.length = end + 4;
                tooLarge.bodyBytes = length;
                return tooLarge;
            }
            lengthSeen = true;
            head.bodyBytes = length;
        }
        head.head.append(line).append("\r\n");
    }
    head.head.append("\r\n");
    head.verdict = Verdict::accepted;
    return head;
}
