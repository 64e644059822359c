// Access files changed through the provider's SQL: a statement refused half way inside a
// transaction leaves nothing of itself when the transaction commits, DROP TABLE removes a
// table (refused while a relationship names it), and CREATE TABLE's keys become the table's
// indexes. Checked by the engine's reader and index checker and by mdb-export and mdb-reader.
#include "DataTestSupport.h"

#include "platform/data/JetStorage.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"
#include "platform/jet/writer/DatabaseWriter.h"
#include "platform/jet/writer/OracleSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// Gives a test its own writable copy in its temporary folder, so the shared fixture is not
// changed. The returned path is good only while the folder lasts, and a second copy of the same
// fixture into one folder throws, because copy_file does not overwrite.
std::string copyOfFixture(const TempFolder& folder, const std::string& fixture)
{
    const std::string file = folder.file(fixture);
    std::filesystem::copy_file(std::filesystem::path(TAMSEL_SHARED_FIXTURES) / fixture, file);
    // copy_file can carry over the source's permissions, so a copy of a read-only fixture would
    // refuse the writes these tests make. The option add leaves the other permission bits as they
    // are.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    return file;
}

// Reads the whole file in binary mode, without newline translation, so two results can be compared
// byte for byte to show whether a statement touched the file. A file that cannot be opened gives
// an empty string.
std::string readFileBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tests built on the fixtures skip themselves when the folder is absent; those that create their
// own database run without asking.
bool haveFixtures() { return std::filesystem::is_directory(TAMSEL_SHARED_FIXTURES); }

