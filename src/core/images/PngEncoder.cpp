#include "images/PngEncoder.h"

#include "images/LargeBuffer.h"

#include <QtEndian>

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace PngEncoder {

namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

bool isOpaque(const QImage& image) {
    if (!image.hasAlphaChannel()) return true;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255) return false;
    }
    return true;
}

// One row of the picture as PNG samples: RGB or RGBA bytes.
void samples(const QRgb* pixels, int width, bool alpha, uchar* out) {
    if (alpha) {
        for (int x = 0; x < width; ++x, out += 4) {
            const QRgb p = pixels[x];
            out[0] = uchar(qRed(p)), out[1] = uchar(qGreen(p)), out[2] = uchar(qBlue(p));
            out[3] = uchar(qAlpha(p));
        }
    } else {
        for (int x = 0; x < width; ++x, out += 3) {
            const QRgb p = pixels[x];
            out[0] = uchar(qRed(p)), out[1] = uchar(qGreen(p)), out[2] = uchar(qBlue(p));
        }
    }
}

inline uchar paethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uchar(a);
    return uchar(pb <= pc ? b : c);
}

// Filters one row of n bytes (bpp bytes per pixel) against the row above (zeros for the first).
void filterRow(Filter filter, const uchar* row, const uchar* above, qsizetype n, int bpp,
               uchar* out) {
    switch (filter) {
        case Filter::none:
        case Filter::adaptive:
            std::memcpy(out, row, size_t(n));
            break;
        case Filter::sub:
            for (qsizetype i = 0; i < n; ++i)
                out[i] = uchar(row[i] - (i >= bpp ? row[i - bpp] : 0));
            break;
        case Filter::up:
            for (qsizetype i = 0; i < n; ++i) out[i] = uchar(row[i] - above[i]);
            break;
        case Filter::paeth:
            for (qsizetype i = 0; i < n; ++i) {
                const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? above[i - bpp] : 0;
                out[i] = uchar(row[i] - paethPredictor(a, above[i], c));
            }
            break;
    }
}

int filterCode(Filter filter) {
    switch (filter) {
        case Filter::none:
            return 0;
        case Filter::sub:
            return 1;
        case Filter::up:
            return 2;
        case Filter::paeth:
            return 4;
        case Filter::adaptive:
            return 0;
    }
    return 0;
}

// The usual heuristic: the filter whose output, read as signed bytes, sums smallest.
Filter bestFilter(const uchar* row, const uchar* above, qsizetype n, int bpp, uchar* scratch) {
    Filter best = Filter::none;
    quint64 bestSum = ~quint64(0);
    for (Filter f : {Filter::none, Filter::sub, Filter::up, Filter::paeth}) {
        filterRow(f, row, above, n, bpp, scratch);
        quint64 sum = 0;
        for (qsizetype i = 0; i < n; ++i) sum += quint64(std::abs(int(qint8(scratch[i]))));
        if (sum < bestSum) bestSum = sum, best = f;
    }
    return best;
}

// Every row as its filter byte followed by the filtered samples: in a buffer of their own, or
// over the picture's own pixels.
struct Filtered {
    LargeBuffer::Bytes own;
    const uchar* bytes = nullptr;
    size_t size = 0;
};

// An opaque picture nobody else holds can take its filtered rows in place: each filtered row
// (1 + 3 bytes a pixel) ends before the next row of pixels (4 bytes a pixel) starts, and the row
// being filtered and the one above it are read from copies.
bool filtersInPlace(QImage& image, bool alpha) {
    return !alpha && image.isDetached() && image.depth() == 32 &&
           image.bytesPerLine() >= qsizetype(image.width()) * 3 + 1;
}

