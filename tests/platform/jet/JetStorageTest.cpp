// The storage seam over Jet files: tables as virtual tables and saved select queries as views
// in SQLite, with kinds, ADO column types, the value forms of the seam, rowid lookups, SQL over
// them, and writes refused.
#include "EveryTypeImage.h"
#include "JetFixtures.h"
#include "support/FixtureCopies.h"

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"
#include "platform/jet/Database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tamsel::data {
namespace {

using namespace tamsel::jet::testing;

// Runs a query, each row's columns as text joined by '|' ("NULL" for null).
std::vector<std::string> rowsOf(Storage& storage, const std::string& sql, std::string* error = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> rows;
    // On failure SQLite leaves the statement null, so the early return has nothing to finalize. A
    // virtual table or view that cannot be loaded may already fail here, and other failures appear
    // while stepping, so both places report in the same way.
    if (sqlite3_prepare_v2(storage.connection(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // With an error pointer the failure goes to the caller and the test carries on; without
        // one it fails the test. The string is written on failure alone, so callers that expect
        // success must pass it in empty.
        if (error)
            *error = sqlite3_errmsg(storage.connection());
        else
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(storage.connection());
        return rows;
    }
    int rc;
    // Each step gives one row. Rows gathered before a failing step are kept and returned with it,
    // so a result that is not empty does not prove that the query ran to its end.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string line;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (i)
                line += "|";
            // SQLite converts the value to text and returns null for SQL NULL. The buffer lasts
            // only until the next step or conversion, hence the copy into a string. That copy ends
            // at the first zero byte, so binary values holding one would come out shortened.
            const unsigned char* text = sqlite3_column_text(statement, i);
            line += text ? std::string(reinterpret_cast<const char*>(text)) : "NULL";
        }
        rows.push_back(line);
    }
    // The loop ends on any code but a row, so an error has to be told from the normal end. The
    // message is read before the statement is finalized and before another call on the connection
    // can replace it.
    if (rc != SQLITE_DONE) {
        if (error)
            *error = sqlite3_errmsg(storage.connection());
        else
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(storage.connection());
    }
    sqlite3_finalize(statement);
    return rows;
}

// Gives the storage classes of the first row as one digit per column: 1 integer, 2 real, 3 text, 4
// blob, 5 null. They are read before any conversion to text, since converting a value makes its
// reported type undefined. With no row the result is empty.
std::string typesOf(Storage& storage, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(storage.connection(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    std::string types;
    if (sqlite3_step(statement) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            types += std::to_string(sqlite3_column_type(statement, i));
    sqlite3_finalize(statement);
    return types;
}

// A folder per test: the tests run side by side, each in a process of its own.
std::filesystem::path builtFile()
{
    // GoogleTest gives null here when no test is running, so this may be called only from within a
    // test, not from static setup.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto path = scratchFolder(std::string("jet_storage_") + test->name()) / "every.mdb";
    writeFile(path, everyTypeImage());
    return path;
}

TEST(JetStorage, PresentsATableWithAdoTypesAndTheSeamsValueForms)
{
    auto storage = openJetStorage(builtFile().string(), {});
    const std::vector<TableInfo> tables = storage->tables();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].name, "T");
    EXPECT_EQ(tables[0].kind, "TABLE");

    const std::vector<ColumnInfo> columns = storage->columns("T");
    // In the order of the table's columns: entry i is compared with column i, so a column added to
    // the built image needs its type at the same place here.
    const std::vector<AdoType> types = {AdoType::Boolean, AdoType::UnsignedTinyInt, AdoType::SmallInt, AdoType::Integer,
                                        AdoType::Currency, AdoType::Single, AdoType::Double, AdoType::Date,
                                        AdoType::Guid, AdoType::Numeric, AdoType::VarWChar, AdoType::LongVarWChar,
                                        AdoType::LongVarBinary, AdoType::Binary};
    ASSERT_EQ(columns.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(columns[i].type, types[i]) << columns[i].name;
        // Ordinals count from 1 while the vector counts from 0, so columns[3], the Integer column,
        // has ordinal 4.
        EXPECT_EQ(columns[i].ordinal, int(i) + 1);
    }
    // The indexes follow the type list above: 3 is Integer, 10 is VarWChar with room for 50
    // characters, and 9 is Numeric with 10 digits, 2 of them decimals.
    EXPECT_TRUE(columns[3].autoIncrement);
    EXPECT_EQ(columns[10].maxLength, 50);
    EXPECT_EQ(columns[9].precision, 10);
    EXPECT_EQ(columns[9].scale, 2);
    EXPECT_THROW(storage->columns("Nope"), PlatformError);

    // Taking the lowest rowid fixes which row is compared, whatever order the scan uses. The last
    // two values are raw bytes, 09 08 07 and 01 02 03; with no zero byte among them, rowsOf shows
    // them whole.
    EXPECT_EQ(rowsOf(*storage, "SELECT * FROM [T] WHERE rowid = (SELECT min(rowid) FROM [T])"),
              std::vector<std::string>{"1|200|-7|123456|1234.5678|0.25|3.125|2000-01-01 12:00:00|"
                                       "{03020100-0504-0706-0809-0A0B0C0D0E0F}|-19.99|Ann|hi|\t\b\a|\x01\x02\x03"});
    // INTEGER INTEGER INTEGER INTEGER REAL REAL REAL TEXT TEXT REAL TEXT TEXT BLOB BLOB
    EXPECT_EQ(typesOf(*storage, "SELECT * FROM [T] LIMIT 1"), "11112223323344");
    // A Boolean has no null form at the seam: in the row whose other values are null, Flag still
    // reads as 0.
    EXPECT_EQ(rowsOf(*storage, "SELECT Flag, Small, Name FROM [T] WHERE Small IS NULL"),
              std::vector<std::string>{"0|NULL|NULL"});
}

TEST(JetStorage, RunsSqlOverTheVirtualTables)
{
    auto storage = openJetStorage(builtFile().string(), {});
    EXPECT_EQ(rowsOf(*storage, "SELECT count(*) FROM [T]"), std::vector<std::string>{"5"});
    // Text compares without regard to case, as in Jet.
    EXPECT_EQ(rowsOf(*storage, "SELECT Name FROM [T] WHERE Name = 'ANN'"), std::vector<std::string>{"Ann"});
    // The five rows shrink to three, since null and empty names are left out. Descending order
    // puts Old before Moved before Ann.
    EXPECT_EQ(rowsOf(*storage, "SELECT Name FROM [T] WHERE Name IS NOT NULL AND Name <> '' ORDER BY Name DESC"),
              (std::vector<std::string>{"Old", "Moved", "Ann"}));
    // Several nulls or repeats would still give one line, so this shows that SQLite can compare
    // and merge values coming from the virtual table.
    EXPECT_EQ(rowsOf(*storage, "SELECT DISTINCT Whole FROM [T] WHERE Whole IS NOT NULL"),
              std::vector<std::string>{"123456"});
    // The self-join keeps two cursors open on one table at the same time. A count of 5 also shows
    // that rowids are unique: if two rows shared one, they would match each other too and the
    // count would be 7.
    EXPECT_EQ(rowsOf(*storage, "SELECT count(*) FROM [T] a JOIN [T] b ON a.rowid = b.rowid"),
              std::vector<std::string>{"5"});
    // SQLite's length counts characters for text, so the one long memo must arrive complete, with
    // all 2500 characters.
    EXPECT_EQ(rowsOf(*storage, "SELECT length(Notes) FROM [T] WHERE length(Notes) > 100"),
              std::vector<std::string>{"2500"});

    // Every rowid leads back to its own row; unknown ones to none.
    const auto rowids = rowsOf(*storage, "SELECT rowid, Name FROM [T]");
    ASSERT_EQ(rowids.size(), 5u);
    for (const std::string& line : rowids) {
        // The rowid is the part before the first separator. The whole line is then the expected
        // answer of the lookup, which checks the rowid and the name together.
        const std::string rowid = line.substr(0, line.find('|'));
        EXPECT_EQ(rowsOf(*storage, "SELECT rowid, Name FROM [T] WHERE rowid = " + rowid), std::vector<std::string>{line});
    }
    // A rowid that is unknown, negative or not a number has to give an empty result and not an
    // error: rowsOf gets no error string here, so a failing query would fail the test as well.
    EXPECT_TRUE(rowsOf(*storage, "SELECT * FROM [T] WHERE rowid = 1").empty());
    EXPECT_TRUE(rowsOf(*storage, "SELECT * FROM [T] WHERE rowid = -5").empty());
    EXPECT_TRUE(rowsOf(*storage, "SELECT * FROM [T] WHERE rowid = 'x'").empty());
}

TEST(JetStorage, RefusesWritesWithAClearError)
{
    auto storage = openJetStorage(builtFile().string(), {});
    EXPECT_FALSE(storage->canWrite("T"));
    // One statement for each kind of row change. The rows returned by rowsOf are ignored, because
    // what counts is the message it stores.
    for (const char* sql : {"UPDATE [T] SET Small = 1", "DELETE FROM [T]", "INSERT INTO [T] (Small) VALUES (1)"}) {
        std::string error;
        rowsOf(*storage, sql, &error);
        // The file's path stands between these two pieces of the message and differs from run to
        // run, so the text before and after it is checked separately.
        EXPECT_NE(error.find("The table 'T' of '"), std::string::npos) << sql << ": " << error;
        EXPECT_NE(error.find("cannot be changed"), std::string::npos) << sql << ": " << error;
    }
    // New tables are refused by an exception from the storage itself, not by an SQL error, as this
    // call does not pass through a statement.
    TableDefinition table;
    table.name = "New";
    EXPECT_THROW(storage->createTable(table), PlatformError);
}

TEST(JetStorage, WritesThroughTheVirtualTablesOfFilesTheEngineMade)
{
    const auto path = scratchFolder("jet_storage_write") / "made.mdb";
    createJetDatabase(path.string());
    {
        // The storage lives in an inner block so that it is destroyed before the file is opened
        // again. Otherwise the last check could not tell saved rows from state still held by the
        // first storage.
        auto storage = openJetStorage(path.string(), {});
        TableDefinition table;
        table.name = "People";
        table.columns = {{"Name", AdoType::VarWChar, 50, true, false}, {"Age", AdoType::Integer, 0, true, false}};
        storage->createTable(table);
        EXPECT_TRUE(storage->canWrite("People"));
        // rowsOf also serves to run statements that return no rows: it steps them to their end,
        // and a failure is recorded against the test because no error string is given.
        rowsOf(*storage, "INSERT INTO [People] (Name, Age) VALUES ('Ann', 30), ('Bob', 41)");
        EXPECT_EQ(rowsOf(*storage, "SELECT Name, Age FROM [People] ORDER BY Name"),
                  (std::vector<std::string>{"Ann|30", "Bob|41"}));
        // The rowid comes back as text and is pasted into the next statement. The size check must
        // stop the test first, since bob[0] on an empty result would be undefined.
        const auto bob = rowsOf(*storage, "SELECT rowid FROM [People] WHERE Name = 'Bob'");
        ASSERT_EQ(bob.size(), 1u);
        // The two changes find their row in different ways, the update by rowid and the delete by
        // comparing a column. Bob is left with 42, which shows that neither touched the wrong row.
        rowsOf(*storage, "UPDATE [People] SET Age = 42 WHERE rowid = " + bob[0]);
        rowsOf(*storage, "DELETE FROM [People] WHERE Name = 'Ann'");
        EXPECT_EQ(rowsOf(*storage, "SELECT Name, Age FROM [People]"), std::vector<std::string>{"Bob|42"});
    }
    // The changes are in the file.
    auto reopened = openJetStorage(path.string(), {});
    EXPECT_EQ(rowsOf(*reopened, "SELECT Name, Age FROM [People]"), std::vector<std::string>{"Bob|42"});
}

TEST(JetStorage, TablesNamedLikeSqlOrSqlitesOwnAreReadOrRefusedClearly)
{
    const auto folder = scratchFolder("jet_storage_names");
    const auto path = folder / "names.mdb";
    createJetDatabase(path.string());
    {
        auto storage = openJetStorage(path.string(), {});
        // SQLite reserves names beginning with sqlite_ for itself, and the other two are keywords.
        // Brackets let the keywords stand as names in SQL, while the reserved prefix needs
        // handling by the storage.
        for (const char* name : {"sqlite_t", "select", "Group"}) {
            TableDefinition table;
            table.name = name;
            table.columns = {{"Name", AdoType::VarWChar, 50, true, false}};
            storage->createTable(table);
            // Each row holds the name of its table, as in 'in select', so reading it back later
            // proves that the name led to the right table and not just to some table.
            rowsOf(*storage, std::string("INSERT INTO [") + name + "] (Name) VALUES ('in " + name + "')");
        }
        // SQLite has a schema table of this name in every database, so a Jet table called the same
        // could not be reached through SQL. It is refused when created, with the reason in the
        // message.
        TableDefinition own;
        own.name = "sqlite_master";
        own.columns = {{"Name", AdoType::VarWChar, 50, true, false}};
        try {
            storage->createTable(own);
            ADD_FAILURE() << "a table named sqlite_master was added";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("SQLite keeps that name"), std::string::npos) << error.what();
        }
    }
    auto reopened = openJetStorage(path.string(), {});
    std::vector<std::string> listed;
    // Other kinds, such as system tables, are passed over. The exact list then shows both that the
    // three tables were saved in the order they were created and that the refused sqlite_master
    // left nothing behind.
    for (const TableInfo& table : reopened->tables())
        if (table.kind == "TABLE")
            listed.push_back(table.name);
    EXPECT_EQ(listed, (std::vector<std::string>{"sqlite_t", "select", "Group"}));
    for (const char* name : {"sqlite_t", "select", "Group"})
        EXPECT_EQ(rowsOf(*reopened, std::string("SELECT Name FROM [") + name + "]"),
                  std::vector<std::string>{std::string("in ") + name});
}

// SQL over an Access file reaches that file's tables and nothing else: no other files, no
// settings of SQLite, no schema changes the engine would not write into the file.
TEST(JetStorage, SqlOfTheHostCannotReachOtherFilesNorChangeTheSchema)
{
    const auto folder = scratchFolder("jet_storage_guard");
    const auto path = folder / "guarded.mdb";
    createJetDatabase(path.string());
    // The statements go through Connection, the way a host program sends them, and not straight to
    // the SQLite handle as rowsOf does.
    auto connection = std::make_shared<Connection>();
    connection->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path.string());
    connection->Execute("CREATE TABLE [Base] ([Name] TEXT(20))");
    connection->Execute("INSERT INTO [Base] ([Name]) VALUES ('kept')");
    // This path is only named and never created by the test, so a file found there at the end must
    // come from ATTACH or VACUUM INTO.
    const std::string other = (folder / "other.db").string();
    struct Case {
        std::string sql;
        const char* expected;
    };
    // The expected texts are parts of messages. Those about indexes and triggers on virtual tables
    // are SQLite's own wording; a change of SQLite's messages would show up here.
    const std::vector<Case> cases = {
        {"ATTACH '" + other + "' AS other", "ATTACH, DETACH and VACUUM cannot be used on the Access file"},
        {"VACUUM INTO '" + other + "'", "ATTACH, DETACH and VACUUM cannot be used"},
        {"VACUUM", "ATTACH, DETACH and VACUUM cannot be used"},
        {"DETACH main", "ATTACH, DETACH and VACUUM cannot be used"},
        {"SELECT load_extension('" + other + "')", "load_extension cannot be used on the Access file"},
        {"PRAGMA writable_schema = 1", "PRAGMA writable_schema with a value cannot be used"},
        {"PRAGMA journal_mode = WAL", "PRAGMA journal_mode with a value cannot be used"},
        {"DROP TABLE main.[Base]", "DROP TABLE in this form is not carried out on Access files"},
        {"ALTER TABLE [Base] RENAME TO [Other]", "ALTER TABLE is not carried out on Access files"},
        {"CREATE INDEX [ByName] ON [Base] ([Name])", "virtual tables may not be indexed"},
        {"CREATE VIEW [Names] AS SELECT [Name] FROM [Base]", "CREATE VIEW is not carried out"},
        {"CREATE TABLE [Copy] AS SELECT * FROM [Base]", "CREATE TABLE in this form is not carried out"},
        {"CREATE VIRTUAL TABLE [Raw] USING jet(2)", "CREATE VIRTUAL TABLE is not carried out"},
        {"CREATE TRIGGER [T] AFTER INSERT ON [Base] BEGIN SELECT 1; END", "cannot create triggers on virtual tables"},
    };
    // The cases run one after another on the same connection, so each refusal must also leave it
    // fit for the next statement. Whatever the source of the error, the message has to name the
    // Access file.
    for (const Case& c : cases) {
        try {
            connection->Execute(c.sql);
            ADD_FAILURE() << c.sql << " was run";
        } catch (const PlatformError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.sql << ": " << message;
            EXPECT_NE(message.find("'" + path.string() + "'"), std::string::npos) << c.sql << ": " << message;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(other));
    // What only reads still runs, and the table is as it was.
    EXPECT_EQ(rowsOf(*connection->storage(), "PRAGMA table_info([Base])").size(), 1u);
    EXPECT_EQ(rowsOf(*connection->storage(), "SELECT count(*) FROM pragma_table_info('Base')"),
              std::vector<std::string>{"1"});
    auto rows = connection->Execute("SELECT [Name] FROM [Base]");
    ASSERT_FALSE(rows->IsEOF());
    EXPECT_EQ(rows->Fields().Item(0).Value(), "kept");
    // Closed before the file is opened again, so that the last check reads what was saved and not
    // what this connection holds.
    connection->Close();
    auto reopened = openJetStorage(path.string(), {});
    EXPECT_EQ(rowsOf(*reopened, "SELECT Name FROM [Base]"), std::vector<std::string>{"kept"});
}

// A Currency given as text keeps its sign and its four decimals, whichever way the provider
// takes the text: an SQL literal, a bound text parameter, or a field typed in a recordset.
TEST(JetStorage, CurrencyWrittenFromTextKeepsItsSign)
{
    const auto path = scratchFolder("jet_storage_currency") / "money.mdb";
    createJetDatabase(path.string());
    {
        auto connection = std::make_shared<Connection>();
        connection->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path.string());
        TableDefinition table;
        table.name = "Money";
        table.columns = {{"Id", AdoType::Integer, 0, true, false}, {"Amount", AdoType::Currency, 0, true, false}};
        connection->storage()->createTable(table);
        connection->Execute("INSERT INTO [Money] (Id, Amount) VALUES (1, '-12.3456')");
        // The value is bound as a string, so the conversion to Currency starts from a text
        // parameter and not from the text of the statement.
        connection->Execute("INSERT INTO [Money] (Id, Amount) VALUES (2, ?)", Parameters{std::string("-12.3456")});
        Recordset rs;
        rs.Open("SELECT Id, Amount FROM [Money]", connection, 3, 3, -1);
        // The new row is built between AddNew and Update: the field values are set first and
        // Update sends them to the table. Both fields are given as text, the Id included.
        rs.AddNew();
        rs.Fields().Item("Id").SetValue("3");
        rs.Fields().Item("Amount").SetValue("-12.3456");
        rs.Update();
    }
    // Read by the Jet reader directly, past SQLite, because the seam hands Currency out as a
    // floating-point number. Here the stored value itself can be compared exactly.
    const auto database = jet::Database::open(path.string());
    jet::TableScan scan(*database, database->table("Money"));
    std::vector<jet::Value> amounts;
    while (scan.next())
        amounts.push_back(scan.values()[1]);
    // Currency counts ten-thousandths, so -12.3456 is stored as -123456. Adding the decimals
    // without the sign would give -12 + 0.3456 = -11.6544, or -116544. Comparing whole vectors
    // also checks that there are exactly three rows.
    EXPECT_EQ(amounts, std::vector<jet::Value>(3, jet::Value(jet::Currency{-123456})));
}

