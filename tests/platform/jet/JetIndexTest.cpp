// Index keys, index walks and the index checker, against the indexes Access wrote in the
// shared fixtures and against damaged copies of them.
#include "JetFixtures.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"
#include "platform/jet/IndexKey.h"
#include "platform/jet/IndexReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace tamsel::jet {
namespace {

using namespace tamsel::jet::testing;
using format::ColumnType;

// Every byte becomes exactly two digits, and '0' to '9' come before 'a' to 'f' in ASCII, so two of
// these strings compare as their bytes do. The sorting test relies on this when it passes strings
// to std::is_sorted instead of raw keys.
std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

// The name is part of what is tested: the refusal test looks for 'c' in quotes in the error text.
// Fields not set here keep their defaults.
ColumnDefinition columnOf(ColumnType type)
{
    ColumnDefinition column;
    column.name = "c";
    column.type = type;
    return column;
}

// The key starts empty, so the text holds the whole key, its leading flag byte included. A
// PlatformError from appendColumnKey passes through, which the refusal tests count on.
std::string keyOf(ColumnType type, const Value& value, bool ascending = true)
{
    Bytes key;
    appendColumnKey(key, columnOf(type), value, ascending);
    return hex(key);
}

TEST(IndexKeys, EachTypeIsKeyedAsAccessKeysIt)
{
    struct Case {
        const char* what;
        ColumnType type;
        Value value;
        bool ascending;
        // Binary is cut into segments of eight bytes, zero-padded, each followed by a count byte.
        // Nine bytes give 0102030405060708, then 09 because more follows, then 09 with seven
        // zeros, then 01 for the one byte used. Four bytes give a single padded segment ending in
        // 04.
        const char* expected;
    };
    // Numbers are keyed big-endian with the sign bit flipped. Long 0 becomes 80000000 after the
    // flag 7f, and -2147483642, which is 80000006 in two's complement, becomes 00000006. A
    // descending key is the complement of the ascending one, flag included: 19 is 7f80000013
    // ascending and 807fffffec descending. A negative Double has all its bits inverted, so -1.0,
    // bff0000000000000, becomes 400fffffffffffff.
    const Case cases[] = {
        {"long zero", ColumnType::Long, std::int64_t(0), true, "7f80000000"},
        {"long negative", ColumnType::Long, std::int64_t(-2147483642), true, "7f00000006"},
        {"long descending", ColumnType::Long, std::int64_t(19), false, "807fffffec"},
        {"null ascending", ColumnType::Long, std::monostate{}, true, "00"},
        {"null descending", ColumnType::Long, std::monostate{}, false, "ff"},
        {"integer", ColumnType::Integer, std::int64_t(-2), true, "7f7ffe"},
        {"byte", ColumnType::Byte, std::int64_t(5), true, "7f05"},
        {"currency", ColumnType::Currency, Currency{-1}, true, "7f7fffffffffffffff"},
        {"date", ColumnType::DateTime, DateTime{40122.987129629626}, true, "7fc0e3975f9690e085"},
        {"double negative", ColumnType::Double, -1.0, true, "7f400fffffffffffff"},
        {"single", ColumnType::Single, 1.0, true, "7fbf800000"},
        {"short binary", ColumnType::Binary, Bytes{0, 0, 0, 1}, true, "7f000000010000000004"},
        {"binary of two segments", ColumnType::Binary, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, true,
         "7f010203040506070809090000000000000001"},
        {"text", ColumnType::Text, std::string("Tables"), true, "7f6d4a4c5e516b0100"},
        {"text of any case, trailing spaces dropped", ColumnType::Text, std::string("CORE user  "), true,
         "7f4d646951076f6b51690100"},
        {"diacritics", ColumnType::Text, std::string("ümlaut"), true, "7f6f605e4a6f6d011300"},
        {"characters of two weights", ColumnType::Text, std::string("Æß"), true, "7f4a516b6b0100"},
        {"characters without weight", ColumnType::Text, std::string("a-b"), true, "7f4a4c0101010180"
                                                                                  "0b068200"},
        {"empty text", ColumnType::Text, std::string(), true, "7f0100"},
        {"text descending", ColumnType::Text, std::string("ab"), false, "80b5b3feff"},
    };
    // The text rows show the same complement rule: "ab" ascending would be 7f4a4c0100, and
    // descending it is 80b5b3feff. Empty text still has a flag and an ending, 7f0100, so it
    // differs from null, which is the single byte 00 or ff.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keyOf(c.type, c.value, c.ascending), c.expected);
    }
}

