/*
 * Checks how database files and tables are made, refused and compacted, through Catalog, through
 * CREATE TABLE in Connection::Execute and through an SQLite storage used directly. A file is made
 * first, tables are added to it, and the result is read back through OpenSchema, a Recordset or
 * SQLite itself, so what was asked for is compared with what the file holds. Each test works in a
 * temporary folder of its own and shares no state with the others. Where the Jet engine and SQLite
 * may give different files, the expectations are written to hold for either.
 */
#include "DataTestSupport.h"

#include "platform/data/Catalog.h"
#include "platform/data/JetStorage.h"
#include "platform/data/SqliteStorage.h"
#include "platform/data/StorageFactory.h"

#include <gmock/gmock.h>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// The path is joined in without quotes, so this works only for a path that holds no semicolon; the
// rest of such a path would be read as another key.
std::string creating(const std::string& file)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Jet OLEDB:Engine Type=5";
}

TEST(Catalog, CreateMakesAnEmptyFileThatOpens)
{
    TempFolder folder;
    const std::string file = folder.file("new.mdb");
    Catalog catalog;
    auto connection = catalog.Create(creating(file));
    // Create leaves the catalog attached to the very connection it returns, not to a second one on
    // the same file.
    EXPECT_EQ(catalog.ActiveConnection(), connection);
    EXPECT_EQ(connection->State(), adStateOpen);
    // Until the Jet engine writes files, the new file is an SQLite database.
    EXPECT_EQ(detectFileKind(file), jetCanCreate() ? FileKind::Jet : FileKind::Sqlite);
    // No user tables (a Jet file lists its system tables too).
    EXPECT_EQ(connection->OpenSchema(adSchemaTables, {"", "", "", "TABLE"})->RecordCount(), 0);
    // Both sides count system tables, so this holds for either kind of file, whereas a fixed
    // number would not.
    EXPECT_EQ(catalog.Tables().Count(), connection->OpenSchema(adSchemaTables)->RecordCount());

    // Create never overwrites: a second catalog given the same path must fail and name the file.
    Catalog again;
    EXPECT_EQ(errorOf([&] { again.Create(creating(file)); }),
              "Cannot create the database file '" + file + "': a file of that name already exists.");
    EXPECT_THAT(errorOf([&] { again.Create("Provider=Other;Data Source=" + folder.file("x.mdb")); }),
                HasSubstr("'Other' is not known"));
    // The provider is refused before the data source is touched, so no stray file appears at its
    // path.
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.mdb")));
}

