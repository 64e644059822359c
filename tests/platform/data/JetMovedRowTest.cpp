// An update that makes a row outgrow its page moves the row to another page of the Jet file,
// which gives it another rowid. The records an open recordset holds must stay reachable: a
// record edited again (and again) or deleted after such a move is the one changed, in the
// file, once.
#include "DataTestSupport.h"

#include "platform/data/Catalog.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"
#include "platform/jet/writer/DatabaseWriter.h"
#include "platform/jet/writer/OracleSupport.h"

#include <gmock/gmock.h>

#include <chrono>
#include <map>
#include <thread>

namespace tamsel::data::test {
namespace {

constexpr int kRows = 400;
constexpr int kStep = 7;   // the records edited: positions 1, 8, 15, ... 400

std::string creating(const std::string& file)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Jet OLEDB:Engine Type=5";
}

// A new Jet file with table t (id LONG, s TEXT(255)) of kRows records, s = 'x'.
void makeTable(const std::string& file)
{
    Catalog catalog;
    auto connection = catalog.Create(creating(file));
    connection->Execute("CREATE TABLE t (id LONG, s TEXT(255))");
    for (std::int64_t id = 1; id <= kRows; ++id)
        connection->Execute("INSERT INTO [t] (id, s) VALUES (?, 'x')", {id});
}

// Where each record is in the file (id -> rowid), read by the engine itself.
std::map<std::int64_t, std::int64_t> rowidsById(const std::string& file)
{
    auto database = jet::Database::open(file, {});
    jet::TableScan scan(*database, database->table("t"));
    std::map<std::int64_t, std::int64_t> rowids;
    while (scan.next()) {
        const std::int64_t id = std::get<std::int64_t>(scan.value(0));
        EXPECT_TRUE(rowids.emplace(id, scan.address().toInteger()).second) << "record " << id << " is in the file twice";
    }
    return rowids;
}

// The text the edit of pass 0, 1, 2 writes (each longer than the one before).
std::string editText(int pass) { return std::string(std::size_t(200 + pass * 20), char('a' + pass)); }

// Every record as "id=s" in id order, read by a recordset of its own connection.
std::map<std::string, std::string> recordsOf(Recordset& rs)
{
    std::map<std::string, std::string> records;
    if (rs.RecordCount() > 0)
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            records[rs.Fields().Item("id").Value()] = rs.Fields().Item("s").Value();
    return records;
}

TEST(JetMovedRow, RecordsStayEditableAndDeletableAfterTheirRowsMoved)
{
    for (const int cursorLocation : {adUseServer, adUseClient}) {
        SCOPED_TRACE("cursor location " + std::to_string(cursorLocation));
        TempFolder folder;
        const std::string file = folder.file("moves.mdb");
        makeTable(file);
        const auto original = rowidsById(file);
        ASSERT_EQ(original.size(), std::size_t(kRows));

        auto connection = openConnection(file, cursorLocation);
        Recordset rs;
        rs.SetCursorLocation(cursorLocation);
        rs.Open("SELECT * FROM [t]", connection, 3, 3, -1);
        ASSERT_EQ(rs.RecordCount(), kRows);

        std::map<std::string, std::string> expected;
        for (int id = 1; id <= kRows; ++id)
            expected[std::to_string(id)] = "x";
        auto before = original;
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            std::string failures;
            for (int k = 1; k <= kRows; k += kStep) {
                rs.SetAbsolutePosition(k);
                const std::string id = rs.Fields().Item("id").Value();
                const std::string error = errorOf([&] {
                    rs.Fields().Item("s").SetValue(editText(pass));
                    rs.Update();
                });
                if (!error.empty())
                    failures += "record " + id + ": " + error.substr(0, 60) + "...\n";
                else if (rs.Fields().Item("s").Value() != editText(pass))
                    failures += "record " + id + " shows '" + rs.Fields().Item("s").Value().substr(0, 10) + "...'\n";
                expected[id] = editText(pass);
            }
            EXPECT_EQ(failures, "");
            // Each pass really moves rows, rows moved before among them (a -> b -> c).
            const auto after = rowidsById(file);
            int moved = 0;
            int movedAgain = 0;
            for (const auto& [id, rowid] : after) {
                moved += rowid != before.at(id) ? 1 : 0;
                movedAgain += rowid != before.at(id) && before.at(id) != original.at(id) ? 1 : 0;
            }
            EXPECT_GT(moved, 0);
            if (pass > 0) {
                EXPECT_GT(movedAgain, 0);
            }
            before = after;
        }

        // A rowid lookup by a moved row's first rowid finds it on this connection (the
        // provider's re-read after an update relies on it); another connection only knows
        // the row under the rowid it has now.
        const std::int64_t firstRowid = original.at(1);
        ASSERT_NE(firstRowid, before.at(1));
        auto found = connection->Execute("SELECT id, s FROM [t] WHERE rowid = ?", {firstRowid});
        ASSERT_EQ(found->RecordCount(), 1);
        EXPECT_EQ(found->Fields().Item("id").Value(), "1");
        EXPECT_EQ(found->Fields().Item("s").Value(), editText(2));
        auto other = openConnection(file, cursorLocation);
        EXPECT_EQ(other->Execute("SELECT id FROM [t] WHERE rowid = ?", {firstRowid})->RecordCount(), 0);
        EXPECT_EQ(other->Execute("SELECT id FROM [t] WHERE rowid = ?", {before.at(1)})->RecordCount(), 1);

        // Deleting moved records (last position first, so the others keep theirs).
        for (const int k : {400, 204, 1}) {
            rs.SetAbsolutePosition(k);
            const std::string id = rs.Fields().Item("id").Value();
            ASSERT_EQ(id, std::to_string(k));
            EXPECT_EQ(errorOf([&] { rs.Delete(); }), "") << "record " << id;
            expected.erase(id);
        }
        EXPECT_EQ(rs.RecordCount(), kRows - 3);

        Recordset back;
        back.Open("SELECT * FROM [t]", jetString(file), 3, 1, -1);
        EXPECT_EQ(recordsOf(back), expected);
        rs.Requery();
        EXPECT_EQ(recordsOf(rs), expected);
        EXPECT_EQ(rowidsById(file).size(), expected.size());

        // mdbtools reads the same records, each once.
        if (tamsel::test::haveMdbTools()) {
            std::map<std::string, std::string> exported;
            std::string twice;
            const auto rows = tamsel::test::mdbExport(file, "t");
            for (std::size_t r = 1; r < rows.size(); ++r)
                if (!exported.emplace(rows[r].at(0), rows[r].at(1)).second)
                    twice += rows[r].at(0) + " ";
            EXPECT_EQ(twice, "");
            EXPECT_EQ(exported, expected);
        }
    }
    if (!tamsel::test::haveMdbTools())
        GTEST_SKIP() << "mdbtools (mdb-export) is not installed; only the provider read the moved records back";
}

