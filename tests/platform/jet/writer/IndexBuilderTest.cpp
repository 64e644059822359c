// Index pages laid out by the writer: Access's own index rebuilt from its table passes the
// checker, and a tree of several levels walks and seeks as Access's trees do.
#include "../JetFixtures.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"
#include "platform/jet/IndexKey.h"
#include "platform/jet/IndexReader.h"
#include "platform/jet/writer/IndexBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tamsel::jet::writer {
namespace {

using namespace tamsel::jet::testing;

// The fixture's image with the laid-out pages appended (numbered from its page count on).
struct Appended {
    // Holds the whole image, so the test can read the appended pages through it.
    std::unique_ptr<Database> database;
    LaidOutIndex index;
};

// Lays the entries out as index pages behind the fixture's own and opens the result from memory;
// the fixture file is not changed.
Appended appendIndex(const std::vector<IndexEntry>& entries, std::uint32_t tdefPage)
{
    std::vector<std::uint8_t> image = readFile(fixtureFolder() / "compIndexTestV2000.mdb");
    // The first free number is the page count, so new pages follow the last one without a gap.
    std::uint32_t next = std::uint32_t(image.size() / format::kPageSize);
    Appended result;
    // Each call hands out the next number, so afterwards next is the new page count and the resize
    // must wait for it.
    result.index = layOutIndex(entries, tdefPage, [&] { return next++; });
    image.resize(std::size_t(next) * format::kPageSize);
    for (const auto& [number, page] : result.index.pages) {
        std::copy(page.begin(), page.end(), image.begin() + std::ptrdiff_t(std::size_t(number) * format::kPageSize));
        // The pointer is taken here, after the resize, which may have moved the image.
        takeOffGlobalMap(image.data() + format::usagemap::kGlobalMapPage * format::kPageSize, number);
    }
    result.database = Database::openImage(std::move(image), "compIndexTestV2000.mdb");
    return result;
}

// Reads each index's entries, lays them out as a new tree and has the checker compare that tree
// with the table's rows.
TEST(IndexBuilder, AccessIndexesRebuiltFromTheirRowsPassTheChecker)
{
    TAMSEL_NEED_FIXTURES();
    const auto original = Database::open((fixtureFolder() / "compIndexTestV2000.mdb").string());
    std::size_t rebuilt = 0;
    for (const CatalogEntry* entry : original->tableEntries()) {
        // Opened by the page in the catalog id, with the name only passed along.
        const auto table = original->tableAtPage(std::uint32_t(entry->id), entry->name);
        for (const IndexDefinition& index : table->indexes) {
            SCOPED_TRACE(table->name + "." + index.name);
            std::vector<IndexEntry> entries;
            IndexCursor cursor(original->pages(), index);
            // The cursor yields entries in index order, so they go to the layout without sorting.
            for (cursor.seekFirst(); cursor.valid(); cursor.next())
                entries.push_back(cursor.entry());
            const Appended appended = appendIndex(entries, table->tdefPage);
            // The redirection is made in this copy alone; the definition stored in the image still
            // names the old root. Indexes sharing one real index share its tree, so they are moved
            // together. The old usage map belongs to the old tree and is not kept.
            TableDefinition moved = *table;
            for (IndexDefinition& other : moved.indexes)
                if (other.realIndex == index.realIndex) {
                    other.firstPage = appended.index.root;
                    other.usageMap = 0;
                }
            IndexCheckReport report;
            checkTableIndexes(*appended.database, moved, report);
            // Reported without stopping, so one bad index does not hide the others.
            for (const std::string& problem : report.problems)
                ADD_FAILURE() << problem;
            ++rebuilt;
        }
    }
    // Guards against passing because the loops found little or nothing to rebuild.
    EXPECT_GT(rebuilt, 3u);
}

TEST(IndexBuilder, ATreeOfSeveralLevelsWalksInOrderAndFindsEveryKey)
{
    TAMSEL_NEED_FIXTURES();
    // Long keys sharing long prefixes, with duplicates, so that leaves and nodes fill and
    // compress.
    std::mt19937 random(14);
    // 6000 entries over at most 3000 values make duplicates certain. The key follows from the
    // value alone, so equal values give equal keys, 204 to 293 bytes long.
    std::vector<IndexEntry> entries;
    for (std::uint32_t i = 0; i < 6000; ++i) {
        IndexEntry entry;
        entry.key = Bytes(200, 0x41);
        const std::uint32_t value = random() % 3000;
        // Most significant byte first, so that comparing bytes orders keys by value.
        for (int b = 0; b < 4; ++b)
            entry.key.push_back(std::uint8_t(value >> (24 - 8 * b)));
        entry.key.resize(entry.key.size() + (value % 90), 0x7A);
        // 200 rows to a page keeps the row number within a byte and makes each address unique:
        // entry 5999 is row 199 of page 1029. Duplicates of a key differ by address.
        entry.row = RowAddress{1000 + i / 200, std::uint8_t(i % 200)};
        entries.push_back(std::move(entry));
    }
    // The layout gets its entries in order, and the walk below compares against this same order.
    std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; });
    const Appended appended = appendIndex(entries, 15);
    const PageReader& pages = appended.database->pages();
    const IndexPage root = readIndexPage(pages, appended.index.root);
    EXPECT_GE(root.level, 2) << "the keys should need node pages of two levels";
    EXPECT_NE(root.tail, 0u);

    // The walk starts from the root page, so the root is all that is filled in.
    IndexDefinition index;
    index.firstPage = appended.index.root;
    IndexCursor cursor(pages, index);
    std::size_t at = 0;
    std::uint32_t lastLeaf = 0;
    for (cursor.seekFirst(); cursor.valid(); cursor.next(), ++at) {
        // Stops before entries is read past its end if the walk yields too many; the count after
        // the loop catches too few.
        ASSERT_LT(at, entries.size());
        ASSERT_EQ(compareEntries(cursor.entry(), entries[at]), 0) << at;
        const IndexPage& page = cursor.page();
        EXPECT_EQ(page.freeSpace, format::kPageSize - page.dataEnd);
        lastLeaf = page.number;
    }
    EXPECT_EQ(at, entries.size());
    // The root's tail must name the leaf on which the walk ended.
    EXPECT_EQ(root.tail, lastLeaf);
    // A stride of 97 spreads 62 seeks over the whole tree.
    for (std::size_t i = 0; i < entries.size(); i += 97) {
        cursor.seek(entries[i].key);
        ASSERT_TRUE(cursor.valid());
        EXPECT_EQ(cursor.entry().key, entries[i].key);
        // With duplicates the seek may land on an earlier entry of the same key, but not on a
        // later one.
        EXPECT_LE(compareEntries(cursor.entry(), entries[i]), 0);
    }
}

TEST(IndexBuilder, AnEmptyIndexIsOneEmptyLeafAndAnOverlongKeyIsRefused)
{
    // Needs no fixture, as the pages are examined without a database; 40 is just a starting
    // number.
    std::uint32_t next = 40;
    const LaidOutIndex empty = layOutIndex({}, 15, [&] { return next++; });
    ASSERT_EQ(empty.pages.size(), 1u);
    const Page& leaf = empty.pages.front().second;
    EXPECT_EQ(leaf[0], std::uint8_t(format::PageType::IndexLeaf));
    // The free space is stored low byte first and covers everything from the first entry's place
    // to the page end.
    EXPECT_EQ(leaf[2] | (leaf[3] << 8), int(format::kPageSize - format::indexpage::kFirstEntryOffset));
    IndexEntry huge;
    // A key as long as the page leaves no room for the page header, so no layout can hold it.
    huge.key = Bytes(format::kPageSize, 0x7F);
    EXPECT_THROW(layOutIndex({huge}, 15, [&] { return next++; }), PlatformError);
}

} // namespace
} // namespace tamsel::jet::writer
