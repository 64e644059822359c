// SQLite's planning over Jet tables: queries that walk an index or look values up give exactly
// the rows a full scan gives, the planner takes the index where one serves, and joins over
// tables without indexes give what the same join gives over an SQLite file (whose text
// columns compare as Jet's do, without regard to case).
#include "JetFixtures.h"
#include "support/FixtureCopies.h"

#include "platform/data/Catalog.h"
#include "platform/data/JetPlanning.h"
#include "platform/data/JetStorage.h"
#include "platform/jet/Database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

namespace tamsel::data {
namespace {

using namespace tamsel::jet::testing;

// Rows of a query, each row's columns as text joined by '|', and the plan SQLite chose.
struct Answer {
    std::vector<std::string> rows;
    // One line for each step of the plan, each ended by a newline. The tests search it for
    // fragments, since the rows of EXPLAIN QUERY PLAN also carry numbers ahead of the description.
    std::string plan;
};

// Errors become test failures here and the rows read so far are returned, so callers need no check
// of their own. Parameters are bound as text whatever the column's type, and an SQL null is shown
// as the word NULL.
std::vector<std::string> run(sqlite3* db, const std::string& sql, const std::vector<std::string>& parameters = {})
{
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
        return rows;
    }
    // SQLite numbers parameters from 1, hence the added one. SQLITE_TRANSIENT makes SQLite take
    // its own copy of each string.
    for (std::size_t i = 0; i < parameters.size(); ++i)
        sqlite3_bind_text(statement, int(i) + 1, parameters[i].c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    // The loop ends on any result but a row. The check after it tells a normal end from an error
    // midway, which would otherwise look like a shorter answer.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string line;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // The pointer is null for an SQL null and is good only until the next step or
            // conversion, so the text is copied into the line at once.
            const unsigned char* text = sqlite3_column_text(statement, i);
            line += (i ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : std::string("NULL"));
        }
        rows.push_back(line);
    }
    if (rc != SQLITE_DONE)
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return rows;
}

// Runs the statement twice, once for its rows and once under EXPLAIN QUERY PLAN. No parameters are
// passed, so the statement must contain its values.
Answer ask(sqlite3* db, const std::string& sql)
{
    Answer answer;
    answer.rows = run(db, sql);
    for (const std::string& line : run(db, "EXPLAIN QUERY PLAN " + sql))
        answer.plan += line + "\n";
    return answer;
}