// A statement that moved rows and then failed is rolled back: the rows are where they were,
// and the rowids of the rolled-back moves, given to rows added afterwards, lead to those rows.
TEST(JetMovedRow, MovesOfARolledBackStatementAreForgotten)
{
    TempFolder folder;
    const std::string file = folder.file("rollback.mdb");
    makeTable(file);
    const auto original = rowidsById(file);

    auto connection = openConnection(file);
    Recordset rs;
    rs.Open("SELECT * FROM [t]", connection, 3, 3, -1);
    // Every record grows (and moves) until record 400, which cannot take 300 characters.
    EXPECT_THAT(errorOf([&] {
                    connection->Execute("UPDATE [t] SET s = CASE WHEN id = 400 THEN ? ELSE ? END",
                                        {std::string(300, 'n'), editText(1)});
                }),
                ::testing::HasSubstr("300 characters"));
    EXPECT_EQ(rowidsById(file), original);

    // New records take the pages the rolled-back moves had used.
    for (std::int64_t id = kRows + 1; id <= kRows + 100; ++id)
        connection->Execute("INSERT INTO [t] (id, s) VALUES (?, ?)", {id, std::string("new")});
    for (int k = 1; k <= kRows; k += kStep) {
        rs.SetAbsolutePosition(k);
        rs.Fields().Item("s").SetValue("edited");
        EXPECT_EQ(errorOf([&] { rs.Update(); }), "") << "position " << k;
    }

    Recordset back;
    back.Open("SELECT * FROM [t]", jetString(file), 3, 1, -1);
    const auto records = recordsOf(back);
    ASSERT_EQ(records.size(), std::size_t(kRows + 100));
    for (const auto& [id, s] : records) {
        const int number = std::stoi(id);
        const std::string want = number > kRows ? "new" : (number - 1) % kStep == 0 ? "edited" : "x";
        EXPECT_EQ(s, want) << "record " << id;
    }
}

// ---- what a connection reads after commits: its own and another connection's --------------

