// Index maintenance: a long run of random inserts and removals on Access's own index (a node
// page, a full leaf and a tail leaf) keeps every page sound and the index holding exactly the
// entries the run expects, released pages are reused, and the root keeps its page.
#include "../JetFixtures.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"
#include "platform/jet/IndexReader.h"
#include "platform/jet/writer/IndexBuilder.h"
#include "platform/jet/writer/IndexEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace tamsel::jet::writer {
namespace {

using namespace tamsel::jet::testing;

// Pages of a file image in memory; released pages are handed out again first.
class MemoryStore final : public IndexPageStore {
public:
    // Cuts the image into whole pages, so a page's number is its place in the vector. A tail
    // shorter than a page is dropped by the loop condition.
    explicit MemoryStore(const std::vector<std::uint8_t>& image)
    {
        for (std::size_t at = 0; at + format::kPageSize <= image.size(); at += format::kPageSize) {
            Page page;
            std::copy(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + format::kPageSize),
                      page.begin());
            pages_.push_back(page);
        }
    }
    const Page& read(std::uint32_t number) override { return pages_.at(number); }
    void write(std::uint32_t number, const Page& page) override
    {
        // A released number may be written again only once allocate() has handed it out, because
        // that takes it out of released_.
        EXPECT_FALSE(released_.count(number)) << "page " << number << " written after its release";
        pages_.at(number) = page;
    }
    // The set is ordered, so the lowest released number goes out first, and that page still holds
    // its old bytes until the caller writes it. With nothing released, a zeroed page is added at
    // the end.
    std::uint32_t allocate() override
    {
        ++allocations;
        if (!released_.empty()) {
            const std::uint32_t number = *released_.begin();
            released_.erase(released_.begin());
            return number;
        }
        pages_.push_back(Page{});
        const auto number = std::uint32_t(pages_.size() - 1);
        // The map page is changed inside the stored pages, so the image handed to the checker
        // carries the change. The pointer is taken after push_back, which may move the vector's
        // storage.
        takeOffGlobalMap(pages_.at(format::usagemap::kGlobalMapPage).data(), number);
        return number;
    }
    void release(std::uint32_t number) override
    {
        EXPECT_TRUE(released_.insert(number).second) << "page " << number << " released twice";
        ++releases;
    }
    // Released pages are written out too, with their last bytes. Leaving them out would shift the
    // number of every page behind them.
    std::vector<std::uint8_t> image() const
    {
        std::vector<std::uint8_t> bytes;
        for (const Page& page : pages_)
            bytes.insert(bytes.end(), page.begin(), page.end());
        return bytes;
    }
    int allocations = 0;
    int releases = 0;

private:
    std::vector<Page> pages_;
    std::set<std::uint32_t> released_;
};

// Gives the expected set the order of compareEntries, so iterating over it can be matched step by
// step with a cursor's walk.
struct EntryLess {
    bool operator()(const IndexEntry& a, const IndexEntry& b) const { return compareEntries(a, b) < 0; }
};

// Checks the pages and that a walk gives exactly expected.
void expectIndexHolds(const MemoryStore& store, const TableDefinition& table, const IndexDefinition& index,
                      const std::set<IndexEntry, EntryLess>& expected)
{
    const auto database = Database::openImage(store.image(), "edited.mdb");
    IndexCheckReport report;
    checkIndexPages(*database, table, index, report);
    // Each problem is a non-fatal failure, so all are listed and the walk below still runs.
    for (const std::string& problem : report.problems)
        ADD_FAILURE() << problem;
    IndexCursor cursor(database->pages(), index);
    auto wanted = expected.begin();
    std::size_t walked = 0;
    for (cursor.seekFirst(); cursor.valid(); cursor.next(), ++walked) {
        // Must come before the comparison, which reads through wanted. A failed ASSERT leaves this
        // helper only, and the calling test goes on.
        ASSERT_NE(wanted, expected.end()) << "more entries than expected";
        ASSERT_EQ(compareEntries(cursor.entry(), *wanted), 0) << "entry " << walked;
        ++wanted;
    }
    // Catches a walk that ends early, which the checks inside the loop cannot see.
    EXPECT_EQ(walked, expected.size());
}

TEST(IndexEditor, AnEmptyRootLeafSplitsAndEmptiesAgain)
{
    TAMSEL_NEED_FIXTURES();
    std::vector<std::uint8_t> image = readFile(fixtureFolder() / "compIndexTestV2000.mdb");
    MemoryStore store(image);
    const std::uint32_t root = store.allocate();
    // The layout of no entries needs a single page, so the lambda can answer with root each time.
    // The table page number 15 is the same here, in the definition and in the editor.
    const LaidOutIndex empty = layOutIndex({}, 15, [&] { return root; });
    store.write(root, empty.pages.front().second);
    TableDefinition table;
    table.name = "t";
    table.tdefPage = 15;
    IndexDefinition index;
    index.name = "i";
    index.firstPage = root;
    IndexEditor editor(store, root, 15);
    std::set<IndexEntry, EntryLess> expected;
    for (std::uint32_t i = 0; i < 300; ++i) {
        IndexEntry entry;
        // 37 and 50 share no factor, so the 300 entries use 50 different keys, six rows to a key,
        // in scattered order: i = 0 gives bytes of 0x40, i = 1 gives 0x65. The row address keeps
        // equal keys apart.
        entry.key = Bytes(100, std::uint8_t(0x40 + (i * 37) % 50));
        entry.row = RowAddress{600 + i, 0};
        editor.insert(entry);
        expected.insert(entry);
    }
    expectIndexHolds(store, table, index, expected);
    {
        const auto edited = Database::openImage(store.image(), "edited.mdb");
        // Level 1 means the root page has become a node above leaves, still under its first
        // number.
        EXPECT_EQ(readIndexPage(edited->pages(), root).level, 1);
    }
    // Takes entries from the largest end. The entry leaves the set only after the editor has used
    // it.
    while (!expected.empty()) {
        ASSERT_TRUE(editor.remove(*expected.rbegin()));
        expected.erase(std::prev(expected.end()));
    }
    expectIndexHolds(store, table, index, expected);
    const auto edited = Database::openImage(store.image(), "edited.mdb");
    const IndexPage leaf = readIndexPage(edited->pages(), root);
    EXPECT_TRUE(leaf.leaf);
    EXPECT_TRUE(leaf.entries.empty());
}