TEST(JetStorage, ALinkedTableIsListedAndSaysWhyItCannotBeRead)
{
    const auto path = scratchFolder("jet_storage_link") / "linked.mdb";
    // The image gets one extra catalog row of the linked-table type and no other database to go
    // with it, so the listing has to come from the catalog alone.
    writeFile(path, image(everyTypeColumns(), 4, {}, {}, {},
                          {catalogRow(0, "Elsewhere", jet::format::catalog::kTypeLinkedTable, 0)}));
    auto storage = openJetStorage(path.string(), {});
    bool listed = false;
    for (const TableInfo& table : storage->tables())
        listed = listed || (table.name == "Elsewhere" && table.kind == "LINK");
    EXPECT_TRUE(listed);
    std::string error;
    // The error may come when the statement is prepared or when it is stepped; rowsOf passes on
    // either, so the test does not depend on which.
    rowsOf(*storage, "SELECT * FROM [Elsewhere]", &error);
    EXPECT_NE(error.find("The table 'Elsewhere' of '"), std::string::npos) << error;
    EXPECT_NE(error.find("is linked to another database; linked tables cannot be read here."), std::string::npos)
        << error;
}

TEST(JetStorage, OpensAProtectedFileOnlyWithItsPassword)
{
    HeaderSpec header;
    header.password = u"pw";
    const auto path = scratchFolder("jet_storage_password") / "protected.mdb";
    writeFile(path, image(everyTypeColumns(), 4, {}, {}, header));
    try {
        // The returned storage is dropped at once, as the call is expected to throw. The message
        // is checked so that a failure for some other reason does not count as a refusal.
        openJetStorage(path.string(), {});
        ADD_FAILURE() << "opened without its password";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("protected by a password"), std::string::npos) << error.what();
    }
    OpenOptions options;
    options.password = "pw";
    // The header holds the password as UTF-16 and the options take it as a narrow string; both
    // must lead to the same password. Finding the one table shows that the file can then be read.
    EXPECT_EQ(openJetStorage(path.string(), options)->tables().size(), 1u);
}

