// Any bytes as the start of a request to the file host: the verdict keeps the head's limits, an
// accepted head ends where the router expects it, and no Range with more than one part passes.
#include "host/RequestHead.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RequestHead::Limits limits;
    limits.bytes = 2048;
    limits.lines = 20;
    limits.maxBody = 1000;
    const RequestHead head = RequestHead::check(bytes, limits);
    switch (head.verdict) {
        case RequestHead::Verdict::incomplete:
            check(bytes.size() < limits.bytes);
            break;
        case RequestHead::Verdict::refused:
            check(head.status == 400 || head.status == 411 || head.status == 413 ||
                  head.status == 431);
            check(!head.why.empty());
            break;
        case RequestHead::Verdict::accepted: {
            check(head.length <= limits.bytes && head.length <= bytes.size());
            check(head.head.size() <= head.length);
            check(head.head.size() >= 4 && head.head.substr(head.head.size() - 4) == "\r\n\r\n");
            check(head.head.find("\r\n\r\n") == head.head.size() - 4);
            // After the request line, every line ends as the router expects a header's to.
            for (size_t at = head.head.find('\n') + 1; at < head.head.size(); ++at)
                check(head.head[at] != '\n' || head.head[at - 1] == '\r');
            check(head.bodyBytes >= 0 && head.bodyBytes <= limits.maxBody);
            check(std::count(head.head.begin(), head.head.end(), '\n') <= limits.lines + 2);
            std::string lower(head.head);
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            check(lower.find("\ntransfer-encoding:") == std::string::npos);
            for (size_t at = lower.find("\nrange:"); at != std::string::npos;
                 at = lower.find("\nrange:", at + 1))
                check(lower.substr(at, lower.find('\n', at + 1) - at).find(',') ==
                      std::string::npos);
            break;
        }
    }
    return 0;
}
