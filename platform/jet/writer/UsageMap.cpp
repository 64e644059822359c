/*
 * Converts a set of page numbers to and from the bitmaps in which the file records it, either
 * within the map row or on separate usage-map pages. decode fills the set and remembers the number
 * and bytes of each map page; encode rebuilds the bitmaps from the set and returns just the pages
 * that differ from the remembered ones. Because encode updates that memory as it goes, the caller
 * must write out what it returns, or a later call will take those pages as already written.
 */
#include "platform/jet/writer/UsageMap.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/writer/Encoding.h"

namespace tamsel::jet::writer {
namespace um = format::usagemap;

namespace {
constexpr std::size_t kInlinePages = um::kInlineBitmapSize * 8;
} // namespace

UsageMap UsageMap::decode(const std::uint8_t* row, std::size_t size,
                          const std::function<void(std::uint32_t, Page&)>& readPage)
{
    UsageMap map;
    if (size < 1)
        throw PlatformError("A usage map of the database file is empty.");
    if (row[0] == um::kInline) {
        if (size < um::kInlineBitmapOffset)
            throw PlatformError("A usage map of the database file is too short.");
        // Bits count upwards from the start page, lowest bit first: with start page 100, bit 3 of
        // the second bitmap byte means page 100 + 8 + 3 = 111.
        const std::uint32_t first = getU32(row + um::kInlineStartOffset);
        for (std::size_t byte = um::kInlineBitmapOffset; byte < size; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                if (row[byte] & (1u << bit))
                    map.pages_.insert(first + std::uint32_t((byte - um::kInlineBitmapOffset) * 8 + std::size_t(bit)));
        return map;
    }
    if (row[0] != um::kReference)
        throw PlatformError("A usage map of the database file is of an unknown kind.");
    map.reference_ = true;
    map.written_.resize(um::kReferencePageSlots);
    // A row shorter than the full slot table is accepted: 9 bytes give (9 - 1) / 4 = 2 slots, and
    // the others stay 0.
    const std::size_t slots = std::min<std::size_t>(um::kReferencePageSlots, (size - 1) / 4);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const std::uint32_t mapPage = getU32(row + um::kReferencePagesOffset + 4 * slot);
        map.mapPages_[slot] = mapPage;
        if (mapPage == 0)
            continue;
        Page& page = map.written_[slot];
        readPage(mapPage, page);
        if (page[0] != static_cast<std::uint8_t>(format::PageType::UsageMap))
            throw PlatformError("Page " + std::to_string(mapPage) + " of the database file is not a usage-map page.");
        // The slot alone decides which pages a map page covers: slot 2 starts at 2 * 32,736 =
        // 65,472.
        const std::uint32_t base = std::uint32_t(slot * um::kPagesPerMapPage);
        for (std::size_t byte = um::kMapPageBitmapOffset; byte < format::kPageSize; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                if (page[byte] & (1u << bit))
                    map.pages_.insert(base + std::uint32_t((byte - um::kMapPageBitmapOffset) * 8 + std::size_t(bit)));
    }
    return map;
}

UsageMap::Encoded UsageMap::encode(const std::function<std::uint32_t()>& allocateMapPage)
{
    Encoded out;
    if (!reference_) {
        const std::uint32_t first = pages_.empty() ? 0 : *pages_.begin();
        // The window starts at the lowest page, so what counts is the spread: pages 1000 to 1511
        // fit, while 1000 and 1512 together do not.
        const bool fits = pages_.empty() || *pages_.rbegin() - first < kInlinePages;
        if (fits) {
            out.row[0] = um::kInline;
            putU32(out.row.data() + um::kInlineStartOffset, first);
            for (std::uint32_t page : pages_) {
                const std::uint32_t index = page - first;
                out.row[um::kInlineBitmapOffset + index / 8] |= std::uint8_t(1u << (index % 8));
            }
            return out;
        }
        // From here on mapPages_ is still all zero, so each slot in use gets a newly allocated map
        // page below.
        reference_ = true;
        written_.assign(um::kReferencePageSlots, Page{});
    }
    std::vector<Page> wanted(um::kReferencePageSlots);
    std::vector<bool> used(um::kReferencePageSlots, false);
    for (std::uint32_t page : pages_) {
        const std::size_t slot = page / um::kPagesPerMapPage;
        // The last page that can be recorded is 17 * 32,736 - 1 = 556,511. The error comes before
        // any map page is allocated.
        if (slot >= um::kReferencePageSlots)
            throw PlatformError("The database file has grown past the pages a usage map can record.");
        if (!used[slot]) {
            used[slot] = true;
            wanted[slot].fill(0);
            wanted[slot][0] = static_cast<std::uint8_t>(format::PageType::UsageMap);
            wanted[slot][1] = 1;
        }
        const std::size_t index = page % um::kPagesPerMapPage;
        wanted[slot][um::kMapPageBitmapOffset + index / 8] |= std::uint8_t(1u << (index % 8));
    }
    out.row[0] = um::kReference;
    for (std::size_t slot = 0; slot < um::kReferencePageSlots; ++slot) {
        // A slot whose pages have all been removed keeps its map page and gets an empty bitmap;
        // skipping it would leave the old bits in the file.
        if (used[slot] || mapPages_[slot] != 0) {
            if (!used[slot]) {
                wanted[slot].fill(0);
                wanted[slot][0] = static_cast<std::uint8_t>(format::PageType::UsageMap);
                wanted[slot][1] = 1;
            }
            const bool isNew = mapPages_[slot] == 0;
            if (isNew)
                mapPages_[slot] = allocateMapPage();
            // A new map page is returned without relying on the comparison, since nothing has been
            // written under its number yet.
            if (isNew || wanted[slot] != written_[slot]) {
                written_[slot] = wanted[slot];
                out.changedMapPages.emplace_back(mapPages_[slot], wanted[slot]);
            }
        }
        putU32(out.row.data() + um::kReferencePagesOffset + 4 * slot, mapPages_[slot]);
    }
    return out;
}

} // namespace tamsel::jet::writer