TEST(IndexKeys, NumberKeysSortAsTheNumbers)
{
    // The list is already in rising order and straddles zero with tiny and huge magnitudes, so the
    // keys must come out sorted without being rearranged. The negative values matter most, since
    // their raw bit patterns grow as the numbers fall.
    const std::vector<double> numbers{-1e300, -2.5, -1.0, -1e-300, 0.0, 1e-300, 0.5, 1.0, 3.0, 1e300};
    for (ColumnType type : {ColumnType::Double, ColumnType::Single, ColumnType::DateTime}) {
        std::vector<std::string> keys;
        for (double n : numbers)
            keys.push_back(keyOf(type, type == ColumnType::DateTime ? Value(DateTime{n}) : Value(n)));
        if (type == ColumnType::Single)
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end()); // out-of-range values meet
        // std::is_sorted accepts equal neighbours, so this asks that no key sorts before its
        // predecessor, not that the keys all differ.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << int(type);
    }
    // These values cross the sign and a byte border: -1 gives 7f7fffffff, 0 gives 7f80000000 and
    // 256 gives 7f80000100. Keys written with the low byte first, or without the flipped sign bit,
    // would fail here.
    std::vector<std::string> longs;
    for (std::int64_t n : {std::int64_t(INT32_MIN), std::int64_t(-300), std::int64_t(-1), std::int64_t(0),
                           std::int64_t(1), std::int64_t(256), std::int64_t(INT32_MAX)})
        longs.push_back(keyOf(ColumnType::Long, n));
    EXPECT_TRUE(std::is_sorted(longs.begin(), longs.end()));
}

TEST(IndexKeys, DecodingGivesBackTheValue)
{
    const ColumnDefinition date = columnOf(ColumnType::DateTime);
    // Both directions are tried because the decoder is given the direction again and has to undo
    // the complement itself.
    for (bool ascending : {true, false}) {
        Bytes key;
        appendColumnKey(key, date, DateTime{-3.25}, ascending);
        // The first byte is the flag that tells null from a value, and the decoder expects the
        // value bytes alone, hence the step of one. -3.25 is exact in binary, so the comparison
        // below can be exact.
        const auto value = decodeColumnKey(date, key.data() + 1, key.size() - 1, ascending);
        ASSERT_TRUE(value);
        EXPECT_EQ(std::get<DateTime>(*value).days, -3.25);
        // appendColumnKey adds to what the buffer holds, so without this the Integer key would
        // follow the date's bytes. -12345 is cfc7 in 16 bits, which gives 7f4fc7 ascending and
        // 80b038 descending.
        key.clear();
        const ColumnDefinition integer = columnOf(ColumnType::Integer);
        appendColumnKey(key, integer, std::int64_t(-12345), ascending);
        EXPECT_EQ(std::get<std::int64_t>(*decodeColumnKey(integer, key.data() + 1, key.size() - 1, ascending)), -12345);
    }
}

TEST(IndexKeys, WhatTheSortOrderOrTheEngineCannotKeyIsRefusedByName)
{
    // A plain try block is used because the message matters too: it has to name the column and the
    // first character that has no key. The first letter of the text is U+041C.
    try {
        keyOf(ColumnType::Text, std::string("Мир"));
        FAIL() << "Cyrillic text was keyed";
    } catch (const PlatformError& error) {
        EXPECT_NE(error.description().find("'c'"), std::string::npos) << error.description();
        EXPECT_NE(error.description().find("U+041C"), std::string::npos) << error.description();
    }
    // Boolean and Guid values are refused for their type. The last of the three is refused for its
    // value: a string is not converted to a number for a Long column, even when it spells one.
    EXPECT_THROW(keyOf(ColumnType::Boolean, true), PlatformError);
    EXPECT_THROW(keyOf(ColumnType::Guid, Guid{}), PlatformError);
    EXPECT_THROW(keyOf(ColumnType::Long, std::string("12")), PlatformError);
    EXPECT_EQ(keyOf(ColumnType::Boolean, std::monostate{}), "00"); // a null needs no key form
}

// ---- Access's own indexes ---------------------------------------------------------------------

