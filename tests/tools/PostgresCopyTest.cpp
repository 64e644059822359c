// tamsel-mdb copy between Access files and the throwaway PostgreSQL server of the test run:
// every table of the shared Access fixtures into the server, compared row by row with what the
// provider reads from the file, with keys and indexes as psql lists them; back into a new file;
// and a copy the server refuses half way leaves nothing behind.

#include "support/FixtureCopies.h"
#include "support/PostgresTestSupport.h"

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/data/StorageFactory.h"
#include "platform/jet/writer/OracleSupport.h"
#include "tools/tamsel-mdb/CopyCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tamsel::tools {
namespace {

namespace fs = std::filesystem;
using data::test::PgDatabase;

// Every record of a table as the provider shows it, fields joined by "|", sorted.
std::vector<std::string> records(const std::string& connectionString, const std::string& table)
{
    auto connection = std::make_shared<data::Connection>();
    connection->Open(connectionString);
    data::Recordset rs;
    rs.Open(table, connection, data::adOpenStatic, data::adLockReadOnly, data::adCmdTable);
    std::vector<std::string> rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string row;
        for (int i = 0; i < rs.Fields().Count(); ++i)
            row += (i ? "|" : "") + (rs.Fields().Item(i).IsNull() ? std::string("<null>") : rs.Fields().Item(i).Value());
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string fileConnection(const std::string& path) { return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";"; }


TEST(PostgresCopy, EveryFixtureTableCopiesIntoTheServerRowForRowWithItsKeysAndBack)
{
    ASSERT_TRUE(fs::is_directory(TAMSEL_SHARED_FIXTURES)) << "the shared Access fixtures are missing: "
                                                           << TAMSEL_SHARED_FIXTURES;
    // Copied from copies: the copy command and the provider open their source for writing.
    test::TempFolder dir;
    const std::vector<fs::path> files = test::copiesOfSharedFixtures(dir);
    ASSERT_FALSE(files.empty());

    PgDatabase db;
    int tablesCopied = 0;
    for (const fs::path& file : files) {
        auto source = data::openStorage(file.string(), data::OpenOptions{.password = {}, .readOnly = true});
        for (const data::TableInfo& table : source->tables()) {
            if (table.kind != "TABLE")
                continue;
            SCOPED_TRACE(file.filename().string() + " " + table.name);
            const std::vector<std::string> expected = records(fileConnection(file.string()), table.name);
            ASSERT_EQ(copyTable(file.string(), table.name, db.connectionString()), 0);
            EXPECT_EQ(records(db.connectionString(), table.name), expected);
            ++tablesCopied;

            // Back into a new file of each kind, read again by the provider, and the Access file
            // by mdb-export too, which must read it as it reads the fixture.
            const std::string back = dir.file(std::to_string(tablesCopied) + ".db");
            ASSERT_EQ(copyTable(db.connectionString(), table.name, back), 0);
            EXPECT_EQ(records(fileConnection(back), table.name), expected);
            const std::string backAccess = dir.file(std::to_string(tablesCopied) + ".mdb");
            ASSERT_EQ(copyTable(db.connectionString(), table.name, backAccess), 0);
            EXPECT_EQ(records(fileConnection(backAccess), table.name), expected);
            if (test::haveMdbTools()) {
                EXPECT_EQ(test::mdbExport(backAccess, table.name), test::mdbExport(file.string(), table.name));
            }
            db.sql("DROP TABLE \"" + table.name + "\"");
        }
    }
    EXPECT_GT(tablesCopied, 10);
}

TEST(PostgresCopy, KeysAndIndexesOfTheFileAreMadeOnTheServer)
{
    // The table has a primary key on [row] and a unique index on ([data1], [data2]).
    test::TempFolder dir;
    const std::string file = test::copyOfSharedFixture(dir, "testIndexPropertiesV2000.mdb");
    ASSERT_FALSE(file.empty()) << "the shared Access fixtures are missing: " << TAMSEL_SHARED_FIXTURES;
    PgDatabase db;
    ASSERT_EQ(copyTable(file, "TableUnique2_temp", db.connectionString()), 0);
    EXPECT_EQ(db.psql("SELECT string_agg(i.indisprimary::text || ' ' || i.indisunique::text || ' ' || "
                      "(pg_get_indexdef(i.indexrelid, 0, true) LIKE '%(data1, data2)')::text, ',' "
                      "ORDER BY i.indisprimary) "
                      "FROM pg_index i WHERE i.indrelid = '\"TableUnique2_temp\"'::regclass"),
              "false true true,true true false");
    EXPECT_EQ(db.psql("SELECT string_agg(a.attname, ',') FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                      "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = '\"TableUnique2_temp\"'::regclass AND i.indisprimary"),
              "row");
    // The copy is writable by its key through the provider at once.
    auto connection = std::make_shared<data::Connection>();
    connection->Open(db.connectionString());
    EXPECT_TRUE(connection->storage()->canWrite("TableUnique2_temp"));
    // A second copy is refused and leaves the first.
    EXPECT_THROW(copyTable(file, "TableUnique2_temp", db.connectionString()), PlatformError);
    EXPECT_EQ(db.psql("SELECT count(*) FROM information_schema.tables WHERE table_name = 'TableUnique2_temp'"), "1");
}

TEST(PostgresCopy, ARowTheServerRefusesLeavesNoTableBehind)
{
    test::TempFolder dir;
    const std::string file = dir.file("source.db");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // The third row's text holds a NUL character, which the server's texts cannot hold.
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20));"
                           "INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c' || char(0) || 'd');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    PgDatabase db;
    try {
        copyTable(file, "t", db.connectionString());
        ADD_FAILURE() << "the copy passed";
    } catch (const PlatformError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("copying the table 't'"));
    }
    EXPECT_EQ(db.psql("SELECT count(*) FROM information_schema.tables WHERE table_name = 't'"), "0");
}

