#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The head of one HTTP request as it arrives (request line and header lines, up to the blank
// line), checked before any worker sees it: its size and number of lines, how its body is sent
// and how large it says it is. Ranges beyond the first are never served: a Range header naming
// more than one is dropped, so the whole file is answered.
struct RequestHead {
    struct Limits {
        size_t bytes = 16 << 10;  // the whole head, blank line included
        int lines = 100;          // header lines after the request line
        long long maxBody = 50LL << 20;
    };
    enum class Verdict { incomplete, accepted, refused };

    Verdict verdict = Verdict::incomplete;
    int status = 0;           // the answer when refused: 400, 411, 413 or 431
    std::string why;          // for the refusal's body
    std::string head;         // when accepted: what the router reads, ending in the blank line
    size_t length = 0;        // how many of the bytes given are the head, once it has ended
    long long bodyBytes = 0;  // the Content-Length, 0 without one; also when it is too large

    // Reads `bytes`, the first bytes the client sent; `incomplete` while the head has not ended
    // within the limits.
    static RequestHead check(std::string_view bytes, const Limits& limits);
};
