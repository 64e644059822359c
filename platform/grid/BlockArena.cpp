/*
 * Serves small blocks from 2 MiB chunks: a request takes the head of its size class's free list,
 * else the next bytes at the cursor, else starts a new chunk. Freed small blocks return to their
 * class's list, while the chunks stay mapped until ReleaseAll or the destructor. Bigger blocks,
 * and arrays under 4 MiB, come from malloc. No size is stored with a block, so the size passed on
 * freeing decides where it goes.
 */
#include "platform/grid/BlockArena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace tamsel::grid {

BlockArena::~BlockArena()
{
    for (void* chunk : chunks_) munmap(chunk, kChunkBytes);
}

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLargeArrayThreshold = std::size_t(4) << 20;

std::size_t RoundToHugePages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// `bytes` (a multiple of the huge page size) mapped at a huge-page boundary, hinted to the
// kernel as huge-page memory; without huge pages all still works.
void* MapAligned(std::size_t bytes)
{
    // One extra huge page leaves room to align, then both ends are cut off: a start of 0x201000
    // aligns to 0x400000, unmapping 0x1FF000 bytes before and 0x1000 after.
    void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t(kHugePage) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + bytes;
    const std::uintptr_t rawEnd = start + bytes + kHugePage;
    if (rawEnd > tail) munmap(reinterpret_cast<void*>(tail), rawEnd - tail);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

} // namespace

void* AllocateLargeArray(std::size_t bytes)
{
    if (bytes < kLargeArrayThreshold) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    return MapAligned(RoundToHugePages(bytes));
}

void FreeLargeArray(void* p, std::size_t bytes) noexcept
{
    if (!p) return;
    // Must take the same branch and rounding as AllocateLargeArray: 5 MiB was mapped as 6 MiB.
    if (bytes < kLargeArrayThreshold)
        std::free(p);
    else
        munmap(p, RoundToHugePages(bytes));
}

void BlockArena::NewChunk()
{
    void* chunk = MapAligned(kChunkBytes);
    try {
        chunks_.push_back(chunk);
    } catch (...) {
        munmap(chunk, kChunkBytes);
        throw;
    }
    // The old chunk's unused tail, at most 4080 bytes, is abandoned.
    cursor_ = static_cast<char*>(chunk);
    end_ = cursor_ + kChunkBytes;
}

void* BlockArena::Allocate(std::size_t bytes)
{
    if (bytes > kLargestSmall) {
        void* p = std::malloc(bytes);
        if (!p) throw std::bad_alloc();
        largeBytes_ += bytes;
        return p;
    }
    // 100 bytes become 112, class 7; zero bytes take 16, enough for the free-list link.
    const std::size_t size = Rounded(bytes == 0 ? 1 : bytes);
    void*& head = free_[size / kGranule];
    if (head) {
        void* p = head;
        std::memcpy(&head, p, sizeof(void*));  // the next free block is kept in the block
        return p;
    }
    if (static_cast<std::size_t>(end_ - cursor_) < size) NewChunk();
    void* p = cursor_;
    cursor_ += size;
    return p;
}

void BlockArena::Free(void* block, std::size_t bytes)
{
    if (!block) return;
    if (bytes > kLargestSmall) {
        largeBytes_ -= bytes;
        std::free(block);
        return;
    }
    void*& head = free_[Rounded(bytes == 0 ? 1 : bytes) / kGranule];
    std::memcpy(block, &head, sizeof(void*));
    head = block;
}

void BlockArena::ReleaseAll()
{
    for (void* chunk : chunks_) munmap(chunk, kChunkBytes);
    chunks_.clear();
    cursor_ = end_ = nullptr;
    // The lists point into the unmapped chunks.
    free_.fill(nullptr);
}

} // namespace tamsel::grid
