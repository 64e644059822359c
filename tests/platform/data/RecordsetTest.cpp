/*
 * Exercises a Recordset opened on a small people table: moving, finding, sorting, bookmarks, field
 * types, text and typed reads, disconnecting and opening. A fixture fills a database file and
 * connects to it, and the tests open their queries on that connection, mostly through one helper.
 * Values are then read through Fields, which follow the recordset's current record, so a test must
 * place the recordset before it reads. SnapshotTexts and RecordTextReader are held against those
 * same field values, since they read records without using the current position. Expected failures
 * go through errorOf, whose result is compared with the message wanted.
 */
#include "DataTestSupport.h"

#include <gmock/gmock.h>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// GoogleTest builds a new fixture for each test, so makePeople runs again before each one and no
// test depends on rows that another has edited or deleted.
class RecordsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = folder.file("people.db");
        makePeople(file);
        connection = openConnection(file);
    }
    // The cursor location is set before Open because an open recordset refuses to change it. Tests
    // that sort pass adUseClient, as a server-side cursor refuses SetSort. The fourth argument of
    // Recordset::Open is the lock, the one a later test replaces with adLockReadOnly.
    std::unique_ptr<Recordset> open(const std::string& sql, int location = adUseServer)
    {
        auto rs = std::make_unique<Recordset>();
        rs->SetCursorLocation(location);
        rs->Open(sql, connection, 3, 3, -1);
        return rs;
    }
    // Members are destroyed in reverse order, so the fixture lets go of its connection before the
    // folder object that gave the file its place is destroyed.
    TempFolder folder;
    std::string file;
    std::shared_ptr<Connection> connection;
};

// Positions run from 1 to RecordCount, with one place before the first record and one after the
// last. A step onto either place succeeds; a further step the same way throws.
TEST_F(RecordsetTest, MovesThroughTheSnapshotInQueryOrder)
{
    auto rs = open("SELECT * FROM [people] ORDER BY [age] DESC, [name]");
    EXPECT_EQ(rs->State(), adStateOpen);
    EXPECT_EQ(rs->Source(), "SELECT * FROM [people] ORDER BY [age] DESC, [name]");
    EXPECT_EQ(rs->RecordCount(), 5);
    // Bob and Dee are both 25, so [name] settles their order and puts Bob ahead of Dee.
    EXPECT_EQ(column(*rs, "name"), "Cid,Eve,Ann,Bob,Dee");

    rs->MoveFirst();
    EXPECT_FALSE(rs->IsBOF());
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    rs->MovePrevious();
    EXPECT_TRUE(rs->IsBOF());
    EXPECT_EQ(rs->AbsolutePosition(), adPosBOF);
    EXPECT_THAT(errorOf([&] { rs->MovePrevious(); }), HasSubstr("before its first record"));
    // At BOF there is no record under the fields, so reading a value throws instead of giving an
    // empty text.
    EXPECT_THAT(errorOf([&] { rs->Fields().Item("name").Value(); }), HasSubstr("no current record"));
    rs->MoveLast();
    EXPECT_EQ(rs->AbsolutePosition(), 5);
    EXPECT_EQ(rs->Fields().Item("name").Value(), "Dee");
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_EQ(rs->AbsolutePosition(), adPosEOF);
    EXPECT_THAT(errorOf([&] { rs->MoveNext(); }), HasSubstr("past its last record"));

    // An absolute position can be set from EOF, where the failed MoveNext left the recordset.
    // Position 3 in Cid,Eve,Ann,Bob,Dee is Ann, and field 1 is name because fields count from 0
    // and id comes first.
    rs->SetAbsolutePosition(3);
    EXPECT_EQ(rs->Fields().Item(1).Value(), "Ann");
    // With five records, 6 and 0 are the nearest positions outside the range on either side.
    EXPECT_THAT(errorOf([&] { rs->SetAbsolutePosition(6); }), HasSubstr("position 6 is outside the recordset"));
    EXPECT_THAT(errorOf([&] { rs->SetAbsolutePosition(0); }), HasSubstr("position 0 is outside"));

    rs->Close();
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_THAT(errorOf([&] { rs->MoveFirst(); }), HasSubstr("recordset is closed"));
}

