#pragma once
// A usage map as the writer keeps it: the set of pages it records, and its encoding as a map
// row of kMapRowSize bytes. The map stays inline (kind 0: first page + 512-page bitmap) while
// its pages fit in one such window and becomes a reference map (kind 1: up to 17 usage-map
// pages of 32,736 pages each) once they do not; it never goes back.

#include "platform/jet/writer/PageFile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace tamsel::jet::writer {

using MapRow = std::array<std::uint8_t, format::usagemap::kMapRowSize>;

class UsageMap {
public:
    UsageMap() = default;
    // Decodes a map row; reference maps read their map pages through readPage.
    static UsageMap decode(const std::uint8_t* row, std::size_t size,
                           const std::function<void(std::uint32_t, Page&)>& readPage);

    void add(std::uint32_t page) { pages_.insert(page); }
    void remove(std::uint32_t page) { pages_.erase(page); }
    bool contains(std::uint32_t page) const { return pages_.count(page) != 0; }
    const std::set<std::uint32_t>& pages() const { return pages_; }
    bool isReference() const { return reference_; }
    // The usage-map pages of a reference map, by slot (0 = none).
    const std::array<std::uint32_t, format::usagemap::kReferencePageSlots>& mapPages() const { return mapPages_; }

    // The row, and the usage-map pages that changed since the last encode. New map pages get
    // their numbers from allocateMapPage.
    struct Encoded {
        MapRow row{};
        std::vector<std::pair<std::uint32_t, Page>> changedMapPages;
    };
    Encoded encode(const std::function<std::uint32_t()>& allocateMapPage);

private:
    std::set<std::uint32_t> pages_;
    bool reference_ = false;
    // Reference maps: page number of the map page of each slot (0 = none) and its last
    // written bitmap, to write only the pages that change.
    std::array<std::uint32_t, format::usagemap::kReferencePageSlots> mapPages_{};
    std::vector<Page> written_;
};

} // namespace tamsel::jet::writer
