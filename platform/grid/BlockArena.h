#pragma once
// Memory of a cell store's row text blocks.
//
// Blocks come from 2 MiB chunks (asked to be backed by huge pages) in 16-byte size classes,
// with a free list per class; blocks above 4 KiB come from malloc. A million rows then live
// in a few hundred chunks instead of a million scattered heap blocks: reading one cell of
// every row (a sort's keys) costs few TLB misses whichever order the rows are in, and the
// blocks carry no per-allocation header.

#include <array>
#include <cstddef>
#include <vector>

namespace tamsel::grid {

class BlockArena {
public:
    static constexpr std::size_t kGranule = 16;
    static constexpr std::size_t kLargestSmall = 4096;

    BlockArena() = default;
    ~BlockArena();
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;

    // The size a request of `bytes` really gets (callers may use the rounding).
    static std::size_t Rounded(std::size_t bytes)
    {
        return bytes > kLargestSmall ? bytes : (bytes + kGranule - 1) / kGranule * kGranule;
    }
    // Throws std::bad_alloc when no memory is left.
    void* Allocate(std::size_t bytes);
    // `bytes` is the size given to Allocate (or its Rounded value).
    void Free(void* block, std::size_t bytes);
    // Returns every chunk to the system; no block may be in use.
    void ReleaseAll();
    std::size_t ReservedBytes() const { return chunks_.size() * kChunkBytes + largeBytes_; }

private:
    static constexpr std::size_t kChunkBytes = std::size_t(2) << 20;
    void NewChunk();

    std::vector<void*> chunks_;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    std::array<void*, kLargestSmall / kGranule + 1> free_{};
    std::size_t largeBytes_ = 0;
};

// Memory for large arrays (row records, sort keys), on huge pages where the system offers
// them: arrays of a few MiB and more that are read or written in random order.
void* AllocateLargeArray(std::size_t bytes);
void FreeLargeArray(void* p, std::size_t bytes) noexcept;

template <typename T>
struct LargeArrayAllocator {
    using value_type = T;
    LargeArrayAllocator() = default;
    template <typename U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLargeArray(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeLargeArray(p, n * sizeof(T)); }
    friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator&) { return true; }
};

template <typename T>
using LargeVector = std::vector<T, LargeArrayAllocator<T>>;

} // namespace tamsel::grid
