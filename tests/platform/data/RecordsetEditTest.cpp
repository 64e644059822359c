/*
 * Exercises changing records through a Recordset and checks each outcome twice: in the recordset
 * itself and in the database file. A change starts with SetValue, SetNull or AddNew on the current
 * record, stays pending in the recordset, and ends with Update, CancelUpdate or a move. The helper
 * queryOne reads the file by its path rather than through the recordset, so a test can tell a
 * pending value from a saved one. Likewise runSql plays another program changing the file while
 * the recordset is open.
 */
#include "DataTestSupport.h"

#include "platform/data/Catalog.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// Gives each test its own people file with five records, Ann, Bob, Cid, Dee and Eve, whose ids 1
// to 5 equal their positions, and an updatable recordset open on it.
class RecordsetEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = folder.file("people.db");
        makePeople(file);
        connection = openConnection(file);
        // In ADO's numbering these are a static cursor, optimistic locking and an unspecified
        // command kind.
        rs.Open("SELECT * FROM [people]", connection, 3, 3, -1);
    }
    // Reads the current record, so after a move or a cancel it tells which record the recordset
    // stands on.
    std::string name() { return rs.Fields().Item("name").Value(); }
    // Members are destroyed in reverse order, so the recordset and the connection go before the
    // folder that holds their file. Keep the folder declared first.
    TempFolder folder;
    std::string file;
    std::shared_ptr<Connection> connection;
    Recordset rs;
};

TEST_F(RecordsetEditTest, WritingAFieldReachesTheFileAtUpdate)
{
    rs.SetAbsolutePosition(2);
    rs.Fields().Item("age").SetValue("26");
    rs.Fields().Item("born").SetValue("1/2/2003 4:05 PM");
    rs.Fields().Item("member").SetValue("True");
    // An empty text written to a number field is stored as null, which the query after Update
    // confirms.
    rs.Fields().Item("height").SetValue("");
    // No call opens the edit: the first SetValue does. From here the recordset shows 26 while the
    // file still holds 25.
    EXPECT_EQ(rs.EditMode(), adEditInProgress);
    EXPECT_EQ(rs.Fields().Item("age").Value(), "26");
    EXPECT_EQ(queryOne(file, "SELECT age FROM people WHERE id = 2"), "25");
    rs.Update();
    EXPECT_EQ(rs.EditMode(), adEditNone);
    // Dates are read month first and stored as ISO text with seconds, so 1/2/2003 4:05 PM becomes
    // 2003-01-02 16:05:00. True is stored as 1.
    EXPECT_EQ(queryOne(file, "SELECT age || '|' || born || '|' || member || '|' || ifnull(height, 'null') FROM people WHERE id = 2"),
              "26|2003-01-02 16:05:00|1|null");
    EXPECT_EQ(rs.AbsolutePosition(), 2);
    EXPECT_EQ(rs.Fields().Item("born").Value(), "1/2/2003 4:05:00 PM");

    // Moving away updates a pending edit, as ADO does.
    rs.Fields().Item("name").SetValue("Bobby");
    rs.MoveNext();
    EXPECT_EQ(queryOne(file, "SELECT name FROM people WHERE id = 2"), "Bobby");

    // CancelUpdate drops an edit.
    rs.Fields().Item("name").SetValue("Nobody");
    rs.CancelUpdate();
    EXPECT_EQ(name(), "Cid");
    // A move would save a pending edit, so moving here and then finding Cid in the file proves
    // that CancelUpdate really dropped it.
    rs.MoveFirst();
    EXPECT_EQ(queryOne(file, "SELECT name FROM people WHERE id = 3"), "Cid");
}

