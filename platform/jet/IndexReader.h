#pragma once
// Reading index B-trees: the entries of index pages and ordered walks over an index.
//
// Index pages (layout in Format.h, indexpage): a node page (0x03) holds, per child, the last
// entry of that child and the child's page; a leaf page (0x04) holds the entries themselves.
// The pages of one level are chained by their previous/next fields. The last leaves may be
// reached only through that chain: Access appends at the end of an index into a "tail" leaf
// (named by the root's tail field) before the node pages above it learn of it.

#include "platform/jet/PageReader.h"
#include "platform/jet/Types.h"

#include <cstdint>
#include <vector>

namespace tamsel::jet {

struct IndexEntry {
    Bytes key;                       // the key bytes, without the row and child pointers
    RowAddress row;
    std::uint32_t child = 0;         // node pages: the child page whose last entry this is
};

struct IndexPage {
    std::uint32_t number = 0;
    bool leaf = true;
    std::uint32_t owner = 0;         // TDEF page of the table
    std::uint32_t previous = 0;
    std::uint32_t next = 0;
    std::uint32_t tail = 0;
    std::uint16_t prefixLength = 0;
    std::uint8_t level = 0;
    std::uint16_t freeSpace = 0;
    std::size_t dataEnd = 0;         // first byte after the last entry
    std::vector<IndexEntry> entries;
};

// Decodes an index page; a damaged-page error when it is not one or its entries do not fit.
IndexPage readIndexPage(const PageReader& pages, std::uint32_t number);
IndexPage decodeIndexPage(const Page& page);

// Entry order: key bytes, then the row pointer (duplicate keys are ordered by row).
int compareEntries(const IndexEntry& a, const IndexEntry& b);
// Compares a key with target over target's length (so a key starting with target compares
// equal): negative when key sorts before target.
int compareKeyPrefix(const Bytes& key, const Bytes& target);

// Walks the entries of one index in key order. Damaged pages throw PlatformError.
class IndexCursor {
public:
    IndexCursor(const PageReader& pages, const IndexDefinition& index);

    // Positions on the first entry.
    void seekFirst();
    // Positions on the first entry whose key is not below key (compared over key's length).
    void seek(const Bytes& key);
    bool valid() const { return position_ < page_.entries.size(); }
    void next();

    const IndexEntry& entry() const { return page_.entries[position_]; }
    const IndexPage& page() const { return page_; }

private:
    void loadLeaf(std::uint32_t number);
    void skipEmptyLeaves();
    std::uint32_t descend(const Bytes* key);

    const PageReader& pages_;
    std::uint32_t root_;
    IndexPage page_;
    std::size_t position_ = 0;
    std::size_t leavesVisited_ = 0;
};

} // namespace tamsel::jet
