#pragma once

#include <cstddef>
#include <memory>

// Memory for multi-megabyte pixel buffers. Fresh memory is mapped in page by page on first
// touch, and on some machines that costs more than the drawing itself (a 20 MB picture: 5,000
// faults). Big buffers are therefore mapped on their own and the last two freed are kept for the
// next buffers of their size; the others return their memory to the system at once, and
// returnFreedMemory() lets the kept ones go too. Small buffers are ordinary
// allocations. Plain C++: Qt's pictures in such memory come from LargeImage.h.
namespace LargeBuffer {

struct Free {
    std::size_t mapped = 0;  // the length of its own mapping; 0 for an ordinary allocation
    bool keep = true;        // the mapping may be kept for the next buffer
    void operator()(unsigned char* bytes) const;
};
using Bytes = std::unique_ptr<unsigned char[], Free>;

// How much of a buffer gets written: all of it (pixels, rows), or a start of unknown length
// (room for the worst case, such as a compressed stream's bound), which is never kept as a spare.
enum class Fill { whole, start };

// Uninitialised memory of at least the given size; nothing when it cannot be had.
Bytes allocate(std::size_t size, Fill fill = Fill::whole);

// Maps in every page of memory someone else allocated (a drawing surface shared with the window
// system, which cannot have huge pages) in one call instead of one fault per page; a hint, so
// nothing happens where the system cannot.
void prefault(void* start, std::size_t size);

// Gives the kept buffers back to the system.
void releaseSpares();

// Gives the kept buffers back to the system, and the memory the C library still holds after
// freeing it (freed pictures and PNGs otherwise keep tens of megabytes resident after a burst of
// copies).
void returnFreedMemory();

// Makes the C library give freed memory back as it goes, for a long-running process: blocks of a
// megabyte and more get mappings of their own, and free room over a megabyte at a heap's end is
// returned. Left alone, its thresholds grow with the largest block freed (up to 32 and 64 MB), and
// a worker thread's heap is then never trimmed: a table read once on a worker stayed resident
// after it was freed. Once, at start.
void keepHeapsTrimmed();

}  // namespace LargeBuffer
