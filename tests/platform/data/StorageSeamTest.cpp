// What the provider takes from the storage seam rather than from SQLite: table kinds,
// column types, nullability and which tables can be written. A storage of the test's own
// (an in-memory SQLite database with a catalogue that says otherwise) stands in for the
// Jet engine's virtual tables.

#include "DataTestSupport.h"

#include "platform/data/Storage.h"

#include <gmock/gmock.h>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// Holds an in-memory SQLite database and answers questions about its tables from fixed lists. The
// SQL columns are all declared ANY, so the types, sizes and nullability the tests see come from
// columns() and not from SQLite. It owns the database handle, which connection() merely lends, and
// the database ends when the destructor closes it.
class CatalogueStorage final : public Storage {
public:
    CatalogueStorage()
    {
        sqlite3_open(":memory:", &db_);
        // stamp holds a date once as text and once as a day number: 40261 is 24 March 2010,
        // counted in days from 30 December 1899.
        sqlite3_exec(db_, "CREATE TABLE events (stamp ANY, kind ANY, note ANY);"
                          "INSERT INTO events VALUES ('2010-03-24 14:30:00', 1, 'a'), (40261.0, 0, 'b');"
                          "CREATE TABLE frozen (x ANY); INSERT INTO frozen VALUES (1);",
                     nullptr, nullptr, nullptr);
    }
    ~CatalogueStorage() override { sqlite3_close(db_); }
    const std::string& path() const override { return path_; }
    sqlite3* connection() override { return db_; }
    std::vector<TableInfo> tables() override { return {{"events", "TABLE"}, {"frozen", "LINKED TABLE"}}; }
    std::vector<ColumnInfo> columns(const std::string& table) override
    {
        // Parts left out of an entry take the defaults of ColumnInfo. stamp is the one column
        // declared not nullable, and the 5 on note is its greatest length.
        if (table == "events")
            return {{"stamp", AdoType::Date, 1, 0, false}, {"kind", AdoType::Boolean, 2}, {"note", AdoType::VarWChar, 3, 5}};
        if (table == "frozen")
            return {{"x", AdoType::SmallInt, 1}};
        // A table other than these two throws, and that includes one passed to createTable, which
        // is not added here.
        throw PlatformError("no table " + table);
    }
    bool canWrite(const std::string& table) override { return table == "events"; }
    // The definition is just recorded and no table is made in SQLite; the tests read it back from
    // created.
    void createTable(const TableDefinition& table) override { created.push_back(table); }

    std::vector<TableDefinition> created;

private:
    std::string path_ = "memory.mdb";
    sqlite3* db_ = nullptr;
};