// The first column of every row, sorted: by the engine's reader, and by mdb-export.
std::vector<std::string> firstColumnByEngine(const std::string& file, const std::string& table)
{
    const auto database = jet::Database::open(file, {});
    // The file is opened afresh here, so the scan sees what reached the file and not what some
    // connection holds in memory.
    jet::TableScan scan(*database, database->table(table));
    std::vector<std::string> keys;
    while (scan.next()) {
        const jet::Value value = scan.value(0);
        // Text and integer keys are kept, integers as decimal text so that they match what
        // mdb-export prints. A value of another type adds nothing, which would make the list
        // shorter than the table.
        if (const auto* text = std::get_if<std::string>(&value))
            keys.push_back(*text);
        else if (const auto* number = std::get_if<std::int64_t>(&value))
            keys.push_back(std::to_string(*number));
    }
    // Rows come in the order of the scan, which the tests do not depend on. The sort is by text,
    // so "12" comes before "2"; an expected list must be sorted the same way.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The counterpart of firstColumnByEngine: same text form and same sort, so both can be compared
// with one expected list. Callers ask haveMdbTools() first.
std::vector<std::string> firstColumnByMdbExport(const std::string& file, const std::string& table)
{
    std::vector<std::string> keys;
    const auto rows = tamsel::test::mdbExport(file, table);
    // Row 0 of the export is the header with the column names, so the records start at 1.
    for (std::size_t r = 1; r < rows.size(); ++r)
        keys.push_back(rows[r].at(0));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Reports each problem as a separate non-fatal failure, so one run shows them all and the calling
// test goes on.
void expectIndexesRight(const std::string& file)
{
    const auto database = jet::Database::open(file, {});
    for (const std::string& problem : jet::checkIndexes(*database).problems)
        ADD_FAILURE() << problem;
}

// Turns a refusal into its message for HasSubstr. When the statement succeeds, the fixed sentence
// returned holds none of the fragments the tests look for, so the expectation fails with a
// readable reason. An exception of another type is not caught and fails the test itself.
std::string failureOf(Connection& connection, const std::string& sql)
{
    try {
        connection.Execute(sql);
    } catch (const PlatformError& error) {
        return error.description();
    }
    return "(the statement was carried out)";
}

// Surrounds each refused statement with accepted ones in the same transaction. After the commit
// the accepted rows must be there and the refused statements must have left no row, index entry or
// count behind.
TEST(JetStatements, AStatementRefusedHalfWayInsideATransactionLeavesNothingOfItself)
{
    if (!haveFixtures())
        GTEST_SKIP() << "the shared Jet 4 fixtures are not here";
    TempFolder folder;
    const std::string file = copyOfFixture(folder, "testIndexPropertiesV2000.mdb");
    const std::string indexed = copyOfFixture(folder, "indexTestV2000.mdb");
    // The keys are read before any change; the expected lists are these plus the rows that should
    // survive.
    std::vector<std::string> unique = firstColumnByEngine(file, "TableUnique1_temp");
    std::vector<std::string> table3 = firstColumnByEngine(indexed, "Table3");
    {
        auto connection = openConnection(file);
        connection->Execute("BEGIN");
        // This row comes before the refusals, so undoing a refused statement must stop at that
        // statement's own start and not take back the whole transaction.
        connection->Execute("INSERT INTO TableUnique1_temp ([row], data) VALUES ('kept1', 'one')");
        struct Case {
            std::string sql;
            const char* named;
        };
        // Each statement's first row is placed before its second is refused.
        const std::vector<Case> cases = {
            {"INSERT INTO TableUnique1_temp ([row], data) VALUES ('new1', 'fresh'), ('new2', 'stuff')",
             "unique index 'DataIndex'"},
            {"INSERT INTO TableUnique1_temp ([row], data) VALUES ('new3', 'fresh'), ('new4', '" + std::string(51, 'x') + "')",
             "'data'"},
            {"UPDATE TableUnique1_temp SET data = 'same' WHERE [row] IN ('row0', 'row2')", "unique index 'DataIndex'"},
        };
        // The order of the cases matters. The first places new1 with 'fresh' and is refused at
        // 'stuff'. The second uses 'fresh' again, which the unique index allows only if new1 is
        // really gone, and is then refused for 51 characters in data. The third gives row0 the
        // value 'same' before row2 collides with it.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sql);
            EXPECT_THAT(failureOf(*connection, c.sql), HasSubstr(c.named));
        }
        // The transaction must still take changes after three refusals, and the commit must write
        // kept1 and kept2 together.
        connection->Execute("INSERT INTO TableUnique1_temp ([row], data) VALUES ('kept2', 'two')");
        connection->Execute("COMMIT");

        // The provider's own savepoint (a record's save of several statements) undone.
        auto other = openConnection(indexed);
        other->Execute("SAVEPOINT outer_work");
        other->Execute("INSERT INTO Table3 (id, data) VALUES (500, 'undone')");
        // ROLLBACK TO undoes the insert of 500 but leaves the savepoint itself open; the RELEASE
        // ends it, so that the BEGIN further down starts a transaction of its own.
        other->Execute("ROLLBACK TO outer_work");
        other->Execute("RELEASE outer_work");
        // A delete of two rows whose second one a relationship keeps, in a transaction.
        other->Execute("BEGIN");
        // Record 12 may already be deleted when 13 is refused, so it has to come back. Both are
        // still in the expected list, which was read before the delete.
        EXPECT_THAT(failureOf(*other, "DELETE FROM Table3 WHERE id IN (12, 13)"), HasSubstr("Table3Table1"));
        other->Execute("INSERT INTO Table3 (id, data) VALUES (501, 'kept')");
        other->Execute("COMMIT");
    }
    // Just kept1, kept2 and 501 are added. Any of new1 to new4, or 500, in the file would make the
    // comparisons below fail.
    unique.push_back("kept1");
    unique.push_back("kept2");
    std::sort(unique.begin(), unique.end());
    table3.push_back("501");
    std::sort(table3.begin(), table3.end());
    EXPECT_EQ(firstColumnByEngine(file, "TableUnique1_temp"), unique);
    EXPECT_EQ(firstColumnByEngine(indexed, "Table3"), table3);
    if (tamsel::test::haveMdbTools()) {
        EXPECT_EQ(firstColumnByMdbExport(file, "TableUnique1_temp"), unique);
        EXPECT_EQ(firstColumnByMdbExport(indexed, "Table3"), table3);
    }
    expectIndexesRight(file);
    expectIndexesRight(indexed);
    const auto database = jet::Database::open(file, {});
    // The table definition holds a row count apart from the rows themselves, so rows that were
    // placed and then undone must not have left it too high.
    EXPECT_EQ(database->table("TableUnique1_temp")->rowCount, unique.size());
}

// A connection opened with Mode=Read writes nothing to a file it could write: every kind of
// change is refused, naming the reason, and the file keeps its bytes.
TEST(JetStatements, AConnectionOpenedForReadingOnlyChangesNothing)
{
    if (!haveFixtures())
        GTEST_SKIP() << "the shared Jet 4 fixtures are not here";
    TempFolder folder;
    const std::string file = copyOfFixture(folder, "indexTestV2000.mdb");
    // Taken before the connection opens, so that opening, reading and closing are covered by the
    // comparison as well as the refused statements.
    const std::string before = readFileBytes(file);
    {
        auto connection = std::make_shared<Connection>();
        connection->Open(jetString(file) + "Mode=Read;", "", "", -1);
        for (const std::string sql :
             {"INSERT INTO Table3 (id, data) VALUES (900, 'new')", "UPDATE Table3 SET data = 'changed'",
              "DELETE FROM Table3", "CREATE TABLE more (n INTEGER)", "DROP TABLE Table3"}) {
            SCOPED_TRACE(sql);
            // Either wording is accepted, since the kinds of statement need not be refused with
            // the same message.
            EXPECT_THAT(failureOf(*connection, sql), ::testing::AnyOf(HasSubstr("can only be read"), HasSubstr("Mode=Read")));
        }
        Recordset rs;
        rs.Open("Table3", connection, adOpenStatic, adLockOptimistic, adCmdTable);
        // The recordset asks for an optimistic lock, which would normally allow edits, yet the
        // field must not be marked updatable.
        EXPECT_EQ(rs.Fields().Item("data").Attributes() & adFldUpdatable, 0);
        // Reading is untouched.
        EXPECT_FALSE(rs.IsEOF());
    }
    // Compared after the block has ended and the recordset and connection are gone, so anything
    // written on closing would show too.
    EXPECT_EQ(readFileBytes(file), before);
    EXPECT_FALSE(std::filesystem::exists(folder.file("indexTestV2000.ldb")));
    // The same file through a connection that may write takes the change.
    openConnection(file)->Execute("INSERT INTO Table3 (id, data) VALUES (900, 'new')");
    // The control for the test: the same insert now changes the bytes, so the refusals came from
    // the mode and not from the file, and the comparison does notice a change.
    EXPECT_NE(readFileBytes(file), before);
}

// Covers a drop that succeeds, the refusals for a missing table, a system table and an open
// transaction, and in a second file the refusal because of a relationship.
TEST(JetStatements, DropTableRemovesATableUnlessARelationshipNamesIt)
{
    if (!haveFixtures())
        GTEST_SKIP() << "the shared Jet 4 fixtures are not here";
    TempFolder folder;
    const std::string file = copyOfFixture(folder, "testV2000.mdb");
    const std::string related = copyOfFixture(folder, "indexTestV2000.mdb");
    const std::vector<std::string> table1 = firstColumnByEngine(file, "Table1");
    {
        auto connection = openConnection(file);
        connection->Execute("DROP TABLE [Table3]");
        // The table must disappear from the schema list, from SELECT and from a second DROP on the
        // same connection, without opening the file again.
        const auto tables = connection->OpenSchema(adSchemaTables, {});
        for (tables->MoveFirst(); !tables->IsEOF(); tables->MoveNext())
            EXPECT_NE(tables->Fields().Item("TABLE_NAME").Value(), "Table3");
        EXPECT_THAT(failureOf(*connection, "SELECT * FROM Table3"), HasSubstr("Table3"));
        EXPECT_THAT(failureOf(*connection, "DROP TABLE Table3"), HasSubstr("no such table"));
        // With IF EXISTS a missing table is no error. The statement also tries a quoted name and a
        // closing semicolon; a refusal would throw and fail the test.
        connection->Execute("DROP TABLE IF EXISTS \"Table3\";");
        EXPECT_THAT(failureOf(*connection, "DROP TABLE MSysObjects"), HasSubstr("system table"));
        connection->Execute("BEGIN");
        // The insert makes the transaction one that has changed rows before the drop is tried. The
        // rollback then removes the row, which is why Table1 must equal the list read at the
        // start.
        connection->Execute("INSERT INTO Table1 (A, B) VALUES ('in a transaction', 'b')");
        EXPECT_THAT(failureOf(*connection, "DROP TABLE Table2"), HasSubstr("inside a transaction"));
        connection->Execute("ROLLBACK");
    }
    const auto database = jet::Database::open(file, {});
    // Table2 is looked up as well, to show that the drop refused inside the transaction did not
    // take effect later.
    EXPECT_EQ(database->findTable("Table3"), nullptr);
    EXPECT_NE(database->findTable("Table2"), nullptr);
    EXPECT_EQ(firstColumnByEngine(file, "Table1"), table1);
    if (tamsel::test::haveMdbTools()) {
        const auto listed = tamsel::test::mdbTables(file);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "Table3"), 0);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "Table2"), 1);
        EXPECT_EQ(firstColumnByMdbExport(file, "Table1"), table1);
    }
    expectIndexesRight(file);

    // A refused drop must not have begun its work: the file is compared byte for byte, not just
    // for the presence of the table.
    const auto before = readFileBytes(related);
    {
        auto connection = openConnection(related);
        EXPECT_THAT(failureOf(*connection, "DROP TABLE Table2"), HasSubstr("relationship 'Table2Table1'"));
    }
    EXPECT_EQ(readFileBytes(related), before);
}