TEST(JetStorage, ListsSelectQueriesAsViewsThatLoad)
{
    TAMSEL_NEED_FIXTURES();
    // A copy: the provider's storage opens its file for writing.
    const tamsel::test::TempFolder copies;
    // The storage is declared after the folder of copies, so it is destroyed first and has let go
    // of the file before the folder object goes.
    auto storage = openJetStorage(tamsel::test::copyOfSharedFixture(copies, "queryTestV2000.mdb"), {});
    std::map<std::string, std::string> kinds;
    for (const TableInfo& table : storage->tables())
        kinds[table.name] = table.kind;
    EXPECT_EQ(kinds["Table1"], "TABLE");
    EXPECT_EQ(kinds["MSysObjects"], "SYSTEM TABLE");
    EXPECT_EQ(kinds["SelectQuery"], "VIEW");
    // Action queries are not views.
    EXPECT_EQ(kinds.count("UpdateQuery"), 0u);
    // Looked up with count and not with brackets, because brackets on a map add a missing key with
    // an empty kind and would hide whether the query was listed.
    EXPECT_EQ(kinds.count("DeleteQuery"), 0u);

    const std::vector<ColumnInfo> columns = storage->columns("SelectQuery");
    ASSERT_EQ(columns.size(), 6u);
    // Columns of the same name are told apart by their tables, as Access names them.
    EXPECT_EQ(columns[0].name, "Table1.col1");
    EXPECT_EQ(columns[5].name, "Table3.col3");
    EXPECT_EQ(columns[0].type, AdoType::VarWChar); // from Table1.col1
    std::string error;
    rowsOf(*storage, "SELECT * FROM [SelectQuery]", &error);
    EXPECT_EQ(error, "");
}

