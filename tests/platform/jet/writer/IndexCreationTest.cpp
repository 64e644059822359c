// Indexes the writer makes over a table's rows: they pass the checker entry for entry (keys as
// Access builds them), the other readers still read the file, the planner walks them, and a
// unique index meeting a value twice is refused with nothing written.
#include "../JetFixtures.h"
#include "OracleSupport.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <gtest/gtest.h>

namespace tamsel::jet::writer {
namespace {

using namespace tamsel::jet::testing;

// Makes a table without indexes and returns its path. The writer is closed on return, so each test
// opens the file afresh.
std::string makeFile(const std::string& name, int rows)
{
    // A folder per test: ctest runs the tests side by side.
    const auto path = (scratchFolder("index_creation_" + name) / name).string();
    // A file left by an earlier run would otherwise be in the way.
    std::filesystem::remove(path);
    DatabaseWriter::createDatabase(path);
    auto writer = DatabaseWriter::open(path);
    writer->createTable(NewTable{"People", {NewColumn{"Id", format::ColumnType::Long}, NewColumn{"Name", format::ColumnType::Text, 60},
                                            NewColumn{"Score", format::ColumnType::Double}}});
    // One transaction around all the inserts.
    writer->begin();
    for (int i = 0; i < rows; ++i) {
        // Id runs down from rows to 1, against the order of insertion, and leaves 0 unused. Every
        // 17th Name is null, and names repeat after 700 rows: rows 1 and 701 are both "Person 1".
        // Score cycles through 91 values from -45.5 to 44.5.
        std::vector<Value> values{std::int64_t(rows - i),
                                  i % 17 == 0 ? Value() : Value("Person " + std::to_string(i % 700) + " Ünal-O'Neil"),
                                  double(i % 91) - 45.5};
        writer->insertRow("People", values);
    }
    writer->commit();
    return path;
}

TEST(IndexCreation, IndexesOverThousandsOfRowsPassTheCheckerAndOtherReadersStillReadTheFile)
{
    const std::string path = makeFile("made.mdb", 3000);
    // Taken before the indexes exist, to compare with the export after; empty when the tools are
    // not installed.
    const std::string before = test::haveMdbTools() ? test::runCommand("mdb-export " + test::shellQuoted(path) + " People") : "";
    {
        // The inner scope closes the writer before the file is read again.
        auto writer = DatabaseWriter::open(path);
        writer->createIndexes("People", {NewIndex{"PrimaryKey", {{"Id", true}}, true, true},
                                          NewIndex{"ByNameAndScore", {{"Name", false}, {"Score", true}}}});
        // A table gets its indexes once.
        EXPECT_THROW(writer->createIndexes("People", {NewIndex{"Again", {{"Id", true}}}}), PlatformError);
        // From then on the writer keeps them as rows come.
        writer->insertRow("People", {std::int64_t(0), Value(), 0.0});
    }
    const auto database = Database::open(path);
    const auto table = database->table("People");
    // The refused third index must have left nothing behind.
    ASSERT_EQ(table->indexes.size(), 2u);
    EXPECT_TRUE(table->indexes[0].isPrimaryKey());
    const IndexCheckReport report = checkIndexes(*database);
    for (const std::string& problem : report.problems)
        ADD_FAILURE() << problem;
    // A key the checker could not build would weaken the pass above, so none is accepted.
    EXPECT_EQ(report.keysNotBuilt, 0u);
    // Two indexes over 3001 rows, the last of them inserted after the indexes were made; rows with
    // a null Name count as well.
    EXPECT_GE(report.entriesChecked, 6002u);
    if (test::haveMdbTools()) {
        int status = 0;
        // The old rows must come out unchanged and in the same order, followed by the new one with
        // its empty Name.
        EXPECT_TRUE(test::runCommand("mdb-export " + test::shellQuoted(path) + " People", &status) == before + "0,,0\n");
        EXPECT_EQ(status, 0);
    }
    if (test::haveMdbReader()) {
        const test::Json dump = test::mdbReaderDump(path, "People");
        EXPECT_FALSE(dump.isNull());
    }
}

TEST(IndexCreation, AUniqueIndexMeetingAValueTwiceIsRefusedNamingItWithNothingWritten)
{
    const std::string path = makeFile("duplicates.mdb", 800);
    // The whole file, so that any byte written by a refused call shows.
    const std::vector<std::uint8_t> before = readFile(path);
    {
        auto writer = DatabaseWriter::open(path);
        try {
            // ByScore could be made by itself, since it may repeat values; it comes first so that
            // the refusal of the second index has to take it back too.
            writer->createIndexes("People", {NewIndex{"ByScore", {{"Score", true}}}, NewIndex{"UniqueName", {{"Name", true}}, true}});
            FAIL() << "a duplicate was indexed as unique";
        } catch (const PlatformError& error) {
            EXPECT_NE(error.description().find("'UniqueName'"), std::string::npos) << error.description();
            // The message is checked in pieces around the person's number, because which duplicate
            // is met first is left open.
            EXPECT_NE(error.description().find("of table 'People' cannot be made: the value 'Person "), std::string::npos)
                << error.description();
            EXPECT_NE(error.description().find(" Ünal-O'Neil' is in more than one row."), std::string::npos)
                << error.description();
        }
        // Name holds nulls and repeated values, so it cannot be a primary key even with the unique
        // flag off.
        EXPECT_THROW(writer->createIndexes("People", {NewIndex{"Pk", {{"Name", true}}, false, true}}), PlatformError);
        EXPECT_THROW(writer->createIndexes("People", {NewIndex{"Nowhere", {{"Missing", true}}}}), PlatformError);
    }
    // Compared after the writer is closed, so this covers all three refusals and whatever closing
    // writes.
    EXPECT_EQ(readFile(path), before);
}

} // namespace
} // namespace tamsel::jet::writer
