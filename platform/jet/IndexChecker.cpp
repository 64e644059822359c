/*
 * Checks indexes and records what it finds as sentences in an IndexCheckReport, carrying on after
 * a mismatch. checkTableIndexes scans the table for each physical index to work out the key every
 * row should have, then hands that map to an IndexWalk; checkIndexPages runs the same walk without
 * rows. The walk loads the page maps, descends the tree, compares sibling links level by level,
 * follows the leaf chain beyond the tree, and reads the leaves in order against the map. An index
 * whose walk throws PlatformError costs one problem, and the next index is still checked.
 */
#include "platform/jet/IndexChecker.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/IndexKey.h"
#include "platform/jet/IndexReader.h"
#include "platform/jet/RowReader.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace tamsel::jet {

namespace {

// What the scan learned about one row, kept even when the key is missing so that entries can still
// be matched to the row. The flags start at the neutral values for the && and || that fold in one
// column at a time: the values (null, 3) end with allNull false and anyNull true.
struct RowKey {
    std::optional<Bytes> key;         // nullopt: the engine cannot build it
    bool allNull = true;
    bool anyNull = false;
};

// A single walk over one index. The page sets and lists fill up as it goes and are not cleared, so
// a second run on the same object would find its root already visited; make a new object per
// index. It holds references, so the database, table, index and report must outlive it.
class IndexWalk {
public:
    IndexWalk(const Database& database, const TableDefinition& table, const IndexDefinition& index,
              IndexCheckReport& report)
        : pages_(database.pages()), table_(table), index_(index), report_(report)
    {
    }

    void run(const std::unordered_map<std::uint32_t, RowKey>* rows)
    {
        // A page that cannot be decoded throws out of walk and becomes one problem here. Problems
        // already recorded stay, but the checks that had not run yet are skipped for this index.
        try {
            walk(rows);
        } catch (const PlatformError& failure) {
            problem(failure.description());
        }
    }

private:
    void problem(const std::string& what)
    {
        report_.problems.push_back("table '" + table_.name + "', index '" + index_.name + "': " + what);
    }
    void pageProblem(std::uint32_t page, const std::string& what) { problem("page " + std::to_string(page) + ": " + what); }

    // Checks the subtree under number, appending its pages per level; returns its last entry.
    std::optional<IndexEntry> checkSubtree(std::uint32_t number, int expectedLevel, std::size_t depth)
    {
        // The insert both tests and marks the page, so a child pointer leading back up the tree is
        // caught before the page is read again. The root has depth 0, and the depth limit bounds
        // the recursion.
        if (depth > 32 || !visited_.insert(number).second) {
            pageProblem(number, "the index's tree reaches this page twice");
            return std::nullopt;
        }
        IndexPage page = readIndexPage(pages_, number);
        checkPage(page);
        if (expectedLevel >= 0 && page.level != expectedLevel)
            pageProblem(number, "its level is " + std::to_string(page.level) + ", its parent expects "
                                    + std::to_string(expectedLevel));
        if (page.leaf != (page.level == 0))
            pageProblem(number, "its kind and its level disagree");
        // Children are visited in entry order, so each level's list grows from left to right,
        // which checkChains relies on. A root of level 2 makes three slots at once, and its
        // descendants fill slots 1 and 0.
        if (levels_.size() <= page.level)
            levels_.resize(page.level + 1u);
        levels_[page.level].push_back(number);
        if (page.leaf) {
            treeLeaves_.push_back(number);
            if (page.entries.empty())
                return std::nullopt;
            return page.entries.back();
        }
        if (page.entries.empty())
            pageProblem(number, "a node page without entries");
        // The page's own last entry goes back to the caller, so the entry one level up is compared
        // with it in turn.
        std::optional<IndexEntry> last;
        for (const IndexEntry& entry : page.entries) {
            const std::optional<IndexEntry> childLast = checkSubtree(entry.child, page.level - 1, depth + 1);
            // childLast is empty for a leaf without entries and for a page refused as already
            // visited; both are reported against the parent. The comparison covers key and row
            // pointer, not the child number.
            if (!childLast || compareEntries(*childLast, entry) != 0)
                pageProblem(number, "the entry for child page " + std::to_string(entry.child)
                                        + " is not that page's last entry");
            last = entry;
        }
        return last;
    }