// name, primary key, unique, columns (ascending unless marked "-")
std::vector<std::string> indexesOf(const std::string& file, const std::string& table)
{
    const auto database = jet::Database::open(file, {});
    const auto definition = database->table(table);
    std::vector<std::string> described;
    for (const jet::IndexDefinition& index : definition->indexes) {
        std::string text = index.name + (index.isPrimaryKey() ? " primary" : "") + (index.isUnique() ? " unique" : "");
        // Index columns refer to table columns by number, so the name is found by comparing
        // numbers and not by position. The outer loop keeps the key order: the key (orderId,
        // lineNo DESC) gives "LinesKey primary unique orderId -lineNo".
        for (const jet::IndexColumn& key : index.columns)
            for (const jet::ColumnDefinition& column : definition->columns)
                if (column.number == key.columnNumber)
                    text += std::string(" ") + (key.ascending ? "" : "-") + column.name;
        described.push_back(text);
    }
    // Makes the result independent of the order in the file. Capitals sort before small letters,
    // so "PrimaryKey ..." comes before "code ..." in the expected lists.
    std::sort(described.begin(), described.end());
    return described;
}

// Declares keys in each supported form, tries to break each one, and then reads the indexes back
// from the file by name, kind, columns and direction.
TEST(JetStatements, CreateTableKeysBecomeIndexesThatRefuseDuplicates)
{
    TempFolder folder;
    const std::string file = folder.file("keys.mdb");
    createJetDatabase(file);
    {
        auto connection = openConnection(file);
        // Keys without a CONSTRAINT name get one: the primary key becomes PrimaryKey and the
        // unique column's index takes the name of its column, code.
        connection->Execute("CREATE TABLE people (id COUNTER PRIMARY KEY, code TEXT(10) UNIQUE, name TEXT(50))");
        connection->Execute("CREATE TABLE lines (orderId LONG, lineNo SHORT, item TEXT(20), "
                            "CONSTRAINT LinesKey PRIMARY KEY (orderId, lineNo DESC), CONSTRAINT [Item Once] UNIQUE (item))");
        connection->Execute("CREATE TABLE tagged ([the tag] TEXT(5) CONSTRAINT [Key Of Tagged] PRIMARY KEY, note MEMO)");
        // Two records without a code are accepted, as NULLs do not count as duplicates in the
        // unique index. The counter numbers the four records 1 to 4.
        connection->Execute("INSERT INTO people (code, name) VALUES ('A1', 'Ann'), ('B2', 'Bob'), (NULL, 'Cid'), (NULL, 'Dee')");
        connection->Execute("INSERT INTO lines VALUES (1, 1, 'nut'), (1, 2, 'bolt'), (2, 1, 'gear')");
        connection->Execute("INSERT INTO tagged VALUES ('x', 'first')");
        struct Refused {
            std::string sql;
            const char* named;
        };
        // Each statement breaks one key. (1, 2) is already bolt's key; (3, NULL) lacks part of a
        // primary key; (3, 1, 'gear') has a free key but a used item; and the UPDATE would move
        // bolt from (1, 2) to (1, 1), which nut has.
        const std::vector<Refused> refused = {
            {"INSERT INTO people (code, name) VALUES ('A1', 'again')", "'code'"},
            {"INSERT INTO people (id, name) VALUES (1, 'same number')", "'PrimaryKey'"},
            {"INSERT INTO lines VALUES (1, 2, 'washer')", "'LinesKey'"},
            {"INSERT INTO lines VALUES (3, NULL, 'washer')", "'LinesKey'"},
            {"INSERT INTO lines VALUES (3, 1, 'gear')", "'Item Once'"},
            {"UPDATE lines SET lineNo = 1 WHERE item = 'bolt'", "'LinesKey'"},
            {"INSERT INTO tagged VALUES ('X', 'Access compares keys without letter case')", "'Key Of Tagged'"},
        };
        for (const Refused& r : refused) {
            SCOPED_TRACE(r.sql);
            EXPECT_THAT(failureOf(*connection, r.sql), HasSubstr(r.named));
        }
        // A table is not added inside a transaction that has changed rows (SQL would not see it
        // until the commit); one made before the rows of a transaction keeps its indexes in it.
        connection->Execute("BEGIN");
        // This row makes the transaction one with changed rows, so the CREATE TABLE after it is
        // refused. The row itself must survive that refusal and be committed.
        connection->Execute("INSERT INTO tagged VALUES ('y', 'second')");
        EXPECT_THAT(failureOf(*connection, "CREATE TABLE never (k LONG PRIMARY KEY)"), HasSubstr("inside a transaction"));
        connection->Execute("COMMIT");
        connection->Execute("BEGIN");
        connection->Execute("CREATE TABLE later (k LONG PRIMARY KEY, v TEXT(10))");
        connection->Execute("INSERT INTO later VALUES (1, 'one'), (2, 'two')");
        EXPECT_THAT(failureOf(*connection, "INSERT INTO later VALUES (2, 'again')"), HasSubstr("'PrimaryKey'"));
        connection->Execute("COMMIT");
    }
    EXPECT_EQ(indexesOf(file, "people"), (std::vector<std::string>{"PrimaryKey primary unique id", "code unique code"}));
    EXPECT_EQ(indexesOf(file, "lines"),
              (std::vector<std::string>{"Item Once unique item", "LinesKey primary unique orderId -lineNo"}));
    EXPECT_EQ(indexesOf(file, "tagged"), (std::vector<std::string>{"Key Of Tagged primary unique the tag"}));
    EXPECT_EQ(indexesOf(file, "later"), (std::vector<std::string>{"PrimaryKey primary unique k"}));
    EXPECT_EQ(jet::Database::open(file, {})->findTable("never"), nullptr);
    expectIndexesRight(file);
    const std::vector<std::string> people = {"1", "2", "3", "4"};
    EXPECT_EQ(firstColumnByEngine(file, "people"), people);
    EXPECT_EQ(firstColumnByEngine(file, "later"), (std::vector<std::string>{"1", "2"}));
    if (tamsel::test::haveMdbTools()) {
        EXPECT_EQ(firstColumnByMdbExport(file, "people"), people);
        EXPECT_EQ(firstColumnByMdbExport(file, "lines"), (std::vector<std::string>{"1", "1", "2"}));
        EXPECT_EQ(firstColumnByMdbExport(file, "tagged"), (std::vector<std::string>{"x", "y"}));
    }
    if (tamsel::test::haveMdbReader()) {
        // A third reader gives the row count of lines: 3, so the refused inserts were not counted.
        const auto dump = tamsel::test::mdbReaderDump(file, "lines");
        EXPECT_EQ(dump["rowCount"].number(), 3);
    }
}