// Every saved query of the fixture, as mdb-queries shows them stored: the select, union and
// crosstab queries run (the union's names have no FROM to come from, so Access asks for them
// as parameters), the others say why they are never run.
TEST(JetStorage, EverySavedQueryOfTheQueryFixtureRunsOrSaysWhyNot)
{
    TAMSEL_NEED_FIXTURES();
    // A copy: the provider opens its file for writing, and the action queries must be refused.
    const tamsel::test::TempFolder copies;
    const std::string file = tamsel::test::copyOfSharedFixture(copies, "queryTestV2000.mdb");
    // Taken before the connection opens, so that the comparison at the end covers opening, listing
    // and running queries as well as the refusals.
    const std::string before = tamsel::test::bytesOfFile(file);
    auto connection = std::make_shared<Connection>();
    connection->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";");
    Storage& storage = *connection->storage();
    std::string listed;
    for (const SavedQueryInfo& query : storage.savedQueries())
        listed += query.name + ":" + query.kind + " ";
    EXPECT_EQ(listed, "SelectQuery:select UpdateQuery:update AppendQuery:append DeleteQuery:delete "
                      "MakeTableQuery:make-table CrosstabQuery:crosstab UnionQuery:union "
                      "PassthroughQuery:pass-through DataDefinitionQuery:data-definition ");

    auto select = connection->OpenQuery("SelectQuery");
    std::string names;
    for (int i = 0; i < select->Fields().Count(); ++i)
        names += select->Fields().Item(i).Name() + ",";
    EXPECT_EQ(names, "Table1.col1,Table1.col2,Table1.col3,Table2.col1,Table2.col2,Table3.col3,");
    EXPECT_EQ(select->RecordCount(), 0);

    // Its WHERE holds Avg(...) > "10", a condition on the row groups; the tables are empty,
    // so there are no column headings, only the row headings.
    auto crosstab = connection->OpenQuery("CrosstabQuery");
    names.clear();
    for (int i = 0; i < crosstab->Fields().Count(); ++i)
        names += crosstab->Fields().Item(i).Name() + ",";
    EXPECT_EQ(names, "col1,col3,AvgOfcol2,");
    EXPECT_EQ(crosstab->RecordCount(), 0);

    // The order matters: OpenQuery takes its values by position, in the order of this list.
    const std::vector<std::string> prompts = connection->QueryParameters("UnionQuery");
    EXPECT_EQ(prompts, (std::vector<std::string>{"Table1.col1", "Table1.col2", "Table2.col1", "Table2.col2",
                                                  "Table3.col1", "Table3.col2", "Table3.col3"}));
    // Position by position, Table1 gets foo and b, Table2 gets c and d, and Table3 gets e, f and
    // zzz. The three pairs come back as rows; zzz appears in none of them.
    auto united = connection->OpenQuery("UnionQuery", {std::string("foo"), std::string("b"), std::string("c"),
                                                       std::string("d"), std::string("e"), std::string("f"),
                                                       std::string("zzz")});
    std::string rows;
    for (united->MoveFirst(); !united->IsEOF(); united->MoveNext())
        rows += united->Fields().Item(0).Value() + "|" + united->Fields().Item(1).Value() + ";";
    // "A UNION B" (written in the first part) then UNION ALL the second part.
    EXPECT_EQ(rows, "c|d;foo|b;e|f;");
    // The single value fills the first parameter, Table1.col1, so the first one left without a
    // value is Table1.col2, and the message must name it.
    try {
        connection->OpenQuery("UnionQuery", {std::string("only one")});
        ADD_FAILURE() << "a missing parameter value was not refused";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("asks for the parameter 'Table1.col2'"), std::string::npos)
            << error.what();
    }

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"UpdateQuery", "action query (update), which is never run here"},
        {"AppendQuery", "action query (append)"},
        {"DeleteQuery", "action query (delete)"},
        {"MakeTableQuery", "action query (make-table)"},
        {"DataDefinitionQuery", "action query (data-definition)"},
        {"PassthroughQuery", "pass-through query"},
    };
    for (const auto& [query, problem] : refused) {
        try {
            connection->OpenQuery(query);
            ADD_FAILURE() << query << " ran";
        } catch (const PlatformError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("The query '" + query + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(problem), std::string::npos) << message;
        }
    }
    connection->Close();
    // Compared after Close, so that anything written while closing would be noticed too.
    EXPECT_EQ(tamsel::test::bytesOfFile(file), before) << "a refused query changed the file";
}

