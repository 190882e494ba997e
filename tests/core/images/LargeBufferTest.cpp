// Large pixel buffers: reused while pictures come and go, given back when asked.
#include "core/images/LargeImage.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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

TEST(LargeBuffer, AResultALittleSmallerThanTheScreenReusesTheScreensBuffer) {
    LargeBuffer::returnFreedMemory();
    const long long before = resident();
    constexpr long long screen = 2880ll * 1800 * 4;
    {
        auto editor = LargeBuffer::image(QSize(2880, 1800), QImage::Format_RGB32);
        ASSERT_TRUE(editor);
        editor->fill(Qt::white);
    }
    {
        // A selection of most of the screen: the kept buffer, no new memory.
        auto result = LargeBuffer::image(QSize(2840, 1760), QImage::Format_RGB32);
        ASSERT_TRUE(result);
        result->fill(Qt::black);
        EXPECT_LT(resident() - before, screen * 11 / 10);
        // Half the screen would waste half of a kept buffer: fresh memory instead.
        auto half = LargeBuffer::image(QSize(2880, 900), QImage::Format_RGB32);
        ASSERT_TRUE(half);
        half->fill(Qt::black);
        EXPECT_GT(resident() - before, screen * 14 / 10);
    }
    LargeBuffer::returnFreedMemory();
    EXPECT_LT(resident() - before, screen / 10);
}

TEST(LargeBuffer, PrefaultMapsInEveryPageOfARange) {
    constexpr std::size_t size = std::size_t(8) << 20;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    const long long before = resident();
    // Not page-aligned, as a drawing surface's pixels need not be.
    LargeBuffer::prefault(static_cast<char*>(memory) + 100, size - 100);
    EXPECT_GT(resident() - before, (long long)(size)*9 / 10);
    munmap(memory, size);
}

// Room for a compressed stream: only the pages written are memory, and freeing it gives them
// back at once rather than keeping it in place of a picture's buffer.
TEST(LargeBuffer, RoomWrittenOnlyAtItsStartCostsOnlyWhatIsWritten) {
    LargeBuffer::returnFreedMemory();
    const long long before = resident();
    constexpr std::size_t room = std::size_t(6) << 20;
    std::vector<LargeBuffer::Bytes> pieces;
    for (int i = 0; i < 4; ++i) {
        pieces.push_back(LargeBuffer::allocate(room, LargeBuffer::Fill::start));
        ASSERT_TRUE(pieces.back());
        std::memset(pieces.back().get(), 0x5a, 1000);  // a small compressed piece
    }
    // With huge pages each piece would hold 2 MB.
    EXPECT_LT(resident() - before, 1ll << 20);
    pieces.clear();
    {
        auto screen = LargeBuffer::image(QSize(2880, 1800), QImage::Format_RGB32);
        ASSERT_TRUE(screen);
        screen->fill(Qt::white);
    }
    const long long kept = resident();
    // The screen's buffer is kept for the next picture, not displaced by the freed pieces.
    auto next = LargeBuffer::image(QSize(2880, 1800), QImage::Format_RGB32);
    ASSERT_TRUE(next);
    next->fill(Qt::black);
    EXPECT_LT(resident() - kept, 1ll << 20);
    next.reset();
    LargeBuffer::returnFreedMemory();
}
