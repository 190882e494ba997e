#pragma once

#include "core/images/ZlibPieces.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// PNG files from rows of 32-bit pixels (0xAARRGGBB words, as the X server and QImage keep them),
// in plain C++ so that a start without the GUI libraries can write one too. Rows are filtered as
// they come, then compressed with libdeflate, several times faster than zlib at its default
// level for files of about the same size, a large picture in pieces on every core (ZlibPieces).
// Opaque pictures are written as 8-bit RGB, others as 8-bit RGBA (straight alpha); no ancillary
// chunk but the density, when asked for.
namespace PngWriter {

enum class Filter { none, sub, up, paeth, adaptive };

struct Options {
    int level = 6;  // libdeflate's compression level, 1 (fastest) to 12 (smallest)
    Filter filter = Filter::up;
    std::optional<double> pixelsPerInch;  // recorded in a pHYs chunk when given
};

// Rows of pixels, top to bottom, as PNG's rows: a filter byte and the filtered samples. Keeps
// the row above.
class RowFilter {
public:
    RowFilter(int width, bool alpha, Filter filter);
    // The bytes add() writes for each row.
    std::size_t rowBytes() const { return 1 + rowSamples_; }
    // Reads the row before writing, so `out` may lie over this row's own pixels.
    void add(const std::uint32_t* pixels, std::uint8_t* out);

private:
    void addOpaqueUp(const std::uint32_t* pixels, std::uint8_t* out);

    int width_;
    bool alpha_;
    std::size_t rowSamples_;
    Filter filter_;
    std::vector<std::uint8_t> samples_;  // this row's samples, then the row above's
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint32_t> pixels_;  // opaque rows filtered up: this row's, the row above's
    bool first_ = true;
};

struct Header {
    int width = 0;
    int height = 0;
    bool alpha = false;
};

// At least the length of the file of `rowsSize` bytes of filtered rows.
std::size_t fileBound(std::size_t rowsSize);

// The file of rows filtered as above into `out`, which holds fileBound(rowsSize) bytes; its
// length, or 0 when the compressor cannot be had.
std::size_t write(const std::uint8_t* rows, std::size_t rowsSize, Header header,
                  const Options& options, std::uint8_t* out);
// The same for rows that were compressed as they were filtered: `rows` made at options.level.
std::size_t write(ZlibPieces::Stream& rows, Header header, const Options& options,
                  std::uint8_t* out);

}  // namespace PngWriter
