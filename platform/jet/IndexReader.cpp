/*
 * Decodes index pages into entries with full keys and walks those entries in key order.
 * decodeIndexPage finds the entry borders in a bit mask, puts back the shared prefix and splits
 * off the trailing pointers. IndexCursor descends from the root to a leaf and from there moves
 * only along the next links, so it also reaches leaves the node pages do not name. A seek must
 * come before reading entries, and valid() turns false once the chain is used up.
 */
#include "platform/jet/IndexReader.h"

#include <algorithm>
#include <cstring>

namespace tamsel::jet {

namespace {

namespace ip = format::indexpage;

constexpr std::size_t kRowPointerSize = 4;
constexpr std::size_t kChildPointerSize = 4;
// One mask bit stands for one byte offset in the entry area, counted from kFirstEntryOffset.
constexpr std::size_t kEntryMaskBits = (ip::kFirstEntryOffset - ip::kEntryMaskOffset) * 8;

// Most significant byte first: 00 01 02 gives 258.
std::uint32_t bigEndian24(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]; }
std::uint32_t bigEndian32(const std::uint8_t* p) { return (bigEndian24(p) << 8) | p[3]; }

} // namespace

IndexPage readIndexPage(const PageReader& pages, std::uint32_t number)
{
    return decodeIndexPage(pages.page(number));
}

IndexPage decodeIndexPage(const Page& page)
{
    const std::uint32_t number = page.number();
    const std::uint8_t type = page.u8(0);
    // Checked before the other fields, whose offsets mean something only on an index page.
    if (type != std::uint8_t(format::PageType::IndexNode) && type != std::uint8_t(format::PageType::IndexLeaf))
        page.damaged("it should be an index page but is of type " + std::to_string(type));
    IndexPage result;
    result.number = number;
    result.leaf = type == std::uint8_t(format::PageType::IndexLeaf);
    result.freeSpace = page.u16(ip::kFreeSpaceOffset);
    result.owner = page.u32(ip::kOwnerOffset);
    result.previous = page.u32(ip::kPrevPageOffset);
    result.next = page.u32(ip::kNextPageOffset);
    result.tail = page.u32(ip::kTailPageOffset);
    result.prefixLength = page.u16(ip::kPrefixLengthOffset);
    result.level = page.u8(ip::kLevelOffset);

    // Entry starts: the first at kFirstEntryOffset, then one per set bit; the last set bit
    // marks the end of the data.
    std::vector<std::size_t> starts{ip::kFirstEntryOffset};
    const std::uint8_t* mask = page.range(ip::kEntryMaskOffset, ip::kFirstEntryOffset - ip::kEntryMaskOffset);
    // With bits 12 and 20 set, the entries cover offsets 0 to 11 and 12 to 19 of the entry area,
    // and the data ends at 20. With no bit set the page has no entries.
    for (std::size_t bit = 0; bit < kEntryMaskBits; ++bit)
        if (mask[bit / 8] & (1u << (bit % 8)))
            starts.push_back(ip::kFirstEntryOffset + bit);
    // Starts only grow, so testing the last one covers them all. The loop below copies raw bytes
    // and relies on this.
    if (starts.back() > format::kPageSize)
        page.damaged("its entry map marks an entry past the end of the page");
    result.dataEnd = starts.back();

    // A leaf entry ends in 4 pointer bytes; a node entry ends in 8, the row pointer first and then
    // the child page.
    const std::size_t pointers = kRowPointerSize + (result.leaf ? 0 : kChildPointerSize);
    const std::uint8_t* bytes = page.bytes();
    result.entries.reserve(starts.size() - 1);
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const std::size_t from = starts[i];
        const std::size_t to = starts[i + 1];
        Bytes entry;
        if (i > 0) {
            const Bytes& first = result.entries.front().key;
            // The shared prefix lies in the first entry's key (the pointers come after it).
            if (result.prefixLength > first.size())
                page.damaged("its shared entry prefix is longer than its first entry");
            // Later entries store only what follows the prefix. If the first key is 7F 80 00 01
            // and the prefix length is 3, a stored 02 becomes 7F 80 00 02.
            entry.assign(first.begin(), first.begin() + result.prefixLength);
        }
        entry.insert(entry.end(), bytes + from, bytes + to);
        if (entry.size() < pointers)
            page.damaged("an entry at offset " + std::to_string(from) + " is too short for its pointers");
        IndexEntry decoded;
        const std::uint8_t* tail = entry.data() + entry.size() - pointers;
        // Three bytes of page number, then one of row: 00 01 02 05 is page 258, row 5.
        decoded.row = RowAddress{bigEndian24(tail), tail[3]};
        if (!result.leaf)
            decoded.child = bigEndian32(tail + kRowPointerSize);
        entry.resize(entry.size() - pointers);
        decoded.key = std::move(entry);
        result.entries.push_back(std::move(decoded));
    }
    // The test in the loop runs only from the second entry on, so a page with a single entry is
    // covered here.
    if (!result.entries.empty() && result.prefixLength > result.entries.front().key.size())
        page.damaged("its shared entry prefix is longer than its first entry");
    return result;
}

