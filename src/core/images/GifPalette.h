#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

#include <array>
#include <cstdint>
#include <vector>

// The colours of an animated picture with one palette (a GIF): chosen once from sample frames by
// median cut over their colours at 5 bits a channel, then each pixel mapped to the nearest.
namespace GifPalette {

inline constexpr int maxColours = 256;

// At most 256 colours that stand for the colours of `samples` (RGB32 or ARGB32).
QList<QRgb> of(const QList<QImage>& samples);

// Maps pixels to the nearest colour of a palette through a table of every 15-bit colour.
class Indexer {
public:
    explicit Indexer(const QList<QRgb>& palette);
    uint8_t index(QRgb pixel) const {
        return table_[((qRed(pixel) >> 3) << 10) | ((qGreen(pixel) >> 3) << 5) |
                      (qBlue(pixel) >> 3)];
    }
    // `frame` (RGB32 or ARGB32) as indices, `stride` bytes a row.
    void map(const QImage& frame, uint8_t* indices, int stride) const;

private:
    std::vector<uint8_t> table_;
};

}  // namespace GifPalette
