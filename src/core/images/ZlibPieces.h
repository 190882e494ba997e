#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// A zlib stream compressed in pieces on several threads with libdeflate, which compresses a
// whole buffer at once and always ends its stream. Each piece is compressed on its own; the end
// of every piece but the last is found by reading its blocks (libdeflate's own output, trusted
// but still checked), made not final, and padded to a byte with an empty stored block, so that
// the next piece's stream carries straight on. Pieces start with no history, which costs a
// screenshot well under a percent of its size. Plain C++.
namespace ZlibPieces {

// Inputs up to this size are one piece: the very stream libdeflate_zlib_compress writes.
inline constexpr std::size_t pieceBytes = std::size_t(4) << 20;

// At least the length of the stream of `size` bytes.
std::size_t bound(std::size_t size);

// The zlib stream of `data` into `out` (bound(size) bytes); its length, or 0 when it could not
// be made (no memory). The same bytes whatever the number of threads.
std::size_t compress(const std::uint8_t* data, std::size_t size, int level, std::uint8_t* out);

// The same stream for data that is still being made: helper threads compress each piece as soon
// as it is whole, and finish() does the rest.
class Stream {
public:
    Stream(const std::uint8_t* data, std::size_t size, int level);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The first `bytes` of the data are final.
    void ready(std::size_t bytes);
    // Compresses what is left, waits for the helpers and writes the stream into `out`
    // (bound(size) bytes); its length, or 0 when it could not be made.
    std::size_t finish(std::uint8_t* out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Where the final block of a raw deflate stream starts and where it ends, in bits from the
// start; nothing when the stream is not well formed or ends before its final block does.
struct FinalBlock {
    std::size_t header = 0;
    std::size_t end = 0;
};
std::optional<FinalBlock> finalBlock(const std::uint8_t* stream, std::size_t size);

}  // namespace ZlibPieces
