/*
 * Checks how a connection string is read, written and refused, and then what an open connection
 * does with a real SQLite file. The ConnectionString tests work on text alone:
 * parseConnectionString splits it into keys and values, checkProvider judges the provider, and
 * connectionStringValue quotes a value for joining. The ConnectionTest tests open a small file of
 * people and run statements, parameters and schema queries on it. Changes are confirmed by reading
 * the file with SQLite directly, so a fault in the connection's own reading cannot hide a fault in
 * its writing.
 */
#include "DataTestSupport.h"

#include "platform/data/ConnectionString.h"
#include "platform/data/StorageFactory.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// Keys and the provider's name are matched without regard to case, while values keep theirs. The
// last case shows that a quoted path may hold a semicolon without being cut there.
TEST(ConnectionString, ParsesTheThreeFormsByKeyWithoutRegardToCase)
{
    struct Case {
        std::string text;
        std::string dataSource;
        std::string persist;
        std::string engine;
    };
    const Case cases[] = {
        {"PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/d/a b.mdb;", "/d/a b.mdb", "", ""},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/x.mdb;Persist Security Info=False", "/d/x.mdb", "False", ""},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/x.mdb;Persist Security Info=False;", "/d/x.mdb", "False", ""},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/new.mdb;Jet OLEDB:Engine Type=5", "/d/new.mdb", "", "5"},
        {"provider=microsoft.jet.oledb.4.0;DATA SOURCE=\"/d/semi;colon.mdb\"", "/d/semi;colon.mdb", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ConnectionSettings settings = parseConnectionString(c.text);
        // Parsing and judging the provider are separate steps: the parser takes a provider it does
        // not know, and only this check refuses it.
        EXPECT_NO_THROW(checkProvider(settings));
        EXPECT_EQ(settings.dataSource(), c.dataSource);
        // An absent key gives no value at all; value_or turns that into the empty text the table
        // of cases uses for "not given".
        EXPECT_EQ(settings.value("persist security info").value_or(""), c.persist);
        EXPECT_EQ(settings.value("JET OLEDB:ENGINE TYPE").value_or(""), c.engine);
    }
}

