// Large pixel buffers: reused while pictures come and go, given back when asked.
#include "images/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Resident memory of this process, in bytes.
long long resident() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, residentPages = 0;
    statm >> pages >> residentPages;
    return residentPages * 4096;
}

}  // namespace

TEST(LargeBuffer, AFreedPictureIsKeptForTheNextAndThenGivenBack) {
    constexpr long long size = 2880ll * 1800 * 4;  // a screen's worth of pixels
    // Once a block this large has been freed, the C library keeps the next ones for later.
    void* block = std::malloc(size_t(30) << 20);
    static_cast<volatile char*>(block)[0] = 1;
    std::free(block);
    LargeBuffer::returnFreedMemory();
    const long long before = resident();
    for (int round = 0; round < 4; ++round) {
        {
            auto image = LargeBuffer::image(QSize(2880, 1800), QImage::Format_RGB32);
            ASSERT_TRUE(image);
            image->fill(Qt::white);  // every page touched
            EXPECT_GT(resident() - before, size * 9 / 10) << round;
            EXPECT_EQ(image->pixel(2879, 1799), qRgb(255, 255, 255));
        }
        // Kept for the next picture of its size, and only once.
        EXPECT_LT(resident() - before, size * 11 / 10) << round;
    }
    LargeBuffer::returnFreedMemory();
    EXPECT_LT(resident() - before, size / 10);
    // Larger than any screen (a long scrolling capture): given back at once.
    {
        auto page = LargeBuffer::image(QSize(2880, 8000), QImage::Format_RGB32);
        ASSERT_TRUE(page);
        page->fill(Qt::white);
    }
    EXPECT_LT(resident() - before, size / 10);
    EXPECT_FALSE(LargeBuffer::allocate(0));
    EXPECT_TRUE(LargeBuffer::allocate(100));  // small ones are ordinary allocations
}