// Follows a table from its definition in memory, through the catalog into the file, to a record
// written and read back. The definition is checked twice: column by column as it is built, and as
// a whole through the schema once it has been appended.
TEST(Catalog, TablesAppendMakesTheSaveTableWithItsTypesAndNullability)
{
    TempFolder folder;
    const std::string file = folder.file("save.mdb");
    Catalog catalog;
    catalog.Create(creating(file));
    auto define = std::make_shared<Connection>();
    define->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False;");
    // The catalog now works through this second connection in place of the one Create returned, so
    // the table appended below is made through it.
    catalog.SetActiveConnection(define);

    Table table;
    table.SetName("Sheet 1");
    // The arguments are name, type code and size. Only the text column's size is reported back:
    // Title gives 120, while the 8 passed for When leaves its length empty.
    table.Columns().Append("Done", 11, 0);
    table.Columns().Append("Title", 202, 120);
    // A column refuses nulls unless adColNullable is set on it: Title is reported as nullable,
    // while Done, which is left alone, is not.
    table.Columns().Item("Title").SetAttributes(adColNullable);
    table.Columns().Append("When", 7, 8);
    table.Columns().Item("When").SetAttributes(adColNullable);
    table.Columns().Append("Count", 3, 0);
    table.Columns()("Count").SetAttributes(adColNullable);
    table.Columns().Append("Share", 5, 0);
    table.Columns().Item("Share").SetAttributes(adColNullable);
    // These columns cover the remaining type codes and stay not nullable, since no attribute is
    // set on them.
    for (const auto& [name, type] : std::vector<std::pair<std::string, int>>{
             {"Small", 2}, {"Single", 4}, {"Money", 6}, {"Byte", 17}, {"Id", 72}, {"Memo", 203}, {"Blob", 205}, {"Num", 131}})
        table.Columns().Append(name, type, 0);
    // Bad columns are refused while the table is still only in memory. Names are compared without
    // regard to case, so 'done' clashes with 'Done'. None of the three refused columns may stay in
    // the collection, or the schema compared below would hold more than its thirteen entries.
    EXPECT_THAT(errorOf([&] { table.Columns().Append("done", 3, 0); }), HasSubstr("already has a column named 'done'"));
    EXPECT_THAT(errorOf([&] { table.Columns().Append("Odd", 12345, 0); }), HasSubstr("type code 12345"));
    EXPECT_THAT(errorOf([&] { table.Columns().Append("a]b", 3, 0); }), HasSubstr("holds the character ']'"));
    catalog.Tables().Append(table);
    EXPECT_THAT(catalog.Tables().names(), ::testing::Contains("Sheet 1"));
    // Appending a table does not use it up, but its name is now taken, so a second append fails
    // and names it.
    EXPECT_THAT(errorOf([&] { catalog.Tables().Append(table); }), HasSubstr("'Sheet 1'"));

    // The third restriction is the table name, which keeps the columns of other tables out of the
    // result.
    auto schema = define->OpenSchema(adSchemaColumns, {"", "", "Sheet 1"});
    // Keying by column name makes the comparison independent of row order. Each entry reads
    // type/nullable/length, so Title becomes "202/True/120" and Done, which has no length,
    // "11/False/".
    std::map<std::string, std::string> described;
    for (schema->MoveFirst(); !schema->IsEOF(); schema->MoveNext())
        described[schema->Fields().Item("COLUMN_NAME").Value()] = schema->Fields().Item("DATA_TYPE").Value() + "/" +
                                                                  schema->Fields().Item("IS_NULLABLE").Value() + "/" +
                                                                  schema->Fields().Item("CHARACTER_MAXIMUM_LENGTH").Value();
    const std::map<std::string, std::string> expected{
        {"Done", "11/False/"}, {"Title", "202/True/120"}, {"When", "7/True/"}, {"Count", "3/True/"},
        {"Share", "5/True/"},  {"Small", "2/False/"},     {"Single", "4/False/"}, {"Money", "6/False/"},
        {"Byte", "17/False/"}, {"Id", "72/False/"},       {"Memo", "203/False/536870910"},
        {"Blob", "205/False/536870910"}, {"Num", "131/False/"}};
    EXPECT_EQ(described, expected);

    // As the save does: the catalog and its connection are released, then one record per
    // row is written through a client-side recordset on a connection of its own.
    catalog.SetActiveConnection(nullptr);
    define->Close();
    Recordset rows;
    rows.SetCursorLocation(adUseClient);
    rows.Open("SELECT * FROM [Sheet 1]", jetString(file), 3, 3, -1);
    // AddNew starts the record, the fields are then filled one by one, and Update writes them
    // together.
    rows.AddNew();
    rows.Fields().Item("Done").SetValue("1");
    rows.Fields().Item("Title").SetValue("Füße & <tags>");
    rows.Fields().Item("When").SetValue("3/24/2010");
    rows.Fields().Item("Count").SetValue("7");
    rows.Fields().Item("Share").SetValue("2.5");
    // These columns were made without adColNullable, so the record has to give each of them a
    // value.
    for (const char* required : {"Small", "Single", "Money", "Byte", "Num"})
        rows.Fields().Item(required).SetValue("0");
    // Mixed case on purpose: the value is brought to one form on the way in and reads back in
    // capitals, as the blob's "00ff" reads back as "00FF".
    rows.Fields().Item("Id").SetValue("{01234567-89ab-CDEF-0123-456789ABCDEF}");
    rows.Fields().Item("Memo").SetValue("long text");
    rows.Fields().Item("Blob").SetValue("00ff");
    rows.Update();
    // Read back through a fresh connection, whichever kind of file the catalog made.
    Recordset back;
    back.Open("SELECT * FROM [Sheet 1]", jetString(file), 3, 1, -1);
    std::string values;
    for (const char* name : {"Done", "Title", "When", "Count", "Share", "Id", "Memo", "Blob"})
        values += back.Fields().Item(name).Value() + "|";
    // Values come back in their display form, not as typed: Done was set to "1" and reads "True",
    // while the date keeps its month/day/year form without a time.
    EXPECT_EQ(values, "True|Füße & <tags>|3/24/2010|7|2.5|{01234567-89AB-CDEF-0123-456789ABCDEF}|long text|00FF|");
    // In an SQLite file the date is stored year first with a time, so "3/24/2010" becomes
    // "2010-03-24 00:00:00". The column name is quoted in the query because WHEN is an SQL
    // keyword.
    if (detectFileKind(file) == FileKind::Sqlite) {
        EXPECT_EQ(queryOne(file, "SELECT \"When\" || '|' || Id FROM [Sheet 1]"),
                  "2010-03-24 00:00:00|{01234567-89AB-CDEF-0123-456789ABCDEF}");
    }
    // The recordset that wrote the record must show the same normalised values after Update,
    // without being opened again.
    EXPECT_EQ(rows.Fields().Item("When").Value(), "3/24/2010");
    EXPECT_EQ(rows.Fields().Item("Id").Value(), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(rows.Fields().Item("Blob").Value(), "00FF");
}

// What no storage makes, refused before anything is written: by the check the storages share,
// and by an SQLite file's storage, which is left without the table.
TEST(Catalog, ANewTableNoStorageCanMakeIsRefusedWithNothingMade)
{
    // Builds an automatically numbered column of any type, including types that cannot be
    // numbered, which the last case below needs.
    const auto numbered = [](const std::string& name, AdoType type) {
        return ColumnDefinition{.name = name, .type = type, .autoIncrement = true};
    };
    struct Case {
        TableDefinition table;
        std::string refusal;
    };
    // Each table breaks one rule, and its name appears in the expected message. A name of one
    // space counts as no name, and "Name" and "NAME" count as the same name, with the second
    // spelling being the one reported.
    const Case cases[] = {
        {{"Empty", {}}, "The table 'Empty' cannot be made without columns."},
        {{"Blank", {ColumnDefinition{"a", AdoType::Integer}, ColumnDefinition{" ", AdoType::Integer}}},
         "A column of the table 'Blank' has no name."},
        {{"Twice", {ColumnDefinition{"Name", AdoType::VarWChar}, ColumnDefinition{"NAME", AdoType::Integer}}},
         "The table 'Twice' has two columns named 'NAME'."},
        {{"Odd", {ColumnDefinition{"v", AdoType::Variant}}},
         "The column 'v' of the table 'Odd' has the type code 12, which a table cannot hold."},
        {{"TwoNumbers", {numbered("a", AdoType::Integer), numbered("b", AdoType::BigInt)}},
         "The table 'TwoNumbers' can have one automatically numbered column, and it must be a whole number."},
        {{"TextNumber", {numbered("a", AdoType::VarWChar)}},
         "The table 'TextNumber' can have one automatically numbered column, and it must be a whole number."},
    };
    TempFolder folder;
    const std::string file = folder.file("refusals.sqlite");
    createSqliteDatabase(file);
    // One storage serves all the cases, so a refusal must also leave it able to take the next
    // call.
    const auto storage = openSqliteStorage(file, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.name);
        // The shared check and the storage must give the same text, so a caller sees one message
        // whichever of them refuses.
        EXPECT_EQ(errorOf([&] { checkNewTable(c.table); }), c.refusal);
        EXPECT_EQ(errorOf([&] { storage->createTable(c.table); }), c.refusal);
    }
    EXPECT_TRUE(storage->tables().empty());
    // One numbered whole-number column, and names alike but for spaces, are taken.
    EXPECT_NO_THROW(checkNewTable({"Fine", {numbered("Id", AdoType::BigInt), ColumnDefinition{"a b", AdoType::VarWChar},
                                            ColumnDefinition{"ab", AdoType::VarWChar}}}));
}

