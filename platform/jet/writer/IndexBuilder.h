#pragma once
// Lays an index out on pages: leaf pages (0x04) holding the entries in key order, each page's
// entries sharing its longest common key prefix once, and node pages (0x03) above them, each
// holding per child the child's last entry and page, until one page (the root) is left.
// Pages of one level are chained through their previous/next fields; the root's tail field
// names the last leaf. The layout of the pages is in Format.h (indexpage).

#include "platform/jet/IndexReader.h"
#include "platform/jet/writer/PageFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tamsel::jet::writer {

struct LaidOutIndex {
    std::uint32_t root = 0;
    std::vector<std::pair<std::uint32_t, Page>> pages;   // page number and image
};

// entries must be sorted (compareEntries) and their keys shorter than a page can hold;
// allocate gives the number of each new page. An index without entries is one empty leaf.
// PlatformError for a key too long for an index page.
LaidOutIndex layOutIndex(const std::vector<IndexEntry>& entries, std::uint32_t tdefPage,
                         const std::function<std::uint32_t()>& allocate);

// The image of one index page holding entries (in order), their longest common key prefix
// stored once; the header fields as given. PlatformError when they do not fit a page.
Page encodeIndexPage(const std::vector<IndexEntry>& entries, bool leaf, std::uint8_t level, std::uint32_t tdefPage,
                     std::uint32_t previous, std::uint32_t next, std::uint32_t tail);
// Whether entries fit one index page.
bool fitIndexPage(const std::vector<IndexEntry>& entries, bool leaf);

// Key values as messages show them: numbers as numbers, texts quoted, Null; comma-separated.
std::string describeKeyValues(const std::vector<Value>& values);

} // namespace tamsel::jet::writer