// Each case fails over its key, not its columns, so the table must not be left behind without the
// index.
TEST(JetStatements, CreateTableWithAKeyTheEngineCannotMakeAddsNothing)
{
    TempFolder folder;
    const std::string file = folder.file("refused.mdb");
    createJetDatabase(file);
    auto connection = openConnection(file);
    struct Case {
        std::string sql;
        const char* named;
    };
    const std::vector<Case> cases = {
        {"CREATE TABLE t (a YESNO PRIMARY KEY)", "'a' cannot be indexed"},
        {"CREATE TABLE t (a LONG, b LONG, CONSTRAINT k PRIMARY KEY (a), CONSTRAINT k UNIQUE (b))", "index named 'k'"},
        {"CREATE TABLE t (a LONG, CONSTRAINT [ lead] PRIMARY KEY (a))", "begins with a blank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_THAT(failureOf(*connection, c.sql), HasSubstr(c.named));
        // Checked after each case because all of them create t: a table left by one would make the
        // next fail for the wrong reason.
        EXPECT_THAT(failureOf(*connection, "SELECT * FROM t"), HasSubstr("does not exist"));
    }
    // Lets go of the connection before the file is read, so that the checks see its final state.
    connection.reset();
    EXPECT_EQ(jet::Database::open(file, {})->findTable("t"), nullptr);
    expectIndexesRight(file);
}

// A file with a Date/Time Extended column (Access 2019's type, which the engine does not
// make): a table the writer made, whose definition is then rewritten with its Double column
// "stamp" as a 42-byte column that the fixed columns after it in each row fill.
void makeExtendedDateFile(const std::string& file, const std::vector<std::string>& stored)
{
    using jet::format::ColumnType;
    createJetDatabase(file);
    {
        // After id come five Doubles and an Integer, 5 * 8 + 2 = 42 bytes, which lie next to each
        // other in the row as fixed columns. That is the room the one extended column needs.
        jet::writer::NewTable table{"stamps", {}, {}};
        for (const auto& [name, type] : std::vector<std::pair<const char*, ColumnType>>{
                 {"id", ColumnType::Long}, {"stamp", ColumnType::Double}, {"p1", ColumnType::Double},
                 {"p2", ColumnType::Double}, {"p3", ColumnType::Double}, {"p4", ColumnType::Double},
                 {"p5", ColumnType::Integer}}) {
            jet::writer::NewColumn column;
            column.name = name;
            column.type = type;
            table.columns.push_back(column);
        }
        auto writer = jet::writer::DatabaseWriter::open(file);
        writer->createTable(table);
        std::int64_t id = 0;
        for (const std::string& text : stored) {
            // The text is one byte shorter than the column because a zero byte ends it: 19 digits,
            // a colon, 19 digits, a colon and one digit make 41. A failed ASSERT leaves only this
            // helper, not the test that called it.
            ASSERT_EQ(text.size(), jet::format::kExtDateTimeSize - 1);
            const std::string bytes = text + '\0';
            std::vector<jet::Value> row{++id};
            for (std::size_t at = 0; at < 40; at += 8) {
                double part = 0;
                // Copies the raw bytes, eight at a time; the Doubles mean nothing as numbers and
                // just carry the text into the row unchanged.
                std::memcpy(&part, bytes.data() + at, 8);
                row.emplace_back(part);
            }
            // The remaining two bytes, the last digit and the closing zero, travel in p5. The
            // value is widened because a row holds integers as 64-bit values.
            std::int16_t last = 0;
            std::memcpy(&last, bytes.data() + 40, 2);
            row.emplace_back(std::int64_t(last));
            writer->insertRow("stamps", row);
        }
    }
    // Read once the writer is gone, and copied, since the database opened here lasts only to the
    // end of the statement.
    jet::TableDefinition definition = *jet::Database::open(file, {})->table("stamps");
    // Drops p1 to p5 from the definition but leaves the rows alone. stamp keeps its place, and its
    // new length makes it reach over the bytes of the dropped columns.
    definition.columns.resize(2);
    definition.columns[1].type = ColumnType::ExtDateTime;
    definition.columns[1].typeCode = std::uint8_t(ColumnType::ExtDateTime);
    definition.columns[1].length = std::uint16_t(jet::format::kExtDateTimeSize);
    const auto pages = jet::writer::definitionPages(jet::writer::encodeDefinition(definition, {}), {});
    // Only the page at tdefPage is replaced below, so the new definition has to fit into one page.
    ASSERT_EQ(pages.size(), 1u);
    // Opening for both reading and writing keeps the existing content; with out alone the file
    // would be emptied.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(std::streamoff(definition.tdefPage) * std::streamoff(jet::format::kPageSize));
    out.write(reinterpret_cast<const char*>(pages[0].data()), std::streamsize(pages[0].size()));
}

// Reads the values through the recordset, date functions, comparison and aggregates, then checks
// that a table with such a column refuses changes.
TEST(JetStatements, DateTimeExtendedValuesReachSqlAsDatesWithEveryDigit)
{
    TempFolder folder;
    const std::string file = folder.file("extended.mdb");
    // Day 730119 counted from 0001-01-01 is 2000-01-01, and 452961234567 units of 100 ns are
    // 45296.1234567 seconds, that is 12:34:56.1234567. The all-zero value is therefore the first
    // day at midnight. Records 1 and 3 are equal on purpose.
    makeExtendedDateFile(file, {"0000000000000730119:0000000452961234567:7", "0000000000000000000:0000000000000000000:7",
                                "0000000000000730119:0000000452961234567:7"});
    auto connection = openConnection(file);
    Recordset rs;
    rs.Open("SELECT id, stamp FROM stamps ORDER BY id", connection, 3, 1, -1);
    EXPECT_EQ(rs.Fields().Item("stamp").Type(), 7);
    // A date before year 100, outside what a Date/Time holds, shows as its text.
    EXPECT_EQ(column(rs, "stamp"), "1/1/2000 12:34:56 PM,0001-01-01 00:00:00.0000000,1/1/2000 12:34:56 PM");
    Recordset years;
    // The functions must see a real date: 2000 + 56 = 2056. Record 2 is left out because its date
    // is shown only as text.
    years.Open("SELECT Year(stamp) + Second(stamp) AS y FROM stamps WHERE id <> 2", connection, 3, 1, -1);
    EXPECT_EQ(column(years, "y"), "2056,2056");
    // SQL compares and keeps the exact text, fraction included.
    Recordset same;
    same.Open("SELECT count(*) AS n, min(stamp) AS first FROM stamps WHERE stamp = '2000-01-01 12:34:56.1234567'",
              connection, 3, 1, -1);
    // Both equal records match on all seven decimals, although the recordset above showed them
    // without a fraction.
    EXPECT_EQ(column(same, "n"), "2");
    EXPECT_EQ(column(same, "first"), "2000-01-01 12:34:56.1234567");
    // The engine writes no such column: a change is refused, naming it, and the file keeps its rows.
    EXPECT_THAT(failureOf(*connection, "UPDATE stamps SET id = 9 WHERE id = 1"), HasSubstr("'stamp'"));
    Recordset after;
    after.Open("SELECT id FROM stamps ORDER BY id", connection, 3, 1, -1);
    // Record 1 still has its id, so the refused update did not write 9.
    EXPECT_EQ(column(after, "id"), "1,2,3");
}

} // namespace
} // namespace tamsel::data::test