TEST(IndexEditor, RandomInsertsAndRemovalsKeepAccessIndexSound)
{
    TAMSEL_NEED_FIXTURES();
    const auto original = Database::open((fixtureFolder() / "compIndexTestV2000.mdb").string());
    std::shared_ptr<const TableDefinition> table;
    for (const CatalogEntry* entry : original->tableEntries()) {
        auto candidate = original->tableAtPage(std::uint32_t(entry->id), entry->name);
        // The table is recognised by its 512 rows, not by its name.
        if (candidate->rowCount == 512)
            table = candidate;
    }
    ASSERT_TRUE(table);
    IndexDefinition index = table->indexes.front();
    index.usageMap = 0; // the run's pages are not in the file's usage maps
    std::set<IndexEntry, EntryLess> expected;
    {
        IndexCursor cursor(original->pages(), index);
        for (cursor.seekFirst(); cursor.valid(); cursor.next())
            expected.insert(cursor.entry());
    }
    ASSERT_EQ(expected.size(), 512u);

    MemoryStore store(readFile(fixtureFolder() / "compIndexTestV2000.mdb"));
    IndexEditor editor(store, index.firstPage, table->tdefPage);
    std::mt19937 random(20261222);
    std::uint32_t nextRow = 0;
    for (int step = 0; step < 4000; ++step) {
        // Below 50 entries it inserts without drawing a number. Otherwise 60 in 100 steps insert
        // until step 2500, growing the index by about 500 entries, then 25 in 100, shrinking it by
        // about 750.
        const bool insert = expected.size() < 50 || (random() % 100) < (step < 2500 ? 60 : 25);
        if (insert) {
            IndexEntry entry;
            // Keys of varied lengths sharing prefixes, so that prefixes and splits vary.
            entry.key = {0x7F, std::uint8_t(random() % 4)};
            entry.key.resize(2 + random() % 400, std::uint8_t(random() % 3));
            // 200 rows to a page number: nextRow 0 is page 500 row 0, nextRow 200 is page 501 row
            // 0. The count never goes back, so equal keys from the run still make different
            // entries.
            entry.row = RowAddress{500 + nextRow / 200, std::uint8_t(nextRow % 200)};
            ++nextRow;
            editor.insert(entry);
            expected.insert(entry);
        } else {
            auto victim = expected.begin();
            std::advance(victim, random() % expected.size());
            EXPECT_TRUE(editor.remove(*victim));
            expected.erase(victim);
        }
        // Runs after steps 1000, 2000, 3000 and 4000, since each check copies the whole file image
        // and walks the whole index.
        if (step % 1000 == 999)
            expectIndexHolds(store, *table, index, expected);
    }
    EXPECT_GT(store.allocations, 10);
    {
        // The root split on the way, keeping its page.
        const auto edited = Database::openImage(store.image(), "edited.mdb");
        // At least two levels of nodes now stand above the leaves, so splits have gone beyond the
        // leaf level.
        EXPECT_GE(readIndexPage(edited->pages(), index.firstPage).level, 2);
    }

    // Found by key, refused twice, removed once; down to nothing and back.
    const IndexEntry some = *expected.begin();
    ASSERT_TRUE(editor.findKey(some.key));
    EXPECT_EQ(editor.findKey(some.key)->toPointer(), some.row.toPointer());
    // Keys the run inserts have a second byte of 0 to 3, so it never made this one.
    EXPECT_FALSE(editor.findKey(Bytes{0x7F, 0x09, 0x09}));
    EXPECT_THROW(editor.insert(some), PlatformError);
    IndexEntry missing = some;
    // Same key, but a row number the run does not reach (it stops at 199): removal has to match
    // the row as well as the key.
    missing.row.row = 250;
    EXPECT_FALSE(editor.remove(missing));
    // Empties the index from the smallest entry up, the opposite end from the test above.
    while (!expected.empty()) {
        ASSERT_TRUE(editor.remove(*expected.begin()));
        expected.erase(expected.begin());
    }
    expectIndexHolds(store, *table, index, expected);
    EXPECT_GT(store.releases, 10);
    editor.insert(some);
    expected.insert(some);
    expectIndexHolds(store, *table, index, expected);
}

} // namespace
} // namespace tamsel::jet::writer
