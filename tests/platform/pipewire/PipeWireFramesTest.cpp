// Frames of a screen cast as they come from PipeWire's buffers, and a grab before any came.
#include "platform/pipewire/PipeWireFrames.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Order = PipeWireFrames::Order;

// Two rows of two pixels, red and green over blue and white, in `order`, each row padded to
// `stride` bytes, after `offset` bytes.
std::vector<uchar> buffer(Order order, int stride, int offset) {
    const QRgb pixels[2][2] = {{qRgb(255, 0, 0), qRgb(0, 255, 0)},
                               {qRgb(0, 0, 255), qRgb(255, 255, 255)}};
    // The filler 0x55 marks the offset and padding bytes, so a reader that takes them for pixels
    // gives a wrong colour instead of a black that might pass. With stride 12 and offset 4 there
    // are 4 + 2 * 12 = 28 bytes.
    std::vector<uchar> bytes(size_t(offset + 2 * stride), 0x55);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Pixel (1, 1) with stride 12 and offset 4 starts at byte 4 + 12 + 4 = 20 and ends
            // before 24, which leaves four bytes of padding.
            uchar* at = bytes.data() + offset + y * stride + x * 4;
            const QRgb c = pixels[y][x];
            // The red pixel is stored as 0, 0, 255 in bgrx and as 255, 0, 0 in rgbx; green stays
            // in the middle either way.
            at[0] = uchar(order == Order::bgrx ? qBlue(c) : qRed(c));
            at[1] = uchar(qGreen(c));
            at[2] = uchar(order == Order::bgrx ? qRed(c) : qBlue(c));
            at[3] = 0;  // the unused byte says nothing
        }
    return bytes;
}

}  // namespace

TEST(PipeWireFrames, ReadsRowsInEitherByteOrderPastPaddingAndOffset) {
    // Each order is tried with rows packed tight (8 = 2 pixels * 4 bytes) and with four bytes
    // before the first row and after each row.
    for (const Order order : {Order::bgrx, Order::rgbx})
        for (const auto& [stride, offset] : {std::pair{8, 0}, std::pair{12, 4}}) {
            SCOPED_TRACE(testing::Message() << int(order) << " " << stride << " " << offset);
            const std::vector<uchar> bytes = buffer(order, stride, offset);
            const std::optional<QImage> frame = PipeWireFrames::picture(
                bytes.data(), qsizetype(bytes.size()), offset, stride, QSize(2, 2), order);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->format(), QImage::Format_RGB32);
            // qRgb() has alpha 255, and so has every pixel read from an RGB32 image, which is why
            // the stored zero must not show here.
            EXPECT_EQ(frame->pixel(0, 0), qRgb(255, 0, 0));
            EXPECT_EQ(frame->pixel(1, 0), qRgb(0, 255, 0));
            EXPECT_EQ(frame->pixel(0, 1), qRgb(0, 0, 255));
            EXPECT_EQ(frame->pixel(1, 1), qRgb(255, 255, 255));
        }
}

TEST(PipeWireFrames, RefusesRowsThatDoNotFitTheBuffer) {
    const std::vector<uchar> bytes = buffer(Order::bgrx, 12, 4);  // 28 bytes
    struct Case {
        const char* what;
        qsizetype size, offset, stride;
        QSize frame;
    };
    // Only the numbers passed in change; the real buffer stays at 28 bytes. At four bytes a pixel
    // a row needs 8, so a stride of 7 is too short, and three rows would need 4 + 2 * 12 + 8 = 36
    // bytes.
    const Case cases[] = {
        {"the last row one byte short", 23, 4, 12, {2, 2}},
        {"a stride shorter than a row", 28, 4, 7, {2, 2}},
        {"an offset past the end", 28, 29, 12, {2, 2}},
        {"a negative offset", 28, -4, 12, {2, 2}},
        {"more rows than the buffer holds", 28, 4, 12, {2, 3}},
        {"no pixels", 28, 4, 12, {0, 2}},
        {"a frame wider than any screen", 28, 4, 12, {20000, 1}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(
            PipeWireFrames::picture(bytes.data(), c.size, c.offset, c.stride, c.frame, Order::bgrx))
            << c.what;
    // The last row needs no padding after it: 4 + 12 + 8 bytes.
    EXPECT_TRUE(PipeWireFrames::picture(bytes.data(), 24, 4, 12, {2, 2}, Order::bgrx));
    // These numbers fit, so the null pointer alone is the reason to refuse.
    EXPECT_FALSE(PipeWireFrames::picture(nullptr, 28, 4, 12, {2, 2}, Order::bgrx));
}

TEST(PipeWireFrames, AGrabBeforeAnyFrameSaysSo) {
    PipeWireFrames frames;
    const Result<QImage> grabbed = frames.grab(QGuiApplication::primaryScreen(), QRect(0, 0, 8, 8));
    // Fatal, because the failure is read on the next line and exists only when the grab did not
    // succeed.
    ASSERT_FALSE(grabbed.ok());
    EXPECT_EQ(grabbed.failure().message, "The screen cast has shown nothing yet.");
}