    // Needs just the page and the two page maps, so it serves tree pages and tail leaves alike.
    // The maps must be loaded before the first call, because an empty map turns its test off.
    void checkPage(const IndexPage& page)
    {
        if (page.owner != table_.tdefPage)
            pageProblem(page.number, "it belongs to the table at page " + std::to_string(page.owner));
        // dataEnd comes from the entry mask, so this sets two separate records of the same fact
        // against each other: entries ending at offset 1000 must leave the page size minus 1000.
        if (page.freeSpace != format::kPageSize - page.dataEnd)
            pageProblem(page.number, "its free space reads " + std::to_string(page.freeSpace) + ", its entries leave "
                                         + std::to_string(format::kPageSize - page.dataEnd));
        // Equal neighbours count as disorder too, since the row pointer is part of the order. The
        // break keeps it to one report per page.
        for (std::size_t i = 1; i < page.entries.size(); ++i)
            if (compareEntries(page.entries[i - 1], page.entries[i]) >= 0) {
                pageProblem(page.number, "entry " + std::to_string(i) + " is not in order");
                break;
            }
        if (!indexPages_.empty() && !indexPages_.count(page.number))
            pageProblem(page.number, "the index's usage map does not list it");
        // The map may cover fewer pages than the file has; a page beyond its end is not judged.
        if (page.number < freePages_.size() && freePages_[page.number])
            pageProblem(page.number, "the file's global map marks it free");
    }

    // The pages the global map marks free: an inline map from page 0, of any length, as Access
    // writes it, or a reference map naming a usage-map page per 32,736 pages.
    void readFreePages()
    {
        namespace um = format::usagemap;
        // Each early return leaves freePages_ empty, which makes checkPage skip the free-page
        // test.
        if (pages_.pageCount() <= um::kGlobalMapPage)
            return;
        const Page global = pages_.page(um::kGlobalMapPage);
        if (global.u8(0) != std::uint8_t(format::PageType::Data) || rowCountOf(global) == 0)
            return;
        const RowExtent extent = rowExtent(global, 0);
        if (extent.size() > um::kReferencePagesOffset && global.u8(extent.start) == um::kReference) {
            // Pages start as not free, so those of a slot whose map page is 0, out of range or of
            // another type stay unmarked.
            freePages_.assign(pages_.pageCount(), false);
            for (std::size_t at = um::kReferencePagesOffset, slot = 0; at + 4 <= extent.size(); at += 4, ++slot) {
                const std::uint32_t mapPage = global.u32(extent.start + at);
                if (mapPage == 0 || mapPage >= pages_.pageCount())
                    continue;
                const Page bits = pages_.page(mapPage);
                if (bits.u8(0) != std::uint8_t(format::PageType::UsageMap))
                    continue;
                for (std::size_t i = 0; i < um::kPagesPerMapPage; ++i) {
                    // Each slot covers the next run of pages: with 32,736 pages per map page, bit
                    // 5 of slot 1 is page 32,741. The last map page can reach beyond the file,
                    // hence the break.
                    const std::size_t number = slot * um::kPagesPerMapPage + i;
                    if (number >= freePages_.size())
                        break;
                    freePages_[number] = (bits.u8(um::kMapPageBitmapOffset + i / 8) >> (i % 8)) & 1;
                }
            }
            return;
        }
        // Below, bit n is taken as page n, which holds only for a map that starts at page 0.
        if (extent.size() <= um::kInlineBitmapOffset || global.u8(extent.start) != um::kInline
            || global.u32(extent.start + um::kInlineStartOffset) != 0)
            return;
        // The row is as long as the file needs.
        const std::size_t bitmapSize = extent.size() - um::kInlineBitmapOffset;
        const std::uint8_t* bitmap = global.range(extent.start + um::kInlineBitmapOffset, bitmapSize);
        // The smaller count wins: the row may cover fewer pages than the file, and its last byte
        // may have bits beyond the file's end.
        freePages_.resize(std::min<std::size_t>(pages_.pageCount(), bitmapSize * 8));
        // Bits count from the lowest of each byte, so page 10 is bit 2 of byte 1.
        for (std::size_t number = 0; number < freePages_.size(); ++number)
            freePages_[number] = (bitmap[number / 8] >> (number % 8)) & 1;
    }

    // Needs levels_ complete, so it runs after the descent. Neighbours in a level's list must name
    // each other, and 0 marks an end: for the list 5, 9, 7, page 9 must read previous 5 and next
    // 7.
    void checkChains()
    {
        for (std::size_t level = 0; level < levels_.size(); ++level) {
            const std::vector<std::uint32_t>& chain = levels_[level];
            for (std::size_t i = 0; i < chain.size(); ++i) {
                const IndexPage page = readIndexPage(pages_, chain[i]);
                const std::uint32_t expectedPrevious = i == 0 ? 0 : chain[i - 1];
                if (page.previous != expectedPrevious)
                    pageProblem(chain[i], "its previous page reads " + std::to_string(page.previous) + ", not "
                                              + std::to_string(expectedPrevious));
                // The last leaf of the tree may be followed by tail leaves.
                const bool open = level == 0 && i + 1 == chain.size();
                if (!open) {
                    const std::uint32_t expectedNext = i + 1 == chain.size() ? 0 : chain[i + 1];
                    if (page.next != expectedNext)
                        pageProblem(chain[i], "its next page reads " + std::to_string(page.next) + ", not "
                                                  + std::to_string(expectedNext));
                }
            }
        }
    }