std::optional<Filtered> filtered(QImage& image, bool alpha, Filter filter) {
    const int bpp = alpha ? 4 : 3;
    const qsizetype n = qsizetype(image.width()) * bpp;
    std::vector<uchar> rows(size_t(2 * n), 0);
    std::vector<uchar> scratch(size_t(n), 0);
    Filtered out;
    out.size = size_t((n + 1) * image.height());
    uchar* into = nullptr;
    if (filtersInPlace(image, alpha)) {
        into = image.bits();
    } else {
        out.own = LargeBuffer::allocate(out.size);
        into = out.own.get();
    }
    if (!into) return std::nullopt;
    out.bytes = into;
    uchar* current = rows.data();
    uchar* above = rows.data() + n;
    std::memset(above, 0, size_t(n));
    for (int y = 0; y < image.height(); ++y) {
        samples(reinterpret_cast<const QRgb*>(image.constScanLine(y)), image.width(), alpha,
                current);
        const Filter f = filter == Filter::adaptive
                             ? bestFilter(current, above, n, bpp, scratch.data())
                             : filter;
        uchar* line = into + y * (n + 1);
        line[0] = uchar(filterCode(f));
        filterRow(f, current, above, n, bpp, line + 1);
        std::swap(current, above);
    }
    return out;
}

void appendChunk(QByteArray& png, const char type[4], const QByteArray& data) {
    uchar length[4];
    qToBigEndian(quint32(data.size()), length);
    png.append(reinterpret_cast<const char*>(length), 4);
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data);
    const quint32 crc = libdeflate_crc32(0, png.constData() + start, size_t(png.size() - start));
    uchar crcBytes[4];
    qToBigEndian(crc, crcBytes);
    png.append(reinterpret_cast<const char*>(crcBytes), 4);
}

QByteArray header(QSize size, bool alpha) {
    QByteArray ihdr(13, '\0');
    qToBigEndian(quint32(size.width()), ihdr.data());
    qToBigEndian(quint32(size.height()), ihdr.data() + 4);
    ihdr[8] = 8;                    // bits per sample
    ihdr[9] = char(alpha ? 6 : 2);  // RGBA or RGB
    return ihdr;                    // deflate, adaptive filtering, no interlace
}

// The picture as straight-alpha 32-bit pixels, copied only when it has to be.
QImage straight(QImage source, bool* alpha) {
    const auto format = source.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
        format == QImage::Format_ARGB32_Premultiplied) {
        *alpha = !isOpaque(source);
        // With every pixel opaque, premultiplied and straight are the same.
        if (!*alpha || format != QImage::Format_ARGB32_Premultiplied) return source;
        return source.convertToFormat(QImage::Format_ARGB32);
    }
    const QImage converted = source.convertToFormat(
        source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    *alpha = !isOpaque(converted);
    return converted;
}

}  // namespace

std::optional<QByteArray> encode(QImage source, Options options) {
    if (source.isNull()) return std::nullopt;
    bool alpha = false;
    QImage image = straight(std::move(source), &alpha);
    if (image.isNull()) return std::nullopt;
    const QSize size = image.size();
    const auto rows = filtered(image, alpha, options.filter);
    if (!rows) return std::nullopt;

    const Compressor compressor(libdeflate_alloc_compressor(std::clamp(options.level, 0, 12)));
    if (!compressor) return std::nullopt;
    QByteArray idat;
    idat.resize(qsizetype(libdeflate_zlib_compress_bound(compressor.get(), rows->size)));
    const size_t written = libdeflate_zlib_compress(compressor.get(), rows->bytes, rows->size,
                                                    idat.data(), size_t(idat.size()));
    if (written == 0) return std::nullopt;
    idat.truncate(qsizetype(written));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.reserve(idat.size() + 64);
    appendChunk(png, "IHDR", header(size, alpha));
    if (options.pixelsPerInch && *options.pixelsPerInch > 0 && *options.pixelsPerInch < 1e6) {
        QByteArray phys(9, '\0');
        const auto perMetre = quint32(std::lround(*options.pixelsPerInch / 0.0254));
        qToBigEndian(perMetre, phys.data());
        qToBigEndian(perMetre, phys.data() + 4);
        phys[8] = 1;  // the unit is the metre
        appendChunk(png, "pHYs", phys);
    }
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace PngEncoder
