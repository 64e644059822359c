// Rows changed in copies of files Access made: every index of the table stays right (the checker
// passes), both other readers read exactly the rows the changes leave, and what a table's
// indexes or columns refuse is refused with a clear error and nothing written.
#include "platform/jet/writer/WriterFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace tamsel::jet::writer {
namespace {

using namespace tamsel::jet::testing;
using format::ColumnType;
using test::TempFolder;

// A value of the column's type made from n (distinct n give distinct values).
Value valueFor(const ColumnDefinition& column, std::int64_t n)
{
    // Values repeat once a type's range is used up: Byte after 256 numbers, Integer after 32,000,
    // while Boolean has just two values. Keys over such columns can therefore collide in a long
    // run.
    switch (column.type) {
    case ColumnType::Byte: return n % 256;
    case ColumnType::Integer: return n % 32000;
    case ColumnType::Long: return 500000 + n;
    case ColumnType::Currency: return Currency{n * 10000 + 25};
    case ColumnType::Single: return double(n) + 0.5;
    case ColumnType::Double: return double(n) * 1.25;
    case ColumnType::DateTime: return DateTime{36526.0 + double(n)};
    case ColumnType::Boolean: return n % 2 == 0;
    case ColumnType::Text:
    case ColumnType::Memo: {
        // size() counts UTF-8 bytes, in which Ö takes two: n = 7 gives "k7 Öl", five characters
        // but six bytes. A text too long for the column falls back to the digits of n cut to fit,
        // so 1234 and 1235 both become "123" in three characters. Memo text is not cut.
        std::string text = "k" + std::to_string(n) + " Öl";
        if (column.type == ColumnType::Text && text.size() > column.textCharacters())
            text = std::to_string(n).substr(0, column.textCharacters());
        return text;
    }
    // Types without a case above get null, so a column that must hold a value needs its own case
    // here.
    default: return Value{};
    }
}

// How a row's Long and Text values read in a CSV or JSON dump: the part of a row every reader
// writes alike.
std::string signature(const TableDefinition& table, const std::vector<std::string>& cells)
{
    // Cells are matched to columns by position, up to the shorter of the two lists. The bar after
    // each cell keeps neighbours apart: "a", "b" gives "a|b|", while "ab" and an empty cell give
    // "ab||".
    std::string out;
    for (std::size_t c = 0; c < table.columns.size() && c < cells.size(); ++c)
        if (table.columns[c].type == ColumnType::Long || table.columns[c].type == ColumnType::Text)
            out += cells[c] + "|";
    return out;
}

// Null and the types not handled here become empty text, so a null and an empty text look the same
// in a signature.
std::string cellText(const Value& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return {};
}

// JSON numbers arrive as doubles. Rounding to a whole number gives "5" where std::to_string of a
// double would give "5.000000", so the text matches cellText. A Long fits a double exactly.
std::string jsonText(const test::Json& value)
{
    if (value.isNull())
        return {};
    if (const auto* number = std::get_if<double>(&value.value))
        return std::to_string(std::llround(*number));
    if (const auto* text = std::get_if<std::string>(&value.value))
        return *text;
    return {};
}

using Rows = std::map<std::int64_t, std::vector<Value>>;   // rowid -> values

// Opens the file anew on each call, apart from any writer, and keys the rows by the integer form
// of their address, which RowAddress::fromInteger turns back for updates and deletes.
Rows rowsOf(const std::string& path, const std::string& name)
{
    const auto database = Database::open(path);
    TableScan scan(*database, database->table(name));
    Rows rows;
    while (scan.next())
        rows[scan.address().toInteger()] = scan.values();
    return rows;
}

// Drops the rowids and sorts, so tables compare equal whatever order a reader returns their rows
// in. Equal rows stay in the list as often as they occur, so a lost or doubled row still shows.
std::vector<std::string> signatures(const TableDefinition& table, const Rows& rows)
{
    std::vector<std::string> out;
    for (const auto& [rowid, values] : rows) {
        std::vector<std::string> cells;
        for (const Value& value : values)
            cells.push_back(cellText(value));
        out.push_back(signature(table, cells));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What each reader makes of a table: our reader, mdb-export, mdb-reader.
void expectReadersSee(const std::string& path, const TableDefinition& table, const Rows& expected)
{
    // Just the values of expected count here. Its keys may be made-up numbers as long as they
    // differ.
    const std::vector<std::string> wanted = signatures(table, expected);
    EXPECT_EQ(signatures(table, rowsOf(path, table.name)), wanted) << table.name << " (our reader)";
    // The two outside readers are compared only where they are installed. The check with our own
    // reader above runs regardless.
    if (test::haveMdbTools()) {
        auto exported = test::mdbExport(path, table.name);
        // The loop below starts at 1 to pass over the line of column names, so an export without
        // even that line must fail here.
        ASSERT_FALSE(exported.empty());
        std::vector<std::string> seen;
        for (std::size_t r = 1; r < exported.size(); ++r)
            seen.push_back(signature(table, exported[r]));
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, wanted) << table.name << " (mdb-export)";
    }
    if (test::haveMdbReader()) {
        const test::Json dump = test::mdbReaderDump(path, table.name);
        std::vector<std::string> seen;
        for (const test::Json& row : dump["rows"].array()) {
            std::vector<std::string> cells;
            for (const test::Json& cell : row.array())
                cells.push_back(jsonText(cell));
            seen.push_back(signature(table, cells));
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, wanted) << table.name << " (mdb-reader)";
    }
}

// column is a position in table.columns, while an index names its columns by number. The two need
// not agree, hence the lookup through number.
bool keyedByIndex(const TableDefinition& table, std::size_t column)
{
    for (const IndexDefinition& index : table.indexes)
        for (const IndexColumn& key : index.columns)
            if (key.columnNumber == table.columns[column].number)
                return true;
    return false;
}

// A fixed-seed run of inserts, updates (of key and other columns) and deletes, in transactions
// of a few operations; one in twelve inserts repeats a row's values, which unique indexes
// refuse without writing anything. Returns the rows each table should hold after it.
std::map<std::string, Rows> editRun(const std::string& path, int operations, unsigned seed)
{
    // The model of what each table should hold. It changes only after a writer call has returned,
    // so a refused change leaves it as it was.
    std::map<std::string, Rows> model;
    std::vector<std::string> tables;
    {
        const auto database = Database::open(path);
        // Takes the tables that are not system tables, have at least one index and can be written
        // by the engine. Their present rows are the model's starting point.
        for (const CatalogEntry* entry : database->tableEntries())
            if (!entry->isSystem() && entry->name.rfind("MSys", 0) != 0 && !database->table(entry->name)->indexes.empty()
                && DatabaseWriter::writeProblem(*database->table(entry->name)).empty()) {
                tables.push_back(entry->name);
                model[entry->name] = rowsOf(path, entry->name);
            }
    }
    // Without this return, the choice of a table below would divide by zero.
    if (tables.empty()) {
        ADD_FAILURE() << path << " has no table with indexes the engine can write";
        return model;
    }
    std::mt19937 random(seed);
    auto writer = DatabaseWriter::open(path);
    // Grows with each value made, across all tables and columns, so new keys differ from one
    // another until a column's type runs out of values.
    std::int64_t counter = 1;
    int refused = 0;
    for (int op = 0; op < operations; ++op) {
        // Transactions open at operations 0, 7, 14 and so on, and close at 6, 13 and so on or at
        // the last operation. With 400 operations the last one, number 399, is a transaction of
        // its own.
        if (op % 7 == 0)
            writer->begin();
        const std::string& name = tables[random() % tables.size()];
        const TableDefinition& table = writer->table(name);
        Rows& rows = model[name];
        // Of ten choices, 0 to 4 insert, 5 to 7 update and 8 to 9 delete. An empty table gets an
        // insert whatever the choice, as there is no row to pick.
        const unsigned choice = random() % 10;
        try {
            if (choice < 5 || rows.empty()) {
                std::vector<Value> values(table.columns.size());
                const bool repeat = !rows.empty() && random() % 12 == 0;
                for (std::size_t c = 0; c < values.size(); ++c) {
                    const ColumnDefinition& column = table.columns[c];
                    // Stays null, which asks the writer to give the next number.
                    if (column.isAutoNumber())
                        continue;
                    // Nulls go only into nullable columns that no index covers, about one time in
                    // nine. A null in a primary key would be refused with an error the catch below
                    // does not accept.
                    const bool mayBeNull = column.isNullable() && !keyedByIndex(table, c);
                    values[c] = mayBeNull && random() % 9 == 0 ? Value() : valueFor(column, counter++);
                }
                // Replaces the whole row, autonumber included, with the values of a row already
                // held, so that a unique index has something to refuse.
                if (repeat)
                    values = std::next(rows.begin(), std::ptrdiff_t(random() % rows.size()))->second;
                const RowAddress at = writer->insertRow(name, values);
                // The model needs the number the writer gave. The definition is asked for again
                // after the insert, and the unsigned count goes through a signed 32-bit value as a
                // Long column holds it: 0xFFFFFFFF becomes -1.
                for (std::size_t c = 0; c < values.size(); ++c)
                    if (table.columns[c].isAutoNumber())
                        values[c] = std::int64_t(std::int32_t(writer->table(name).lastAutoNumber));
                rows[at.toInteger()] = values;
            } else {
                auto row = std::next(rows.begin(), std::ptrdiff_t(random() % rows.size()));
                const RowAddress address = RowAddress::fromInteger(row->first);
                if (choice < 8) {
                    // The update passes the full row with at most one column changed. If the
                    // column picked is an autonumber, the row is written back with the values it
                    // had.
                    std::vector<Value> values = row->second;
                    const std::size_t c = random() % values.size();
                    if (!table.columns[c].isAutoNumber())
                        values[c] = valueFor(table.columns[c], counter++);
                    // The update returns the row's address, which may be the old one or a new one.
                    // The old entry is erased first: the other way round, a row that stayed in
                    // place would be wiped from the model.
                    const RowAddress now = writer->updateRow(name, address, values);
                    rows.erase(row);
                    rows[now.toInteger()] = values;
                } else {
                    writer->deleteRow(name, address);
                    rows.erase(row);
                }
            }
        } catch (const PlatformError& error) {
            // Only a repeated key may be refused, or a repeated text holding characters outside
            // the sort order's tables (Access's own rows hold some).
            const std::string& what = error.description();
            // A refusal does not end the transaction. Later operations go on in it and are
            // committed with those before it, so anything a refused change left behind would show
            // in the final comparison.
            EXPECT_TRUE(what.find("already holds the value") != std::string::npos
                        || what.find("cannot place in the index's sort order") != std::string::npos)
                << what;
            // Counts repeated keys alone, since the check after the loop is about unique indexes.
            // Texts the sort order cannot place are accepted but not counted.
            refused += what.find("already holds the value") != std::string::npos ? 1 : 0;
        }
        if (op % 7 == 6 || op + 1 == operations)
            writer->commit();
    }
    bool unique = false;
    for (const std::string& name : tables)
        for (const IndexDefinition& index : writer->table(name).indexes)
            unique = unique || index.isUnique();
    // Works both ways: with a unique index somewhere, the run must have met at least one refusal,
    // and with none there must be no refusal. A change to the seed or the operation counts has to
    // keep this true.
    EXPECT_EQ(refused > 0, unique);
    return model;
}

struct EditRunCase {
    const char* fixture;
    int operations;
};

class IndexMaintenanceRun : public ::testing::TestWithParam<EditRunCase> {};

TEST_P(IndexMaintenanceRun, AFixedSeedEditRunKeepsEveryIndexRightAndEveryReaderAgrees)
{
    TAMSEL_NEED_FIXTURES();
    TempFolder folder;
    const EditRunCase& c = GetParam();
    const std::string path = writableCopyOfFixture(folder, c.fixture);
    // The writer lives inside editRun and is gone when it returns, so the checks below read the
    // file as it was left closed.
    const std::map<std::string, Rows> expected = editRun(path, c.operations, 20261222);
    expectIndexesRight(path);
    const auto database = Database::open(path);
    for (const auto& [name, rows] : expected)
        expectReadersSee(path, *database->table(name), rows);
}

// Primary keys over text, a descending index over 512 rows, long text keys over many pages,
// duplicate keys, ignore-nulls and unique indexes, compound keys, an autonumber primary key
// over texts in scripts the sort order's tables do not cover.
INSTANTIATE_TEST_SUITE_P(AccessFiles, IndexMaintenanceRun,
                         ::testing::Values(EditRunCase{"testV2000.mdb", 1500}, EditRunCase{"compIndexTestV2000.mdb", 1200},
                                           EditRunCase{"bigIndexTestV2000.mdb", 900},
                                           EditRunCase{"indexCursorTestV2000.mdb", 600},
                                           EditRunCase{"testIndexPropertiesV2000.mdb", 1500},
                                           EditRunCase{"testUnicodeCompV2003.mdb", 400}),
                         [](const ::testing::TestParamInfo<EditRunCase>& param) {
                             // GoogleTest allows letters, digits and underscores in a parameter
                             // name, so the name is cut at the dot: "testV2000.mdb" becomes
                             // "testV2000".
                             std::string name = param.param.fixture;
                             return name.substr(0, name.find('.'));
                         });

TEST(IndexMaintenance, WhatATableRefusesIsNamedAndLeavesTheFileAsItWas)
{
    TAMSEL_NEED_FIXTURES();
    TempFolder folder;
    struct Case {
        const char* fixture;
        const char* table;
        std::function<void(DatabaseWriter&)> change;
        std::vector<const char*> named;
    };
    const auto firstRow = [](const std::string& path, const std::string& table) {
        const auto database = Database::open(path);
        TableScan scan(*database, database->table(table));
        EXPECT_TRUE(scan.next());
        return std::make_pair(scan.address(), scan.values());
    };
    // Declared before the cases because their lambdas hold it by reference. The loop sets it to a
    // fresh copy before each change runs, so firstRow and rowsOf read the file being changed.
    std::string path;
    const std::vector<Case> cases = {
        {"testV2000.mdb", "Table1",
         [&](DatabaseWriter& w) {
             auto [at, values] = firstRow(path, "Table1");
             w.insertRow("Table1", values);
         },
         {"primary key 'PrimaryKey' of table 'Table1' already holds the value", "the row was not written"}},
        {"testV2000.mdb", "Table1",
         [&](DatabaseWriter& w) {
             auto [at, values] = firstRow(path, "Table1");
             // An empty key column must be refused with both the column and the primary key named.
             values[0] = Value();
             w.insertRow("Table1", values);
         },
         {"'A' of table 'Table1' cannot be empty", "primary key 'PrimaryKey'"}},
        {"testIndexPropertiesV2000.mdb", "TableUnique1_temp",
         [&](DatabaseWriter& w) {
             // This row is accepted and the next one is refused, so the case also shows that an
             // earlier good change in the same transaction does not reach the file.
             w.insertRow("TableUnique1_temp", {std::string("r1"), std::string("same")});
             w.insertRow("TableUnique1_temp", {std::string("r2"), std::string("same")});
         },
         {"unique index 'DataIndex' of table 'TableUnique1_temp' already holds the value 'same'"}},
        {"testV2000.mdb", "Table1",
         [&](DatabaseWriter& w) {
             const auto rows = rowsOf(path, "Table1");
             // Inside a lambda a failed ASSERT only leaves the lambda. The case then fails as
             // well, because no refusal text is found.
             ASSERT_GE(rows.size(), 2u);
             std::vector<Value> second = std::next(rows.begin())->second;
             // The update path has to check unique keys against other rows, not only the insert
             // path.
             second[0] = rows.begin()->second[0];   // the first row's key
             w.updateRow("Table1", RowAddress::fromInteger(std::next(rows.begin())->first), second);
         },
         {"primary key 'PrimaryKey' of table 'Table1' already holds the value"}},
        {"testV2000.mdb", "Table1",
         [&](DatabaseWriter& w) {
             auto [at, values] = firstRow(path, "Table1");
             values[0] = std::string(51, 'x');
             w.insertRow("Table1", values);
         },
         {"'A'", "Table1"}},
        {"testV2000.mdb", "Table4",
         [&](DatabaseWriter& w) { w.insertRow("Table4", {std::string("x"), Value()}); },
         {"table 'Table4'", "GUID column 'data'", "cannot be changed"}},
        // The catalog's index on names cannot key this name.
        {"testV2000.mdb", "\u0422\u0430\u0431",
         [&](DatabaseWriter& w) { w.createTable(NewTable{"\u0422\u0430\u0431", {NewColumn{"Id", format::ColumnType::Long}}}); },
         {"Cannot add the table '\u0422\u0430\u0431'", "U+0422"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.table + " " + c.named.front());
        // Each case starts from a new copy, so no case depends on the one before it.
        path = writableCopyOfFixture(folder, c.fixture);
        const auto before = readFile(path);
        // A change that throws skips the commit, and the writer is destroyed as the error leaves
        // the lambda. The comparison below therefore sees the file after the writer has let it go.
        const std::string refusal = refusalOf([&] {
            auto writer = DatabaseWriter::open(path);
            writer->begin();
            c.change(*writer);
            writer->commit();
        });
        for (const char* part : c.named)
            EXPECT_NE(refusal.find(part), std::string::npos) << refusal;
        // Compares the whole file byte for byte, which also catches pages that were added or
        // touched without altering any row.
        EXPECT_EQ(readFile(path), before);
    }
}

// indexTestV2000.mdb: Table1's otherfk1 refers to Table2's id (deletes cascade, key changes do
// not) and its otherfk2 to Table3's id (key changes cascade, deletes do not).
TEST(IndexMaintenance, RelationshipsRefuseOrphansAndCascadeWhereAccessSaysSo)
{
    TAMSEL_NEED_FIXTURES();
    TempFolder folder;
    const std::string path = writableCopyOfFixture(folder, "indexTestV2000.mdb");
    // Finds a row by its first column, reading the file afresh so that the address fits its
    // present state.
    const auto rowWith = [&](const std::string& table, std::int64_t id) {
        for (const auto& [rowid, values] : rowsOf(path, table))
            if (values[0] == Value(id))
                return std::make_pair(RowAddress::fromInteger(rowid), values);
        // The lambda returns a value, so the fatal ASSERT macros cannot be used in it. It reports
        // the failure and returns an empty row.
        ADD_FAILURE() << "no row " << id << " in " << table;
        return std::make_pair(RowAddress{}, std::vector<Value>{});
    };
    struct Refusal {
        const char* what;
        std::function<void(DatabaseWriter&)> change;
        const char* named;
    };
    const std::vector<Refusal> refusals = {
        {"an orphan", [](DatabaseWriter& w) { w.insertRow("Table1", {std::int64_t(50), std::int64_t(9), Value(), Value(), Value()}); },
         "The relationship 'Table2Table1' needs a row of table 'Table2' with the value 9; the row of table 'Table1' was not written."},
        {"a child made an orphan",
         [&](DatabaseWriter& w) {
             // Column 2 is otherfk2. No row of Table3 has the key 99, so the update would leave
             // the child without a parent.
             auto [at, values] = rowWith("Table1", 0);
             values[2] = std::int64_t(99);
             w.updateRow("Table1", at, values);
         },
         "The relationship 'Table3Table1' needs a row of table 'Table3' with the value 99"},
        {"a parent whose deletes do not cascade",
         [&](DatabaseWriter& w) { w.deleteRow("Table3", rowWith("Table3", 10).first); },
         "The row of table 'Table3' cannot be deleted: 1 row of table 'Table1' refer to it through the relationship "
         "'Table3Table1'."},
        {"a parent whose key changes do not cascade",
         [&](DatabaseWriter& w) {
             // Rows 1 and 2 of Table1 refer to this row, hence the "2 rows" in the message.
             auto [at, values] = rowWith("Table2", 1);
             values[0] = std::int64_t(5);
             w.updateRow("Table2", at, values);
         },
         "The row of table 'Table2' cannot be given another key: 2 rows of table 'Table1' refer to it through the "
         "relationship 'Table2Table1'."},
    };
    // The refusals share one file. That works because each must leave it byte for byte unchanged,
    // which is checked before the next begins.
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const auto before = readFile(path);
        const std::string refused = refusalOf([&] {
            // No begin() here: a single change made outside an explicit transaction must also
            // write nothing when refused.
            auto writer = DatabaseWriter::open(path);
            refusal.change(*writer);
        });
        EXPECT_NE(refused.find(refusal.named), std::string::npos) << refused;
        EXPECT_EQ(readFile(path), before);
    }

    {
        auto writer = DatabaseWriter::open(path);
        writer->begin();
        // Nulls refer to nothing; a parent's other columns change freely.
        writer->insertRow("Table1", {std::int64_t(50), Value(), Value(), std::string("free"), Value()});
        // The row is looked up through a separate reader while the writer's transaction is open.
        // This works as the insert above does not touch Table2.
        auto [at, values] = rowWith("Table2", 2);
        values[1] = std::string("foo2 changed");
        writer->updateRow("Table2", at, values);
        // Table2's row 1 takes Table1's rows 1 and 2 with it; Table3's 13 becomes 23 in Table1 too.
        writer->deleteRow("Table2", rowWith("Table2", 1).first);
        auto [at13, values13] = rowWith("Table3", 13);
        values13[0] = std::int64_t(23);
        writer->updateRow("Table3", at13, values13);
        writer->commit();
    }
    // Runs after the block has destroyed the writer, so the indexes are judged from the closed
    // file, cascaded rows included.
    expectIndexesRight(path);
    const auto database = Database::open(path);
    const auto expectRows = [&](const std::string& table, const std::vector<std::vector<Value>>& wanted) {
        Rows rows;
        std::int64_t next = 0;
        for (const auto& values : wanted)
            rows[next++] = values;
        expectReadersSee(path, *database->table(table), rows);
    };
    // Row 0 is untouched. Rows 1 and 2 went with their parent in Table2, row 3 followed its
    // parent's key from 13 to 23, and row 50 kept its null references.
    expectRows("Table1", {{std::int64_t(0), std::int64_t(0), std::int64_t(10), std::string("baz0"), std::int64_t(0)},
                          {std::int64_t(3), std::int64_t(2), std::int64_t(23), std::string("baz13"), std::int64_t(0)},
                          {std::int64_t(50), Value(), Value(), std::string("free"), Value()}});
    expectRows("Table2", {{std::int64_t(0), std::string("foo0")}, {std::int64_t(2), std::string("foo2 changed")}});
    expectRows("Table3", {{std::int64_t(10), std::string("bar10")}, {std::int64_t(11), std::string("bar11")},
                          {std::int64_t(12), std::string("bar12")}, {std::int64_t(23), std::string("bar13")}});
}

TEST(IndexMaintenance, AutoNumbersContinueFromTheLastNumberAccessGave)
{
    TAMSEL_NEED_FIXTURES();
    TempFolder folder;
    const std::string path = writableCopyOfFixture(folder, "testUnicodeCompV2003.mdb");
    // The largest number in the first column, or 0 for a table without rows, read from the file on
    // each call.
    const auto lastOf = [&] {
        std::int64_t last = 0;
        for (const auto& [rowid, values] : rowsOf(path, "Table"))
            last = std::max(last, std::get<std::int64_t>(values[0]));
        return last;
    };
    const std::int64_t accessLast = lastOf();
    {
        auto writer = DatabaseWriter::open(path);
        // The count kept in the table definition must agree with the largest number found in the
        // rows, or the first new row could repeat one.
        EXPECT_EQ(std::int64_t(writer->table("Table").lastAutoNumber), accessLast);
        writer->insertRow("Table", {Value(), std::string("next")});
        // Read while the writer is still open: an insert outside a transaction is in the file as
        // soon as the call returns.
        EXPECT_EQ(lastOf(), accessLast + 1);
        // A number given by hand moves the count on past it.
        writer->insertRow("Table", {std::int64_t(accessLast + 10), std::string("given")});
        writer->insertRow("Table", {Value(), std::string("after")});
    }
    // With a last number of 7, the three inserts give 8, 17 and 18, and 18 is 7 + 11.
    EXPECT_EQ(lastOf(), accessLast + 11);
    // The count itself must be stored, not just the rows, because a writer opened later continues
    // from it.
    EXPECT_EQ(Database::open(path)->table("Table")->lastAutoNumber, std::uint32_t(accessLast + 11));
    expectIndexesRight(path);
}

// Pages of a file: how many the table at tdef holds rows on, and how many the global map
// marks free (as far as it covers), and whether that map is a reference map.
struct PageCounts {
    std::size_t total = 0;
    std::size_t data = 0;
    std::size_t markedFree = 0;
    bool referenceMap = false;
};

PageCounts pageCountsOf(const std::string& path, std::uint32_t tdef)
{
    const std::vector<std::uint8_t> bytes = readFile(path);
    PageCounts counts;
    counts.total = bytes.size() / format::kPageSize;
    for (std::size_t page = 0; page < counts.total; ++page) {
        const std::uint8_t* p = bytes.data() + page * format::kPageSize;
        // Bytes 4 to 7 of a data page hold the page number of its table's definition, lowest byte
        // first: 0F 00 00 00 is page 15.
        const std::uint32_t owner = std::uint32_t(p[4]) | std::uint32_t(p[5]) << 8 | std::uint32_t(p[6]) << 16
                                    | std::uint32_t(p[7]) << 24;
        // The page type is tested as well as the owner, because on other kinds of page these four
        // bytes need not be an owner.
        counts.data += p[0] == std::uint8_t(format::PageType::Data) && owner == tdef ? 1 : 0;
    }
    // The global map's first row (page 1), which ends the page: kind 0, first page, then a bit
    // per page; or kind 1, then the numbers of usage-map pages, each a bit per page from its
    // fourth byte on, 32,736 pages a map page.
    const std::uint8_t* global = bytes.data() + format::usagemap::kGlobalMapPage * format::kPageSize;
    // The row's offset is the low 13 bits of the two bytes at 14, and the mask drops the three
    // flag bits above them: F0 4F gives 0x0FF0, or 4080.
    const std::size_t rowStart = std::size_t(global[14]) | std::size_t(global[15] & 0x1F) << 8;
    // Tells whether the global map marks a page free. Bits count from the lowest in each byte, so
    // in an inline map page 21 is bit 5 of byte 2. A page the map does not reach reads as not
    // free. It looks at counts.referenceMap, which must be set before the first call.
    const auto bitOf = [&](std::size_t page) -> bool {
        if (!counts.referenceMap) {
            const std::size_t at = rowStart + format::usagemap::kInlineBitmapOffset + page / 8;
            return at < format::kPageSize && (global[at] >> (page % 8)) & 1;
        }
        // One four-byte slot for each map page, after the kind byte. Page 33000 falls in slot 1
        // (33000 / 32736), at rowStart + 5, and is bit 264 of that map page: byte 4 + 33, bit 0.
        const std::size_t slotAt = rowStart + 1 + 4 * (page / format::usagemap::kPagesPerMapPage);
        if (slotAt + 4 > format::kPageSize)
            return false;
        const std::size_t mapPage = std::size_t(global[slotAt]) | std::size_t(global[slotAt + 1]) << 8
                                    | std::size_t(global[slotAt + 2]) << 16 | std::size_t(global[slotAt + 3]) << 24;
        // A slot of 0 names no map page, and a number past the end of the file would read outside
        // the buffer.
        if (mapPage == 0 || mapPage >= counts.total)
            return false;
        const std::size_t bit = page % format::usagemap::kPagesPerMapPage;
        return (bytes[mapPage * format::kPageSize + 4 + bit / 8] >> (bit % 8)) & 1;
    };
    counts.referenceMap = global[rowStart] == format::usagemap::kReference;
    // Starts at 2, leaving out page 0 and the global map's own page 1.
    for (std::size_t page = 2; page < counts.total; ++page)
        counts.markedFree += bitOf(page) ? 1 : 0;
    return counts;
}

// Index pages that empty as rows go are marked free and taken again by the splits of later
// rows, also by a writer opened after the file was closed: the file grows by the new rows'
// data pages only. The table lies past fillerPages pages of another table.
void expectIndexPagesUsedAgain(std::size_t fillerPages)
{
    // Works on one file in three stages, counting pages after each: fill the table, delete nine
    // tenths of it, fill it up again. The assertions compare the counts, so they follow growth and
    // reuse without fixed page numbers.
    SCOPED_TRACE("filler pages " + std::to_string(fillerPages));
    TempFolder folder;
    const std::string path = folder.file("reuse.mdb");
    DatabaseWriter::createDatabase(path);
    if (fillerPages > 0) {
        // Long values of about 250 pages each: the table t starts past the filler.
        auto writer = DatabaseWriter::open(path);
        writer->createTable(NewTable{"filler", {{"o", ColumnType::Ole}}});
        writer->begin();
        // The size is read while the transaction is open, so the loop relies on the file growing
        // before the commit. A value of 1,000,000 bytes takes about 244 pages, so 33000 pages need
        // some 135 rows, well before i would wrap at 256.
        for (std::uint8_t i = 0; std::filesystem::file_size(path) <= fillerPages * format::kPageSize; ++i)
            writer->insertRow("filler", {Bytes(1000000, i)});
        writer->commit();
    }
    const auto nameOf = [](std::int64_t id) {
        // Padding to eight digits makes text order follow number order: 42 becomes "00000042" and
        // 90 x's. The 98 characters make long keys, so the index fills many pages. An id of more
        // than eight digits would underflow the padding length, but the ids here stay below 13000.
        std::string digits = std::to_string(id);
        return std::string(8 - digits.size(), '0') + digits + std::string(90, 'x');
    };
    constexpr std::int64_t kRows = 3000;
    constexpr std::int64_t kKept = 300;
    {
        auto writer = DatabaseWriter::open(path);
        createKeyedTable(*writer, "t");
        writer->begin();
        for (std::int64_t i = 0; i < kRows; ++i)
            writer->insertRow("t", {i, nameOf(i)});
        writer->commit();
    }
    const std::uint32_t tdef = Database::open(path)->table("t")->tdefPage;
    const PageCounts full = pageCountsOf(path, tdef);
    {
        auto writer = DatabaseWriter::open(path);
        writer->begin();
        // rowsOf has read all the rows before the first delete, so deleting does not disturb the
        // iteration. The 2,700 rows with ids from 300 up go, which empties whole stretches of the
        // index instead of thinning every page.
        for (const auto& [rowid, values] : rowsOf(path, "t"))
            if (std::get<std::int64_t>(values[0]) >= kKept)
                writer->deleteRow("t", RowAddress::fromInteger(rowid));
        writer->commit();
    }
    expectIndexesRight(path);
    const PageCounts thinned = pageCountsOf(path, tdef);
    // Deleting must not change the file's length: emptied pages stay in place and are only marked
    // free.
    EXPECT_EQ(thinned.total, full.total);
    // The margin of 50 makes sure enough pages were given up for the reuse check below to mean
    // something.
    EXPECT_GT(thinned.markedFree, full.markedFree + 50) << "the emptied index pages are not marked free";
    {
        // A new writer knows of the free pages only from what the file records, so this stage also
        // tests that record.
        auto writer = DatabaseWriter::open(path);
        writer->begin();
        // Puts back as many rows as were deleted, with ids 10300 to 12999. They sort after every
        // kept row, so the index grows at its end and has to split there.
        for (std::int64_t i = kKept; i < kRows; ++i)
            writer->insertRow("t", {10000 + i, nameOf(10000 + i)});
        writer->commit();
    }
    expectIndexesRight(path);
    const PageCounts refilled = pageCountsOf(path, tdef);
    // Growth is allowed for the table's additional data pages plus three: with 40 more data pages,
    // the file may be at most 43 pages longer. Index splits that ignored the free pages would
    // exceed this.
    EXPECT_LE(refilled.total, full.total + (refilled.data - full.data) + 3)
        << "the indexes took new pages while " << thinned.markedFree - full.markedFree << " were free";
    // The other side of the same check: the pages freed by the deletes must be taken again, to
    // within three.
    EXPECT_LE(refilled.markedFree, full.markedFree + 3);
    // Of the sizes used below, only 33000 filler pages should turn the global map into a reference
    // map. With 0 and 560 it must still be inline.
    EXPECT_EQ(refilled.referenceMap, fillerPages > 32000);
    const Rows rows = rowsOf(path, "t");
    EXPECT_EQ(rows.size(), std::size_t(kRows));
    if (fillerPages > 0)
        expectReadersSee(path, *Database::open(path)->table("t"), rows);
}

// Also where the index lies past the first 512 pages, which the global map's row grows to cover.
TEST(IndexMaintenance, IndexPagesGivenUpAreUsedAgainBeforeTheFileGrows)
{
    expectIndexPagesUsedAgain(0);
    // 560 pages of filler push the table past page 512, so the inline map has to have grown before
    // it can mark these pages.
    expectIndexPagesUsedAgain(560);
}

// Past the 32,000 or so pages page 1 can describe, where the global map becomes a map of
// usage-map pages.
TEST(IndexMaintenance, IndexPagesGivenUpPastWhatPageOneDescribesAreUsedAgain)
{
    // 33000 pages make a file of about 135 MB, which is why this size has a test to itself.
    expectIndexPagesUsedAgain(33000);
}


// A change refused inside a transaction the caller keeps open leaves nothing of itself: the
// changes before and after it commit, and every reader sees exactly them.
TEST(IndexMaintenance, ARefusedChangeInsideAnOpenTransactionLeavesNothingOfItself)
{
    TAMSEL_NEED_FIXTURES();
    TempFolder folder;
    const std::string path = writableCopyOfFixture(folder, "testIndexPropertiesV2000.mdb");
    const std::string name = "TableUnique1_temp";
    Rows expected = rowsOf(path, name);
    // Copies the definition, because the Database it comes from is gone at the end of the
    // statement.
    const TableDefinition table = *Database::open(path)->table(name);
    struct Refused {
        std::vector<Value> values;
        const char* named;
    };
    // Each row breaks a different rule: a repeated value in the second index under a new primary
    // key, a text that is too long, and a repeated primary key.
    const std::vector<Refused> refusals = {
        {{std::string("new1"), std::string("stuff")}, "unique index 'DataIndex'"},       // the second index
        {{std::string("new2"), std::string(51, 'x')}, "'data'"},                          // longer than the field
        {{std::string("row3"), std::string("fresh")}, "primary key 'PrimaryKey'"},
    };
    {
        auto writer = DatabaseWriter::open(path);
        writer->begin();
        const std::vector<Value> first = {std::string("kept1"), std::string("kept one")};
        // The model is keyed by the address the writer returns, so its size can be compared with
        // the stored row count at the end.
        expected[writer->insertRow(name, first).toInteger()] = first;
        for (const Refused& refused : refusals) {
            SCOPED_TRACE(refused.named);
            const std::string refusal = refusalOf([&] { writer->insertRow(name, refused.values); }, "the row was taken");
            EXPECT_NE(refusal.find(refused.named), std::string::npos) << refusal;
        }
        // Inserted after the refusals to show the transaction is still usable. Had they left an
        // index entry or part of a row behind, this commit would carry it into the file.
        const std::vector<Value> last = {std::string("kept2"), std::string("stuff2")};
        expected[writer->insertRow(name, last).toInteger()] = last;
        writer->commit();
    }
    expectIndexesRight(path);
    expectReadersSee(path, table, expected);
    // The row count is stored apart from the rows. A refused insert that had still been counted
    // would show here even though the readers find the right rows.
    EXPECT_EQ(Database::open(path)->table(name)->rowCount, expected.size());
}

// Everything done after a savepoint is undone by rolling back to it (rows, index pages split
// and given up, cascades, pages the file grew by), while what came before and after it commits.
TEST(IndexMaintenance, RollingBackToASavepointUndoesEverythingSinceIt)
{
    TAMSEL_NEED_FIXTURES();
    TempFolder folder;
    const std::string path = writableCopyOfFixture(folder, "indexTestV2000.mdb");
    // Taken before any change, so that pages left over from the undone inserts can be seen in the
    // final size.
    const auto sizeBefore = std::filesystem::file_size(path);
    std::map<std::string, Rows> expected;
    std::map<std::string, TableDefinition> tables;
    for (const char* name : {"Table1", "Table2", "Table3"}) {
        expected[name] = rowsOf(path, name);
        // Definitions are copied before the run, since they are needed after the Database objects
        // have gone.
        tables[name] = *Database::open(path)->table(name);
    }
    const auto row3 = [](std::int64_t id, const std::string& data) { return std::vector<Value>{id, data}; };
    {
        auto writer = DatabaseWriter::open(path);
        writer->begin();
        // Made before the savepoint, so the rollback must keep it. It is also part of the Table3
        // count checked after the rollback.
        expected["Table3"][writer->insertRow("Table3", row3(100, "before")).toInteger()] = row3(100, "before");
        writer->savepoint();
        // 600 rows of 47 characters each, enough to make the table and its indexes take new pages.
        // They are not added to the model, because they must vanish.
        for (std::int64_t id = 1000; id < 1600; ++id)
            writer->insertRow("Table3", row3(id, "undone " + std::string(40, 'u')));
        const Rows table2 = rowsOf(path, "Table2");
        for (const auto& [rowid, values] : table2)
            if (std::get<std::int64_t>(values[0]) == 1)
                writer->deleteRow("Table2", RowAddress::fromInteger(rowid));   // cascades to Table1
        // Shows that the cascade did reach Table1 inside the transaction. Without it, the equal
        // count after the rollback would prove nothing.
        EXPECT_LT(writer->table("Table1").rowCount, expected["Table1"].size());
        writer->rollbackToSavepoint();
        // The writer's own definitions must go back with the pages. A stale count here would be
        // written to the file by the commit.
        EXPECT_EQ(writer->table("Table1").rowCount, expected["Table1"].size());
        EXPECT_EQ(writer->table("Table3").rowCount, expected["Table3"].size());
        // Written after the rollback and before the savepoint is released, so the transaction has
        // to remain usable in between. The row must survive the commit.
        expected["Table3"][writer->insertRow("Table3", row3(101, "after")).toInteger()] = row3(101, "after");
        writer->releaseSavepoint();
        writer->commit();
    }
    expectIndexesRight(path);
    for (const auto& [name, rows] : expected) {
        expectReadersSee(path, tables[name], rows);
        EXPECT_EQ(Database::open(path)->table(name)->rowCount, rows.size()) << name;
    }
    // The undone texts alone come to 28,200 characters, more than six pages even at one byte each.
    // Growth of at most two pages therefore shows that the pages added for them were given back.
    EXPECT_LE(std::filesystem::file_size(path), sizeBefore + 2 * format::kPageSize);
}

} // namespace
} // namespace tamsel::jet::writer