// Makes a table from a CREATE TABLE statement written in Jet's type names and checks that the
// schema reports the same type codes as for columns appended to a catalog.
TEST(Catalog, CreateTableThroughExecuteMakesTheSameTable)
{
    TempFolder folder;
    const std::string file = folder.file("ddl.mdb");
    Catalog catalog;
    auto connection = catalog.Create(creating(file));
    // A column is nullable unless it says NOT NULL. The COUNTER column is the exception: Id is
    // reported as not nullable though the statement does not say so.
    connection->Execute("CREATE TABLE [Orders] (Id COUNTER, [Customer Name] TEXT(40) NOT NULL, Placed DATETIME, "
                        "Paid YESNO NOT NULL, Total CURRENCY, Notes MEMO, Qty LONG)");
    auto columns = connection->OpenSchema(adSchemaColumns, {"", "", "Orders"});
    std::string described;
    for (int p = 1; p <= 7; ++p) {
        // Schema rows come sorted by name and Find searches onward from the current row. Position
        // 1 is Id, the second row by name, and position 2 is Customer Name, the first, so without
        // going back to the start the second search would miss it.
        columns->MoveFirst();
        columns->Find("ORDINAL_POSITION=" + std::to_string(p));
        described += columns->Fields().Item("COLUMN_NAME").Value() + ":" + columns->Fields().Item("DATA_TYPE").Value() +
                     ":" + columns->Fields().Item("IS_NULLABLE").Value() + " ";
    }
    EXPECT_EQ(described, "Id:3:False Customer Name:202:False Placed:7:True Paid:11:False Total:6:True Notes:203:True Qty:3:True ");
    // IF NOT EXISTS turns the clash into a statement that does nothing, though the columns differ;
    // the same statement without it must fail.
    connection->Execute("CREATE TABLE IF NOT EXISTS Orders (x INTEGER)");
    EXPECT_THAT(errorOf([&] { connection->Execute("CREATE TABLE Orders (x INTEGER)"); }), HasSubstr("'Orders'"));
    EXPECT_THAT(errorOf([&] { connection->Execute("CREATE TABLE Broken (x INTEGER"); }),
                HasSubstr("The CREATE TABLE statement is not correct"));

    // The numbered column is filled by the file and not writable.
    long long changed = 0;
    // Values are bound to the question marks in order. Placed, Total and Notes are left out, which
    // is allowed because they are nullable.
    connection->Execute("INSERT INTO Orders ([Customer Name], Paid, Qty) VALUES (?, ?, ?)",
                        {std::string("Ann"), std::int64_t{1}, std::int64_t{2}}, &changed);
    EXPECT_EQ(changed, 1);
    Recordset rs;
    rs.Open("SELECT * FROM Orders", connection);
    EXPECT_EQ(rs.Fields().Item("Id").Value(), "1");
    // The attributes are a set of bits, so only the updatable bit is tested: clear for the
    // numbered column, set for an ordinary one.
    EXPECT_EQ(rs.Fields().Item("Id").Attributes() & adFldUpdatable, 0);
    EXPECT_NE(rs.Fields().Item("Qty").Attributes() & adFldUpdatable, 0);
}