TEST(IndexFixtures, TheCheckerPassesEveryIndexAccessWroteAndRebuildsTheirKeysByteForByte)
{
    TAMSEL_NEED_FIXTURES();
    // The totals run over all the fixture files, because the bounds at the end are about the whole
    // set and not about one file.
    std::size_t indexes = 0;
    std::size_t entries = 0;
    std::size_t notBuilt = 0;
    for (const auto& file : fixtureFiles()) {
        SCOPED_TRACE(file.filename().string());
        const auto database = Database::open(file.string());
        const IndexCheckReport report = checkIndexes(*database);
        // Each problem becomes a failure that does not stop the test, so one bad index does not
        // hide what the checker finds in the files after it.
        for (const std::string& problem : report.problems)
            ADD_FAILURE() << problem;
        indexes += report.indexesChecked;
        entries += report.entriesChecked;
        notBuilt += report.keysNotBuilt;
    }
    // An empty report also has no problems, so these lower bounds show that the checker really
    // visited indexes and entries.
    EXPECT_GT(indexes, 100u);
    EXPECT_GT(entries, 1500u);
    // Only the Greek, Cyrillic and Japanese texts of testUnicodeCompV2003 lie outside the
    // characters the engine can key.
    EXPECT_EQ(notBuilt, 3u);
}

// The 512-row table of compIndexTestV2000 has a descending index over two leaves, the second
// being the tail leaf its node page does not know of.
struct DescendingIndex {
    // The members belong together: the cursors in these tests read through this database's pages,
    // so the struct has to outlive them.
    std::unique_ptr<Database> database;
    std::shared_ptr<const TableDefinition> table;
    // Points into the indexes of the table above, so it is valid for as long as that shared
    // pointer keeps the definition alive. It stays null when no table qualifies.
    const IndexDefinition* index = nullptr;
};

// An empty image means the fixture is opened from disk; otherwise the given bytes are opened under
// the same file name. The damage tests use the second form, so each works on its own copy in
// memory.
DescendingIndex openDescendingIndex(std::vector<std::uint8_t> image = {})
{
    DescendingIndex result;
    const auto path = fixtureFolder() / "compIndexTestV2000.mdb";
    result.database = image.empty() ? Database::open(path.string())
                                    : Database::openImage(std::move(image), "compIndexTestV2000.mdb");
    for (const CatalogEntry* entry : result.database->tableEntries()) {
        auto table = result.database->tableAtPage(std::uint32_t(entry->id), entry->name);
        // The table is recognised by its row count and not by name. If several had 512 rows the
        // last would win, and if none had, the index would stay null, which the walk test asserts
        // against.
        if (table->rowCount == 512) {
            result.table = table;
            result.index = &table->indexes.front();
        }
    }
    return result;
}

TEST(IndexWalks, AnOrderedWalkReachesTheTailAndSeeksFindEveryKey)
{
    TAMSEL_NEED_FIXTURES();
    DescendingIndex fixture = openDescendingIndex();
    ASSERT_TRUE(fixture.index);
    ASSERT_FALSE(fixture.index->columns.front().ascending);
    // The index column refers to a table column; this is that column's position among the table's
    // columns, used both to read values from the scan and to find the definition for building
    // keys.
    const int position = indexColumnPosition(*fixture.table, fixture.index->columns.front());

    // The rows' values, by address.
    std::map<std::uint32_t, Value> values;
    // The table scan does not go through the index, so it serves as the independent record of
    // which rows exist and what they hold.
    TableScan scan(*fixture.database, fixture.table);
    while (scan.next())
        values[scan.address().toPointer()] = scan.value(std::size_t(position));

    IndexCursor cursor(fixture.database->pages(), *fixture.index);
    std::vector<Value> walked;
    // The lookup uses at(), so an index entry pointing to a row the scan did not return throws
    // instead of adding an empty value to the map.
    for (cursor.seekFirst(); cursor.valid(); cursor.next())
        walked.push_back(values.at(cursor.entry().row.toPointer()));
    // A walk that stopped at the leaves the node page knows of would come out short of the table's
    // 512 rows.
    ASSERT_EQ(walked.size(), 512u);
    // Descending, nulls last.
    std::size_t firstNull = walked.size();
    // The size of the list stands for "no null yet", which is why the condition compares against
    // it: only the first null sets the position, and later ones leave it.
    for (std::size_t i = 0; i < walked.size(); ++i)
        if (isNull(walked[i]) && firstNull == walked.size())
            firstNull = i;
    for (std::size_t i = firstNull; i < walked.size(); ++i)
        EXPECT_TRUE(isNull(walked[i]));
    // Without at least one null row, the check that nulls come last would pass without testing
    // anything.
    ASSERT_LT(firstNull, walked.size());
    // Equal neighbours are allowed, since several rows may share a value. Null rows are left out
    // because they hold no integer to get.
    for (std::size_t i = 1; i < firstNull; ++i)
        EXPECT_GE(std::get<std::int64_t>(walked[i - 1]), std::get<std::int64_t>(walked[i]));

    // Every key is found by a seek, null keys (in the tail leaf) too.
    for (const auto& [pointer, value] : values) {
        Bytes key;
        // The key must be built descending, as the index is, or the seek would compare
        // complemented bytes with plain ones. A null becomes ff here, which is why nulls sort
        // last.
        appendColumnKey(key, fixture.table->columns[std::size_t(position)], value, false);
        cursor.seek(key);
        bool found = false;
        // Rows with equal values, the nulls among them, share a key, so the seek may land on
        // another row's entry. The loop goes on while the key matches and looks for this row's own
        // pointer.
        for (; cursor.valid() && compareKeyPrefix(cursor.entry().key, key) == 0; cursor.next())
            found = found || cursor.entry().row.toPointer() == pointer;
        EXPECT_TRUE(found) << "row " << pointer;
    }
    // A key past every entry leaves the cursor at the end.
    cursor.seek(Bytes{0xFF, 0xFF});
    EXPECT_FALSE(cursor.valid());
}