TEST(JetPlanning, IndexWalksGiveWhatAFullScanGives)
{
    TAMSEL_NEED_FIXTURES();
    // Each query beside the same query written so that no constraint reaches the index
    // ("+ 0", "|| ''"), which SQLite answers with a full scan.
    struct Case {
        const char* file;
        const char* indexed;
        // Has to give the same rows in the same order, as the two answers are compared as lists.
        const char* scanned;
        bool walks = true;   // false: on so few rows SQLite rightly prefers to scan and sort
    };
    // The values probe conversion and range. The text '4812' has to find the number, while 4812.5
    // and NULL equal no Long at all. 99999999999 does not fit in 32 bits, so as an upper bound it
    // excludes nothing, and the comparison query leaves it out; its negative as an upper bound
    // excludes every row, and the comparison query there is one that returns none.
    const Case cases[] = {
        // A descending Long index over two leaves, the second a tail leaf.
        {"compIndexTestV2000.mdb", "SELECT * FROM Table1 WHERE CD_AGENTE = 4812",
         "SELECT * FROM Table1 WHERE CD_AGENTE + 0 = 4812"},
        {"compIndexTestV2000.mdb", "SELECT CD_AGENTE FROM Table1 WHERE CD_AGENTE = '4812'",
         "SELECT CD_AGENTE FROM Table1 WHERE CD_AGENTE + 0 = 4812"},
        {"compIndexTestV2000.mdb", "SELECT CD_AGENTE FROM Table1 WHERE CD_AGENTE = 4812.5",
         "SELECT CD_AGENTE FROM Table1 WHERE CD_AGENTE + 0 = 4812.5"},
        {"compIndexTestV2000.mdb", "SELECT CD_AGENTE FROM Table1 WHERE CD_AGENTE = NULL", "SELECT 1 WHERE 0"},
        {"compIndexTestV2000.mdb", "SELECT CD_AGENTE FROM Table1 ORDER BY CD_AGENTE DESC",
         "SELECT CD_AGENTE FROM Table1 ORDER BY CD_AGENTE + 0 DESC"},
        {"compIndexTestV2000.mdb", "SELECT CD_AGENTE FROM Table1 ORDER BY CD_AGENTE DESC LIMIT 5",
         "SELECT CD_AGENTE FROM Table1 ORDER BY CD_AGENTE + 0 DESC LIMIT 5"},
        // Ascending Long keys: ranges, bounds past the type's range, a fraction.
        {"indexTestV2000.mdb", "SELECT id FROM Table1 WHERE otherfk1 BETWEEN 1 AND 2 ORDER BY id",
         "SELECT id FROM Table1 WHERE otherfk1 + 0 BETWEEN 1 AND 2 ORDER BY id"},
        {"indexTestV2000.mdb", "SELECT id FROM Table1 WHERE otherfk1 > 0.5 AND otherfk1 < 99999999999 ORDER BY id",
         "SELECT id FROM Table1 WHERE otherfk1 + 0 > 0.5 ORDER BY id"},
        {"indexTestV2000.mdb", "SELECT id FROM Table1 WHERE otherfk1 < -99999999999", "SELECT 1 WHERE 0"},
        {"indexTestV2000.mdb", "SELECT id, otherfk2 FROM Table1 ORDER BY otherfk2",
         "SELECT id, otherfk2 FROM Table1 ORDER BY otherfk2 + 0, id", false},
        // A compound index of a Long and a text column: equality on both, text of any case.
        {"indexTestV2000.mdb", "SELECT Id, Name FROM MSysObjects WHERE ParentId = 251658241 AND Name = 'TABLE1'",
         "SELECT Id, Name FROM MSysObjects WHERE ParentId + 0 = 251658241 AND Name || '' = 'TABLE1' COLLATE NOCASE"},
        {"indexTestV2000.mdb", "SELECT Id, Name FROM MSysObjects WHERE ParentId = 251658241 ORDER BY Id",
         "SELECT Id, Name FROM MSysObjects WHERE ParentId + 0 = 251658241 ORDER BY Id"},
        // Text the sort order cannot key is looked for by a scan.
        {"indexTestV2000.mdb", "SELECT Id FROM MSysObjects WHERE ParentId = 251658241 AND Name = 'Мир'",
         "SELECT Id FROM MSysObjects WHERE ParentId + 0 = 251658241 AND Name || '' = 'Мир'"},
        {"testUnicodeCompV2003.mdb", "SELECT ID FROM [Table] WHERE Unicode = 'üMLAUT'",
         "SELECT ID FROM [Table] WHERE Unicode || '' = 'üMLAUT' COLLATE NOCASE", false},
    };
    // Copies: the provider's storage opens its file for writing.
    const tamsel::test::TempFolder copies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indexed);
        std::string file = copies.file(c.file);
        // The first case that names a file makes the copy, and later cases for the same file reuse
        // it.
        if (!std::filesystem::exists(file))
            file = tamsel::test::copyOfSharedFixture(copies, c.file);
        // The storage lives for one turn of the loop, so each case opens its file anew and closes
        // it before the next one begins.
        auto storage = openJetStorage(file, {});
        const Answer indexed = ask(storage->connection(), c.indexed);
        const Answer scanned = ask(storage->connection(), c.scanned);
        // Compares order as well as content, which is what tests the cases that sort: an index
        // walked in the wrong direction would give the right rows in the wrong order.
        EXPECT_EQ(indexed.rows, scanned.rows);
        // SQLite prints the number that the virtual table chose for its plan. 2 stands for an
        // index walk here, while the join test looks for 3, a lookup. Cases marked false are
        // checked for their rows alone.
        if (c.walks) {
            EXPECT_NE(indexed.plan.find("VIRTUAL TABLE INDEX 2:"), std::string::npos) << indexed.plan;
        }
    }
}

TEST(JetPlanning, AnEqualityOnAnIndexedColumnIsAnIndexWalkAndAnOrderByTheIndexNeedsNoSort)
{
    TAMSEL_NEED_FIXTURES();
    const tamsel::test::TempFolder copies;
    auto storage = openJetStorage(tamsel::test::copyOfSharedFixture(copies, "compIndexTestV2000.mdb"), {});
    // The parameter arrives as text and its value is not known when the statement is prepared, so
    // the conversion to a Long key has to happen when the query runs.
    EXPECT_EQ(run(storage->connection(), "SELECT CD_AGENTE FROM Table1 WHERE CD_AGENTE = ?", {"4812"}),
              std::vector<std::string>{"4812"});
    // The index itself is descending, so walking it forwards already gives this order.
    const Answer ordered = ask(storage->connection(), "SELECT CD_AGENTE FROM Table1 ORDER BY CD_AGENTE DESC");
    // This is how SQLite's plan names a sort of its own. Its absence means the order promised by
    // the index was accepted.
    EXPECT_EQ(ordered.plan.find("USE TEMP B-TREE"), std::string::npos) << ordered.plan;
    // Text keys follow the General sort order, not SQLite's: SQLite sorts them itself.
    auto objects = openJetStorage(tamsel::test::copyOfSharedFixture(copies, "indexTestV2000.mdb"), {});
    // The index covers both columns of this ORDER BY, so it would be tempting to claim the order
    // here too. Doing so would give names in Jet's order where SQLite expects its own.
    const Answer byName = ask(objects->connection(), "SELECT Name FROM MSysObjects WHERE ParentId = 251658241 ORDER BY ParentId, Name");
    // Here the sort step must be present, the reverse of the check on the Long column above.
    EXPECT_NE(byName.plan.find("USE TEMP B-TREE"), std::string::npos) << byName.plan;
}