TEST_F(RecordsetTest, AnEmptyRecordsetIsAtBothEnds)
{
    auto rs = open("SELECT * FROM people WHERE age > 100");
    EXPECT_TRUE(rs->IsBOF());
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_EQ(rs->RecordCount(), 0);
    // With BOF and EOF both true, neither adPosBOF nor adPosEOF would tell the whole state, so the
    // position is adPosUnknown.
    EXPECT_EQ(rs->AbsolutePosition(), adPosUnknown);
    EXPECT_EQ(errorOf([&] { rs->MoveFirst(); }), "MoveFirst is not possible: the recordset holds no records.");
    EXPECT_EQ(errorOf([&] { rs->MoveLast(); }), "MoveLast is not possible: the recordset holds no records.");
    // An empty recordset already stands at EOF, so MoveNext fails with the same message as a step
    // beyond the last record, and the failure leaves EOF true.
    EXPECT_THAT(errorOf([&] { rs->MoveNext(); }), HasSubstr("past its last record"));
    EXPECT_TRUE(rs->IsEOF());
    // The fields describe the query's columns, so all seven are there without a row.
    EXPECT_EQ(rs->Fields().Count(), 7);
}

TEST_F(RecordsetTest, BookmarksStayWithTheirRecord)
{
    auto rs = open("SELECT * FROM people", adUseClient);
    // Without a sort the second record is Bob. The bookmark taken here has to follow him, not the
    // number 2.
    rs->SetAbsolutePosition(2);
    const Bookmark bob = rs->GetBookmark();
    EXPECT_GT(bob, 0);
    // Sorting moves to the first record of the new order, Eve. In Eve,Dee,Cid,Bob,Ann the bookmark
    // taken at position 2 leads to position 4.
    rs->SetSort("[name] Desc");
    EXPECT_EQ(rs->Fields().Item("name").Value(), "Eve");
    rs->SetBookmark(bob);
    EXPECT_EQ(rs->Fields().Item("name").Value(), "Bob");
    EXPECT_EQ(rs->AbsolutePosition(), 4);
    EXPECT_THAT(errorOf([&] { rs->SetBookmark(0); }), HasSubstr("bookmark 0 does not name a record"));
    EXPECT_THAT(errorOf([&] { rs->SetBookmark(99); }), HasSubstr("bookmark 99"));
    rs->MoveLast();
    rs->MoveNext();
    EXPECT_THAT(errorOf([&] { rs->GetBookmark(); }), HasSubstr("no current record"));
}

