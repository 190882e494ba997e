#include "core/images/PngWriter.h"

#include "core/images/ZlibPieces.h"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace PngWriter {

namespace {

// One row of pixels as PNG samples: RGB or RGBA bytes.
void samples(const std::uint32_t* pixels, int width, bool alpha, std::uint8_t* out) {
    if (alpha) {
        for (int x = 0; x < width; ++x, out += 4) {
            const std::uint32_t p = pixels[x];
            out[0] = std::uint8_t(p >> 16), out[1] = std::uint8_t(p >> 8);
            out[2] = std::uint8_t(p), out[3] = std::uint8_t(p >> 24);
        }
    } else {
        for (int x = 0; x < width; ++x, out += 3) {
            const std::uint32_t p = pixels[x];
            out[0] = std::uint8_t(p >> 16), out[1] = std::uint8_t(p >> 8);
            out[2] = std::uint8_t(p);
        }
    }
}

inline std::uint8_t paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

// Filters one row of n bytes (bpp bytes per pixel) against the row above (zeros for the first).
void filterRow(Filter filter, const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
               std::size_t bpp, std::uint8_t* out) {
    switch (filter) {
        case Filter::none:
        case Filter::adaptive:
            std::memcpy(out, row, n);
            break;
        case Filter::sub:
            for (std::size_t i = 0; i < n; ++i)
                out[i] = std::uint8_t(row[i] - (i >= bpp ? row[i - bpp] : 0));
            break;
        case Filter::up:
            for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t(row[i] - above[i]);
            break;
        case Filter::paeth:
            for (std::size_t i = 0; i < n; ++i) {
                const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? above[i - bpp] : 0;
                out[i] = std::uint8_t(row[i] - paethPredictor(a, above[i], c));
            }
            break;
    }
}

int filterCode(Filter filter) {
    switch (filter) {
        case Filter::none:
        case Filter::adaptive:
            return 0;
        case Filter::sub:
            return 1;
        case Filter::up:
            return 2;
        case Filter::paeth:
            return 4;
    }
    return 0;
}

// The usual heuristic: the filter whose output, read as signed bytes, sums smallest.
Filter bestFilter(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                  std::size_t bpp, std::uint8_t* scratch) {
    Filter best = Filter::none;
    std::uint64_t bestSum = ~std::uint64_t(0);
    for (Filter f : {Filter::none, Filter::sub, Filter::up, Filter::paeth}) {
        filterRow(f, row, above, n, bpp, scratch);
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += std::uint64_t(std::abs(int(std::int8_t(scratch[i]))));
        if (sum < bestSum) bestSum = sum, best = f;
    }
    return best;
}

void putBigEndian(std::uint32_t value, std::uint8_t* out) {
    out[0] = std::uint8_t(value >> 24), out[1] = std::uint8_t(value >> 16);
    out[2] = std::uint8_t(value >> 8), out[3] = std::uint8_t(value);
}

// A chunk whose data already stands at out + 8: its length before, its CRC after. Returns the
// end of the chunk.
std::uint8_t* closeChunk(std::uint8_t* out, const char type[4], std::size_t dataSize) {
    putBigEndian(std::uint32_t(dataSize), out);
    std::memcpy(out + 4, type, 4);
    putBigEndian(std::uint32_t(libdeflate_crc32(0, out + 4, dataSize + 4)), out + 8 + dataSize);
    return out + 12 + dataSize;
}

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, header, density and end chunks, and the data chunk's length, type and CRC.
constexpr std::size_t framing = 8 + (12 + 13) + (12 + 9) + 12 + 12;

}  // namespace

RowFilter::RowFilter(int width, bool alpha, Filter filter)
    : width_(width),
      alpha_(alpha),
      rowSamples_(std::size_t(std::max(width, 0)) * (alpha ? 4 : 3)),
      filter_(filter),
      samples_(filter == Filter::up && !alpha ? 0 : 2 * rowSamples_, 0),
      scratch_(filter == Filter::adaptive ? rowSamples_ : 0, 0),
      pixels_(filter == Filter::up && !alpha ? 2 * std::size_t(std::max(width, 0)) : 0, 0) {}

// The usual case, opaque rows against the row above, in one pass over whole pixels: the rows
// are kept as pixels, and the row's own copy is what `out` may overwrite.
void RowFilter::addOpaqueUp(const std::uint32_t* pixels, std::uint8_t* out) {
    const auto w = std::size_t(width_);
    std::uint32_t* current = pixels_.data() + (first_ ? 0 : w);
    const std::uint32_t* above = pixels_.data() + (first_ ? w : 0);
    std::memcpy(current, pixels, w * 4);
    out[0] = std::uint8_t(filterCode(Filter::up));
    std::uint8_t* o = out + 1;
    for (std::size_t x = 0; x < w; ++x, o += 3) {
        const std::uint32_t p = current[x], q = above[x];
        o[0] = std::uint8_t((p >> 16) - (q >> 16));
        o[1] = std::uint8_t((p >> 8) - (q >> 8));
        o[2] = std::uint8_t(p - q);
    }
    first_ = !first_;
}

void RowFilter::add(const std::uint32_t* pixels, std::uint8_t* out) {
    if (!pixels_.empty()) return addOpaqueUp(pixels, out);
    const std::size_t n = rowSamples_, bpp = alpha_ ? 4 : 3;
    std::uint8_t* current = first_ ? samples_.data() : samples_.data() + n;
    std::uint8_t* above = first_ ? samples_.data() + n : samples_.data();
    // The halves take turns: what was this row is the row above for the next.
    samples(pixels, width_, alpha_, current);
    const Filter f =
        filter_ == Filter::adaptive ? bestFilter(current, above, n, bpp, scratch_.data()) : filter_;
    out[0] = std::uint8_t(filterCode(f));
    filterRow(f, current, above, n, bpp, out + 1);
    first_ = !first_;
}

std::size_t fileBound(std::size_t rowsSize) {
    return framing + ZlibPieces::bound(rowsSize);
}

std::size_t write(const std::uint8_t* rows, std::size_t rowsSize, Header header,
                  const Options& options, std::uint8_t* out) {
    ZlibPieces::Stream stream(rows, rowsSize, options.level);
    return write(stream, header, options, out);
}

std::size_t write(ZlibPieces::Stream& rows, Header header, const Options& options,
                  std::uint8_t* out) {
    std::uint8_t* at = out;
    std::memcpy(at, signature, sizeof signature);
    at += sizeof signature;

    std::uint8_t* ihdr = at + 8;
    putBigEndian(std::uint32_t(header.width), ihdr);
    putBigEndian(std::uint32_t(header.height), ihdr + 4);
    ihdr[8] = 8;                         // bits per sample
    ihdr[9] = header.alpha ? 6 : 2;      // RGBA or RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, no interlace
    at = closeChunk(at, "IHDR", 13);

    if (options.pixelsPerInch && *options.pixelsPerInch > 0 && *options.pixelsPerInch < 1e6) {
        const auto perMetre = std::uint32_t(std::lround(*options.pixelsPerInch / 0.0254));
        putBigEndian(perMetre, at + 8);
        putBigEndian(perMetre, at + 12);
        at[16] = 1;  // the unit is the metre
        at = closeChunk(at, "pHYs", 9);
    }

    const std::size_t compressed = rows.finish(at + 8);
    if (compressed == 0) return 0;
    at = closeChunk(at, "IDAT", compressed);
    at = closeChunk(at, "IEND", 0);
    return std::size_t(at - out);
}

}  // namespace PngWriter
