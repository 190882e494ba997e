/*
 * Turns a buffer into one zlib stream by running libdeflate over 4 MiB pieces on several threads
 * and joining the raw deflate results. The constructor cuts the buffer up and starts helpers,
 * ready() moves the mark up to which data may be read, and finish() takes a share of the pieces,
 * joins the helpers and writes header, pieces and checksum in order. Workers claim pieces by index
 * under one lock and compress them outside it. A small deflate reader finds the last block of a
 * piece so that its final flag can be cleared. The input buffer must outlive the Stream.
 */
#include "core/images/ZlibPieces.h"

#include "core/images/LargeBuffer.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ZlibPieces {

namespace {

// peek() copies eight bytes straight into a word, which puts the stream's first byte lowest only
// on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "Bits reads the stream in words");

// Reads a stream a few bits at a time, least significant first, as deflate packs them; reads
// past the end give zeros, and overrun() tells.
class Bits {
public:
    Bits(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::uint32_t peek(int count) const {
        const std::size_t byte = position_ >> 3;
        std::uint64_t window = 0;
        // The word copy needs eight whole bytes; nearer the end the bytes are gathered one by one,
        // and those past the end stay zero.
        if (byte + 8 <= size_) {
            std::memcpy(&window, bytes_ + byte, 8);
        } else {
            for (std::size_t i = 0; i < 8 && byte + i < size_; ++i)
                window |= std::uint64_t(bytes_[byte + i]) << (8 * i);
        }
        // Up to seven bits of the first byte are already used, so at least 57 of the window's 64
        // remain. `count` must stay below 32 for the mask's shift; the callers here ask for 16 at
        // most.
        return std::uint32_t(window >> (position_ & 7)) & ((1u << count) - 1);
    }
    std::uint32_t take(int count) {
        const std::uint32_t value = peek(count);
        position_ += std::size_t(count);
        return value;
    }
    void skip(std::size_t count) { position_ += count; }
    void toByte() { position_ = (position_ + 7) & ~std::size_t(7); }
    std::size_t position() const { return position_; }
    // Ending exactly on the last bit is no overrun. Nothing here stops at the end by itself, so
    // loops that read must ask.
    bool overrun() const { return position_ > size_ * 8; }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A canonical Huffman code as a table indexed by the next `bits` bits of the stream: each entry
// the symbol and its code's length (0: no code starts so).
class Huffman {
public:
    // Gives codes in order of length, then of symbol, as deflate prescribes. Lengths {1, 2, 2}
    // give the codes 0, 10 and 11. Their bits are reversed for the table of four: symbol 0 fills
    // entries 0 and 2, symbol 1 entry 1, symbol 2 entry 3.
    bool build(const std::uint8_t* lengths, int count) {
        int longest = 0, perLength[16] = {};
        for (int i = 0; i < count; ++i) {
            if (lengths[i] > 15) return false;
            ++perLength[lengths[i]];
            longest = std::max<int>(longest, lengths[i]);
        }
        bits_ = longest;
        table_.assign(std::size_t(1) << longest, 0);
        if (longest == 0) return true;  // no symbol at all: decoding one fails
        int next[16] = {}, code = 0;
        // Length 0 marks a symbol that is not used; counting those would shift the first code of
        // every length.
        perLength[0] = 0;
        for (int length = 1; length <= 15; ++length) {
            code = (code + perLength[length - 1]) << 1;
            next[length] = code;
        }
        for (int symbol = 0; symbol < count; ++symbol) {
            const int length = lengths[symbol];
            if (length == 0) continue;
            const int value = next[length]++;
            if (value >= (1 << length)) return false;  // more codes than the lengths allow
            int reversed = 0;
            for (int i = 0; i < length; ++i) reversed |= ((value >> i) & 1) << (length - 1 - i);
            // A code shorter than the index leaves its upper bits free, so the entry is repeated
            // for each value they can have. Entries no code reaches stay 0, which decode()
            // refuses.
            for (std::size_t at = std::size_t(reversed); at < table_.size();
                 at += std::size_t(1) << length)
                table_[at] = std::uint16_t(symbol << 4 | length);
        }
        return true;
    }
    // The next symbol, or -1.
    int decode(Bits& in) const {
        // An empty distance code is allowed in a block of literals alone; it fails only when a
        // match asks for a distance.
        if (bits_ == 0) return -1;
        const std::uint16_t entry = table_[in.peek(bits_)];
        if ((entry & 15) == 0) return -1;
        in.skip(entry & 15);
        return entry >> 4;
    }

private:
    int bits_ = 0;
    std::vector<std::uint16_t> table_;
};

constexpr std::uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Through one block's symbols to its end-of-block code.
bool skipSymbols(Bits& in, const Huffman& literals, const Huffman& distances) {
    // Each decoded symbol moves on by at least one bit, so even the zeros read past the end lead
    // to an overrun and the loop ends.
    for (;;) {
        if (in.overrun()) return false;
        const int symbol = literals.decode(in);
        if (symbol < 0) return false;
        if (symbol < 256) continue;
        if (symbol == 256) return true;
        if (symbol - 257 >= 29) return false;
        // Only positions matter here, so the extra bits of a length or distance are stepped over
        // unread. Symbol 265 is index 8 and has one extra bit.
        in.skip(lengthExtra[symbol - 257]);
        const int distance = distances.decode(in);
        if (distance < 0 || distance >= 30) return false;
        in.skip(distanceExtra[distance]);
    }
}

bool fixedCodes(Huffman& literals, Huffman& distances) {
    // All 288 lengths take part, though skipSymbols() refuses 286 and 287: without them the other
    // codes would come out different.
    std::uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    std::uint8_t distanceLengths[30];
    std::fill(distanceLengths, distanceLengths + 30, 5);
    return literals.build(lengths, 288) && distances.build(distanceLengths, 30);
}

bool dynamicCodes(Bits& in, Huffman& literals, Huffman& distances) {
    // Declarators are evaluated left to right, so the literal count is read before the distance
    // count, as the stream has them. The largest counts are 288 and 32, just what `lengths` holds.
    const int literalCount = int(in.take(5)) + 257, distanceCount = int(in.take(5)) + 1;
    const int lengthCodes = int(in.take(4)) + 4;
    constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::uint8_t codeLengths[19] = {};
    for (int i = 0; i < lengthCodes; ++i) codeLengths[order[i]] = std::uint8_t(in.take(3));
    Huffman lengthCode;
    if (!lengthCode.build(codeLengths, 19)) return false;
    std::uint8_t lengths[288 + 32] = {};
    const int total = literalCount + distanceCount;
    // Literal and distance lengths form one sequence, and a repeat may run across the border
    // between them; they are split only when the tables are built.
    for (int n = 0; n < total;) {
        if (in.overrun()) return false;
        const int symbol = lengthCode.decode(in);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[n++] = std::uint8_t(symbol);
            continue;
        }
        // Symbol 16 repeats the length before it, so it cannot come first.
        if (symbol == 16 && n == 0) return false;
        const std::uint8_t value = symbol == 16 ? lengths[n - 1] : 0;
        const int repeat = symbol == 16   ? 3 + int(in.take(2))
                           : symbol == 17 ? 3 + int(in.take(3))
                                          : 11 + int(in.take(7));
        // Checked before the fill, since a repeat can be as long as 138 and would otherwise write
        // past the array.
        if (n + repeat > total) return false;
        std::fill(lengths + n, lengths + n + repeat, value);
        n += repeat;
    }
    if (lengths[256] == 0) return false;  // a block must be able to end
    return literals.build(lengths, literalCount) &&
           distances.build(lengths + literalCount, distanceCount);
}

std::uint8_t zlibFlags(int level) {
    // As libdeflate writes them: the level's class, then the check bits.
    const int levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const int header = 0x78 << 8 | levelClass << 6;
    // The two header bytes, read as one big-endian number, must be a multiple of 31. For level 6
    // the number is 0x7880, or 30848, which leaves 3; adding 28 gives 0x789c, so the byte is 0x9c.
    return std::uint8_t((header | (31 - header % 31)) & 0xff);
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// Written without the lock by the one worker that claimed its index; finish() reads it after
// joining the helpers.
struct Piece {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    LargeBuffer::Bytes stream;
    std::size_t length = 0;  // of the joinable stream; 0 when it failed
};

// Compresses a piece and, unless it is the last, makes it joinable: the final block made not
// final, then an empty stored block (three zero bits, zeros to the byte, then 00 00 ff ff).
void compressPiece(libdeflate_compressor* compressor, Piece& piece, bool last) {
    // The five extra bytes are the most an empty stored block can add: one more byte when its
    // three header bits do not fit in the last one, then four.
    const std::size_t room = libdeflate_deflate_compress_bound(nullptr, piece.size) + 5;
    piece.stream = LargeBuffer::allocate(room, LargeBuffer::Fill::start);
    if (!piece.stream) return;
    std::uint8_t* out = piece.stream.get();
    const std::size_t length =
        libdeflate_deflate_compress(compressor, piece.data, piece.size, out, room - 5);
    // The last piece keeps its final flag and so ends the whole stream.
    if (length == 0 || last) {
        piece.length = length;
        return;
    }
    const auto block = finalBlock(out, length);
    if (!block) return;
    out[block->header / 8] &= std::uint8_t(~(1u << (block->header % 8)));
    // With a block ending at bit 21, the header bits end at 24 and the four bytes go in at byte 3.
    // Ending at bit 22 they reach 25, so byte 3 is zeroed and the four bytes start at byte 4.
    const std::size_t end = block->end + 3;
    const std::size_t bytes = (end + 7) / 8;
    // Zero from the end of the final block on: its padding, then the stored block's header.
    if (block->end % 8) out[block->end / 8] &= std::uint8_t((1u << (block->end % 8)) - 1);
    for (std::size_t i = (block->end + 7) / 8; i < bytes; ++i) out[i] = 0;
    const std::uint8_t emptyStored[4] = {0x00, 0x00, 0xff, 0xff};
    std::memcpy(out + bytes, emptyStored, 4);
    piece.length = bytes + 4;
}

}  // namespace

std::optional<FinalBlock> finalBlock(const std::uint8_t* stream, std::size_t size) {
    Bits in(stream, size);
    Huffman fixedLiterals, fixedDistances, literals, distances;
    bool haveFixed = false;
    for (;;) {
        // Taken before the flag is read, so it is the position of the flag bit itself, which
        // compressPiece() clears.
        const std::size_t header = in.position();
        const bool final = in.take(1) != 0;
        const std::uint32_t type = in.take(2);
        if (type == 0) {
            in.toByte();
            const std::uint32_t length = in.take(16), check = in.take(16);
            // The second word is the first one's complement: length 0 goes with 0xffff.
            if (length != (~check & 0xffffu)) return std::nullopt;
            in.skip(std::size_t(length) * 8);
        } else if (type == 1) {
            // The fixed tables are the same for every block, so they are built once, and only if
            // such a block turns up.
            if (!haveFixed && !(haveFixed = fixedCodes(fixedLiterals, fixedDistances)))
                return std::nullopt;
            if (!skipSymbols(in, fixedLiterals, fixedDistances)) return std::nullopt;
        } else if (type == 2) {
            if (!dynamicCodes(in, literals, distances) || !skipSymbols(in, literals, distances))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        // One check serves all block types; skipSymbols() can return true for an end code read
        // partly past the end.
        if (in.overrun()) return std::nullopt;
        if (final) return FinalBlock{header, in.position()};
    }
}

std::size_t bound(std::size_t size) {
    if (size <= pieceBytes) return libdeflate_zlib_compress_bound(nullptr, size);
    std::size_t total = 2 + 4;  // the header, the checksum
    // Must follow the same cuts and the same five spare bytes as the constructor and
    // compressPiece(). 10 MiB counts as pieces of 4, 4 and 2 MiB.
    for (std::size_t at = 0; at < size; at += pieceBytes)
        total += libdeflate_deflate_compress_bound(nullptr, std::min(pieceBytes, size - at)) + 5;
    return total;
}

struct Stream::State {
    State(const std::uint8_t* bytes, std::size_t length, int chosen)
        : data(bytes), size(length), level(std::clamp(chosen, 0, 12)) {}

    const std::uint8_t* data;
    std::size_t size;
    int level;
    std::vector<Piece> pieces;
    std::mutex lock;
    std::condition_variable changed;
    std::size_t readyBytes = 0;  // guarded by lock
    std::size_t next = 0;        // the next piece to compress; guarded by lock
    bool stopping = false;       // guarded by lock
    std::vector<std::thread> helpers;

    // Call with the lock held. A piece is ready only when its last byte is, and pieces are taken
    // strictly in order.
    bool nextIsReady() const {
        return next < pieces.size() &&
               readyBytes >= std::size_t(pieces[next].data - data) + pieces[next].size;
    }

    // Compresses ready pieces until none is left; with `wait`, waits for more until every
    // piece is taken (or the stream is dropped).
    void work(bool wait) {
        // Each worker has a compressor of its own, since one cannot be used by two threads at
        // once. A worker that gets none leaves its share to the others; a piece nobody takes keeps
        // length 0.
        const Compressor compressor(libdeflate_alloc_compressor(level));
        if (!compressor) return;
        for (;;) {
            std::size_t i;
            {
                std::unique_lock guard(lock);
                if (wait)
                    changed.wait(
                        guard, [&] { return stopping || next >= pieces.size() || nextIsReady(); });
                if (stopping || !nextIsReady()) return;
                i = next++;
            }
            // Outside the lock, so pieces are compressed side by side.
            compressPiece(compressor.get(), pieces[i], i + 1 == pieces.size());
        }
    }
};

Stream::Stream(const std::uint8_t* data, std::size_t size, int level)
    : state_(std::make_unique<State>(data, size, level)) {
    // With no pieces and no helpers, finish() compresses the buffer in one call.
    if (size <= pieceBytes) return;
    State& s = *state_;
    s.pieces.resize((size + pieceBytes - 1) / pieceBytes);
    for (std::size_t i = 0; i < s.pieces.size(); ++i) {
        s.pieces[i].data = data + i * pieceBytes;
        s.pieces[i].size = std::min(pieceBytes, size - i * pieceBytes);
    }
    // One less than the workers wanted, as the thread calling finish() works too. Three pieces on
    // eight cores give two helpers; one core, or an unknown number, gives none.
    const std::size_t helpers =
        std::min<std::size_t>(s.pieces.size(), std::max(1u, std::thread::hardware_concurrency())) -
        1;
    // Helpers start only once `pieces` has its final size, because they read it and keep
    // references into it.
    for (std::size_t i = 0; i < helpers; ++i) s.helpers.emplace_back([&s] { s.work(true); });
}

Stream::~Stream() {
    {
        const std::lock_guard guard(state_->lock);
        // Set under the lock, so that a helper between its test and its sleep cannot miss it. A
        // helper busy with a piece finishes that one first.
        state_->stopping = true;
    }
    state_->changed.notify_all();
    for (std::thread& helper : state_->helpers) helper.join();
}

void Stream::ready(std::size_t bytes) {
    State& s = *state_;
    bool more = false;
    {
        const std::lock_guard guard(s.lock);
        const bool before = s.nextIsReady();
        // The mark never moves back and never passes the end of the data.
        s.readyBytes = std::max(s.readyBytes, std::min(bytes, s.size));
        // No helper goes to sleep while a piece is ready, so waking them is needed only when the
        // next piece turns ready.
        more = !before && s.nextIsReady();
    }
    if (more) s.changed.notify_all();
}

std::size_t Stream::finish(std::uint8_t* out) {
    State& s = *state_;
    // Makes every piece ready, so that work(false) below does not return while one is still
    // unclaimed.
    ready(s.size);
    if (s.pieces.empty()) {
        const Compressor compressor(libdeflate_alloc_compressor(s.level));
        if (!compressor) return 0;
        return libdeflate_zlib_compress(compressor.get(), s.data, s.size, out, bound(s.size));
    }
    // The checksum covers the uncompressed data as a whole, and raw deflate pieces carry none of
    // their own.
    const std::uint32_t adler = libdeflate_adler32(1, s.data, s.size);
    s.work(false);
    for (std::thread& helper : s.helpers) helper.join();
    // Joined threads must not be joined again by the destructor.
    s.helpers.clear();

    std::uint8_t* at = out;
    *at++ = 0x78;
    *at++ = zlibFlags(s.level);
    for (const Piece& piece : s.pieces) {
        // One failed piece fails the stream; `out` may by then hold the start of it.
        if (piece.length == 0) return 0;
        std::memcpy(at, piece.stream.get(), piece.length);
        at += piece.length;
    }
    // zlib stores the checksum with its highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8) *at++ = std::uint8_t(adler >> shift);
    return std::size_t(at - out);
}

std::size_t compress(const std::uint8_t* data, std::size_t size, int level, std::uint8_t* out) {
    Stream stream(data, size, level);
    return stream.finish(out);
}

}  // namespace ZlibPieces