    void walk(const std::unordered_map<std::uint32_t, RowKey>* rowsOrNull)
    {
        // Both maps are read before the descent because checkPage consults them for the very first
        // page.
        if (index_.usageMap != 0) {
            const std::vector<std::uint32_t> mapped = readUsageMap(pages_, index_.usageMap);
            indexPages_.insert(mapped.begin(), mapped.end());
        }
        readFreePages();
        const IndexPage root = readIndexPage(pages_, index_.firstPage);
        // The root has no parent to expect a level of it, so -1 turns that comparison off.
        checkSubtree(index_.firstPage, -1, 0);
        checkChains();

        // Leaves after the tree's last one: the tail.
        std::vector<std::uint32_t> leaves = treeLeaves_;
        std::uint32_t next = leaves.empty() ? 0 : readIndexPage(pages_, leaves.back()).next;
        while (next != 0) {
            // visited_ already holds the tree's pages, so a link back into the tree is caught as
            // well as a loop among the tail leaves. Stopping here is what ends the walk on such a
            // chain.
            if (!visited_.insert(next).second) {
                pageProblem(next, "the chain of leaf pages loops");
                break;
            }
            const IndexPage tail = readIndexPage(pages_, next);
            checkPage(tail);
            if (!tail.leaf)
                pageProblem(next, "the chain of leaf pages reaches a node page");
            if (tail.previous != leaves.back())
                pageProblem(next, "its previous page reads " + std::to_string(tail.previous) + ", not "
                                      + std::to_string(leaves.back()));
            // Appending the leaf makes it the expected previous page of the next one, and brings
            // its entries into the pass below.
            leaves.push_back(next);
            next = tail.next;
        }
        if (!root.leaf && root.tail != 0 && root.tail != leaves.back())
            pageProblem(root.number, "its tail page reads " + std::to_string(root.tail) + ", but the last leaf is "
                                         + std::to_string(leaves.back()));

        // Entries in order, and against the rows when they are given.
        std::set<std::uint32_t> seen;
        // Carried across page borders, which checkPage cannot see as it looks at one page at a
        // time. The flags below limit disorder and repeated keys to one report each per index.
        std::optional<IndexEntry> previous;
        std::optional<IndexEntry> previousHolder;   // the entry before the current one
        const bool unique = index_.isUnique() || index_.isPrimaryKey();
        bool orderReported = false;
        bool uniqueReported = false;
        for (std::uint32_t number : leaves) {
            const IndexPage page = readIndexPage(pages_, number);
            for (const IndexEntry& entry : page.entries) {
                ++report_.entriesChecked;
                if (previous && compareEntries(*previous, entry) >= 0 && !orderReported) {
                    pageProblem(number, "its entries are out of order with the page before");
                    orderReported = true;
                }
                previousHolder = previous;
                previous = entry;
                // Without rows the pass ends at counting entries and checking their order.
                if (!rowsOrNull)
                    continue;
                const std::unordered_map<std::uint32_t, RowKey>& rows = *rowsOrNull;
                // Page and row packed into one number, the same form checkTableIndexes uses as the
                // map's key.
                const std::uint32_t pointer = entry.row.toPointer();
                const auto row = rows.find(pointer);
                if (row == rows.end()) {
                    pageProblem(number, "an entry points to page " + std::to_string(entry.row.page) + " row "
                                            + std::to_string(entry.row.row) + ", which is not a row of the table");
                } else {
                    // seen also drives the search for rows without an entry at the end.
                    if (!seen.insert(pointer).second)
                        pageProblem(number, "two entries point to page " + std::to_string(entry.row.page) + " row "
                                                + std::to_string(entry.row.row));
                    // With no expected key there is nothing to compare, so the entry is only
                    // counted.
                    if (!row->second.key)
                        ++report_.keysNotBuilt;
                    else if (*row->second.key != entry.key)
                        pageProblem(number, "the entry for page " + std::to_string(entry.row.page) + " row "
                                                + std::to_string(entry.row.row)
                                                + " does not hold the key of the row's values");
                    // In a sorted index equal keys are neighbours, so looking at the entry before
                    // is enough. A row with a null in any indexed column is exempt: two entries
                    // for (null, 3) may coexist, two for (5, 3) are reported.
                    if (unique && previousHolder && previousHolder->key == entry.key && !row->second.anyNull
                        && !uniqueReported) {
                        pageProblem(number, "the unique index holds a key twice");
                        uniqueReported = true;
                    }
                }
            }
        }
        if (!rowsOrNull)
            return;
        const std::unordered_map<std::uint32_t, RowKey>& rows = *rowsOrNull;
        const bool ignoreNulls = (index_.flags & format::IndexFlag::IgnoreNulls) != 0;
        // A row may be absent only if the index ignores nulls and all its indexed values are null;
        // (null, 3) still needs an entry. The map is unordered, so these problems come in no fixed
        // order.
        for (const auto& [pointer, key] : rows) {
            if (seen.count(pointer) || (ignoreNulls && key.allNull))
                continue;
            const RowAddress address = RowAddress::fromPointer(pointer);
            problem("the row at page " + std::to_string(address.page) + " row " + std::to_string(address.row)
                    + " has no entry");
        }
    }