TEST(Catalog, CompactDatabaseWritesACompleteCopyAndLeavesTheSource)
{
    TempFolder folder;
    const std::string source = folder.file("big.mdb");
    makePeople(source);
    // Writes 2000 blobs of 200 bytes, about 400,000 bytes, and deletes them again. SQLite keeps
    // the freed pages in the file, so the source stays large and a compacted copy has something to
    // save.
    runSql(source, "CREATE TABLE filler (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                   "INSERT INTO filler SELECT randomblob(200) FROM n; DELETE FROM filler;");
    // Taken before the call, as it serves both to show that the source kept its size and that the
    // copy is smaller.
    const auto before = std::filesystem::file_size(source);
    const std::string target = folder.file("small.mdb");
    CompactDatabase("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + source, creating(target));
    EXPECT_EQ(std::filesystem::file_size(source), before);
    EXPECT_LT(std::filesystem::file_size(target), before);
    EXPECT_EQ(queryOne(target, "SELECT group_concat(name) FROM people"), "Ann,Bob,Cid,Dee,Eve");
    // Nothing but the two files is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator{}), 2);

    // Bare paths are accepted as well as connection strings. The target written above now stands
    // in the way, and a missing source is an error, not an empty copy.
    EXPECT_THAT(errorOf([&] { CompactDatabase(source, target); }), HasSubstr("'" + target + "': a file of that name already exists"));
    EXPECT_THAT(errorOf([&] { CompactDatabase(folder.file("none.mdb"), folder.file("t.mdb")); }), HasSubstr("does not exist"));

    // A source in WAL mode, opened for reading only, is copied too, and leaves nothing beside it.
    TempFolder walFolder;
    const std::string wal = walFolder.file("wal.db");
    makePeople(wal);
    // The journal mode is recorded in the database file itself, so it still applies when
    // CompactDatabase opens the file later.
    runSql(wal, "PRAGMA journal_mode = WAL;");
    CompactDatabase(wal, walFolder.file("copy.db"));
    EXPECT_EQ(queryOne(walFolder.file("copy.db"), "SELECT group_concat(name) FROM people"), "Ann,Bob,Cid,Dee,Eve");
    // Two entries are wal.db and copy.db. A leftover "-wal" or "-shm" file, which SQLite keeps
    // beside a database in this mode, would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(walFolder.path()), std::filesystem::directory_iterator{}), 2);
}

} // namespace
} // namespace tamsel::data::test