TEST(JetPlanning, AnOrderedWalkWhoseValuesCannotBeKeyedWalksTheWholeIndexInOrder)
{
    TAMSEL_NEED_FIXTURES();
    const auto database = jet::Database::open((fixtureFolder() / "indexTestV2000.mdb").string());
    const auto table = database->table("MSysObjects");
    // -1 means that no index with two columns was found. With several the last one is taken, and
    // the assertion after the loop stops the test if there is none.
    int compound = -1;
    for (std::size_t i = 0; i < table->indexes.size(); ++i)
        if (table->indexes[i].columns.size() == 2)
            compound = int(i);
    ASSERT_GE(compound, 0);
    // This database holds no tables. It is there to produce sqlite3_value objects, the form in
    // which IndexWalk::open takes its values.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* values = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT 251658241, 'Мир'", -1, &values, nullptr), SQLITE_OK);
    // A statement has column values only while it stands on a row, so this step must come before
    // they are fetched.
    ASSERT_EQ(sqlite3_step(values), SQLITE_ROW);
    // The values belong to the statement and die with its next step, reset or finalize. That is
    // why it stays open until both walks are done.
    sqlite3_value* argv[2] = {sqlite3_column_value(values, 0), sqlite3_column_value(values, 1)};
    // The same unusable text is tried with and without a promised order, because the right answer
    // differs: a scan will do in the first case but not in the second.
    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered);
        jetplan::IndexWalkPlan plan;
        plan.index = compound;
        plan.equalColumns = 2;
        plan.ordered = ordered;
        bool scanInstead = false;
        auto walk = jetplan::IndexWalk::open(*database, *table, plan, 2, argv, scanInstead);
        // With no order promised, open returns no walk and sets the flag, which tells the caller
        // to scan the table instead.
        if (!ordered) {
            EXPECT_FALSE(walk);
            EXPECT_TRUE(scanInstead);
            continue;
        }
        // A scan would return rows in storage order although SQLite was told to expect them
        // sorted. The walk is therefore opened without the values and has to cover the whole
        // index.
        ASSERT_TRUE(walk);
        std::size_t rows = 0;
        // A second, plain cursor over the same index gives the expected order, and both advance
        // together, one entry for each row.
        jet::IndexCursor cursor(database->pages(), table->indexes[std::size_t(compound)]);
        cursor.seekFirst();
        for (jet::RowAddress row; walk->next(row); ++rows, cursor.next()) {
            ASSERT_TRUE(cursor.valid());
            EXPECT_EQ(row.toPointer(), cursor.entry().row.toPointer());
        }
        // Equal to the table's row count, so the two values filtered nothing out; choosing the
        // matching rows is left to whoever reads the walk.
        EXPECT_EQ(rows, table->rowCount);
    }
    // The statement goes before the connection, since sqlite3_close refuses to close a connection
    // that still has statements open.
    sqlite3_finalize(values);
    sqlite3_close(db);
}

