/*
 * Judges a request's head from the bytes received so far and keeps nothing between calls: the
 * caller adds what arrives and asks again until the verdict is no longer incomplete. The lines are
 * walked in order, the first broken rule ends the walk with a refusal, and the lines kept are
 * copied into `head`, while `length` tells where the body begins in the caller's bytes.
 */
#include "host/RequestHead.h"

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
    // The size test comes first so that the index stays within the line.
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

// Expects a line that namedAs() has matched. The result points into the caller's bytes and lives
// no longer than they do.
std::string_view valueOf(std::string_view line) {
    std::string_view value = line.substr(line.find(':') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

}  // namespace

// Lines end at every line feed, as the router reads them; only lines that end in a carriage
// return and line feed are headers, and the others, which the router would skip, are dropped.
// The head ends at the first empty line. What is accepted is rebuilt from the lines checked, so
// the router reads exactly the head that was judged.
RequestHead RequestHead::check(std::string_view bytes, const Limits& limits) {
    RequestHead head;
    bool lengthSeen = false;
    int lines = 0;
    for (size_t at = 0;;) {
        const size_t feed = bytes.find('\n', at);
        if (feed == std::string_view::npos || feed >= limits.bytes) {
            // With a limit of 16384, a head whose last line feed is at index 16383 still fits.
            // Without a line feed, 16384 bytes are already too many, as the head could end only
            // beyond them.
            if (std::min(bytes.size(), feed) >= limits.bytes)
                return refused(431, "the request's head is too large");
            return {};
        }
        const std::string_view line = bytes.substr(at, feed + 1 - at);
        at = feed + 1;
        // The 2 stands for the request line and the blank line. Dropped lines count too.
        if (++lines > limits.lines + 2)
            return refused(431, "the request has too many header lines");
        if (lines == 1) {
            if (line.size() < 2 || line[line.size() - 2] != '\r')
                return refused(400, "the request line does not end as it must");
            head.head.assign(line);
            continue;
        }
        if (line == "\r\n") {
            head.length = at;
            break;
        }
        if (line.size() < 2 || line[line.size() - 2] != '\r') continue;
        const std::string_view field = line.substr(0, line.size() - 2);
        // Without a Content-Length the body's size is not known before it is read, so `maxBody`
        // could not be applied here.
        if (namedAs(field, "transfer-encoding"))
            return refused(411, "send the upload with a Content-Length");
        if (namedAs(field, "range") && valueOf(field).find(',') != std::string_view::npos) continue;
        if (namedAs(field, "content-length")) {
            const std::string_view value = valueOf(field);
            long long length = -1;
            const auto [stop, error] =
                std::from_chars(value.data(), value.data() + value.size(), length);
            // "12a", "-5", "+5", an empty value and a number too large for long long are all
            // refused. A repeated header passes if it gives the same number: 5 and 5 is accepted,
            // 5 and 6 is not.
            if (value.empty() || error != std::errc() || stop != value.data() + value.size() ||
                length < 0 || (lengthSeen && length != head.bodyBytes))
                return refused(400, "the request's Content-Length is not one number");
            if (length > limits.maxBody) {
                RequestHead tooLarge = refused(413, "the upload is larger than this host takes");
                tooLarge.bodyBytes = length;
                tooLarge.length = bytes.find("\r\n\r\n", at);
                tooLarge.length =
                    tooLarge.length == std::string_view::npos ? 0 : tooLarge.length + 4;
                return tooLarge;
            }
            lengthSeen = true;
            head.bodyBytes = length;
        }
        head.head.append(line);
    }
    head.head.append("\r\n");
    head.verdict = Verdict::accepted;
    return head;
}