TEST_F(RecordsetTest, FindSearchesForwardFromTheCurrentRecord)
{
    auto rs = open("SELECT * FROM people");
    struct Case {
        std::string criteria;
        // Records to pass over, counted from the current one, before the first comparison; 0
        // compares the current record too. From Ann, 2 starts at Cid, so age = 25 finds Dee and
        // passes by Bob.
        long long skip;
        int direction;
        std::string found;  // name of the record found, "EOF" or "BOF"
    };
    // A search that finds nothing ends off the records on the side it was heading for: age=26
    // going forward ends at EOF, age<30 going back from Ann ends at BOF. The pattern 'd*' finds
    // Dee, so LIKE ignores case here.
    const Case cases[] = {
        {"age=25", 0, 1, "Bob"},
        {"[age] = 25", 2, 1, "Dee"},
        {"age>40", 0, 1, "Cid"},
        {"name='Eve'", 0, 1, "Eve"},
        {"name LIKE 'd*'", 0, 1, "Dee"},
        {"age=26", 0, 1, "EOF"},
        {"age<30", 0, -1, "BOF"},
        {"born=#12/31/1999 1:45:10 PM#", 0, 1, "Bob"},
        // From Cid, whose height is Null: no comparison matches a Null.
        {"height<>1.8", 2, 1, "Dee"},
        {"height<2", 2, 1, "Dee"},
        {"height<=1.55", 2, 1, "Dee"},
        {"height>=1.7", 2, 1, "Eve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.criteria);
        // Find starts from wherever the case before it stopped, which may be EOF or BOF, so each
        // case goes back to Ann first.
        rs->MoveFirst();
        rs->Find(c.criteria, c.skip, c.direction);
        // Both ends are tested before the name is read, since Value throws when there is no
        // current record.
        const std::string found =
            rs->IsEOF() ? "EOF" : rs->IsBOF() ? "BOF" : rs->Fields().Item("name").Value();
        EXPECT_EQ(found, c.found);
    }
    rs->MoveLast();
    // Bob and Dee are both 25. Going back from Eve, the nearer one, Dee, is met first.
    rs->Find("age=25", 0, adSearchBackward);
    EXPECT_EQ(rs->Fields().Item("name").Value(), "Dee");
    EXPECT_THAT(errorOf([&] { rs->Find("shoe=1"); }), HasSubstr("names the field 'shoe'"));
    EXPECT_THAT(errorOf([&] { rs->Find("age 25"); }), HasSubstr("has no comparison"));
}

TEST_F(RecordsetTest, FieldsReportNamesTypesAndSizes)
{
    // The table is created after SetUp has opened the connection, so the test also needs an open
    // connection to see a table that was added later.
    runSql(file, R"sql(
        CREATE TABLE kinds (s SMALLINT, i INTEGER, f SINGLE, d DOUBLE, c CURRENCY, t DATETIME, b BIT, y BYTE,
                            g GUID, w CHAR(4), n NUMERIC(10,2), v VARCHAR(12), m MEMO, o LONGBINARY, big BIGINT);
    )sql");
    auto rs = open("SELECT * FROM kinds");
    // One type code per column, in the order of the CREATE TABLE: s gives 2, i gives 3, and so on
    // to big, which gives 20 at the end.
    const std::vector<int> expected{2, 3, 4, 5, 6, 7, 11, 17, 72, 130, 131, 202, 203, 205, 20};
    // An ASSERT, because the loop below uses the field number as an index into expected and a
    // longer field list would read past its end.
    ASSERT_EQ(rs->Fields().Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < rs->Fields().Count(); ++i)
        EXPECT_EQ(rs->Fields().Item(i).Type(), expected[static_cast<std::size_t>(i)]) << rs->Fields().Item(i).Name();
    EXPECT_EQ(rs->Fields().Item("v").DefinedSize(), 12);
    // Names are looked up without regard to case, while Name gives back the declared spelling.
    EXPECT_EQ(rs->Fields().Item("W").Name(), "w");
    EXPECT_THAT(errorOf([&] { rs->Fields().Item("zz"); }), HasSubstr("no field named 'zz'"));
    // Fifteen fields are numbered 0 to 14, so 15 is the first number past the end.
    EXPECT_THAT(errorOf([&] { rs->Fields().Item(15); }), HasSubstr("no field number 15"));
    EXPECT_THAT(errorOf([&] { rs->Fields().Item(-1); }), HasSubstr("no field number -1"));
}

TEST_F(RecordsetTest, UpdatableAttributeMarksColumnsOfTheBaseTableOnly)
{
    struct Case {
        std::string sql;
        std::string updatable;  // one letter per field: u updatable, - not
    };
    // The mark needs both a plain column and a result row that stands for one row of a table. An
    // expression such as upper(name) fails the first condition even in a simple query. DISTINCT,
    // GROUP BY, a join, a view and a subquery fail the second, so the plain columns they return
    // get no mark either.
    const Case cases[] = {
        {"SELECT * FROM [people]", "-uuuuuu"},          // id numbers itself
        {"SELECT name, age * 2 AS twice, upper(name) AS big, note FROM people", "u--u"},
        {"SELECT DISTINCT name FROM people", "-"},
        {"SELECT age, count(*) AS n FROM people GROUP BY age", "--"},
        {"SELECT * FROM adults", "--"},                  // a view
        {"SELECT p.name, q.name FROM people p JOIN people q ON p.id = q.id + 1", "--"},
        {"SELECT name FROM (SELECT name FROM people)", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto rs = open(c.sql);
        std::string got;
        for (int i = 0; i < rs->Fields().Count(); ++i)
            got += (rs->Fields().Item(i).Attributes() & adFldUpdatable) ? 'u' : '-';
        EXPECT_EQ(got, c.updatable);
    }
    auto rs = open("SELECT name, age, age * 2 AS twice FROM people");
    EXPECT_EQ(rs->Fields().Item("name").Attributes() & adFldIsNullable, 0);
    EXPECT_NE(rs->Fields().Item("age").Attributes() & adFldIsNullable, 0);
    // A computed field still gets a type: age * 2 gives 3, the code an INTEGER column has.
    EXPECT_EQ(rs->Fields().Item("twice").Type(), 3);
    // The refusal comes from SetValue itself, without waiting for Update.
    EXPECT_THAT(errorOf([&] { rs->Fields().Item("twice").SetValue("4"); }),
                HasSubstr("'twice' cannot be changed: it is computed"));

    Recordset readOnly;
    // The same column is updatable under the helper's lock, so the bit depends on the lock as well
    // as on the column.
    readOnly.Open("SELECT * FROM people", connection, 3, adLockReadOnly, -1);
    EXPECT_EQ(readOnly.Fields().Item("name").Attributes() & adFldUpdatable, 0);
}

TEST_F(RecordsetTest, ValuesReadAsTextsInTheLocalesForm)
{
    auto rs = open("SELECT name, age, height, born, member, note FROM people");
    rs->MoveFirst();
    rs->MoveNext();  // Bob
    EXPECT_EQ(rs->Fields().Item("born").Value(), "12/31/1999 1:45:10 PM");
    EXPECT_EQ(rs->Fields().Item("height").Value(), "1.8");
    EXPECT_EQ(rs->Fields().Item("member").Value(), "False");
    // A Null reads as an empty text, so IsNull is needed to tell it from a text that really is
    // empty.
    EXPECT_EQ(rs->Fields().Item("note").Value(), "");
    EXPECT_TRUE(rs->Fields().Item("note").IsNull());
    rs->MoveFirst();  // Ann: a date at midnight has no time
    EXPECT_EQ(rs->Fields().Item("born").Value(), "4/5/1993");
    EXPECT_EQ(rs->Fields().Item("member").Value(), "True");

    LocaleFacts german;
    german.shortDatePattern = "dd.MM.yy";
    german.timePattern = "HH:mm:ss";
    german.decimalSeparator = ',';
    auto local = std::make_shared<Connection>();
    // The locale belongs to the connection, so the same file read through this one gives 1,8 where
    // the fixture's connection gives 1.8.
    local->SetLocale(german);
    local->Open(jetString(file));
    Recordset de;
    de.Open("SELECT height, born FROM people WHERE name = 'Bob'", local, 3, 3, -1);
    EXPECT_EQ(de.Fields().Item("height").Value(), "1,8");
    // A two-digit year pattern still writes four digits, so no century is lost.
    EXPECT_EQ(de.Fields().Item("born").Value(), "31.12.1999 13:45:10");
}

// Text gives Value's text without a string per read. Each view stays right while the other
// fields of the record are read (texts that outgrow their buffer on a later record included),
// and an edit in progress is read as the edit's text.
TEST_F(RecordsetTest, TextViewsStayRightWhileTheOtherFieldsOfTheRecordAreRead)
{
    auto rs = open("SELECT * FROM people ORDER BY [id]");
    Fields& fields = rs->Fields();
    const int count = fields.Count();
    for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {
        // The views are collected first and compared afterwards, in reverse field order, so that a
        // view has to survive reads of the other fields. A buffer shared between fields would show
        // up as one field holding another's text.
        std::vector<std::string_view> views;
        for (int f = 0; f < count; ++f)
            views.push_back(fields.Item(f).Text());
        for (int f = count - 1; f >= 0; --f) {
            EXPECT_EQ(fields.Item(f).Text(), fields.Item(f).Value());
            EXPECT_EQ(views[static_cast<std::size_t>(f)], fields.Item(f).Value()) << fields.Item(f).Name();
        }
    }
    rs->MoveFirst();
    rs->MoveNext();  // Bob
    // This view is taken before two other fields are edited and must still read as Bob's date
    // afterwards. CancelUpdate then puts age back to 25.
    const std::string_view born = fields.Item("born").Text();
    fields.Item("age").SetValue("26");
    fields.Item("note").SetValue("edited");
    EXPECT_EQ(fields.Item("age").Text(), "26");
    EXPECT_EQ(fields.Item("note").Text(), "edited");
    EXPECT_EQ(born, "12/31/1999 1:45:10 PM");
    rs->CancelUpdate();
    EXPECT_EQ(fields.Item("age").Text(), "25");
    rs->MoveLast();
    rs->MoveNext();
    EXPECT_THAT(errorOf([&] { (void)fields.Item("age").Text(); }), HasSubstr("no current record"));
}

// Typed values are the values held, of each kind, with no text made; an edit in progress is
// read as typed too.
TEST_F(RecordsetTest, TypedValuesAreTheHeldValuesOfEachKind)
{
    auto rs = open("SELECT name, age, height, born, member, note FROM people");
    rs->MoveFirst();
    rs->MoveNext();  // Bob
    using Kind = TypedValue::Kind;
    struct Case {
        const char* field;
        Kind kind;
        std::int64_t integer;
        double real;
        std::string bytes;
    };
    // The members that do not belong to a value's kind stay zero or empty. Bob's member is False
    // and is held as Integer 0, his note is Null, and the two differ in kind alone.
    const Case cases[] = {
        {"name", Kind::Text, 0, 0, "Bob"},
        {"age", Kind::Integer, 25, 0, ""},
        {"height", Kind::Real, 0, 1.8, ""},
        {"born", Kind::Date, secondsFromCivil({1999, 12, 31, 13, 45, 10}), 0, ""},
        {"member", Kind::Integer, 0, 0, ""},
        {"note", Kind::Null, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const TypedValue v = rs->Fields().Item(c.field).Typed();
        EXPECT_EQ(v.kind, c.kind) << c.field;
        EXPECT_EQ(v.integer, c.integer) << c.field;
        EXPECT_DOUBLE_EQ(v.real, c.real) << c.field;
        EXPECT_EQ(std::string(v.bytes), c.bytes) << c.field;
    }
    // An edit given as the text 26 reads back as the integer 26 before any Update.
    rs->Fields().Item("age").SetValue("26");
    EXPECT_EQ(rs->Fields().Item("age").Typed().integer, 26);
    rs->CancelUpdate();
    EXPECT_EQ(rs->Fields().Item("age").Typed().integer, 25);
    rs->MoveLast();
    rs->MoveNext();
    EXPECT_THAT(errorOf([&] { (void)rs->Fields().Item("age").Typed(); }), HasSubstr("age"));
}

// A key read by SnapshotTexts names the record as it was: a later change, a requery and
// closing the recordset leave its texts readable and unchanged.
TEST_F(RecordsetTest, SnapshotTextsReadKeysAsTheyWereAfterChangesAndClosing)
{
    auto rs = open("SELECT name, age, born FROM people", adUseClient);
    const SnapshotTexts texts(*rs);
    // KeyAtPosition counts from 0, unlike AbsolutePosition, so 1 is the second record, Bob.
    const std::uint64_t bob = SnapshotTexts::KeyAtPosition(*rs, 1);
    const auto read = [&](std::uint64_t key) {
        std::string out;
        // AppendFields runs the texts together and records one end per field, so the size of ends
        // shows how many fields were written.
        std::vector<std::size_t> ends;
        texts.AppendFields(key, out, ends);
        std::string single;
        texts.AppendField(key, 1, single);
        return out + "|" + std::to_string(ends.size()) + "|" + single;
    };
    const std::string before = read(bob);
    // Bob, 25 and the date follow one another without a separator; then come the count of three
    // ends and field 1, the age, read alone.
    EXPECT_EQ(before, "Bob2512/31/1999 1:45:10 PM|3|25");
    rs->MoveFirst();
    rs->MoveNext();
    rs->Fields().Item("age").SetValue("70");
    rs->Update();
    EXPECT_EQ(read(bob), before);
    // The position now yields another key: the old one still reads 25 while this one reads 70.
    EXPECT_EQ(read(SnapshotTexts::KeyAtPosition(*rs, 1)), "Bob7012/31/1999 1:45:10 PM|3|70");
    rs->Requery();
    EXPECT_EQ(read(bob), before);
    rs->Close();
    EXPECT_EQ(read(bob), before);
    // A key taken earlier stays readable after Close, but getting a new key needs an open
    // recordset.
    EXPECT_THAT(errorOf([&] { (void)SnapshotTexts::KeyAtPosition(*rs, 0); }), HasSubstr("closed"));
}

TEST_F(RecordsetTest, ARecordTextReaderGivesTheTextsOfTheCurrentOrderWithoutMovingTheRecordset)
{
    auto rs = open("SELECT name, age, height, born, member, note FROM people", adUseClient);
    rs->SetSort("[age] Desc");
    // SetSort leaves the recordset on record 1, so two steps bring it to 3. Standing away from the
    // start lets the later check notice a reader that moves the recordset.
    rs->MoveNext();
    rs->MoveNext();
    const long long before = rs->AbsolutePosition();

    RecordTextReader reader(*rs);
    ASSERT_EQ(reader.RecordCount(), rs->RecordCount());
    std::vector<std::string> expected;
    for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) {
        std::string texts;
        for (int f = 0; f < rs->Fields().Count(); ++f)
            texts += rs->Fields().Item(f).Value() + "|";
        expected.push_back(texts);
    }
    // The walk above ended at EOF, so the position is put back before the reader is used.
    rs->SetAbsolutePosition(before);
    for (long long p = 0; p < reader.RecordCount(); ++p) {
        std::string out = "kept:";
        std::vector<std::size_t> ends;
        reader.Append(p, out, ends);
        // Ends are offsets into the whole string, with the text already there counted in. The
        // first record by age is Cid: "kept:" takes 5 letters and the first end is 8, so the name
        // is out.substr(5, 3).
        ASSERT_EQ(ends.size(), 6u);
        std::string texts;
        std::size_t begin = 5;  // after what was there
        for (std::size_t end : ends) {
            texts += out.substr(begin, end - begin) + "|";
            begin = end;
        }
        EXPECT_EQ(out.substr(0, 5), "kept:");
        EXPECT_EQ(texts, expected[static_cast<std::size_t>(p)]) << "position " << p;
    }
    EXPECT_EQ(rs->AbsolutePosition(), before);
    std::string out;
    std::vector<std::size_t> ends;
    // Positions count from 0 in the call but from 1 in the message, so passing 5 with five records
    // is reported as position 6 of 5.
    EXPECT_EQ(errorOf([&] { reader.Append(reader.RecordCount(), out, ends); }),
              "There is no record at position 6 of 5.");
}

TEST_F(RecordsetTest, SortOrdersAClientCursorAndIsRefusedOnAServerCursor)
{
    auto rs = open("SELECT * FROM people", adUseClient);
    EXPECT_EQ(rs->CursorLocation(), adUseClient);
    struct Case {
        std::string sort;
        std::string names;
    };
    // Bob and Dee tie on age and keep the query's order for Asc and Desc alike, as a descending
    // sort does not reverse ties; adding [name] Desc puts Dee first. An empty sort brings back the
    // query's order.
    const Case cases[] = {
        {"[age] Asc", "Bob,Dee,Ann,Eve,Cid"},
        {"[age] Desc", "Cid,Eve,Ann,Bob,Dee"},
        {"[age] Asc, [name] Desc", "Dee,Bob,Ann,Eve,Cid"},
        {"height", "Cid,Dee,Ann,Eve,Bob"},  // nulls first
        {"[born] DESC", "Dee,Bob,Ann,Eve,Cid"},
        {"", "Ann,Bob,Cid,Dee,Eve"},
        {"[note] asc", "Bob,Eve,Ann,Dee,Cid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort);
        rs->SetSort(c.sort);
        EXPECT_EQ(rs->Sort(), c.sort);
        EXPECT_EQ(rs->AbsolutePosition(), 1);
        EXPECT_EQ(column(*rs, "name"), c.names);
    }
    EXPECT_THAT(errorOf([&] { rs->SetSort("[shoe] Asc"); }), HasSubstr("names the field 'shoe'"));
    EXPECT_THAT(errorOf([&] { rs->SetSort("[age] Upwards"); }), HasSubstr("is not understood"));
    // A sort that is refused leaves the last good one in place.
    EXPECT_EQ(rs->Sort(), "[note] asc");

    auto server = open("SELECT * FROM people", adUseServer);
    EXPECT_EQ(errorOf([&] { server->SetSort("[age] Asc"); }),
              "Sorting needs a client-side cursor (CursorLocation 3); this recordset uses a server-side cursor.");
}

// Keys that share their first sixteen letters, numbers beyond a double's whole-number range,
// reals between whole numbers, nulls, texts and bytes in one column: the sort orders them as
// Find compares them, and records with equal keys keep the source's order either way.
TEST_F(RecordsetTest, SortOrdersMixedAndLongKeysExactlyAndStably)
{
    // k has no declared type, so SQLite keeps each value in the kind it was written.
    // 9007199254740993 is 2 to the 53rd plus 1, which a double cannot hold: compared as doubles it
    // would equal big and, being inserted earlier, come out ahead of it.
    runSql(file, R"sql(
        CREATE TABLE mixed (id INTEGER PRIMARY KEY, tag TEXT, k);
        INSERT INTO mixed (tag, k) VALUES
          ('text-long-a', 'customer 1234567a'), ('big+1', 9007199254740993), ('null', NULL),
          ('text-long-B', 'Customer 1234567B'), ('bytes', X'00FF'), ('minus', -5), ('two-half', 2.5),
          ('text-long-a-upper', 'CUSTOMER 1234567A'), ('big', 9007199254740992), ('three', 3),
          ('text-short', 'cust'), ('text-empty', ''), ('two', 2), ('text-longer-a', 'customer 1234567ab'),
          ('minus-real', -5.5), ('null2', NULL);
    )sql");
    auto rs = open("SELECT * FROM mixed", adUseClient);
    // text-long-a and text-long-a-upper differ only in case and count as equal, as do the two
    // nulls, so each pair keeps its insertion order in Asc and Desc alike. With [tag] Desc as the
    // second key both pairs turn round.
    const struct {
        std::string sort;
        std::string tags;
    } cases[] = {
        {"[k] Asc", "null,null2,minus-real,minus,two,two-half,three,big,big+1,text-empty,text-short,text-long-a,"
                    "text-long-a-upper,text-longer-a,text-long-B,bytes"},
        {"[k] Desc", "bytes,text-long-B,text-longer-a,text-long-a,text-long-a-upper,text-short,text-empty,big+1,big,"
                     "three,two-half,two,minus,minus-real,null,null2"},
        {"[k] Asc, [tag] Desc", "null2,null,minus-real,minus,two,two-half,three,big,big+1,text-empty,text-short,"
                                "text-long-a-upper,text-long-a,text-longer-a,text-long-B,bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sort);
        rs->SetSort(c.sort);
        EXPECT_EQ(column(*rs, "tag"), c.tags);
    }
}

TEST_F(RecordsetTest, CursorLocationComesFromTheConnectionUnlessSet)
{
    auto client = openConnection(file, adUseClient);
    Recordset inherited;
    inherited.Open("SELECT * FROM people", client);
    EXPECT_EQ(inherited.CursorLocation(), adUseClient);
    Recordset own;
    // A location set on the recordset before Open wins over the connection's.
    own.SetCursorLocation(adUseServer);
    own.Open("SELECT * FROM people", client);
    EXPECT_EQ(own.CursorLocation(), adUseServer);
    // 3 is a valid location, so this refusal is about the recordset being open. 7 is refused on a
    // closed recordset because the value itself is unknown.
    EXPECT_THAT(errorOf([&] { own.SetCursorLocation(3); }), HasSubstr("cannot be changed"));
    EXPECT_THAT(errorOf([] { Recordset r; r.SetCursorLocation(7); }), HasSubstr("7 is not known"));
}

TEST_F(RecordsetTest, ADisconnectedRecordsetKeepsItsRowsMovesAndSorts)
{
    Recordset rs;
    rs.SetCursorLocation(adUseClient);
    rs.Open("SELECT name, age FROM people", jetString(file), 3, 3, -1);
    EXPECT_EQ(rs.ActiveConnection(), "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";");
    // From here on the recordset has just its snapshot: moving and sorting go on, while editing
    // and Requery, which need a connection, throw.
    rs.SetActiveConnection(nullptr);
    EXPECT_EQ(rs.ActiveConnection(), "");
    EXPECT_EQ(rs.State(), adStateOpen);
    runSql(file, "DELETE FROM people");  // the file changes; the snapshot does not
    EXPECT_EQ(rs.RecordCount(), 5);
    rs.SetSort("[age] Desc");
    EXPECT_EQ(column(rs, "name"), "Cid,Eve,Ann,Bob,Dee");
    rs.MoveFirst();
    EXPECT_THAT(errorOf([&] { rs.Fields().Item("age").SetValue("1"); }), HasSubstr("not connected"));
    EXPECT_THAT(errorOf([&] { rs.Requery(); }), HasSubstr("not connected"));

    auto server = open("SELECT * FROM people", adUseServer);
    EXPECT_THAT(errorOf([&] { server->SetActiveConnection(nullptr); }), HasSubstr("only a client-side cursor"));
}

TEST_F(RecordsetTest, OpeningFailsClearlyOnBadSources)
{
    // One recordset serves for the failures and for the good Open at the end, which shows that a
    // failed Open leaves it closed and ready to be opened again.
    Recordset rs;
    EXPECT_EQ(errorOf([&] { rs.Open("SELECT * FROM [nobody]", connection); }),
              "The table 'nobody' does not exist in the file '" + file + "'.");
    EXPECT_THAT(errorOf([&] { rs.Open("SELECT FROM WHERE", connection); }), HasSubstr("not correct"));
    EXPECT_THAT(errorOf([&] { rs.Open("", connection); }), HasSubstr("no SQL statement"));
    EXPECT_THAT(errorOf([&] { rs.Open("DELETE FROM people", connection); }), HasSubstr("returns no records"));
    EXPECT_THAT(errorOf([&] { rs.Open("SELECT 1", std::shared_ptr<Connection>{}); }), HasSubstr("no connection"));
    EXPECT_EQ(rs.State(), adStateClosed);
    // The DELETE has to be refused before it runs, not after: all five people are still there.
    EXPECT_EQ(queryOne(file, "SELECT count(*) FROM people"), "5");
    // A bare table name opens the table.
    rs.Open("people", connection);
    EXPECT_EQ(rs.RecordCount(), 5);
}

TEST_F(RecordsetTest, OptionsTellATableNameFromAStatement)
{
    // A name with a blank is no statement: only the options can say it names a table.
    runSql(file, "CREATE TABLE [order lines] (id INTEGER PRIMARY KEY, item TEXT);"
                 "INSERT INTO [order lines] (item) VALUES ('nails'), ('screws');");
    Recordset lines;
    lines.Open("order lines", connection, 3, 3, adCmdTable);
    EXPECT_EQ(lines.Source(), "order lines");
    EXPECT_EQ(column(lines, "item"), "nails,screws");
    // Read whole, its rows are still those of the table: they can be changed and requeried.
    lines.MoveFirst();
    lines.Fields().Item("item").SetValue("bolts");
    lines.Update();
    // Requery reads the table again, so the bolts seen next come from the file and not from the
    // edited snapshot.
    lines.Requery();
    EXPECT_EQ(column(lines, "item"), "bolts,screws");
    EXPECT_EQ(queryOne(file, "SELECT item FROM [order lines] WHERE id = 1"), "bolts");

    Recordset view;
    view.Open("adults", connection, 3, 3, adCmdTable);
    EXPECT_EQ(column(view, "name"), "Ann,Cid,Eve");

    struct Refused {
        std::string source;
        int options;
        std::string error;
    };
    // people does exist, so its refusal comes from the options value alone.
    const Refused refused[] = {
        {"nobody", adCmdTable, "The table 'nobody' does not exist"},
        {"a]b", adCmdTable, "'a]b' holds the character ']'"},
        {" ", adCmdTable, "no table name was given"},
        {"people", 4, "cannot be opened with the options 4"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.source);
        Recordset rs;
        // Each source is tried on an open connection and on a connection string, as Open takes
        // either and both have to fail alike.
        EXPECT_THAT(errorOf([&] { rs.Open(r.source, connection, 3, 3, r.options); }), HasSubstr(r.error));
        EXPECT_THAT(errorOf([&] { rs.Open(r.source, jetString(file), 3, 3, r.options); }), HasSubstr(r.error));
        EXPECT_EQ(rs.State(), adStateClosed);
    }
}

} // namespace
} // namespace tamsel::data::test