// The command line itself: tables, export and sql given the server's connection string.
TEST(PostgresCopy, TablesExportAndSqlReachTheServerFromTheCommandLine)
{
    PgDatabase db;
    db.sql("CREATE TABLE \"Price list\" (id integer PRIMARY KEY, item text, price numeric(8,2));"
           "INSERT INTO \"Price list\" VALUES (1, 'tea, green', 2.50), (2, 'it''s', NULL)");
    const auto run = [](const std::string& arguments) {
        return test::runCommand(std::string(TAMSEL_MDB) + " " + arguments + " 2>&1");
    };
    // The password reaches libpq from the environment here, so that no command line shows it.
    ::setenv("PGPASSWORD", data::test::PgServer::get().password.c_str(), 1);
    const data::test::PgServer& s = data::test::PgServer::get();
    const std::string server = "'Provider=PostgreSQL;Host=" + s.host + ";Port=" + s.port + ";Database=" + db.name() +
                               ";User ID=" + s.user + ";'";
    EXPECT_EQ(run("tables " + server), "Price list\n");
    EXPECT_EQ(run("export " + server + " 'Price list'"), "id,item,price\n1,\"tea, green\",2.5\n2,it's,\n");
    EXPECT_EQ(run("sql --write " + server + " \"UPDATE [Price list] SET [price] = 3 WHERE [id] = 2\" "
                  "\"DELETE FROM [Price list] WHERE [id] = 1\""),
              "1 row changed\n1 row changed\n");
    EXPECT_EQ(db.psql("SELECT string_agg(id || ':' || price, ',') FROM \"Price list\""), "2:3.00");
    // Statements run together or not at all: the second one fails, the first is undone.
    EXPECT_THAT(run("sql --write " + server + " \"DELETE FROM [Price list]\" \"UPDATE [Price list] SET [nope] = 1\""),
                ::testing::HasSubstr("Nothing was changed."));
    EXPECT_EQ(db.psql("SELECT count(*) FROM \"Price list\""), "1");
    EXPECT_THAT(run("tables 'Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=u;'"),
                ::testing::HasSubstr("no server answers there"));
}

} // namespace
} // namespace tamsel::tools