// A key shorter than the target that matches as far as it goes sorts before it: 7F against 7F 80
// gives -1, while 7F 80 against 7F gives 0.
int compareKeyPrefix(const Bytes& key, const Bytes& target)
{
    const std::size_t common = std::min(key.size(), target.size());
    if (common > 0)
        if (const int order = std::memcmp(key.data(), target.data(), common))
            return order;
    return key.size() < target.size() ? -1 : 0;
}

// Unlike compareKeyPrefix this is a full order: when one key begins with the other, the shorter
// comes first, and equal keys fall back to the row. Zero means same key and same row.
int compareEntries(const IndexEntry& a, const IndexEntry& b)
{
    const std::size_t common = std::min(a.key.size(), b.key.size());
    if (common > 0)
        if (const int order = std::memcmp(a.key.data(), b.key.data(), common))
            return order;
    if (a.key.size() != b.key.size())
        return a.key.size() < b.key.size() ? -1 : 1;
    // A data pointer's number orders by page, then row, as its stored big-endian bytes do.
    const std::uint32_t left = a.row.toPointer();
    const std::uint32_t right = b.row.toPointer();
    return left < right ? -1 : (left > right ? 1 : 0);
}

IndexCursor::IndexCursor(const PageReader& pages, const IndexDefinition& index)
    : pages_(pages), root_(index.firstPage)
{
}

std::uint32_t IndexCursor::descend(const Bytes* key)
{
    std::uint32_t number = root_;
    // A tree deeper than the file has pages is a loop.
    for (std::uint32_t depth = 0; depth <= pages_.pageCount(); ++depth) {
        IndexPage page = readIndexPage(pages_, number);
        if (page.leaf)
            return number;
        if (page.entries.empty())
            pages_.damaged(number, "an index node page has no entries");
        // Each node entry is its child's last, so the first entry not below the key leads to the
        // right leaf: with 10, 20 and 30, key 15 takes the child of 20. Key 40 falls back to the
        // last child, from which the leaf chain can still be followed.
        std::size_t chosen = page.entries.size() - 1;
        if (key) {
            for (std::size_t i = 0; i < page.entries.size(); ++i)
                if (compareKeyPrefix(page.entries[i].key, *key) >= 0) {
                    chosen = i;
                    break;
                }
        } else {
            chosen = 0;
        }
        number = page.entries[chosen].child;
    }
    pages_.damaged(root_, "the index's pages loop");
}

void IndexCursor::loadLeaf(std::uint32_t number)
{
    // The count runs on from one seek to the next, so a chain that loops ends in an error once
    // more leaves are loaded than the file has pages.
    if (++leavesVisited_ > pages_.pageCount())
        pages_.damaged(number, "the chain of index leaf pages loops");
    page_ = readIndexPage(pages_, number);
    if (!page_.leaf)
        pages_.damaged(number, "the chain of index leaf pages reaches a node page");
    position_ = 0;
}

void IndexCursor::skipEmptyLeaves()
{
    // Keeps position_ on a real entry unless the chain has ended, so valid() is false only at the
    // very end.
    while (position_ >= page_.entries.size() && page_.next != 0)
        loadLeaf(page_.next);
}

void IndexCursor::seekFirst()
{
    leavesVisited_ = 0;
    loadLeaf(descend(nullptr));
    skipEmptyLeaves();
}

void IndexCursor::seek(const Bytes& key)
{
    leavesVisited_ = 0;
    loadLeaf(descend(&key));
    // The leaf chosen by descend may hold nothing at or above the key, so the search goes on along
    // the chain. If nothing qualifies, the cursor stays past the end of the last leaf.
    for (;;) {
        while (position_ < page_.entries.size() && compareKeyPrefix(page_.entries[position_].key, key) < 0)
            ++position_;
        if (position_ < page_.entries.size() || page_.next == 0)
            return;
        loadLeaf(page_.next);
    }
}

void IndexCursor::next()
{
    // At the end of the index position_ stays put, so further calls change nothing.
    if (position_ < page_.entries.size())
        ++position_;
    skipEmptyLeaves();
}

} // namespace tamsel::jet
