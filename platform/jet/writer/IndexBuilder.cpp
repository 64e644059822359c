/*
 * Turns a sorted list of index entries into page images. layOutIndex fills leaves through
 * fillPages, has the caller number them, encodes them, and repeats this one level up with each
 * page's last entry until a level is a single page. fitIndexPage and encodeIndexPage do the same
 * measuring and encoding for one page whose entries the caller has chosen. The measuring must
 * agree with what encodePage writes per entry, because encodePage does not check the room itself.
 * Images are only returned, and describeKeyValues just words keys for messages.
 */
#include "platform/jet/writer/IndexBuilder.h"

#include "platform/common/PlatformError.h"

#include <algorithm>
#include <charconv>

namespace tamsel::jet::writer {

namespace {

namespace ip = format::indexpage;

// std::to_chars gives the shortest digits that read back as the same double, whatever the locale,
// and writes no terminator, so the string ends at result.ptr. Its longest result for a double is
// well under 40 characters.
std::string numberText(double number)
{
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, number);
    return std::string(text, result.ptr);
}

std::string valueText(const Value& value)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return "Null"; }
        std::string operator()(bool flag) const { return flag ? "Yes" : "No"; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return numberText(number); }
        // Units are ten-thousandths: 12500 units show as 1.25.
        std::string operator()(const Currency& money) const { return numberText(double(money.units) / 10000.0); }
        std::string operator()(const DateTime& date) const { return numberText(date.days); }
        std::string operator()(const Decimal& decimal) const { return decimal.toString(); }
        std::string operator()(const Guid& guid) const { return guid.toString(); }
        std::string operator()(const std::string& text) const { return "'" + text + "'"; }
        std::string operator()(const Bytes& bytes) const { return std::to_string(bytes.size()) + " bytes"; }
    };
    return std::visit(Visitor{}, value);
}


// Three bytes of page number and one of row, as encodePage writes them after each key.
constexpr std::size_t kRowPointerSize = 4;
constexpr std::size_t kChildPointerSize = 4;
constexpr std::size_t kEntryRoom = format::kPageSize - ip::kFirstEntryOffset;

void putU16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
}

void putU32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(value >> (8 * i));
}

std::size_t commonPrefix(const Bytes& a, const Bytes& b)
{
    const std::size_t limit = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// prefix counts the leading key bytes all entries share; for a single entry that is its whole key.
// number stays 0 until layOutIndex allocates the page.
struct PageOfEntries {
    std::vector<IndexEntry> entries;
    std::size_t prefix = 0;
    std::uint32_t number = 0;
};

// Groups entries into pages, as many to a page as fit once the page's shared prefix is taken
// out of every entry but the first.
std::vector<PageOfEntries> fillPages(const std::vector<IndexEntry>& entries, std::size_t pointerSize)
{
    std::vector<PageOfEntries> pages;
    PageOfEntries current;
    std::size_t fullBytes = 0;     // the entries' bytes without compression
    for (const IndexEntry& entry : entries) {
        const std::size_t size = entry.key.size() + pointerSize;
        if (size > kEntryRoom)
            throw PlatformError("An index key of " + std::to_string(entry.key.size())
                                + " bytes is too long for an index page.");
        if (!current.entries.empty()) {
            // A new entry can shorten the prefix and so lengthen the entries already placed, which
            // is why the page is measured anew from uncompressed bytes. With 4-byte pointers,
            // 10-byte keys sharing 8 bytes take 14, then 28 - 8 = 20, then 42 - 16 = 26. The entry
            // count is taken before the push, so it equals the number of entries that drop the
            // prefix.
            const std::size_t prefix = std::min(current.prefix, commonPrefix(current.entries.front().key, entry.key));
            const std::size_t used = fullBytes + size - prefix * current.entries.size();
            if (used <= kEntryRoom) {
                current.prefix = prefix;
                fullBytes += size;
                current.entries.push_back(entry);
                continue;
            }
            pages.push_back(std::move(current));
            current = PageOfEntries{};
        }
        current.entries.push_back(entry);
        current.prefix = entry.key.size();
        fullBytes = size;
    }
    // An empty list still gives one page, so an index without entries has a root.
    if (!current.entries.empty() || pages.empty()) {
        if (current.entries.empty())
            current.prefix = 0;
        pages.push_back(std::move(current));
    }
    return pages;
}

Page encodePage(const PageOfEntries& contents, bool leaf, std::uint8_t level, std::uint32_t tdefPage,
                std::uint32_t previous, std::uint32_t next, std::uint32_t tail)
{
    Page page{};
    page[0] = std::uint8_t(leaf ? format::PageType::IndexLeaf : format::PageType::IndexNode);
    page[1] = 0x01;
    putU32(page.data() + ip::kOwnerOffset, tdefPage);
    putU32(page.data() + ip::kPrevPageOffset, previous);
    putU32(page.data() + ip::kNextPageOffset, next);
    putU32(page.data() + ip::kTailPageOffset, tail);
    putU16(page.data() + ip::kPrefixLengthOffset, std::uint16_t(contents.entries.empty() ? 0 : contents.prefix));
    page[ip::kLevelOffset] = level;
    std::size_t at = ip::kFirstEntryOffset;
    for (std::size_t i = 0; i < contents.entries.size(); ++i) {
        const IndexEntry& entry = contents.entries[i];
        // A set bit marks where an entry begins, counted in bytes from the first entry, whose own
        // start is fixed and gets no bit; the bit set after the loop marks the end of the last. On
        // a leaf, two 5-byte keys sharing 2 bytes set bit 9 (5 + 4) and bit 16 (9 + 3 + 4).
        if (i > 0) {
            const std::size_t bit = at - ip::kFirstEntryOffset;
            page[ip::kEntryMaskOffset + bit / 8] |= std::uint8_t(1u << (bit % 8));
        }
        const std::size_t skip = i == 0 ? 0 : contents.prefix;
        std::copy(entry.key.begin() + std::ptrdiff_t(skip), entry.key.end(), page.begin() + std::ptrdiff_t(at));
        at += entry.key.size() - skip;
        // Pointers go high byte first, unlike the little-endian header fields, and the page number
        // is stored in 24 bits.
        page[at++] = std::uint8_t(entry.row.page >> 16);
        page[at++] = std::uint8_t(entry.row.page >> 8);
        page[at++] = std::uint8_t(entry.row.page);
        page[at++] = entry.row.row;
        if (!leaf)
            for (int shift = 24; shift >= 0; shift -= 8)
                page[at++] = std::uint8_t(entry.child >> shift);
    }
    if (!contents.entries.empty()) {
        const std::size_t bit = at - ip::kFirstEntryOffset;
        page[ip::kEntryMaskOffset + bit / 8] |= std::uint8_t(1u << (bit % 8));
    }
    putU16(page.data() + ip::kFreeSpaceOffset, std::uint16_t(format::kPageSize - at));
    return page;
}

// Comparing with the first entry is enough: bytes that all entries share with it they also share
// with one another.
std::size_t sharedPrefix(const std::vector<IndexEntry>& entries)
{
    if (entries.empty())
        return 0;
    std::size_t prefix = entries.front().key.size();
    for (std::size_t i = 1; i < entries.size(); ++i)
        prefix = std::min(prefix, commonPrefix(entries.front().key, entries[i].key));
    return prefix;
}

} // namespace