    const PageReader& pages_;
    const TableDefinition& table_;
    const IndexDefinition& index_;
    IndexCheckReport& report_;
    std::set<std::uint32_t> visited_;
    std::set<std::uint32_t> indexPages_;
    std::vector<bool> freePages_;   // by page number, as far as the global map covers
    std::vector<std::vector<std::uint32_t>> levels_;
    std::vector<std::uint32_t> treeLeaves_;
};

} // namespace

void checkTableIndexes(const Database& database, const TableDefinition& table, IndexCheckReport& report)
{
    // Logical indexes sharing one physical index are checked once.
    std::set<std::uint32_t> checkedReal;
    // Shared by all rows and indexes. Each row refreshes only the slots of the current index's
    // columns; the others keep default or earlier values.
    std::vector<Value> values(table.columns.size());
    for (const IndexDefinition& index : table.indexes) {
        if (!checkedReal.insert(index.realIndex).second)
            continue;
        ++report.indexesChecked;
        std::unordered_map<std::uint32_t, RowKey> rows;
        // If the scan fails midway, the index is skipped rather than walked with a partial map,
        // which would make good entries look as if they pointed to no row.
        try {
            TableScan scan(database, database.tableAtPage(table.tdefPage, table.name));
            std::vector<int> positions;
            for (const IndexColumn& column : index.columns)
                positions.push_back(indexColumnPosition(table, column));
            while (scan.next()) {
                RowKey rowKey;
                // A column that indexColumnPosition cannot find gives -1 and takes no part in the
                // null flags.
                for (int position : positions)
                    if (position >= 0) {
                        values[std::size_t(position)] = scan.value(std::size_t(position));
                        const bool null = isNull(values[std::size_t(position)]);
                        rowKey.allNull = rowKey.allNull && null;
                        rowKey.anyNull = rowKey.anyNull || null;
                    }
                // A failure to build one key must not end the scan: the row goes into the map
                // without a key, and its entry's pointer and place are still checked.
                try {
                    rowKey.key = buildIndexKey(table, index, values);
                } catch (const PlatformError&) {
                    rowKey.key.reset();
                }
                rows.emplace(scan.address().toPointer(), std::move(rowKey));
            }
        } catch (const PlatformError& failure) {
            report.problems.push_back("table '" + table.name + "', index '" + index.name
                                      + "': its rows cannot be read: " + failure.description());
            continue;
        }
        IndexWalk(database, table, index, report).run(&rows);
    }
}

void checkIndexPages(const Database& database, const TableDefinition& table, const IndexDefinition& index,
                     IndexCheckReport& report)
{
    ++report.indexesChecked;
    // A null map switches off the comparisons with rows, including the one for repeated keys in a
    // unique index.
    IndexWalk(database, table, index, report).run(nullptr);
}

IndexCheckReport checkIndexes(const Database& database)
{
    IndexCheckReport report;
    for (const CatalogEntry* entry : database.tableEntries()) {
        // The try sits inside the loop so that a table that cannot be opened adds one problem and
        // the remaining tables are still checked.
        try {
            const auto table = database.tableAtPage(std::uint32_t(entry->id), entry->name);
            checkTableIndexes(database, *table, report);
        } catch (const PlatformError& failure) {
            report.problems.push_back("table '" + entry->name + "': " + failure.description());
        }
    }
    return report;
}

} // namespace tamsel::jet