TEST(JetStorage, AQuerySqliteCannotRunIsAnErrorNamingIt)
{
    TAMSEL_NEED_FIXTURES();
    // Break the WHERE expression of SelectQuery ("... In (...)" becomes "... Zz (...)").
    auto bytes = readFile(fixtureFolder() / "queryTestV2000.mdb");
    const std::string needle = ") In (";
    // Jet text can be stored with one byte per character or as UTF-16, so the expression is
    // searched for in both forms. The wide form puts a zero after each letter: ')' 0 ' ' 0 'I' 0
    // and so on.
    std::vector<std::uint8_t> wide;
    for (char c : needle) {
        wide.push_back(std::uint8_t(c));
        wide.push_back(0);
    }
    auto found = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    std::size_t replaced = 0;
    if (found != bytes.end()) {
        // 'In' stands at offsets 2 and 3 of the needle. Two letters replace two letters, so the
        // file keeps its length and nothing in it moves.
        found[2] = 'Z';
        found[3] = 'z';
        ++replaced;
    }
    auto foundWide = std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end());
    if (foundWide != bytes.end()) {
        // At two bytes per character the same letters stand at offsets 4 and 6; the zero bytes
        // between them stay as they are.
        foundWide[4] = 'Z';
        foundWide[6] = 'z';
        ++replaced;
    }
    ASSERT_GT(replaced, 0u) << "the expression was not found in the fixture";
    const auto path = scratchFolder("jet_storage_query") / "query.mdb";
    writeFile(path, bytes);

    auto storage = openJetStorage(path.string(), {});
    // The broken query must still be listed as a view: listing does not depend on SQLite accepting
    // the expression, and the error waits until the query is used.
    bool listed = false;
    for (const TableInfo& table : storage->tables())
        listed = listed || (table.name == "SelectQuery" && table.kind == "VIEW");
    EXPECT_TRUE(listed);
    std::string error;
    rowsOf(*storage, "SELECT * FROM [SelectQuery]", &error);
    EXPECT_NE(error.find("The query 'SelectQuery'"), std::string::npos) << error;
    EXPECT_NE(error.find("cannot run here"), std::string::npos) << error;
    // The tables stay readable.
    error.clear();
    rowsOf(*storage, "SELECT * FROM [Table1]", &error);
    EXPECT_EQ(error, "");
}