// The prefix is no longer than the shortest key, so the subtraction cannot wrap. An empty list
// uses 0 bytes and fits.
bool fitIndexPage(const std::vector<IndexEntry>& entries, bool leaf)
{
    const std::size_t pointers = kRowPointerSize + (leaf ? 0 : kChildPointerSize);
    const std::size_t prefix = sharedPrefix(entries);
    std::size_t used = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        used += entries[i].key.size() + pointers - (i == 0 ? 0 : prefix);
    return used <= kEntryRoom;
}

Page encodeIndexPage(const std::vector<IndexEntry>& entries, bool leaf, std::uint8_t level, std::uint32_t tdefPage,
                     std::uint32_t previous, std::uint32_t next, std::uint32_t tail)
{
    if (!fitIndexPage(entries, leaf))
        throw PlatformError("The entries do not fit one index page.");
    PageOfEntries contents;
    contents.entries = entries;
    contents.prefix = sharedPrefix(entries);
    return encodePage(contents, leaf, level, tdefPage, previous, next, tail);
}

LaidOutIndex layOutIndex(const std::vector<IndexEntry>& entries, std::uint32_t tdefPage,
                         const std::function<std::uint32_t()>& allocate)
{
    LaidOutIndex result;
    std::vector<PageOfEntries> level = fillPages(entries, kRowPointerSize);
    std::uint8_t depth = 0;
    std::uint32_t lastLeaf = 0;
    for (;;) {
        // The whole level is numbered before any page is encoded, because each page names the one
        // after it.
        for (PageOfEntries& page : level)
            page.number = allocate();
        if (depth == 0)
            lastLeaf = level.back().number;
        const bool root = level.size() == 1;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const std::uint32_t previous = i == 0 ? 0 : level[i - 1].number;
            const std::uint32_t next = i + 1 == level.size() ? 0 : level[i + 1].number;
            // A root that is itself the only leaf keeps 0 here.
            const std::uint32_t tail = root && depth > 0 ? lastLeaf : 0;
            result.pages.emplace_back(level[i].number, encodePage(level[i], depth == 0, depth, tdefPage, previous, next, tail));
        }
        if (root) {
            result.root = level.front().number;
            return result;
        }
        // The level above: per page its last entry, pointing to it.
        std::vector<IndexEntry> parents;
        parents.reserve(level.size());
        for (const PageOfEntries& page : level) {
            // This point is reached only with two or more pages in the level, so none is empty and
            // back() is valid. The copy keeps the key and row of that last entry; child is what
            // encodePage adds on node pages.
            IndexEntry parent = page.entries.back();
            parent.child = page.number;
            parents.push_back(std::move(parent));
        }
        level = fillPages(parents, kRowPointerSize + kChildPointerSize);
        ++depth;
    }
}

std::string describeKeyValues(const std::vector<Value>& values)
{
    std::string text;
    for (const Value& value : values)
        text += (text.empty() ? "" : ", ") + valueText(value);
    return text;
}

} // namespace tamsel::jet::writer