TEST(StorageSeam, FieldsTakeTypesAndWritabilityFromTheStorage)
{
    auto storage = std::make_shared<CatalogueStorage>();
    auto connection = std::make_shared<Connection>();
    connection->OpenStorage(storage, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=memory.mdb");
    EXPECT_EQ(connection->ConnectionString(), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=memory.mdb;");

    Recordset rs;
    rs.Open("SELECT * FROM [events]", connection, 3, 3, -1);
    EXPECT_EQ(rs.Fields().Item("stamp").Type(), 7);
    EXPECT_EQ(rs.Fields().Item("kind").Type(), 11);
    EXPECT_EQ(rs.Fields().Item("stamp").Attributes() & adFldIsNullable, 0);
    EXPECT_NE(rs.Fields().Item("kind").Attributes() & adFldUpdatable, 0);
    EXPECT_EQ(column(rs, "stamp"), "3/24/2010 2:30:00 PM,3/24/2010");  // text and OLE date alike
    EXPECT_EQ(column(rs, "kind"), "True,False");
    rs.MoveFirst();
    // The text has 8 characters against the 5 that columns() gives, so it is refused as soon as it
    // is set.
    EXPECT_THAT(errorOf([&] { rs.Fields().Item("note").SetValue("too long"); }), HasSubstr("at most 5 characters"));
    // kind reads True on the first record. The text No is taken as a Boolean, and the second
    // recordset then finds False in the table itself.
    rs.Fields().Item("kind").SetValue("No");
    rs.Update();
    Recordset check;
    check.Open("SELECT kind FROM events WHERE note = ?", connection, 3, 1, -1, {std::string("a")});
    EXPECT_EQ(check.Fields().Item(0).Value(), "False");

    Recordset frozen;
    // The lock is the same as for events, so being read-only comes from canWrite, which allows
    // events alone.
    frozen.Open("SELECT * FROM frozen", connection, 3, 3, -1);
    EXPECT_EQ(frozen.Fields().Item("x").Type(), 2);
    EXPECT_EQ(frozen.Fields().Item("x").Attributes() & adFldUpdatable, 0);
    EXPECT_THAT(errorOf([&] { frozen.AddNew(); }), HasSubstr("read-only"));

    auto kinds = connection->OpenSchema(adSchemaTables);
    // The storage lists events, a TABLE, first, so the order expected here is not the storage's
    // own.
    EXPECT_EQ(column(*kinds, "TABLE_TYPE"), "LINKED TABLE,TABLE");

    // DDL goes to the storage, parsed the same way for every kind of file.
    connection->Execute("CREATE TABLE [New One] (a TEXT(10) NOT NULL, b YESNO, c DATETIME)");
    // An ASSERT, since created[0] is read next.
    ASSERT_EQ(storage->created.size(), 1u);
    const TableDefinition& made = storage->created[0];
    EXPECT_EQ(made.name, "New One");
    ASSERT_EQ(made.columns.size(), 3u);
    EXPECT_EQ(made.columns[0].type, AdoType::VarWChar);
    EXPECT_EQ(made.columns[0].size, 10);
    EXPECT_FALSE(made.columns[0].nullable);
    EXPECT_EQ(made.columns[1].type, AdoType::Boolean);
    EXPECT_EQ(made.columns[2].type, AdoType::Date);
    EXPECT_TRUE(made.columns[2].nullable);
}

// "name:primary|unique:columns" per key, "-" before a descending column.
std::vector<std::string> keysOf(const TableDefinition& table)
{
    std::vector<std::string> keys;
    for (const KeyDefinition& key : table.keys) {
        std::string text = key.name + (key.primaryKey ? ":primary:" : ":unique:");
        // descending runs parallel to columns, and at() throws if it is shorter. A key on y
        // descending and x ascending ends in -y,x.
        for (std::size_t i = 0; i < key.columns.size(); ++i)
            text += (i ? "," : "") + std::string(key.descending.at(i) ? "-" : "") + key.columns[i];
        keys.push_back(text);
    }
    return keys;
}

TEST(StorageSeam, CreateTableHandsOverItsKeysWithTheNamesTheStatementGives)
{
    auto storage = std::make_shared<CatalogueStorage>();
    auto connection = std::make_shared<Connection>();
    connection->OpenStorage(storage, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=memory.mdb");
    struct Case {
        std::string sql;
        std::vector<std::string> keys;
    };
    // A key without a name gives an empty one, hence the leading colon. The primary key is listed
    // first even when a unique one is declared before it, as with u 1 and pk. Text inside an SQL
    // comment makes no key, nor does a CHECK, and a doubled quote inside a quoted name stands for
    // one quote.
    const std::vector<Case> cases = {
        {"CREATE TABLE a (x COUNTER PRIMARY KEY, y TEXT(5))", {":primary:x"}},
        // The name goes with the constraint after it, here NOT NULL.
        {"CREATE TABLE a (x LONG CONSTRAINT [p k] NOT NULL PRIMARY KEY)", {":primary:x"}},
        {"CREATE TABLE a (x LONG, y TEXT(5), /* CONSTRAINT no PRIMARY KEY (y) */ PRIMARY KEY (y DESC, x), UNIQUE (x))",
         {":primary:-y,x", ":unique:x"}},
        {"CREATE TABLE a (\"x\"\"q\" LONG CONSTRAINT \"u 1\" UNIQUE, y LONG CONSTRAINT pk PRIMARY KEY)",
         {"pk:primary:y", "u 1:unique:x\"q"}},
        {"CREATE TABLE a (x LONG, y LONG, CONSTRAINT [Two Of Them] UNIQUE ([y], x), CHECK (x > 0))",
         {"Two Of Them:unique:y,x"}},
        // A unique constraint on the primary key's columns adds nothing to it.
        {"CREATE TABLE a (x LONG PRIMARY KEY UNIQUE, y LONG UNIQUE)", {":primary:x", ":unique:y"}},
        {"CREATE TABLE a (x LONG, y LONG)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // The cases share one storage, so the list is emptied to leave just this statement's table
        // at index 0. Each table can be called a because none is really made.
        storage->created.clear();
        connection->Execute(c.sql);
        ASSERT_EQ(storage->created.size(), 1u);
        EXPECT_EQ(keysOf(storage->created[0]), c.keys);
    }
}

} // namespace
} // namespace tamsel::data::test