TEST_F(RecordsetEditTest, AddNewAndUpdateLeaveTheNewRecordCurrent)
{
    rs.SetAbsolutePosition(3);
    // Taken before the additions, this bookmark must still lead back to Cid afterwards.
    const Bookmark before = rs.GetBookmark();
    rs.AddNew();
    EXPECT_EQ(rs.EditMode(), adEditAdd);
    // The pending new record counts as current, so its fields can be written although it is not in
    // the file yet.
    EXPECT_FALSE(rs.IsEOF());
    rs.Fields().Item("name").SetValue("Fay");
    rs.Fields().Item("age").SetValue("52");
    rs.Update();
    EXPECT_EQ(rs.RecordCount(), 6);
    EXPECT_EQ(rs.AbsolutePosition(), 6);
    EXPECT_EQ(name(), "Fay");
    EXPECT_EQ(rs.Fields().Item("id").Value(), "6");  // numbered by the file and read back
    EXPECT_EQ(queryOne(file, "SELECT name || age FROM people WHERE id = 6"), "Fay52");
    rs.SetBookmark(before);
    EXPECT_EQ(name(), "Cid");

    // CancelUpdate of a new record returns to the record current before AddNew.
    rs.AddNew();
    rs.Fields().Item("name").SetValue("Gus");
    rs.CancelUpdate();
    EXPECT_EQ(name(), "Cid");
    EXPECT_EQ(rs.RecordCount(), 6);
    EXPECT_EQ(queryOne(file, "SELECT count(*) FROM people"), "6");

    // A record the file refuses stays pending, so it can be mended or cancelled.
    rs.AddNew();
    // Only age is set. The refusal comes from the missing name, and the second Update succeeds
    // once the name is filled in, without another AddNew.
    rs.Fields().Item("age").SetValue("1");
    EXPECT_THAT(errorOf([&] { rs.Update(); }), HasSubstr("refused by the file"));
    EXPECT_EQ(rs.EditMode(), adEditAdd);
    rs.Fields().Item("name").SetValue("Hal");
    rs.Update();
    EXPECT_EQ(queryOne(file, "SELECT count(*) FROM people"), "7");
}

TEST_F(RecordsetEditTest, AddNewOnAnEmptyTableAndThenRequery)
{
    runSql(file, "CREATE TABLE empty (a VARCHAR(10), b INTEGER)");
    Recordset empty;
    empty.Open("SELECT * FROM empty", connection, 3, 3, -1);
    // With no records, both ends are reported at once; AddNew must work from this state.
    EXPECT_TRUE(empty.IsBOF() && empty.IsEOF());
    empty.AddNew();
    empty.Fields().Item("a").SetValue("x");
    empty.Update();
    EXPECT_EQ(empty.RecordCount(), 1);
    EXPECT_EQ(empty.AbsolutePosition(), 1);
    empty.AddNew();
    empty.Update();  // nothing written: a row of defaults
    // Two rows exist and b was set in neither, so max(b) is null and the joined text is 2null.
    EXPECT_EQ(queryOne(file, "SELECT count(*) || ifnull(max(b), 'null') FROM empty"), "2null");
    // This row comes from outside the recordset, whose own two additions make up the rest of the
    // three found after Requery.
    runSql(file, "INSERT INTO empty VALUES ('other', 3)");
    empty.Requery(-1);
    EXPECT_EQ(empty.RecordCount(), 3);
    EXPECT_EQ(empty.AbsolutePosition(), 1);
}