TEST(JetStorage, RealFilesColumnTypesAndSql)
{
    TAMSEL_NEED_FIXTURES();
    const tamsel::test::TempFolder copies;
    auto storage = openJetStorage(tamsel::test::copyOfSharedFixture(copies, "testV2000.mdb"), {});
    const std::vector<ColumnInfo> columns = storage->columns("Table1");
    const std::vector<AdoType> types = {AdoType::VarWChar, AdoType::VarWChar, AdoType::UnsignedTinyInt,
                                        AdoType::SmallInt,  AdoType::Integer,  AdoType::Double,
                                        AdoType::Date,      AdoType::Currency, AdoType::Boolean};
    ASSERT_EQ(columns.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(columns[i].type, types[i]) << columns[i].name;
    // Column 8 is the Boolean one; a Jet yes/no value is either set or not and has no null.
    EXPECT_FALSE(columns[8].nullable);
    EXPECT_EQ(rowsOf(*storage, "SELECT A, G, H, I FROM [Table1] ORDER BY A"),
              (std::vector<std::string>{"a|1981-12-12 00:00:00|0.0|0", "abcdefg|1974-09-21 00:00:00|3.5|1"}));
}

// A recordset's fields (name and type) and every value as its text, nulls marked; or the
// error opening it gave.
std::vector<std::string> recordsetTexts(const std::shared_ptr<Connection>& connection, const std::string& sql)
{
    std::vector<std::string> lines;
    try {
        Recordset rs;
        rs.SetCursorLocation(adUseClient);
        rs.Open(sql, connection, 3, 3, -1);
        std::string header;
        for (int f = 0; f < rs.Fields().Count(); ++f)
            header += rs.Fields().Item(f).Name() + ":" + std::to_string(int(rs.Fields().Item(f).adoType())) + "|";
        lines.push_back(header);
        // An empty recordset has no first row to move to. Its header line is already stored, so
        // the fields are still compared for empty tables.
        if (rs.RecordCount() > 0)
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
                std::string line;
                for (int f = 0; f < rs.Fields().Count(); ++f)
                    line += rs.Fields().Item(f).IsNull() ? "NULL|" : rs.Fields().Item(f).Value() + "|";
                lines.push_back(line);
            }
    } catch (const std::exception& error) {
        // An error becomes a line like the others, after those already gathered. Two reads then
        // count as equal only if they fail at the same point with the same message.
        lines.push_back(std::string("error: ") + error.what());
    }
    return lines;
}