// Finds the page of the fixture's descending index's first leaf.
std::uint32_t firstLeafOf(const DescendingIndex& fixture)
{
    IndexCursor cursor(fixture.database->pages(), *fixture.index);
    cursor.seekFirst();
    return cursor.page().number;
}

TEST(IndexChecker, DamagedIndexPagesAreReported)
{
    TAMSEL_NEED_FIXTURES();
    const std::vector<std::uint8_t> original = readFile(fixtureFolder() / "compIndexTestV2000.mdb");
    const DescendingIndex pristine = openDescendingIndex();
    const std::uint32_t leaf = firstLeafOf(pristine);
    // The first leaf's link to its successor is the way to the tail, as the node page does not
    // lead there. Both page numbers are then turned into byte offsets in the file image.
    const std::uint32_t tail = readIndexPage(pristine.database->pages(), leaf).next;
    const std::size_t leafAt = std::size_t(leaf) * format::kPageSize;
    const std::size_t tailAt = std::size_t(tail) * format::kPageSize;
    namespace ip = format::indexpage;

    struct Damage {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        // A part of the message that sets this kind of damage apart from the others.
        const char* reported;
    };
    // Each case changes one byte, and all of them lie in the two leaf pages. The table's
    // definition and rows stay intact, so openDescendingIndex can still find the table in the
    // damaged image.
    const Damage damages[] = {
        {"a key byte changed", leafAt + ip::kFirstEntryOffset + 4, 0x00, "does not hold the key"},
        {"a row pointer changed", tailAt + ip::kFirstEntryOffset + 3, 0x77, "not a row of the table"},
        {"the free space", leafAt + ip::kFreeSpaceOffset, 0x00, "free space"},
        {"the chain broken", tailAt + ip::kPrevPageOffset, 0x05, "previous page"},
        {"another owner", leafAt + ip::kOwnerOffset, 0x02, "belongs to the table"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::vector<std::uint8_t> image = original;
        image[damage.offset] = damage.value;
        // If the fixture already held the chosen value at that offset, nothing would be damaged
        // and the case would prove nothing.
        ASSERT_NE(image, original);
        const DescendingIndex fixture = openDescendingIndex(image);
        IndexCheckReport report;
        checkTableIndexes(*fixture.database, *fixture.table, report);
        ASSERT_FALSE(report.ok());
        // One changed byte can lead to several problems, so the expected one may stand anywhere in
        // the list. The first problem, whichever it is, must still carry the quoted name.
        bool named = false;
        for (const std::string& problem : report.problems)
            named = named || problem.find(damage.reported) != std::string::npos;
        EXPECT_TRUE(named) << report.problems.front();
        EXPECT_NE(report.problems.front().find("'CD_AGENTE'"), std::string::npos) << report.problems.front();
    }
}

TEST(IndexChecker, AnEntryMapRunningPastThePageIsDamageNotACrash)
{
    TAMSEL_NEED_FIXTURES();
    std::vector<std::uint8_t> image = readFile(fixtureFolder() / "compIndexTestV2000.mdb");
    const DescendingIndex pristine = openDescendingIndex();
    // The page number comes from the undamaged database, because a walk over the damaged image
    // would have to read the very page that is about to be spoilt.
    const std::size_t leafAt = std::size_t(firstLeafOf(pristine)) * format::kPageSize;
    // A prefix longer than the first entry.
    image[leafAt + format::indexpage::kPrefixLengthOffset] = 0xF0;
    const DescendingIndex fixture = openDescendingIndex(image);
    IndexCheckReport report;
    // The checker has to return normally and put the damage in the report; an exception thrown
    // from here would fail the test.
    checkTableIndexes(*fixture.database, *fixture.table, report);
    ASSERT_FALSE(report.ok());
    EXPECT_NE(report.problems.front().find("prefix"), std::string::npos) << report.problems.front();
}

} // namespace
} // namespace tamsel::jet
