#include "core/images/LargeBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace LargeBuffer {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;
constexpr std::size_t worthIt = std::size_t(4) << 20;

#if defined(__linux__)
// Mapped on its own, so that freeing it gives every page back at once: the C library would keep a
// freed block of this size for later, and after a few copies hold hundreds of megabytes nobody
// uses. Ordinary pages, mapped in as they are written: advised for huge pages, a fresh 20 MB
// waited 43 ms here for the kernel to compact memory into them (its default for advised memory),
// against 7 ms as ordinary pages.
unsigned char* mapAligned(std::size_t size) {
    const std::size_t span = size + hugePage;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + hugePage - 1) / hugePage * hugePage;
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + span;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    auto* bytes = reinterpret_cast<unsigned char*>(aligned);
    return bytes;
}

// The last mappings freed, kept for the next pictures of their size: a fresh one costs its page
// faults again, a kept one nothing. A few at most, and all of them go with returnFreedMemory().
struct Spares {
    static constexpr int most = 2;
    // A screen's worth (a 4K screen is 33 MB); a long scrolling capture is not kept.
    static constexpr std::size_t largest = std::size_t(40) << 20;
    std::mutex lock;
    std::pair<unsigned char*, std::size_t> kept[most] = {};
};

Spares& spares() {
    static Spares shared;
    return shared;
}

// The smallest spare that holds `size` without wasting more than a quarter of itself (an editor's
// picture, then a result a little smaller than the screen); its mapping's length in `mapped`.
unsigned char* takeSpare(std::size_t size, std::size_t& mapped) {
    Spares& s = spares();
    const std::lock_guard guard(s.lock);
    std::pair<unsigned char*, std::size_t>* best = nullptr;
    for (auto& spare : s.kept)
        if (spare.first && spare.second >= size && spare.second - size <= spare.second / 4 &&
            (!best || spare.second < best->second))
            best = &spare;
    if (!best) return nullptr;
    mapped = best->second;
    return std::exchange(best->first, nullptr);
}

// Keeps a mapping of up to a screen's worth as a spare, or lets it go.
void keepOrUnmap(unsigned char* bytes, std::size_t mapped) {
    if (mapped <= Spares::largest) {
        Spares& s = spares();
        const std::lock_guard guard(s.lock);
        for (auto& spare : s.kept)
            if (!spare.first) {
                spare = {bytes, mapped};
                return;
            }
    }
    munmap(bytes, mapped);
}
#endif

}  // namespace

void Free::operator()(unsigned char* bytes) const {
#if defined(__linux__)
    if (mapped > 0) {
        if (keep)
            keepOrUnmap(bytes, mapped);
        else
            munmap(bytes, mapped);
        return;
    }
#endif
    std::free(bytes);
}

Bytes allocate(std::size_t size, Fill fill) {
    if (size == 0) return Bytes();
    if (size < worthIt) return Bytes(static_cast<unsigned char*>(std::malloc(size)));
    if (size > std::numeric_limits<std::size_t>::max() - 2 * hugePage) return Bytes();
#if defined(__linux__)
    // Mapped on its own all the same, so that the C library does not keep it once freed.
    if (fill == Fill::start) {
        void* mapped =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return Bytes();
        return Bytes(static_cast<unsigned char*>(mapped), Free{size, false});
    }
#else
    (void)fill;
#endif
    const std::size_t rounded = (size + hugePage - 1) / hugePage * hugePage;
#if defined(__linux__)
    std::size_t mapped = 0;
    if (unsigned char* spare = takeSpare(rounded, mapped)) return Bytes(spare, Free{mapped});
    return Bytes(mapAligned(rounded), Free{rounded});
#else
    return Bytes(static_cast<unsigned char*>(std::aligned_alloc(hugePage, rounded)));
#endif
}

void prefault(void* start, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    // Linux 5.14; older kernels refuse it, which costs nothing.
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = first / page * page;
    madvise(reinterpret_cast<void*>(from), first + size - from, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)size;
#endif
}

void releaseSpares() {
#if defined(__linux__)
    Spares& s = spares();
    const std::lock_guard guard(s.lock);
    for (auto& [bytes, mapped] : s.kept)
        if (bytes) munmap(std::exchange(bytes, nullptr), mapped);
#endif
}

void keepHeapsTrimmed() {
#if defined(__GLIBC__)
    constexpr int megabyte = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, megabyte);
    mallopt(M_TRIM_THRESHOLD, megabyte);
#endif
}

void returnFreedMemory() {
    releaseSpares();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace LargeBuffer