std::string textOf(const std::shared_ptr<Connection>& connection, const std::string& sql)
{
    Recordset rs;
    rs.Open(sql, connection, adOpenStatic, adLockReadOnly, -1);
    return rs.RecordCount() == 0 ? "<none>" : rs.Fields().Item(0).Value();
}

std::string countOf(const std::shared_ptr<Connection>& connection)
{
    return textOf(connection, "SELECT COUNT(*) FROM [k]");
}

std::string sOf(const std::shared_ptr<Connection>& connection, std::int64_t id)
{
    return textOf(connection, "SELECT s FROM [k] WHERE id = " + std::to_string(id));
}

// Every record of k as id -> s, read from the file by the engine's own reader.
std::map<std::int64_t, std::string> recordsInFile(const std::string& file)
{
    auto database = jet::Database::open(file, {});
    jet::TableScan scan(*database, database->table("k"));
    std::map<std::int64_t, std::string> records;
    while (scan.next()) {
        const std::int64_t id = std::get<std::int64_t>(scan.value(0));
        EXPECT_TRUE(records.emplace(id, std::get<std::string>(scan.value(1))).second) << "record " << id << " twice";
    }
    const jet::IndexCheckReport report = jet::checkIndexes(*database);
    EXPECT_TRUE(report.ok()) << (report.problems.empty() ? std::string() : report.problems.front());
    return records;
}

// A connection's own commits are read back at once (pages written over are read again in
// place, the file opened afresh when it grew or a scan still reads it); another connection's
// commits are seen, and written on from, by the first one's next statement and next write.
TEST(JetCommits, AConnectionSeesItsOwnAndAnotherConnectionsCommitsAndWritesOnFromThem)
{
    TempFolder folder;
    const std::string file = folder.file("shared.mdb");
    {
        Catalog catalog;
        catalog.Create(creating(file))->Execute("CREATE TABLE k (id LONG, s TEXT(100))");
    }
    jet::writer::DatabaseWriter::open(file)->createIndexes("k", {{"PrimaryKey", {{"id", true}}, true, true}});
    auto mine = openConnection(file);
    for (std::int64_t id = 1; id <= 300; ++id) {
        mine->Execute("INSERT INTO [k] (id, s) VALUES (?, ?)", {id, std::string(60, 'x')});
        if (id % 60 == 0) {
            EXPECT_EQ(countOf(mine), std::to_string(id));
        }
    }
    mine->Execute("UPDATE [k] SET s = 'mine' WHERE id = 10");
    EXPECT_EQ(sOf(mine, 10), "mine");

    // A recordset still reading the table while the connection commits reads on unharmed.
    {
        Recordset reading;
        reading.Open("SELECT id FROM [k]", mine, adOpenStatic, adLockReadOnly, -1);
        mine->Execute("UPDATE [k] SET s = 'while read' WHERE id = 299");
        EXPECT_EQ(reading.RecordCount(), 300);
        EXPECT_EQ(sOf(mine, 299), "while read");
    }

    // File times tick coarsely: the other connection's commit comes in a later tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        auto other = openConnection(file);
        for (std::int64_t id = 301; id <= 400; ++id)
            other->Execute("INSERT INTO [k] (id, s) VALUES (?, 'other')", {id});
        other->Execute("UPDATE [k] SET s = 'other' WHERE id = 12");
    }
    EXPECT_EQ(countOf(mine), "400");
    EXPECT_EQ(sOf(mine, 12), "other");
    // The first connection's writer knows the other's rows: their keys are taken.
    EXPECT_THAT(errorOf([&] { mine->Execute("INSERT INTO [k] (id, s) VALUES (350, 'again')"); }),
                ::testing::Not(::testing::IsEmpty()));
    mine->Execute("INSERT INTO [k] (id, s) VALUES (401, 'mine')");
    mine->Execute("UPDATE [k] SET s = 'mine' WHERE id = 13");
    EXPECT_EQ(countOf(mine), "401");

    const auto records = recordsInFile(file);
    ASSERT_EQ(records.size(), 401u);
    EXPECT_EQ(records.begin()->first, 1);
    EXPECT_EQ(records.rbegin()->first, 401);
    for (const auto& [id, s] : records) {
        const std::string want = id == 10 || id == 13 || id == 401 ? "mine"
                                 : id == 299                       ? "while read"
                                 : id == 12 || id > 300            ? "other"
                                                                   : std::string(60, 'x');
        EXPECT_EQ(s, want) << "record " << id;
    }
}

} // namespace
} // namespace tamsel::data::test