TEST(JetPlanning, JoinsOverTablesWithoutIndexesLookValuesUpAndGiveWhatSqliteGives)
{
    const auto folder = scratchFolder("jet_planning_joins");
    const auto jetPath = folder / "joins.mdb";
    const auto sqlitePath = folder / "joins.db";
    // A file left by an earlier run would already contain the tables, and CREATE TABLE would then
    // fail.
    std::filesystem::remove(sqlitePath);
    createJetDatabase(jetPath.string());
    sqlite3* reference = nullptr;
    ASSERT_EQ(sqlite3_open(sqlitePath.c_str(), &reference), SQLITE_OK);
    // One list describes the tables on both sides, so the Jet and SQLite files cannot drift apart
    // in columns or their order.
    const std::vector<TableDefinition> tables = {
        {"Orders", {{"OrderID", AdoType::Integer}, {"CustomerID", AdoType::VarWChar, 10}, {"Total", AdoType::Double}}},
        {"Customers", {{"CustomerID", AdoType::VarWChar, 10}, {"Name", AdoType::VarWChar, 40}, {"Region", AdoType::Integer}}},
        {"Lines", {{"OrderID", AdoType::Integer}, {"Product", AdoType::Integer}, {"Quantity", AdoType::Integer}}},
    };
    std::vector<std::string> inserts;
    // 40 customers share 37 ids, so c0, c1 and c2 each occur twice and a lookup must return more
    // than one row for a key. Every fifth customer has a null Region, which must join with
    // nothing.
    for (int i = 0; i < 40; ++i)
        inserts.push_back("INSERT INTO Customers VALUES ('c" + std::to_string(i % 37) + "', 'Customer " + std::to_string(i)
                          + "', " + (i % 5 ? std::to_string(i % 3) : "NULL") + ")");
    // The ids run to 40 but customers stop at c36, so some orders have no customer. The capital C
    // in most of them makes the join depend on comparing without regard to case.
    for (int i = 0; i < 300; ++i)
        inserts.push_back("INSERT INTO Orders VALUES (" + std::to_string(1000 + i) + ", '" + (i % 7 ? "C" : "c")
                          + std::to_string(i % 41) + "', " + std::to_string(i * 1.5) + ")");
    // 7 and 310 have no common factor, so the 900 lines reach every number from 1000 to 1309, each
    // two or three times. Orders end at 1299, which leaves lines that match no order.
    for (int i = 0; i < 900; ++i)
        inserts.push_back("INSERT INTO Lines VALUES (" + std::to_string(1000 + (i * 7) % 310) + ", "
                          + std::to_string(i % 3) + ", " + std::to_string(i % 11) + ")");
    {
        // The inner block closes this storage before the queries start. They run on one opened
        // afresh, so they see what reached the file.
        auto storage = openJetStorage(jetPath.string(), {});
        sqlite3* jet = storage->connection();
        for (const TableDefinition& table : tables) {
            storage->createTable(table);
            std::string create = "CREATE TABLE " + table.name + " (";
            // Builds the matching SQLite table. Comparing addresses with the first column decides
            // where a comma goes, and NOCASE gives text columns the comparison the Jet side uses.
            for (const ColumnDefinition& column : table.columns)
                create += (&column == &table.columns.front() ? "" : ", ") + column.name
                          + (column.type == AdoType::VarWChar ? " TEXT COLLATE NOCASE" : column.type == AdoType::Double ? " REAL" : " INTEGER");
            run(reference, create + ")");
        }
        // One transaction on each side takes in all the inserts, so they are not committed one by
        // one.
        run(jet, "BEGIN");
        run(reference, "BEGIN");
        for (const std::string& statement : inserts) {
            run(jet, statement);
            run(reference, statement);
        }
        run(jet, "COMMIT");
        run(reference, "COMMIT");
    }
    auto storage = openJetStorage(jetPath.string(), {});
    // Each query sorts by all the columns it selects. The two engines may therefore join in
    // different orders and still give identical lists.
    const char* joins[] = {
        "SELECT o.OrderID, c.Name, l.Quantity FROM Lines l JOIN Orders o ON o.OrderID = l.OrderID "
        "JOIN Customers c ON c.CustomerID = o.CustomerID ORDER BY 1, 2, 3",
        "SELECT o.OrderID, l.Product FROM Orders o LEFT JOIN Lines l ON l.OrderID = o.OrderID "
        "WHERE o.Total BETWEEN 30 AND 90 ORDER BY 1, 2",
        // Numbers against numbers stored as other numbers, text against text of another case.
        "SELECT c.Name, l.Product FROM Customers c JOIN Lines l ON l.Product = c.Region ORDER BY 1, 2",
        "SELECT o.OrderID FROM Orders o WHERE o.OrderID IN (SELECT OrderID + 0.0 FROM Lines) ORDER BY 1",
        // A text column against a number: SQLite's conversions decide, the lookup steps aside.
        "SELECT c.Name FROM Customers c JOIN Lines l ON c.CustomerID = l.Quantity ORDER BY 1",
    };
    for (const char* join : joins) {
        SCOPED_TRACE(join);
        std::vector<std::string> expected = run(reference, join);
        const Answer answer = ask(storage->connection(), join);
        EXPECT_EQ(answer.rows, expected);
        // The ids look like c5 and quantities are plain numbers, so that join rightly finds
        // nothing. The others must return rows, or two empty answers would pass as agreement.
        if (std::string(join).find("c.CustomerID = l.Quantity") == std::string::npos) {
            EXPECT_FALSE(expected.empty());
        }
    }
    // The inner loops of the first join look their rows up rather than scan.
    const Answer first = ask(storage->connection(), joins[0]);
    // SQLite picks the order of the tables, so the test asks for a lookup somewhere in the plan
    // and not for a particular table.
    EXPECT_NE(first.plan.find("VIRTUAL TABLE INDEX 3:"), std::string::npos) << first.plan;
    sqlite3_close(reference);
}

} // namespace
} // namespace tamsel::data
