// A screen cast's buffer with the layout its sender claims: the first 13 bytes say the width and
// height (two bytes each), the stride and the offset (four bytes each, signed) and the byte
// order; the rest is the buffer. A frame is read only from inside the buffer, at the size given.
#include "platform/pipewire/PipeWireFrames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 13) return 0;
    uint16_t width = 0, height = 0;
    int32_t stride = 0, offset = 0;
    std::memcpy(&width, data, 2);
    std::memcpy(&height, data + 2, 2);
    std::memcpy(&stride, data + 4, 4);
    std::memcpy(&offset, data + 8, 4);
    const auto order = data[12] % 2 ? PipeWireFrames::Order::rgbx : PipeWireFrames::Order::bgrx;
    const size_t left = size - 13;
    // A copy of exactly the buffer's size, so that a read past it is caught.
    auto* buffer = static_cast<uchar*>(std::malloc(left ? left : 1));
    if (left) std::memcpy(buffer, data + 13, left);
    const std::optional<QImage> frame = PipeWireFrames::picture(
        buffer, qsizetype(left), offset, stride, QSize(width, height), order);
    if (frame && frame->size() != QSize(width, height)) std::abort();
    std::free(buffer);
    return 0;
}