TEST(ConnectionString, RefusesUnknownProvidersAndMalformedTextsByName)
{
    EXPECT_THAT(errorOf([] { checkProvider(parseConnectionString("Provider=SQLOLEDB;Data Source=x")); }),
                HasSubstr("'SQLOLEDB' is not known"));
    // A text without a provider parses without complaint and is refused only by the check. The two
    // texts below fail in the parser itself, one for a key with no equals sign and one for a quote
    // left open.
    EXPECT_THAT(errorOf([] { checkProvider(parseConnectionString("Data Source=x")); }), HasSubstr("no provider"));
    EXPECT_THAT(errorOf([] { parseConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source"); }),
                HasSubstr("'Data Source' has no value"));
    EXPECT_THAT(errorOf([] { parseConnectionString("Data Source=\"open"); }), HasSubstr("no closing quote"));
}

TEST(ConnectionString, FullTextLeavesThePasswordOutUnlessAskedToPersistIt)
{
    const ConnectionSettings hidden = parseConnectionString(
        "Data Source=/d/x.mdb;Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=s3cret;Mode=Read");
    EXPECT_EQ(hidden.password(), "s3cret");
    // The text is rebuilt, not echoed: the provider moves to the front though it came second, the
    // password is dropped because persisting was not asked for, and a semicolon closes the last
    // part.
    EXPECT_EQ(hidden.text(hidden.persistSecurityInfo()), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/x.mdb;Mode=Read;");
    const ConnectionSettings kept = parseConnectionString(
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/ab.mdb;Jet OLEDB:Database Password=p;Persist Security Info=True");
    // The caller decides through the argument; passing true keeps the password in the text.
    EXPECT_THAT(kept.text(true), HasSubstr("Jet OLEDB:Database Password=p;"));
    // A value holding ";" is quoted, so the text reads back the same.
    const ConnectionSettings quoted = parseConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/d/a;b.mdb\"");
    EXPECT_EQ(parseConnectionString(quoted.text(false)).dataSource(), "/d/a;b.mdb");
}

// Joins awkward values into a connection string and reads them back. A value must never end early
// or turn into further keys, whatever quotes, semicolons or spaces it holds.
TEST(ConnectionString, JoinedValuesReadBackExactlyAndAddNoKey)
{
    // Several values look like more of the string. Joined without quoting, the second would bring
    // in a password of its own and the third a second data source. Others begin or end with a
    // quote or a space, which a parser could take for syntax or trim away.
    const std::string values[] = {
        "/d/plain.mdb",
        "/d/a.mdb;Jet OLEDB:Database Password=x",
        "/d/b.mdb;Data Source=/d/other.mdb",
        "/d/key=value.mdb",
        "/d/double\"quote.mdb",
        "\"/d/starts with a quote.mdb",
        "/d/ends with a quote\"",
        "'/d/single'quote.mdb",
        "/d/it's.mdb'",
        "\"\"",
        " /d/leading space.mdb",
        "/d/trailing space.mdb ",
        "\t/d/tabs.mdb\t",
        "/d/\xc3\xbcml\xc3\xa4ut \xe2\x98\x83.mdb",
        "s3cret;Mode=ReadWrite",
        "",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE("[" + value + "]");
        // The same value is used as path and as password, with a known key after it, so a value
        // that ran over its end would disturb Mode as well.
        const std::string joined = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + connectionStringValue(value) +
                                   ";Jet OLEDB:Database Password=" + connectionStringValue(value) + ";Mode=Read";
        const ConnectionSettings settings = parseConnectionString(joined);
        // Exactly the four keys written here may come out; a fifth would mean that part of a value
        // was read as a key.
        ASSERT_EQ(settings.items.size(), 4u) << joined;
        EXPECT_EQ(settings.dataSource(), value);
        EXPECT_EQ(settings.password(), value);
        EXPECT_EQ(settings.value("Mode"), "Read");
        // The text the connection reports reads back the same.
        const ConnectionSettings again = parseConnectionString(settings.text(true));
        EXPECT_EQ(again.items, settings.items);
    }
    // Plain values are joined as they are, so the strings made from them stay as they were.
    for (const std::string plain : {"/d/x.mdb", "/d/a b.mdb", "/d/key=value.mdb", "C:\\data\\x.mdb", "Read"})
        EXPECT_EQ(connectionStringValue(plain), plain);
    // The semicolon forces the quotes, and the quote inside is then doubled. An equals sign alone
    // forces nothing, as the plain values above show.
    EXPECT_EQ(connectionStringValue("/d/a;b\"c.mdb"), "\"/d/a;b\"\"c.mdb\"");
    // Either quote reads back; a doubled one inside stands for one.
    EXPECT_EQ(parseConnectionString("Data Source=' /d/it''s;x.mdb '").dataSource(), " /d/it's;x.mdb ");
    // Spaces around the equals sign and after the closing quote are dropped, while those inside
    // the quotes in the line above are kept.
    EXPECT_EQ(parseConnectionString("Data Source = \"/d/a\"\"b.mdb\"  ;Mode=Read").dataSource(), "/d/a\"b.mdb");
}

// Gives each test a fresh copy of the people file, so tests may change, lock or extend it without
// affecting one another. The file is made with SQLite directly and no connection is open on it
// when a test begins.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = folder.file("people.db");
        makePeople(file);
    }
    TempFolder folder;
    std::string file;
};

TEST_F(ConnectionTest, OpensInBothFormsAndCloses)
{
    Connection direct;
    EXPECT_EQ(direct.State(), adStateClosed);
    direct.Open(jetString(file), "", "", -1);
    EXPECT_EQ(direct.State(), adStateOpen);
    EXPECT_EQ(direct.DataSource(), file);
    // Opening does not quietly replace the open connection; it has to be closed first.
    EXPECT_THAT(errorOf([&] { direct.Open(jetString(file)); }), HasSubstr("already open"));
    direct.Close();
    EXPECT_EQ(direct.State(), adStateClosed);
    // After Close the object still exists but refuses work with a message of its own.
    EXPECT_THAT(errorOf([&] { direct.Execute("SELECT 1"); }), HasSubstr("connection is closed"));

    // A connection made on the stack serves recordsets that outlive it.
    std::unique_ptr<Recordset> kept;
    {
        Connection local;
        local.Open(jetString(file));
        kept = local.Execute("SELECT name FROM people ORDER BY name DESC");
    }
    // The connection object is gone by now, so the recordset must itself keep alive whatever it
    // needs to go through its rows.
    EXPECT_EQ(column(*kept, "name"), "Eve,Dee,Cid,Bob,Ann");

    Connection byProperty;
    // Open without arguments uses the string set beforehand. The string read back is the rebuilt
    // one, which is why it ends in a semicolon that was not given.
    byProperty.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False");
    byProperty.Open();
    EXPECT_EQ(byProperty.State(), adStateOpen);
    EXPECT_EQ(byProperty.ConnectionString(),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False;");
}

// Each way of failing must have its own message and name the file, so a user can tell a missing
// file from a foreign or a locked one.
TEST_F(ConnectionTest, OpeningFailsClearlyOnMissingForeignAndLockedFiles)
{
    const std::string missing = folder.file("nothing.mdb");
    EXPECT_EQ(errorOf([&] { openConnection(missing); }),
              "Cannot open the database file '" + missing + "': the file does not exist.");

    const std::string text = folder.file("notes.mdb");
    std::ofstream(text) << "These are notes, not a database, and long enough to hold a header.";
    EXPECT_THAT(errorOf([&] { openConnection(text); }), HasSubstr("'" + text + "': the file is not a database file"));
    const std::string empty = folder.file("empty.mdb");
    // Creates a file of no length. The braces matter: with round brackets the line would declare a
    // variable called empty instead.
    std::ofstream{empty};
    EXPECT_THAT(errorOf([&] { openConnection(empty); }), HasSubstr("not a database file"));
    // A FIFO would block a reader that opened it before looking at it.
    const std::string fifo = folder.file("pipe.mdb");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder is refused with the same message as the pipe, since neither is a regular file.
    for (const std::string& notRegular : {fifo, folder.path()})
        EXPECT_THAT(errorOf([&] { openConnection(notRegular); }),
                    HasSubstr("Cannot open '" + notRegular + "': it is not a regular file"));

    // Another program holds a write lock on the file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // An exclusive transaction keeps other connections from even reading this file. SQLite itself
    // puts off reading until it has to, so the lock is noticed only if opening a connection really
    // reads the file.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(errorOf([&] { openConnection(file); }),
              "Cannot open the database file '" + file + "': it is locked by another user or program.");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // An empty description means nothing was thrown: once the lock is released the same file
    // opens, so nothing was left behind by the failed attempt.
    EXPECT_EQ(errorOf([&] { openConnection(file); }), "");

    EXPECT_THAT(errorOf([&] { Connection c; c.Open("Provider=Microsoft.Jet.OLEDB.4.0;"); }), HasSubstr("names no database file"));
    EXPECT_THAT(errorOf([&] { Connection c; c.Open("Provider=MSDASQL;Data Source=" + file); }), HasSubstr("'MSDASQL' is not known"));
}

// The kind is decided by the first bytes of the file, not by its extension, and a missing file is
// a kind of its own instead of an error.
TEST_F(ConnectionTest, FilesAreRecognisedByTheirSignature)
{
    EXPECT_EQ(detectFileKind(file), FileKind::Sqlite);
    EXPECT_EQ(detectFileKind(folder.file("none")), FileKind::Missing);
    const std::string jet = folder.file("fake.mdb");
    // The length of 24 is given because the text holds zero bytes; without it the string would end
    // at the first one and be empty.
    std::ofstream(jet, std::ios::binary) << std::string("\0\1\0\0Standard Jet DB\0\1\0\0\0", 24) << std::string(2000, '\0');
    EXPECT_EQ(detectFileKind(jet), FileKind::Jet);
    const std::string ace = folder.file("fake.accdb");
    // The signature alone is enough, with nothing after it, and the ACE signature counts as the
    // Jet kind too.
    std::ofstream(ace, std::ios::binary) << std::string("\0\1\0\0Standard ACE DB\0\2\0\0\0", 24);
    EXPECT_EQ(detectFileKind(ace), FileKind::Jet);
}

TEST_F(ConnectionTest, ExecuteReturnsRowsOrTheNumberOfChangedRows)
{
    auto connection = openConnection(file);
    // Starts at a value no statement reports, so a count that was never written would show.
    long long changed = -1;
    // Bob and Dee are 25, so two records change. A statement without rows still returns a
    // recordset, but a closed one.
    auto none = connection->Execute("UPDATE people SET age = age + 1 WHERE age = 25", &changed, adCmdText);
    EXPECT_EQ(none->State(), adStateClosed);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(queryOne(file, "SELECT group_concat(age) FROM people"), "31,26,47,26,39");

    // Bob and Dee are now both 26 and DISTINCT merges them, leaving four values from five records.
    // Such a row stands for no single record, so its field is not updatable.
    auto rows = connection->Execute("SELECT DISTINCT [age] FROM [people] ORDER BY [age]", &changed);
    ASSERT_EQ(rows->State(), adStateOpen);
    EXPECT_EQ(column(*rows, "age"), "26,31,39,47");
    EXPECT_EQ(rows->Fields().Item(0).Attributes() & adFldUpdatable, 0);
}

TEST_F(ConnectionTest, ParametersCarryQuotesAndBracketsUnharmed)
{
    auto connection = openConnection(file);
    // Holds quotes of both kinds, brackets, a semicolon and a comment mark. It comes back
    // unchanged only if it is bound as a value and never pasted into the statement.
    const std::string awkward = "O'Brien [the \"third\"]; DROP TABLE people; --";
    long long changed = 0;
    connection->Execute("UPDATE [people] SET [name] = ? WHERE [id] = ?", {awkward, std::int64_t{2}}, &changed);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(queryOne(file, "SELECT name FROM people WHERE id = 2"), awkward);

    Recordset rs;
    // Recordset::Open takes parameters as well; finding record 2 shows that the same text also
    // matches when it is used in a condition.
    rs.Open("SELECT [id] FROM [people] WHERE [name] = ?", connection, 3, 3, -1, {awkward});
    EXPECT_EQ(column(rs, "id"), "2");
    // A missing value is an error that states both counts, not a null filled in silently.
    EXPECT_THAT(errorOf([&] { connection->Execute("SELECT * FROM people WHERE id = ?"); }),
                HasSubstr("1 parameter(s) but 0 value(s)"));
}

TEST_F(ConnectionTest, SqlErrorsNameTheTableOrTheFault)
{
    auto connection = openConnection(file);
    // The message gives the name without the brackets it had in the statement.
    EXPECT_EQ(errorOf([&] { connection->Execute("SELECT * FROM [nobody]"); }),
              "The table 'nobody' does not exist in the file '" + file + "'.");
    EXPECT_THAT(errorOf([&] { connection->Execute("SELEC * FORM people"); }),
                HasSubstr("The SQL statement is not correct: near \"SELEC\": syntax error"));
    EXPECT_THAT(errorOf([&] { connection->Execute("SELECT [shoe size] FROM people"); }),
                HasSubstr("The field 'shoe size' does not exist"));
    // The text is refused as a whole. The count of five below shows that the DELETE in front did
    // not run either.
    EXPECT_THAT(errorOf([&] { connection->Execute("DELETE FROM people; DROP TABLE people"); }),
                HasSubstr("more than one statement"));
    EXPECT_EQ(queryOne(file, "SELECT count(*) FROM people"), "5");
}

TEST_F(ConnectionTest, SchemaOfTablesListsKindsAndNames)
{
    runSql(file, "CREATE INDEX people_age ON people(age); ANALYZE;");  // makes sqlite_stat1
    auto connection = openConnection(file);
    auto tables = connection->OpenSchema(adSchemaTables);
    std::vector<std::string> listed;
    for (tables->MoveFirst(); !tables->IsEOF(); tables->MoveNext())
        listed.push_back(tables->Fields().Item("TABLE_TYPE").Value() + ":" + tables->Fields().Item("TABLE_NAME").Value());
    // The order is left open on purpose. The index made above does not appear, since only tables,
    // views and system tables are listed.
    EXPECT_THAT(listed, ::testing::UnorderedElementsAre("TABLE:people", "VIEW:adults", "SYSTEM TABLE:sqlite_stat1"));

    // The fourth restriction is the table type, so the people table drops out and the view
    // remains.
    auto onlyViews = connection->OpenSchema(adSchemaTables, {"", "", "", "VIEW"});
    EXPECT_EQ(column(*onlyViews, "TABLE_NAME"), "adults");
    EXPECT_THAT(errorOf([&] { connection->OpenSchema(99); }), HasSubstr("schema 99 is not offered"));
}

TEST_F(ConnectionTest, SchemaOfColumnsDescribesOneTableAndFindsByOrdinal)
{
    auto connection = openConnection(file);
    auto columns = connection->OpenSchema(adSchemaColumns, {"", "", "people"});
    EXPECT_EQ(columns->RecordCount(), 7);
    // Rows come by name, as Jet lists them; ORDINAL_POSITION gives the table's order.
    EXPECT_EQ(column(*columns, "COLUMN_NAME"), "age,born,height,id,member,name,note");
    std::string byPosition;
    for (int p = 1; p <= 7; ++p) {
        // Find goes onward from the current row. Position 2 is name, the sixth row by name, and
        // position 3 is age, the first, so each search has to begin at the top.
        columns->MoveFirst();
        columns->Find("ORDINAL_POSITION=" + std::to_string(p), 0, 1);
        ASSERT_FALSE(columns->IsEOF());
        byPosition += columns->Fields().Item("COLUMN_NAME").Value() + "/" + columns->Fields().Item("DATA_TYPE").Value() +
                      "/" + columns->Fields().Item("IS_NULLABLE").Value() + "/" +
                      columns->Fields().Item("CHARACTER_MAXIMUM_LENGTH").Value() + " ";
    }
    // The declared types decide the codes: VARCHAR(50) NOT NULL gives "202/False/50" and DOUBLE
    // gives 5. The primary key counts as not nullable though its declaration does not say NOT
    // NULL.
    EXPECT_EQ(byPosition, "id/3/False/ name/202/False/50 age/3/True/ height/5/True/ born/7/True/ member/11/True/ "
                          "note/203/True/536870910 ");
    columns->MoveFirst();
    // There are only seven columns, so nothing matches and the recordset is left at its end, not
    // on the last row searched.
    columns->Find("ORDINAL_POSITION=8", 0, 1);
    EXPECT_TRUE(columns->IsEOF());

    auto viewColumns = connection->OpenSchema(adSchemaColumns, {"", "", "adults"});
    EXPECT_EQ(column(*viewColumns, "COLUMN_NAME"), "age,name");
    // An unknown table gives an empty result instead of an error; being at the beginning and at
    // the end at once is how a recordset shows that it has no rows.
    auto unknown = connection->OpenSchema(adSchemaColumns, {"", "", "nobody"});
    EXPECT_EQ(unknown->RecordCount(), 0);
    EXPECT_TRUE(unknown->IsEOF() && unknown->IsBOF());
}

} // namespace
} // namespace tamsel::data::test
