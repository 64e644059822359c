// The reader over the real Access files of the shared fixtures, and over copies of them patched
// into files it must refuse or that are damaged.
#include "JetFixtures.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"

#include <gtest/gtest.h>

#include <random>

namespace tamsel::jet {
namespace {

using namespace tamsel::jet::testing;

// Reads the table from first row to last and returns how many rows the scan yields. A
// PlatformError from the lookup or from a row goes through to the caller, which openError and the
// damage test rely on.
std::size_t countRows(const Database& database, const std::string& table)
{
    TableScan scan(database, database.table(table));
    std::size_t rows = 0;
    while (scan.next()) {
        // The values are thrown away: the call is here so that each row's columns are read too,
        // and a row that can be found but not decoded fails instead of being counted.
        scan.values();
        ++rows;
    }
    return rows;
}

TEST(JetFixtures, EveryTableOfEveryFileReadsWithTheRowCountItsDefinitionGives)
{
    // The macro expands to GTEST_SKIP, which returns from the function it stands in, so it has to
    // be in the test body itself and come before the first use of a fixture.
    TAMSEL_NEED_FIXTURES();
    for (const auto& file : fixtureFiles()) {
        SCOPED_TRACE(file.filename().string());
        auto database = Database::open(file.string());
        EXPECT_EQ(database->header().version, format::definition::kVersionJet4);
        EXPECT_TRUE(database->header().password.empty());
        ASSERT_FALSE(database->tableEntries().empty());
        for (const CatalogEntry* entry : database->tableEntries()) {
            SCOPED_TRACE(entry->name);
            const auto definition = database->table(entry->name);
            EXPECT_EQ(definition->name, entry->name);
            // System tables keep their row counts loosely; user tables' counts are exact.
            const std::size_t rows = countRows(*database, entry->name);
            if (!entry->isSystem()) {
                EXPECT_EQ(rows, definition->rowCount);
            }
        }
        // Nothing is compared here; the queries of each file only have to read without an
        // exception.
        database->savedQueries();
    }
}

TEST(JetFixtures, ReadsTheCatalogDefinitionsAndQueriesOfQueryTest)
{
    TAMSEL_NEED_FIXTURES();
    auto database = Database::open((fixtureFolder() / "queryTestV2000.mdb").string());
    std::vector<std::string> userTables;
    for (const CatalogEntry* entry : database->tableEntries())
        if (!entry->isSystem())
            userTables.push_back(entry->name);
    // Vectors compare in order, so this checks the order in which tableEntries gives the tables as
    // well as their names.
    EXPECT_EQ(userTables, (std::vector<std::string>{"Table1", "Table2", "Table3"}));

    // Keyed by name, so the order in which savedQueries gives the queries does not matter, while a
    // missing or additional name still fails the comparison.
    std::map<std::string, QueryKind> kinds;
    for (const SavedQuery& query : database->savedQueries())
        kinds[query.name] = query.kind;
    const std::map<std::string, QueryKind> expected = {
        {"SelectQuery", QueryKind::Select},     {"UpdateQuery", QueryKind::Update},
        {"AppendQuery", QueryKind::Append},     {"DeleteQuery", QueryKind::Delete},
        {"MakeTableQuery", QueryKind::MakeTable}, {"CrosstabQuery", QueryKind::CrossTab},
        {"UnionQuery", QueryKind::Union},       {"PassthroughQuery", QueryKind::PassThrough},
        {"DataDefinitionQuery", QueryKind::DataDefinition},
    };
    EXPECT_EQ(kinds, expected);
}

TEST(JetFixtures, IndexesAndColumnsOfATableDefinition)
{
    TAMSEL_NEED_FIXTURES();
    auto database = Database::open((fixtureFolder() / "testV2000.mdb").string());
    const auto table = database->table("Table1");
    std::vector<std::string> names;
    for (const ColumnDefinition& column : table->columns)
        names.push_back(column.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
    using T = format::ColumnType;
    const std::vector<T> types = {T::Text, T::Text, T::Byte, T::Integer, T::Long, T::Double, T::DateTime, T::Currency, T::Boolean};
    for (std::size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(table->columns[i].type, types[i]) << names[i];
    EXPECT_EQ(table->columns[0].textCharacters(), 50u);
    EXPECT_EQ(table->columns[1].textCharacters(), 100u);

    auto indexed = Database::open((fixtureFolder() / "indexTestV2000.mdb").string());
    // Gathered over the tables of the whole file: one primary key anywhere is enough, whereas the
    // name and column checks apply to each index.
    bool primaryKey = false;
    for (const CatalogEntry* entry : indexed->tableEntries())
        for (const IndexDefinition& index : indexed->table(entry->name)->indexes) {
            EXPECT_FALSE(index.name.empty());
            EXPECT_FALSE(index.columns.empty()) << index.name;
            primaryKey = primaryKey || index.isPrimaryKey();
        }
    EXPECT_TRUE(primaryKey);
}

// Returns the message of the PlatformError met while opening the image or reading its tables, or
// an empty string when all of it reads. Other exceptions are not caught and fail the calling test.
std::string openError(const std::vector<std::uint8_t>& bytes, const std::string& password = {})
{
    try {
        auto database = Database::openImage(bytes, "copy.mdb", OpenOptions{password});
        // Opening alone may not touch a page that is gone, so the rows of each table are read as
        // well.
        for (const CatalogEntry* entry : database->tableEntries())
            countRows(*database, entry->name);
    } catch (const PlatformError& error) {
        return error.what();
    }
    return {};
}

TEST(JetFixtures, PatchedCopiesAreRefusedWithTheReason)
{
    TAMSEL_NEED_FIXTURES();
    const auto original = readFile(fixtureFolder() / "testV2000.mdb");
    auto jet3 = original;
    jet3[format::definition::kVersionOffset] = format::definition::kVersionJet3;
    auto ace = original;
    std::memcpy(&ace[format::definition::kEngineNameOffset], format::definition::kAceEngineName, 15);
    ace[format::definition::kVersionOffset] = 2;
    auto encoded = original;
    setDatabaseKey(encoded, 0x5A5A5A5A);
    auto password = original;
    setPassword(password, "Secret1");
    // 10 * 4096 + 1234 = 42194 bytes: pages 0 to 9 whole, then 1234 bytes of page 10, the page the
    // expected message names.
    const std::vector<std::uint8_t> truncated(original.begin(), original.begin() + 10 * 4096 + 1234);
    // 40960 bytes is exactly ten pages, so the length alone gives nothing away; the error has to
    // come from a reference to a page past the end.
    const std::vector<std::uint8_t> shortened(original.begin(), original.begin() + 10 * 4096);

    struct Case {
        const char* what;
        // A reference, so the list does not copy the images; each entry must name a vector that
        // outlives the list, not a temporary.
        const std::vector<std::uint8_t>& bytes;
        std::string password;
        const char* expected;
    };
    // The wrong password differs from the one set only in the case of its first letter, so a
    // comparison that ignored case would fail here.
    const std::vector<Case> cases = {
        {"Jet 3", jet3, "", "Jet 3 format of Access 97"},
        {"ACE", ace, "", "ACE format of Access 2007 or later"},
        {"encoded", encoded, "", "the database is encoded (encrypted)"},
        {"password needed", password, "", "protected by a password"},
        {"wrong password", password, "secret1", "is not correct"},
        {"truncated inside a page", truncated, "", "ends in the middle of page 10 (it may have been truncated)"},
        {"cut at a page boundary", shortened, "", "past the end of the file (it may have been truncated)"},
    };
    for (const Case& c : cases) {
        const std::string error = openError(c.bytes, c.password);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("copy.mdb"), std::string::npos) << c.what << ": " << error;
    }
    // The same image opens with the right password, which shows that the patch left the rest of
    // the file readable.
    EXPECT_EQ(openError(password, "Secret1"), "");
}

TEST(JetFixtures, RandomDamageToARealFileNeverCrashes)
{
    TAMSEL_NEED_FIXTURES();
    const auto original = readFile(fixtureFolder() / "queryTestV2000.mdb");
    // A fixed seed repeats the same damage on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(5);
    // Starts after page 0, so the definition page stays intact and the damage lands in the pages
    // behind it. Both bounds are inclusive, hence the - 1.
    std::uniform_int_distribution<std::size_t> position(format::kPageSize, original.size() - 1);
    // Drawn as int because the standard does not allow uniform_int_distribution over a
    // character-sized type.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        auto copy = original;
        // At most 24 bytes change: a position can come up twice, or a byte can be given the value
        // it already had.
        for (int n = 0; n < 24; ++n)
            copy[position(random)] = std::uint8_t(byte(random));
        try {
            auto database = Database::openImage(copy, "damaged.mdb");
            for (const CatalogEntry* entry : database->tableEntries())
                countRows(*database, entry->name);
            database->savedQueries();
        } catch (const PlatformError& error) {
            // A round may also read without error, as damage can fall where nothing looks; if
            // there is an error, it must name the file.
            EXPECT_NE(std::string(error.what()).find("damaged.mdb"), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace tamsel::jet
