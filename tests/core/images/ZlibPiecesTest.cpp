#include "core/images/ZlibPieces.h"

#include <libdeflate.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Something like a screenshot's filtered rows: long runs, repeated text, and a noisy stretch.
Bytes mixed(size_t size, unsigned seed) {
    Bytes data(size);
    std::mt19937 random(seed);
    const std::string text = "Quarterly figures: 24% growth in the third quarter. ";
    for (size_t i = 0; i < size; ++i) {
        const size_t part = (i / 9973) % 3;
        data[i] = part == 0   ? 0
                  : part == 1 ? std::uint8_t(text[i % text.size()])
                              : std::uint8_t(random());
    }
    return data;
}

Bytes rawDeflate(const Bytes& data, int level) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(nullptr, data.size()));
    out.resize(
        libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// What zlib itself makes of a stream: the bytes, or nothing when it is not well formed.
std::optional<Bytes> inflate(const Bytes& stream, size_t expected, bool raw) {
    z_stream z{};
    if (inflateInit2(&z, raw ? -15 : 15) != Z_OK) return std::nullopt;
    Bytes out(expected + 1);
    z.next_in = const_cast<std::uint8_t*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = ::inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    if (status != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace

// Stored, fixed-code and dynamic-code blocks, one block or many: the final block is found where
// it is, so that a stream made not final and closed by an empty stored block carries on.
TEST(ZlibPieces, TheFinalBlockOfEveryKindOfStreamIsFound) {
    const Bytes kinds[] = {{},           {'a'},           Bytes(300000, 0),
                           mixed(50, 1), mixed(70000, 2), mixed(700000, 3)};
    for (const Bytes& data : kinds) {
        for (const int level : {0, 1, 6, 12}) {
            SCOPED_TRACE(std::to_string(data.size()) + " bytes at level " + std::to_string(level));
            Bytes stream = rawDeflate(data, level);
            const auto block = ZlibPieces::finalBlock(stream.data(), stream.size());
            ASSERT_TRUE(block);
            EXPECT_EQ((block->end + 7) / 8, stream.size());
            ASSERT_TRUE(stream[block->header / 8] >> (block->header % 8) & 1);
            // Not final any more, then the empty stored block and a final empty stored block.
            stream[block->header / 8] &= std::uint8_t(~(1u << (block->header % 8)));
            stream.resize((block->end + 3 + 7) / 8);
            stream.insert(stream.end(), {0x00, 0x00, 0xff, 0xff, 0x01, 0x00, 0x00, 0xff, 0xff});
            EXPECT_EQ(inflate(stream, data.size(), true), data);
        }
    }
}

// Cut short anywhere before its end, or mangled, a stream is refused, never read past its end.
TEST(ZlibPieces, CutOrDamagedStreamsAreRefused) {
    const Bytes stream = rawDeflate(mixed(30000, 4), 6);
    const auto whole = ZlibPieces::finalBlock(stream.data(), stream.size());
    ASSERT_TRUE(whole);
    for (size_t length = 0; length < (whole->end + 7) / 8; ++length)
        EXPECT_FALSE(ZlibPieces::finalBlock(stream.data(), length)) << length;
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        Bytes damaged = stream;
        damaged[random() % damaged.size()] ^= std::uint8_t(1u << (random() % 8));
        if (const auto block = ZlibPieces::finalBlock(damaged.data(), damaged.size())) {
            EXPECT_LE(block->end, damaged.size() * 8);
        }
    }
}

// Any size, across the piece boundaries: one zlib stream that zlib reads back whole, and for a
// single piece the very stream libdeflate writes.
TEST(ZlibPieces, PiecesJoinIntoOneStreamOfTheWholeInput) {
    const size_t piece = ZlibPieces::pieceBytes;
    for (const size_t size :
         {size_t(0), size_t(1), piece, piece + 1, 2 * piece + 12345, 3 * piece + piece / 2}) {
        SCOPED_TRACE(size);
        const Bytes data = mixed(size, unsigned(size));
        Bytes stream(ZlibPieces::bound(size));
        stream.resize(ZlibPieces::compress(data.data(), size, 6, stream.data()));
        ASSERT_GT(stream.size(), 0u);
        EXPECT_EQ(inflate(stream, size, false), data);
        if (size <= piece) {
            libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
            Bytes single(libdeflate_zlib_compress_bound(nullptr, size));
            single.resize(libdeflate_zlib_compress(compressor, data.data(), size, single.data(),
                                                   single.size()));
            libdeflate_free_compressor(compressor);
            EXPECT_EQ(stream, single);
        }
    }
}

// Data compressed as it is made: the same stream as all at once, and a stream dropped half way
// lets its helpers go.
TEST(ZlibPieces, AStreamFedAsTheDataComesIsTheSame) {
    const size_t size = 3 * ZlibPieces::pieceBytes + 777;
    const Bytes data = mixed(size, 6);
    Bytes whole(ZlibPieces::bound(size));
    whole.resize(ZlibPieces::compress(data.data(), size, 6, whole.data()));

    ZlibPieces::Stream stream(data.data(), size, 6);
    for (size_t made = 0; made < size; made += 11520) stream.ready(made);
    Bytes fed(ZlibPieces::bound(size));
    fed.resize(stream.finish(fed.data()));
    EXPECT_EQ(fed, whole);

    ZlibPieces::Stream dropped(data.data(), size, 6);
    dropped.ready(size / 2);
}