TEST_F(RecordsetEditTest, DeleteKeepsTheDeletedRecordCurrentUntilAMove)
{
    // The positions cover the first, a middle and the last record. MoveNext must land on the
    // direct neighbour: after deleting record 1 it gives Bob, not Cid.
    struct Case {
        long long position;
        std::string afterMoveNext;  // name after MoveNext, or EOF
    };
    const Case cases[] = {{1, "Bob"}, {3, "Dee"}, {5, "EOF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        makePeople(folder.file("case.db"));
        auto fresh = openConnection(folder.file("case.db"));
        Recordset r;
        r.Open("SELECT * FROM people", fresh, 3, 3, -1);
        r.SetAbsolutePosition(c.position);
        r.Delete(adAffectCurrent);
        // The count drops to four at once, yet the deleted record stays current: EOF is false, and
        // reading a field fails instead of giving a neighbour's value.
        EXPECT_EQ(r.RecordCount(), 4);
        EXPECT_FALSE(r.IsEOF());
        EXPECT_THAT(errorOf([&] { r.Fields().Item("name").Value(); }), HasSubstr("current record was deleted"));
        EXPECT_EQ(queryOne(folder.file("case.db"), "SELECT count(*) FROM people"), "4");
        r.MoveNext();
        EXPECT_EQ(r.IsEOF() ? std::string("EOF") : r.Fields().Item("name").Value(), c.afterMoveNext);
        // Applies to the last case, where MoveNext ran off the end. MoveLast must then find one of
        // the four records left.
        if (r.IsEOF() && r.RecordCount() > 0)
            r.MoveLast();
        EXPECT_FALSE(r.IsEOF());
        // Each pass builds case.db anew, so the connection is closed and the file removed before
        // the next one.
        fresh->Close();
        std::filesystem::remove(folder.file("case.db"));
    }

    rs.SetAbsolutePosition(4);
    // Dee is at position 4 now and at 3 once Bob is deleted. The bookmark must follow the record,
    // not the position.
    const Bookmark dee = rs.GetBookmark();
    rs.SetAbsolutePosition(2);
    const Bookmark bob = rs.GetBookmark();
    rs.Delete(1);
    EXPECT_THAT(errorOf([&] { rs.GetBookmark(); }), HasSubstr("deleted"));
    rs.MovePrevious();
    EXPECT_EQ(name(), "Ann");
    rs.SetBookmark(dee);
    EXPECT_EQ(name(), "Dee");
    EXPECT_EQ(rs.AbsolutePosition(), 3);
    // A bookmark of a deleted record is refused rather than leading to whichever record took its
    // place.
    EXPECT_THAT(errorOf([&] { rs.SetBookmark(bob); }), HasSubstr("does not name a record"));
    EXPECT_THAT(errorOf([&] { rs.Delete(2); }), HasSubstr("current record only"));
}

TEST_F(RecordsetEditTest, RequeryShowsTheFileAgainFromTheFirstRecord)
{
    rs.SetAbsolutePosition(4);
    runSql(file, "UPDATE people SET name = 'Ada' WHERE id = 1; DELETE FROM people WHERE id = 5;");
    // The cursor is static: a changed name and a deleted row in the file stay invisible until
    // Requery.
    EXPECT_EQ(column(rs, "name"), "Ann,Bob,Cid,Dee,Eve");
    // Standing on record 4 makes sure that position 1 afterwards is the work of Requery.
    rs.SetAbsolutePosition(4);
    rs.Requery(-1);
    EXPECT_EQ(rs.AbsolutePosition(), 1);
    EXPECT_EQ(column(rs, "name"), "Ada,Bob,Cid,Dee");

    Recordset sorted;
    sorted.SetCursorLocation(adUseClient);
    sorted.Open("SELECT * FROM people", connection, 3, 3, -1);
    // The sort is set once, before Requery, and must still order the records read again.
    sorted.SetSort("[name] Desc");
    sorted.Requery();
    EXPECT_EQ(column(sorted, "name"), "Dee,Cid,Bob,Ada");
}

TEST_F(RecordsetEditTest, TextsThatDoNotConvertAreRefusedNamingTheField)
{
    rs.MoveFirst();
    struct Case {
        std::string field;
        std::string text;
        std::string error;
    };
    // Each text fails inside SetValue, before anything is pending. The name is 51 characters, one
    // over the limit of 50.
    const Case cases[] = {
        {"age", "abc", "The value 'abc' cannot be written to the field 'age': a whole number is expected."},
        {"age", "99999999999", "out of range for the field 'age'"},
        {"height", "1,2,3", "field 'height': a number is expected"},
        {"born", "31/31/2000", "field 'born': a date (for example 3/31/2024) is expected"},
        {"born", "yesterday", "field 'born': a date"},
        {"member", "perhaps", "field 'member': True or False is expected"},
        {"name", std::string(51, 'x'), "too long for the field 'name' (at most 50 characters)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + "=" + c.text);
        EXPECT_THAT(errorOf([&] { rs.Fields().Item(c.field).SetValue(c.text); }), HasSubstr(c.error));
    }
    // A refused text must not start an edit, or the next move would try to save it.
    EXPECT_EQ(rs.EditMode(), adEditNone);
    EXPECT_EQ(queryOne(file, "SELECT age || height || member FROM people WHERE id = 1"), "311.681");

    // Texts that do convert, in the forms users type them.
    const std::pair<std::string, std::string> accepted[] = {
        {"age", " 42 "}, {"height", "-3.5"}, {"member", "No"}, {"member", "-1"}, {"born", "2020-02-29"}, {"born", "7/4/76"},
    };
    // Fields written twice keep the last text, so only -1 and 7/4/76 reach the file for member and
    // born.
    for (const auto& [field, text] : accepted)
        EXPECT_EQ(errorOf([&] { rs.Fields().Item(field).SetValue(text); }), "") << field << "=" << text;
    rs.Update();
    // The spaces around 42 are dropped, -1 counts as True and is stored as 1, the two-digit year
    // 76 becomes 1976, and a date without a time is stored as midnight.
    EXPECT_EQ(queryOne(file, "SELECT age || '|' || height || '|' || member || '|' || born FROM people WHERE id = 1"),
              "42|-3.5|1|1976-07-04 00:00:00");
}

TEST_F(RecordsetEditTest, ChangesOfARowDeletedMeanwhileAreReported)
{
    rs.SetAbsolutePosition(2);
    runSql(file, "DELETE FROM people WHERE id = 2");
    rs.Fields().Item("age").SetValue("3");
    EXPECT_THAT(errorOf([&] { rs.Update(); }), HasSubstr("can no longer be found in the table 'people'"));
    // The failed Update leaves the edit pending; it is dropped first so that Delete is tried on
    // its own and meets the missing row itself.
    rs.CancelUpdate();
    EXPECT_THAT(errorOf([&] { rs.Delete(1); }), HasSubstr("can no longer be found"));
}

// Changes of one shape reuse their prepared statements; they must follow the table when its
// schema changes under them, and be usable again after one of them failed.
TEST_F(RecordsetEditTest, RepeatedChangesFollowSchemaChangesAndOutliveAFailedOne)
{
    // This first change of age alone prepares the statement that the same change to record 3 will
    // want after the table is rebuilt.
    rs.SetAbsolutePosition(2);
    rs.Fields().Item("age").SetValue("26");
    rs.Update();

    // Another program builds the table anew with its columns in another order.
    runSql(file, R"sql(
        CREATE TABLE rebuilt (note LONGTEXT, member BOOLEAN, born DATETIME, height DOUBLE, age INTEGER,
                              name VARCHAR(50) NOT NULL, id INTEGER PRIMARY KEY);
        INSERT INTO rebuilt SELECT note, member, born, height, age, name, id FROM people;
        DROP VIEW adults;
        DROP TABLE people;
        ALTER TABLE rebuilt RENAME TO people;
    )sql");
    rs.SetAbsolutePosition(3);
    rs.Fields().Item("age").SetValue("48");
    rs.Update();
    // The rebuilt table has its columns in reverse order. Name, age and height in their proper
    // places show that the write and the row lookup go by column name, not by old position.
    EXPECT_EQ(queryOne(file, "SELECT name || age || '|' || ifnull(height, 'null') FROM people WHERE id = 3"), "Cid48|null");
    EXPECT_EQ(rs.Fields().Item("note").Value(), "third");

    // A write the file refuses leaves it as it was and keeps nothing open: another program
    // writes at once, and the same change done right then succeeds.
    rs.Fields().Item("name").SetNull();
    EXPECT_THAT(errorOf([&] { rs.Update(); }), HasSubstr("name"));
    rs.CancelUpdate();
    // A write lock left behind by the failed Update would make this outside write fail.
    runSql(file, "UPDATE people SET age = 60 WHERE id = 5");
    rs.Fields().Item("name").SetValue("Cyd");
    rs.Update();
    EXPECT_EQ(queryOne(file, "SELECT name FROM people WHERE id = 3"), "Cyd");
    // The same check for additions: an insert without a name fails, then one with a name must work
    // and receive id 6.
    rs.AddNew();
    EXPECT_THAT(errorOf([&] { rs.Update(); }), HasSubstr("name"));
    rs.CancelUpdate();
    rs.AddNew();
    rs.Fields().Item("name").SetValue("Fay");
    rs.Update();
    EXPECT_EQ(rs.Fields().Item("id").Value(), "6");
    EXPECT_EQ(queryOne(file, "SELECT count(*) FROM people"), "6");

    // A column gone from the table: the change is refused with SQLite's reason.
    runSql(file, "ALTER TABLE people DROP COLUMN note");
    // The recordset still has the field it read at Open, so SetValue works and the missing column
    // shows only at Update.
    rs.Fields().Item("note").SetValue("gone");
    EXPECT_THAT(errorOf([&] { rs.Update(); }), HasSubstr("note"));
    rs.CancelUpdate();
    EXPECT_EQ(queryOne(file, "SELECT name || ifnull(age, '-') FROM people WHERE id = 6"), "Fay-");
}

// A value as the recordset holds it: its kind and the part of it that kind uses.
std::string heldAs(const TypedValue& value)
{
    char real[40];
    // Seventeen significant digits tell any two different doubles apart, so a rounding in the file
    // cannot hide behind equal text.
    std::snprintf(real, sizeof real, "%.17g", value.real);
    switch (value.kind) {
    case TypedValue::Kind::Null: return "null";
    case TypedValue::Kind::Integer: return "integer " + std::to_string(value.integer);
    case TypedValue::Kind::Date: return "date " + std::to_string(value.integer);
    case TypedValue::Kind::Real: return std::string("real ") + real;
    case TypedValue::Kind::Text: return "text " + std::string(value.bytes);
    case TypedValue::Kind::Blob: return "blob " + std::string(value.bytes);
    }
    return "?";
}

// After a save the recordset keeps what it wrote where the file holds just that; every other
// value (numbers the file gives, defaults, triggers' changes, the file's roundings, a Yes/No
// left empty) must still show as a fresh read of the file shows it.
TEST(RecordsetWrittenRowTest, ARecordJustSavedShowsWhatTheFileHolds)
{
    TempFolder folder;
    const std::string access = folder.file("kinds.mdb");
    {
        Catalog catalog;
        auto made = catalog.Create("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + access + ";Jet OLEDB:Engine Type=5");
        // The file numbers the COUNTER column itself, so the recordset can learn an id only by
        // reading it back.
        made->Execute("CREATE TABLE k (id COUNTER, t TEXT(20), m MEMO, b BYTE, s SHORT, l LONG, d DOUBLE, f SINGLE, "
                      "c CURRENCY, w DATETIME, y YESNO)");
    }
    const std::string sqlite = folder.file("kinds.db");
    runSql(sqlite, R"sql(
        CREATE TABLE k (id INTEGER PRIMARY KEY, t TEXT DEFAULT 'given by default', m LONGTEXT, b BYTE, s SHORT,
                        l LONG, d DOUBLE, f SINGLE, c CURRENCY, w DATETIME, y BOOLEAN);
        CREATE TRIGGER noted AFTER INSERT ON k BEGIN UPDATE k SET m = 'noted' WHERE id = new.id AND m IS NULL; END;
        CREATE TRIGGER doubled AFTER UPDATE OF l ON k BEGIN UPDATE k SET s = new.l * 2 WHERE id = new.id; END;
    )sql");

    using Writes = std::vector<std::pair<std::string, std::string>>;
    // One Update to make: the record to stand on, by position from 1, and the texts to write in
    // order.
    struct Save {
        int editedRecord;  // 0: a new record
        Writes writes;
    };
    // The order matters: the last two saves edit records that the first two added. Among the
    // values are 1.1, which a SINGLE cannot hold exactly, a CURRENCY with more than four decimals,
    // and a save that writes nothing. In the SQLite file, setting l to 5 makes the trigger set s
    // to 10, which the recordset never wrote.
    const std::vector<Save> saves{
        {0, {{"t", "Ünïcode ✓"}, {"b", "7"}, {"d", "0.1"}, {"f", "1.1"}, {"c", "1.23456"}, {"w", "1/2/2003 4:05 PM"},
             {"y", "True"}}},
        {0, {}},
        {0, {{"m", std::string(5000, 'm')}, {"s", "-3"}, {"l", "2147483647"}, {"y", "False"}}},
        {1, {{"t", "changed"}, {"f", "2.2"}, {"y", "False"}, {"d", ""}}},
        {2, {{"l", "5"}, {"b", ""}, {"t", ""}}},
    };
    for (const std::string& file : {access, sqlite}) {
        SCOPED_TRACE(file);
        auto connection = openConnection(file);
        Recordset rs;
        rs.Open("SELECT * FROM [k]", connection, 3, 3, -1);
        for (const Save& save : saves) {
            if (save.editedRecord == 0)
                rs.AddNew();
            else
                rs.SetAbsolutePosition(save.editedRecord);
            for (const auto& [field, text] : save.writes)
                rs.Fields().Item(field).SetValue(text);
            ASSERT_EQ(errorOf([&] { rs.Update(); }), "");

            const std::string id = rs.Fields().Item("id").Value();
            // Stops the test here, since stoll below throws on an empty text.
            ASSERT_FALSE(id.empty()) << "the record's number is not shown";
            Recordset fresh;
            // Opened over a connection of its own, so the comparison is with the file and not with
            // anything the edited recordset's connection holds.
            fresh.Open("SELECT * FROM [k] WHERE id = ?", openConnection(file), 3, 1, -1,
                       {static_cast<std::int64_t>(std::stoll(id))});
            ASSERT_EQ(fresh.RecordCount(), 1);
            for (int i = 0; i < rs.Fields().Count(); ++i) {
                const std::string name = rs.Fields().Item(i).Name();
                EXPECT_EQ(rs.Fields().Item(i).Value(), fresh.Fields().Item(i).Value()) << name;
                // Equal texts can come from different kinds, such as an integer 1 and a real 1, so
                // the held values are compared as well.
                EXPECT_EQ(heldAs(rs.Fields().Item(i).Typed()), heldAs(fresh.Fields().Item(i).Typed())) << name;
            }
        }
    }
}

TEST_F(RecordsetEditTest, ReadOnlyRecordsetsRefuseChanges)
{
    Recordset query;
    // A grouped row stands for no single row of the table, so the recordset is read-only although
    // optimistic locking is asked for. AddNew and Delete fail at once, not at a later Update.
    query.Open("SELECT name, count(*) AS n FROM people GROUP BY name", connection, 3, 3, -1);
    EXPECT_THAT(errorOf([&] { query.AddNew(); }), HasSubstr("read-only"));
    query.MoveFirst();
    EXPECT_THAT(errorOf([&] { query.Delete(1); }), HasSubstr("read-only"));
    EXPECT_EQ(queryOne(file, "SELECT count(*) FROM people"), "5");
}

} // namespace
} // namespace tamsel::data::test