TEST(JetStorage, AWholeTableReadPastSqlGivesWhatSqlGives)
{
    std::vector<std::filesystem::path> files = fixtureFiles();
    // The built file comes first, so there is a table to compare even when no fixture files are
    // found.
    files.insert(files.begin(), builtFile());
    int tablesCompared = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        auto connection = std::make_shared<Connection>();
        try {
            connection->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string());
        } catch (const std::exception&) {
            continue;  // files the reader refuses are covered elsewhere
        }
        for (const TableInfo& table : connection->storage()->tables()) {
            if (table.kind != "TABLE")
                continue;
            SCOPED_TRACE(table.name);
            // A null scan would mean that the table cannot be read past SQL. Both reads below
            // would then take the same path and agree without proving anything.
            ASSERT_NE(connection->storage()->scanTable(table.name), nullptr);
            // The WHERE clause keeps the second read on SQL.
            EXPECT_EQ(recordsetTexts(connection, "SELECT * FROM [" + table.name + "]"),
                      recordsetTexts(connection, "SELECT * FROM [" + table.name + "] WHERE 1 = 1"));
            ++tablesCompared;
        }
    }
    // Files that do not open are skipped, so without this count the test could pass having
    // compared nothing.
    EXPECT_GT(tablesCompared, 0);
}

} // namespace
} // namespace tamsel::data
