// Access SQL run over a Jet file this test makes: statements in, rows out. Every expected
// value was worked out by hand from the fixture below and Access's rules, not by running
// the translator.
#include "DataTestSupport.h"

#include "platform/data/JetStorage.h"
#include "platform/data/SavedQueries.h"
#include "platform/data/SqliteSupport.h"

#include <gmock/gmock.h>

#include <charconv>
#include <map>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// Orders:  Id Customer City    Placed               Total      Qty Paid Note
//          1  Ann      Oslo    2020-01-03 10:30:00  10.10      3   yes  rush
//          2  bob      Bergen  2020-12-31 23:59:59  0.20       5   no   (null)
//          3  Cid      Oslo    2021-01-01 00:00:00  0.70       2   yes  50% off
//          4  Dee      (null)  2019-06-15 12:00:00  1234.5678  7   no   a*b
// Cities:  Name Country: Oslo NO, Bergen NO, Paris FR
void makeShop(const std::string& file)
{
    // The file has to exist before a connection can open it. The connection is a local that leaves
    // scope when this function returns, so the tests read the shop through storages of their own.
    createJetDatabase(file);
    auto connection = openConnection(file);
    connection->Execute("CREATE TABLE Orders (Id LONG, Customer TEXT(40), City TEXT(40), Placed DATETIME, "
                        "Total CURRENCY, Qty LONG, Paid YESNO, Note TEXT(40))");
    connection->Execute("CREATE TABLE Cities (Name TEXT(40), Country TEXT(2))");
    // Each row lists its values in the column order of CREATE TABLE. std::monostate stands for
    // Null and YESNO goes in as 1 or 0. The dates of rows 2 and 3 are one second apart across a
    // year's end, and 1234.5678 uses all four decimal places of CURRENCY. Changing a value here
    // changes expected rows throughout the tests.
    const std::vector<Parameters> orders = {
        {std::int64_t{1}, std::string("Ann"), std::string("Oslo"), std::string("2020-01-03 10:30:00"), 10.10,
         std::int64_t{3}, std::int64_t{1}, std::string("rush")},
        {std::int64_t{2}, std::string("bob"), std::string("Bergen"), std::string("2020-12-31 23:59:59"), 0.20,
         std::int64_t{5}, std::int64_t{0}, std::monostate{}},
        {std::int64_t{3}, std::string("Cid"), std::string("Oslo"), std::string("2021-01-01 00:00:00"), 0.70,
         std::int64_t{2}, std::int64_t{1}, std::string("50% off")},
        {std::int64_t{4}, std::string("Dee"), std::monostate{}, std::string("2019-06-15 12:00:00"), 1234.5678,
         std::int64_t{7}, std::int64_t{0}, std::string("a*b")},
    };
    // INSERT names no columns, so the eight placeholders are filled purely by position; a new
    // column needs a new placeholder and a new value in each row.
    for (const Parameters& row : orders)
        connection->Execute("INSERT INTO Orders VALUES (?, ?, ?, ?, ?, ?, ?, ?)", row);
    // The first element is written as std::pair to fix the list's type as a pair of const char*;
    // the bare braces after it convert to that type. Paris matches no order, which gives the union
    // test a name that only Cities can supply.
    for (const auto& [name, country] : {std::pair{"Oslo", "NO"}, {"Bergen", "NO"}, {"Paris", "FR"}})
        connection->Execute("INSERT INTO Cities VALUES (?, ?)", {std::string(name), std::string(country)});
}

// Prints a value by the type SQLite reports for that cell in the current row, not by the column's
// declared type, so the expected strings also show whether a result came back as a number, text or
// Null.
std::string cellText(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    // A marker of its own keeps Null apart from empty text: Nz(Note) on a Null note is expected as
    // nothing between two bars, Note itself as <null>.
    case SQLITE_NULL: return "<null>";
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: {
        char text[40];
        // to_chars without a precision writes the shortest digits that read back as the same
        // double, whatever the locale. A sum of exactly 11.0 prints as "11", but one that is off
        // by a rounding error shows its long tail and fails the comparison. Such text needs at
        // most 24 characters, so 40 are enough.
        const auto end = std::to_chars(text, text + sizeof text, sqlite3_column_double(statement, column)).ptr;
        return std::string(text, end);
    }
    // SQLite owns this pointer and may drop it at the next step, so the text is copied into the
    // returned string at once.
    default: return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    }
}

// Rows as "a|b;c|d"; the column names as "x,y" in names.
std::string rowsOf(Storage& storage, const AccessSqlStatement& prepared, const std::vector<std::string>& values,
                   std::string* names = nullptr)
{
    // Preparing can throw, and that happens before names is touched, so after a failure names
    // still holds what the caller had in it.
    Statement statement(storage.connection(), prepared.sql, storage.path());
    // SQLite numbers its parameters from 1, hence i + 1. The values are handed over as strings
    // even where the query compares them with a number or a date.
    for (std::size_t i = 0; i < values.size(); ++i)
        statement.bind(int(i + 1), values[i]);
    // Column names are known once the statement is prepared, so they are read before the first
    // step and are filled in even when the query gives no rows.
    if (names) {
        names->clear();
        for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
            *names += (i ? "," : "") + std::string(sqlite3_column_name(statement.get(), i));
    }
    std::string out;
    // A flag is used rather than a test for empty output, because a first row holding one empty
    // text leaves out empty and would lose the separator before the second row.
    bool first = true;
    // Rows are joined in the order they arrive and nothing is sorted here. A case with several
    // rows and no ORDER BY therefore also checks the order the engine yields.
    while (statement.step()) {
        out += first ? "" : ";";
        first = false;
        for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
            out += (i ? "|" : "") + cellText(statement.get(), i);
    }
    return out;
}

// Fixture that builds the shop file once for a suite and opens a storage on it for each test.
// Tests of a suite share the file, so a test that changed its rows would upset the ones after it.
// SavedQueriesTest inherits the static set-up as well, so googletest runs it again for that suite
// and it gets a file of its own.
class AccessSql : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TempFolder();
        makeShop(folder_->file("shop.mdb"));
    }
    static void TearDownTestSuite()
    {
        // By now the test objects are gone, and their storages with them, so nothing of the
        // fixture still holds the file. The pointer is cleared because a later suite derived from
        // this fixture fills it again.
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override { storage_ = openJetStorage(folder_->file("shop.mdb"), {}); }

    // The rows of an Access SQL statement, or "error: ..." when it is refused or fails.
    std::string run(const std::string& accessSql, const std::vector<std::string>& values = {},
                    std::string* names = nullptr)
    {
        // The try block covers both translating and stepping, so a statement refused up front and
        // one that fails while rows are read, whichever it is, end up as the same kind of text.
        // That lets a refusal sit in the case tables beside ordinary results.
        try {
            // accessSqlStatement gets the values through a pointer to this copy; rowsOf then binds
            // the original strings by position.
            Parameters bound(values.begin(), values.end());
            const auto prepared = storage_->accessSqlStatement(accessSql, &bound);
            // An empty result differs from an exception: it is what comes back for text not
            // accepted as one Access SQL statement, such as "SELECT 1; SELECT 2" or an unclosed
            // quote. A recognised statement that cannot run throws with its reason.
            if (!prepared)
                return "error: not Access SQL";
            return rowsOf(*storage_, *prepared, values, names);
        } catch (const std::exception& failure) {
            return std::string("error: ") + failure.what();
        }
    }

    // Static because the suite's set-up and tear-down are static and run without a test object.
    static TempFolder* folder_;
    std::unique_ptr<Storage> storage_;
};

TempFolder* AccessSql::folder_ = nullptr;

// One line of a case table. It stays an aggregate so that a case can be written as two strings in
// braces, with the parameter values added only where the SQL asks for some.
struct Case {
    const char* sql;
    const char* rows;                 // "error: <part of the message>" for a refusal
    std::vector<std::string> values = {};
};

// The cases are run through a callback because run() is a protected member of the fixture: a
// lambda made in a test body can call it, this free function cannot.
void expectCases(AccessSql& test, const std::vector<Case>& cases,
                 const std::function<std::string(const Case&)>& runCase)
{
    (void)test;
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and streaming c.sql
    // tells which line of the table failed.
    for (const Case& c : cases) {
        const std::string got = runCase(c);
        const std::string wanted = c.rows;
        // rfind with position 0 is a starts-with test. The 7 characters of "error: " are then cut
        // off and the rest is looked for anywhere in the result, so "error: overflow" asks for
        // "overflow" and leaves the other wording of the message free.
        if (wanted.rfind("error: ", 0) == 0)
            EXPECT_THAT(got, HasSubstr(wanted.substr(7))) << c.sql;
        else
            EXPECT_EQ(got, wanted) << c.sql;
    }
}

TEST_F(AccessSql, ClausesAndOperatorsGiveAccessResults)
{
    // Worked totals: Qty is 3, 5, 2, 7 with mean 4.25 and squared deviations adding to 14.75, so
    // VarP is 14.75 / 4 = 3.6875 and Var 14.75 / 3 = 4.916667. Avg(Total) is 1245.5678 / 4 =
    // 311.39195, kept to four places as 311.392. In the crosstab with Avg(Qty) > 3, Oslo averages
    // 2.5 and drops out, yet its heading for Paid = 1 stays and Bergen shows 0 under it. With Qty
    // > 2 And Sum(Qty) < 7, Oslo's row of 2 goes before grouping, leaving the sum 3.
    const std::vector<Case> cases = {
        // select, distinct, distinctrow, top
        {"SELECT Customer FROM Orders WHERE City = \"Oslo\" ORDER BY Id", "Ann;Cid"},
        {"SELECT DISTINCT City FROM Orders WHERE City Is Not Null ORDER BY City", "Bergen;Oslo"},
        {"SELECT DISTINCTROW City FROM Orders ORDER BY Id", "Oslo;Bergen;Oslo;<null>"},
        {"SELECT TOP 2 Id FROM Orders ORDER BY Total DESC", "4;1"},
        {"SELECT TOP 50 PERCENT Id FROM Orders ORDER BY Id", "1;2"},
        {"SELECT TOP 30 PERCENT Id FROM Orders ORDER BY Id DESC", "4;3"},
        // joins, nested as Access writes them
        {"SELECT Orders.Id, Cities.Country FROM Orders LEFT JOIN Cities ON Orders.City = Cities.Name ORDER BY Orders.Id",
         "1|NO;2|NO;3|NO;4|<null>"},
        {"SELECT o.Id, c.Country, p.Name FROM (Orders AS o INNER JOIN Cities AS c ON o.City = c.Name) "
         "LEFT JOIN Cities AS p ON (c.Country = p.Country AND p.Name <> c.Name) ORDER BY o.Id",
         "1|NO|Bergen;2|NO|Oslo;3|NO|Bergen"},
        {"SELECT Orders.Id FROM Orders, Cities WHERE Orders.City = Cities.Name AND Cities.Country = 'NO' ORDER BY 1",
         "1;2;3"},
        // unions
        {"SELECT Name FROM Cities WHERE Country = \"FR\" UNION SELECT City FROM Orders WHERE Id = 1 ORDER BY Name",
         "Oslo;Paris"},
        {"SELECT City FROM Orders WHERE Id <= 2 UNION ALL SELECT City FROM Orders WHERE Id = 1 ORDER BY 1",
         "Bergen;Oslo;Oslo"},
        // literals, quotes, references
        {"SELECT \"it's\", 'say \"hi\"', \"a\"\"b\"", "it's|say \"hi\"|a\"b"},
        {"SELECT [Orders].[Customer], Orders!City FROM Orders WHERE Id = 1", "Ann|Oslo"},
        {"SELECT Id FROM Orders WHERE Paid = True ORDER BY Id", "1;3"},
        {"SELECT Id FROM Orders WHERE Paid = No ORDER BY Id", "2;4"},
        {"SELECT Id FROM Orders WHERE Placed < #1/1/2020#", "4"},
        {"SELECT Id FROM Orders WHERE Placed = #1/3/2020 10:30:00 AM#", "1"},
        {"SELECT Id FROM Orders WHERE Placed > #2020-12-31# ORDER BY Id", "2;3"},
        // operators and their precedence
        {"SELECT 7 Mod 3, -7 Mod 3, 7.5 Mod 2, 7 \\ 2, -7 \\ 2, 2 ^ 10, 2 ^ -1, -2 ^ 2, 7 / 2",
         "1|-1|0|3|-3|1024|0.5|-4|3.5"},
        {"SELECT 1 + 2 * 3, (1 + 2) * 3, 2 * 3 Mod 4, 10 - 2 - 3, 2 ^ 3 ^ 2, \"a\" & 1 + 2, 5 > 3 = True",
         "7|9|2|5|64|a3|1"},
        {"SELECT Not 1 = 2, 1 = 1 And Not 2 = 3 Or False, True Xor True, False Imp Null, Null Eqv True",
         "1|1|0|1|<null>"},
        {"SELECT Customer & \" (\" & City & \")\" FROM Orders WHERE Id IN (1, 4) ORDER BY Id", "Ann (Oslo);Dee ()"},
        {"SELECT Customer + Note, Qty + 1 FROM Orders WHERE Id IN (1, 2) ORDER BY Id", "Annrush|4;<null>|6"},
        {"SELECT Id FROM Orders WHERE Total Between 0.2 And 10.1 ORDER BY Id", "1;2;3"},
        {"SELECT Id FROM Orders WHERE Total Not Between 0.2 And 10.1", "4"},
        {"SELECT Id FROM Orders WHERE Id Not In (1, 2) ORDER BY Id", "3;4"},
        {"SELECT Id FROM Orders WHERE Note Is Null", "2"},
        {"SELECT Id FROM Orders WHERE Id IN (SELECT Id FROM Orders WHERE Qty > 4) ORDER BY Id", "2;4"},
        {"SELECT Id FROM Orders AS o WHERE Exists (SELECT * FROM Cities WHERE Name = o.City AND Country = 'NO') "
         "ORDER BY Id",
         "1;2;3"},
        // Like: * ? # [list] [!list], letter case ignored, % and _ are plain characters
        {"SELECT Id FROM Orders WHERE Customer Like \"?o*\"", "2"},
        {"SELECT Id FROM Orders WHERE Customer Like \"[A-C]*\" ORDER BY Id", "1;2;3"},
        {"SELECT Id FROM Orders WHERE Customer Like \"[!A-C]*\"", "4"},
        {"SELECT Id FROM Orders WHERE Note Like \"50%*\"", "3"},
        {"SELECT Id FROM Orders WHERE Note Like \"#0*\"", "3"},
        {"SELECT Id FROM Orders WHERE Note Like \"a[*]b\"", "4"},
        {"SELECT Id FROM Orders WHERE Note Not Like \"*u*\" ORDER BY Id", "3;4"},
        // aliases used later in the same query; ORDER BY aliases and positions
        {"SELECT Qty * 2 AS Twice, Twice + 1 AS More FROM Orders WHERE Id = 1", "6|7"},
        {"SELECT Id, Qty * 10 AS Big FROM Orders WHERE Big > 40 ORDER BY Id", "2|50;4|70"},
        {"SELECT Customer AS Who, Qty FROM Orders ORDER BY 2 DESC", "Dee|7;bob|5;Ann|3;Cid|2"},
        {"SELECT Customer AS Who FROM Orders ORDER BY Who", "Ann;bob;Cid;Dee"},
        // aggregates
        {"SELECT City, Count(*), Sum(Qty), Min(Id), Max(Total), Avg(Qty) FROM Orders GROUP BY City "
         "HAVING Count(*) >= 1 ORDER BY City",
         "<null>|1|7|4|1234.5678|7;Bergen|1|5|2|0.2|5;Oslo|2|5|1|10.1|2.5"},
        {"SELECT City, Count(Note) FROM Orders GROUP BY City HAVING Sum(Qty) > 5", "<null>|1"},
        {"SELECT First(Customer), Last(Customer) FROM Orders", "Ann|Dee"},
        {"SELECT Round(StDev(Qty), 6), Round(StDevP(Qty), 6), Round(Var(Qty), 6), VarP(Qty) FROM Orders",
         "2.217356|1.920286|4.916667|3.6875"},
        {"SELECT StDev(Qty), Var(Qty), VarP(Qty) FROM Orders WHERE Id = 1", "<null>|<null>|0"},
        // currency stays exact: 10.10 + 0.20 + 0.70, and 64 times 0.1
        {"SELECT Sum(Total) FROM Orders WHERE Id <= 3", "11"},
        {"SELECT Sum(CCur(0.1)) FROM Orders AS a, Orders AS b, Orders AS c", "6.4"},
        {"SELECT Avg(Total) FROM Orders", "311.392"},
        {"SELECT Sum(Total) FROM Orders WHERE Id > 10", "<null>"},
        // crosstabs: headings read from the data in order, or as listed
        {"TRANSFORM Sum(Qty) SELECT City FROM Orders WHERE City Is Not Null GROUP BY City PIVOT Paid",
         "Bergen|5|<null>;Oslo|<null>|5"},
        {"TRANSFORM Count(Id) SELECT City FROM Orders WHERE City Is Not Null GROUP BY City "
         "PIVOT Year(Placed) IN (2021, 2020, 1999)",
         "Bergen|0|1|0;Oslo|1|1|0"},
        {"TRANSFORM Sum(Total) AS Money SELECT Country FROM Orders INNER JOIN Cities ON Orders.City = Cities.Name "
         "GROUP BY Country PIVOT Format(Placed, \"yyyy\")",
         "NO|10.3|0.7"},
        // a criterion on a totals column, filed with the row criteria as Access's designer
        // saves it, holds for the groups; the headings still come from the rows
        {"TRANSFORM Count(Id) SELECT City, Avg(Qty) FROM Orders WHERE City Is Not Null And Avg(Qty) > 3 "
         "GROUP BY City PIVOT Paid",
         "Bergen|5|1|0"},
        {"SELECT City, Sum(Qty) FROM Orders WHERE Qty > 2 And Sum(Qty) < 7 GROUP BY City HAVING Count(*) = 1 ORDER BY City",
         "Bergen|5;Oslo|3"},
        {"SELECT Id FROM Orders WHERE Max(Qty) > 3", "error: WHERE clause uses the aggregate function Max()"},
        // parameters: declared, undeclared, form references; values bound in order
        {"PARAMETERS [Which City] Text(40); SELECT Id FROM Orders WHERE City = [Which City] ORDER BY Id", "1;3",
         {"oslo"}},
        {"SELECT Id FROM Orders WHERE Qty > [Min Qty] ORDER BY Id", "2;4", {"4"}},
        {"SELECT Id FROM Orders WHERE Id = [Forms]![Order Form]![Order Id]", "3", {"3"}},
        {"PARAMETERS [From] DateTime; SELECT Id FROM Orders WHERE Placed >= [From] ORDER BY Id", "2;3",
         {"12/31/2020"}},
        {"PARAMETERS [From] DateTime; SELECT Id FROM Orders WHERE Placed >= [From]", "error: not of the parameter's type",
         {"someday"}},
        // what cannot run, with what it is
        {"SELECT * FROM Orders IN 'other.mdb'", "error: another database file ('other.mdb')"},
        {"SELECT MyFunc(Id) FROM Orders", "error: 'MyFunc'"},
        {"SELECT Left(Customer) FROM Orders", "error: Left() takes 2 arguments, not 1"},
        {"SELECT * FROM Nowhere", "error: no table or query named 'Nowhere'"},
        {"SELECT Id INTO Copy FROM Orders", "error: make-table"},
        {"SELECT 1 / 0", "error: Division by zero"},
        {"SELECT 1; SELECT 2", "error: not Access SQL"},
        {"SELECT Id FROM Orders WHERE Note = \"open", "error: not Access SQL"},
    };
    expectCases(*this, cases, [&](const Case& c) { return run(c.sql, c.values); });
}

// Checks the naming rules through the names output of run(); the rows themselves are ignored. The
// string starts empty, so a statement that fails to prepare shows up as a mismatch.
TEST_F(AccessSql, ResultColumnsAreNamedAsAccessNamesThem)
{
    std::string names;
    run("SELECT Orders.Id, Cities.Name, Orders.City, Cities.*, Qty * 2, Sum(Qty) FROM Orders, Cities "
        "GROUP BY Orders.Id, Cities.Name, Orders.City, Cities.Country",
        {}, &names);
    // Name comes up twice, once listed and once through Cities.*, so both get the table prefix,
    // while Id, City and Country are unambiguous and go without. The unnamed expression Qty * 2
    // becomes Expr1000, and an unnamed aggregate is called after its function and column.
    EXPECT_EQ(names, "Id,Cities.Name,City,Cities.Name,Country,Expr1000,SumOfQty");
    // In a crosstab the pivoted values themselves become the column names, here 0 and 1 from Paid,
    // after the row heading City.
    run("TRANSFORM Sum(Qty) SELECT City FROM Orders WHERE City Is Not Null GROUP BY City PIVOT Paid", {}, &names);
    EXPECT_EQ(names, "City,0,1");
}

// Two roundings meet in this table. Conversions and Round take halves to the even neighbour:
// CInt(2.5) is 2, CCur(0.03125) is 312.5 ten-thousandths and becomes 0.0312, and CCur(0.09375) is
// 937.5 and becomes 0.0938. Format takes halves away from zero, so Format(2.5, "0") is 3. Range is
// checked after rounding: CByte(254.5) is 254, but 255.5 rounds to 256 and overflows.
TEST_F(AccessSql, FunctionsFollowAccess)
{
    // Dates count days from 1899-12-30: CDate(43831.5) is noon on 2020-01-01, and TimeSerial(25,
    // 0, 0) runs over into 1899-12-31 01:00. DateDiff with "ww" counts Sundays crossed, so
    // Saturday 1/2/2021 to Sunday 1/3/2021 gives 1, while "w" counts whole weeks, 14 days giving
    // 2. Replace with start 3 drops the text before it: "abcabc" is cut to "cabc" and becomes
    // "cac". The \xc3\xa9 pairs are one letter in UTF-8, so Len must count characters, not bytes,
    // to give 5.
    const std::vector<Case> cases = {
        // conversion: whole numbers round half to even; currency keeps four places
        {"SELECT CBool(\"Yes\"), CBool(0), CByte(254.5), CInt(2.5), CInt(3.5), CInt(-2.5), CLng(\"1,234\"), CDbl(\"1.5\")",
         "1|0|254|2|4|-2|1234|1.5"},
        {"SELECT CCur(0.03125), CCur(0.09375), CCur(\"12.34567\"), CCur(-0.03125)", "0.0312|0.0938|12.3457|-0.0312"},
        {"SELECT CStr(1.5), CStr(10), CDate(\"1/2/2020\"), CDate(43831.5), CVar(\"x\")",
         "1.5|10|2020-01-02 00:00:00|2020-01-01 12:00:00|x"},
        {"SELECT Val(\"  12.5abc\"), Val(\" 1 2 3\"), Val(\"&H1F\"), Val(\"abc\"), Str(5), Str(-5)",
         "12.5|123|31|0| 5|-5"},
        {"SELECT CInt(\"abc\")", "error: type mismatch"},
        {"SELECT CInt(40000)", "error: overflow"},
        {"SELECT CByte(255.5)", "error: overflow"},
        // Null goes through; Nz, IsNull, IIf and & handle it
        {"SELECT Left(Note, 2), Len(Note), Year(Note), CCur(Note), Round(Note, 1), Format(Note, \"0\"), Note + 1, "
         "Note & Note, \"a\" & Note, Nz(Note, \"none\"), Nz(Note), IsNull(Note), IIf(Note Is Null, \"yes\", \"no\") "
         "FROM Orders WHERE Id = 2",
         "<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|a|none||1|yes"},
        {"SELECT IIf(1 > 2, \"a\", \"b\"), Switch(False, 1, True, 2), Switch(False, 1), Choose(2, \"a\", \"b\", \"c\"), "
         "Choose(2.7, \"a\", \"b\"), Choose(5, \"a\")",
         "b|2|<null>|b|b|<null>"},
        {"SELECT IsNumeric(\"12\"), IsNumeric(\"x\"), IsNumeric(Null), IsDate(\"1/2/2020\"), IsDate(\"x\")", "1|0|0|1|0"},
        // text
        {"SELECT Left(\"Hello\", 2), Right(\"Hello\", 3), Mid(\"Hello\", 2, 3), Mid(\"Hello\", 4), Len(\"h\xc3\xa9llo\")",
         "He|llo|ell|lo|5"},
        {"SELECT InStr(\"Hello\", \"L\"), InStr(4, \"Hello\", \"l\"), InStr(1, \"Hello\", \"L\", 0), InStr(\"Hello\", Null), "
         "InStrRev(\"a-b-c\", \"-\")",
         "3|4|0|<null>|4"},
        {"SELECT UCase(\"h\xc3\xa9llo\"), LCase(\"ABC\"), \"[\" & Trim(\"  a  \") & \"]\", \"[\" & LTrim(\"  a  \") & \"]\", "
         "\"[\" & RTrim(\"  a  \") & \"]\", \"[\" & Space(3) & \"]\"",
         "H\xc3\x89LLO|abc|[a]|[a  ]|[  a]|[   ]"},
        {"SELECT String(3, \"x\"), String(2, 65), Replace(\"a.b.c\", \".\", \"-\"), Replace(\"aXbxc\", \"x\", \"-\"), "
         "Replace(\"abcabc\", \"b\", \"\", 3)",
         "xxx|AA|a-b-c|a-b-c|cac"},
        {"SELECT StrComp(\"a\", \"B\"), StrComp(\"a\", \"A\"), StrComp(\"a\", \"A\", 0), StrConv(\"hello wORLD\", 3), "
         "Asc(\"A\"), Chr(66)",
         "-1|0|1|Hello World|65|B"},
        {"SELECT Mid(\"Hello\", 0)", "error: invalid procedure call"},
        // math: Round is banker's
        {"SELECT Int(-2.5), Fix(-2.5), Round(2.5), Round(3.5), Round(-2.5), Round(0.125, 2), Round(0.375, 2), Round(7)",
         "-3|-2|2|4|-2|0.12|0.38|7"},
        {"SELECT Abs(-3), Sgn(-0.5), Sgn(0), Sqr(16), Exp(0), Log(1)", "3|-1|0|4|1|0"},
        {"SELECT Sqr(-1)", "error: invalid procedure call"},
        // dates
        {"SELECT Year(#3/4/2021#), Month(#3/4/2021#), Day(#3/4/2021#), Hour(#1/1/2020 1:02:03 PM#), "
         "Minute(#1/1/2020 1:02:03 PM#), Second(#1/1/2020 1:02:03 PM#)",
         "2021|3|4|13|2|3"},
        {"SELECT Weekday(#12/27/2020#), Weekday(#12/27/2020#, 2), DatePart(\"q\", #8/1/2020#), DatePart(\"y\", #2/1/2020#), "
         "DatePart(\"ww\", #1/1/2021#), DatePart(\"ww\", #1/3/2021#)",
         "1|7|3|32|1|2"},
        {"SELECT DateAdd(\"m\", 1, #1/31/2020#), DateAdd(\"yyyy\", 1, #2/29/2020#), DateAdd(\"d\", -1, #1/1/2020#), "
         "DateAdd(\"h\", 25, #1/1/2020#)",
         "2020-02-29 00:00:00|2021-02-28 00:00:00|2019-12-31 00:00:00|2020-01-02 01:00:00"},
        // DateDiff counts the boundaries crossed
        {"SELECT DateDiff(\"yyyy\", #12/31/2020#, #1/1/2021#), DateDiff(\"yyyy\", #1/1/2020#, #12/31/2020#), "
         "DateDiff(\"m\", #1/31/2020#, #2/1/2020#), DateDiff(\"q\", #3/31/2020#, #4/1/2020#), "
         "DateDiff(\"d\", #1/1/2020 11:00 PM#, #1/2/2020 1:00 AM#), DateDiff(\"d\", #1/2/2020#, #1/1/2020#)",
         "1|0|1|1|1|-1"},
        {"SELECT DateDiff(\"ww\", #1/2/2021#, #1/3/2021#), DateDiff(\"ww\", #1/3/2021#, #1/9/2021#), "
         "DateDiff(\"w\", #1/3/2021#, #1/9/2021#), DateDiff(\"w\", #1/1/2021#, #1/15/2021#), "
         "DateDiff(\"ww\", #1/3/2021#, #1/4/2021#, 2), DateDiff(\"h\", #1/1/2020 10:59 PM#, #1/1/2020 11:00 PM#)",
         "1|0|0|2|1|1"},
        {"SELECT DateDiff(\"x\", #1/1/2020#, #1/2/2020#)", "error: the interval 'x'"},
        {"SELECT DateSerial(2020, 13, 1), DateSerial(2020, 3, 0), DateSerial(99, 1, 1), DateValue(\"1/2/2020 3:04 PM\"), "
         "TimeSerial(25, 0, 0), TimeSerial(13, 5, 0)",
         "2021-01-01 00:00:00|2020-02-29 00:00:00|1999-01-01 00:00:00|2020-01-02 00:00:00|1899-12-31 01:00:00|"
         "1899-12-30 13:05:00"},
        {"SELECT MonthName(2), MonthName(2, True), WeekdayName(1), WeekdayName(1, True, 2), #1/31/2020# + 1, "
         "#1/2/2020# - #1/1/2020#",
         "February|Feb|Sunday|Mon|2020-02-01 00:00:00|1"},
        {"SELECT DateValue(Now()) = Date(), Time() < #1/1/1900#, Year(Placed) FROM Orders WHERE Id = 1", "1|1|2020"},
        // Format: named formats and patterns, numbers rounded half away from zero
        {"SELECT Format(1234.5, \"#,##0.00\"), Format(0.5, \"0%\"), Format(2.5, \"0\"), Format(-2.5, \"0\"), "
         "Format(5, \"000\"), Format(0.5, \"#.##\"), Format(5551234, \"000-0000\"), Format(12345, \"0.00E+00\")",
         "1,234.50|50%|3|-3|005|.5|555-1234|1.23E+04"},
        {"SELECT Format(1234.5, \"Currency\"), Format(-3, \"Currency\"), Format(0, \"0.0;(0.0);\\Z\\e\\r\\o\"), "
         "Format(-1.5, \"0.0;(0.0)\"), Format(Null, \"0;0;0;\"\"none\"\"\")",
         "$1,234.50|($3.00)|Zero|(1.5)|none"},
        {"SELECT Format(1234.5, \"Fixed\"), Format(1234.5, \"Standard\"), Format(0.123, \"Percent\"), "
         "Format(1, \"Yes/No\"), Format(0, \"True/False\"), Format(1234.5, \"General Number\")",
         "1234.50|1,234.50|12.30%|Yes|False|1234.5"},
        {"SELECT Format(#1/2/2020 3:04:05 PM#, \"yyyy-mm-dd hh:nn:ss\"), Format(#1/2/2020#, \"dddd, mmmm d, yyyy\"), "
         "Format(#1/2/2020#, \"Long Date\"), Format(#1/2/2020#, \"Medium Date\"), Format(#1/2/2020#, \"Short Date\")",
         "2020-01-02 15:04:05|Thursday, January 2, 2020|Thursday, January 2, 2020|02-Jan-20|1/2/2020"},
        {"SELECT Format(#1/2/2020 3:04:05 PM#, \"Long Time\"), Format(#1/2/2020 3:04:05 PM#, \"Short Time\"), "
         "Format(#1/2/2020 3:04 PM#, \"h:mm AM/PM\"), Format(#8/1/2020#, \"q\"), Format(#1/3/2021#, \"ww\"), "
         "Format(#1/2/2020#, \"ddd dd mmm\"), Format(#1/2/2020#, \"\\Y\\e\\a\\r yyyy\"), Format(#1/2/2020 3:04:05 PM#)",
         "3:04:05 PM|15:04|3:04 PM|3|2|Thu 02 Jan|Year 2020|1/2/2020 3:04:05 PM"},
        {"SELECT Format(\"abc\", \">\"), Format(\"ABC\", \"<\"), Format(\"5551234\", \"@@@-@@@@\"), "
         "Format(\"ab\", \"@@@@\"), Format(Placed, \"yyyy\") FROM Orders WHERE Id = 1",
         "ABC|abc|555-1234|  ab|2020"},
    };
    expectCases(*this, cases, [&](const Case& c) { return run(c.sql, c.values); });
}

// The order of this list is the order in which a caller must supply values, so it is checked both
// by name and by running the statement with values in that order.
TEST_F(AccessSql, ParametersAreListedInDeclarationOrderThenInOrderOfUse)
{
    // Left empty on purpose: a statement can be prepared, and its parameters listed, before values
    // are known.
    Parameters none;
    const auto prepared = storage_->accessSqlStatement(
        "PARAMETERS [Second] Long, [First] Text; SELECT Id FROM Orders WHERE Qty > [Second] AND City = [First] "
        "AND Id < [Forms]![F]![Top] AND Customer <> [Second]",
        &none);
    // ASSERT stops the test here, because the lines below dereference the result.
    ASSERT_TRUE(prepared);
    // Second is used twice in the SQL but is listed once, so one value serves both places.
    // Declared names lose their brackets, while the undeclared form reference keeps its full text.
    EXPECT_EQ(prepared->parameters, (std::vector<std::string>{"Second", "First", "[Forms]![F]![Top]"}));
    // A value that would end the SQL text if it were spliced is only a value.
    EXPECT_EQ(rowsOf(*storage_, *prepared, {"1", "Oslo' OR 1=1 --", "9"}), "");
    // The same prepared statement runs again with other values. Qty > 1, City = Oslo, Id < 9 and
    // Customer <> "1" leave orders 1 and 3.
    EXPECT_EQ(rowsOf(*storage_, *prepared, {"1", "Oslo", "9"}), "1;3");
}

} // namespace
} // namespace tamsel::data::test

namespace tamsel::data::test {
namespace {

// Saved queries over the shop's tables, as the storage presents those of a file.
class SavedQueriesTest : public AccessSql {
protected:
    // The kind is set apart from the SQL text and need not agree with it, which lets a test file a
    // DELETE under the kind Select.
    static jet::SavedQuery query(const std::string& name, const std::string& sql,
                                 jet::QueryKind kind = jet::QueryKind::Select)
    {
        jet::SavedQuery saved;
        saved.name = name;
        saved.sql = sql;
        saved.kind = kind;
        return saved;
    }

    // Builds a SavedQueries over the test's own connection, has it create its views, and records
    // the outcome in views_ and unavailable_. The caller must keep the returned object for as long
    // as it calls statement() on it. The column lookup captures this, so the object must not
    // outlive the fixture; the tests hold it in a local.
    std::unique_ptr<SavedQueries> present(std::vector<jet::SavedQuery> queries)
    {
        auto saved = std::make_unique<SavedQueries>(
            storage_->connection(), "shop.mdb", std::move(queries),
            [this](const std::string& name) -> std::optional<std::vector<jet::SourceColumn>> {
                // The lookup knows just the two real tables and answers nullopt for other names,
                // so a name such as "Oslo Orders" has to be found among the saved queries instead.
                if (name != "Orders" && name != "Cities")
                    return std::nullopt;
                std::vector<jet::SourceColumn> columns;
                // Only currency and text are told apart and the other types pass as Unknown. The
                // currency mark matters for results: without it Sum(Total) would be ordinary
                // floating-point addition.
                for (const ColumnInfo& column : storage_->columns(name))
                    columns.push_back({column.name, column.type == AdoType::Currency ? jet::SqlType::Currency
                                                    : column.type == AdoType::VarWChar ? jet::SqlType::Text
                                                                                         : jet::SqlType::Unknown});
                return columns;
            });
        // Must come before saved->present(), whose callback fills the map; clearing it afterwards
        // would throw the reports away.
        unavailable_.clear();
        // The views are the storage's own SQL, which its guard lets through.
        sqlite3_set_authorizer(storage_->connection(), nullptr, nullptr);
        // The returned names and the reported failures overlap: a query of kind Select that cannot
        // run still appears in views_, with its reason in unavailable_, and reading its view gives
        // an error.
        views_ = saved->present(
            [this](const std::string& name, const std::string& message) { unavailable_[name] = message; });
        return saved;
    }

    // Reads a view as a client of the storage would, in plain SQLite SQL that does not pass
    // through the Access translator. The double quotes allow for names with spaces.
    std::string viewRows(const std::string& name)
    {
        try {
            return rowsOf(*storage_, {"SELECT * FROM \"" + name + "\"", {}}, {});
        } catch (const std::exception& failure) {
            return std::string("error: ") + failure.what();
        }
    }
    // Counts the table directly, past both the translator and the saved queries, so it can serve
    // as an independent check that no rows went missing.
    std::string orderCount() { return rowsOf(*storage_, {"SELECT count(*) FROM Orders", {}}, {}); }

    std::vector<std::string> views_;
    // Looking up a query that was not reported creates an empty message, so a missing report fails
    // the HasSubstr check rather than stopping the test.
    std::map<std::string, std::string> unavailable_;
};

TEST_F(SavedQueriesTest, QueriesOfQueriesRunInAnyCatalogOrderAndACircleIsAnError)
{
    // The order is deliberately awkward: Top Oslo reads Oslo Orders, which reads All Orders, and
    // each stands before the query it needs. The two Ring queries read each other and can be
    // resolved in no order.
    auto saved = present({
        query("Top Oslo", "SELECT TOP 1 Customer FROM [Oslo Orders] ORDER BY Customer DESC"),
        query("Oslo Orders", "SELECT Customer, Total FROM [All Orders] WHERE City = 'Oslo'"),
        query("All Orders", "SELECT * FROM Orders"),
        query("Ring A", "SELECT * FROM [Ring B]"),
        query("Ring B", "SELECT * FROM [Ring A]"),
        query("Totals", "SELECT Sum(Total) AS Money FROM [Oslo Orders]"),
    });
    // All six count, the circular pair included: a query that cannot run keeps its name among the
    // views.
    EXPECT_EQ(views_.size(), 6u);
    EXPECT_EQ(viewRows("Top Oslo"), "Cid");
    EXPECT_EQ(viewRows("Oslo Orders"), "Ann|10.1;Cid|0.7");
    // Currency stays currency through a query of a query.
    EXPECT_EQ(viewRows("Totals"), "10.8");
    EXPECT_THAT(unavailable_["Ring A"], HasSubstr("The query 'Ring A' of 'shop.mdb' cannot run here"));
    // The circle is spelled in lower case because the names on the path are printed in folded
    // form, not as they were saved.
    EXPECT_THAT(unavailable_["Ring A"], HasSubstr("circle (ring a -> ring b -> ring a)"));
    // Asking for the statement directly must hit the same refusal as creating the view; following
    // the references without this check would not end.
    EXPECT_THAT(errorOf([&] { saved->statement("Ring B"); }), HasSubstr("circle"));
}

TEST_F(SavedQueriesTest, AParameterQueryAsksInDeclarationOrderAndBindsItsValues)
{
    auto saved = present({
        query("By City", "PARAMETERS [City?] Text(40), [Least] Long; SELECT Id, Qty FROM Orders "
                         "WHERE City = [City?] AND Qty >= [Least]"),
        query("Big By City", "SELECT Id FROM [By City] WHERE Qty > [Forms]![Orders]![Qty] ORDER BY Id"),
    });
    // A view has no way to take values, so a query with parameters is reported as unavailable to
    // views and has to be run through statement().
    EXPECT_THAT(unavailable_["By City"], HasSubstr("asks for parameters ('City?', 'Least')"));
    const AccessSqlStatement statement = saved->statement("Big By City");
    // The outer query declares nothing, yet it inherits the parameters of the query it reads.
    // Those come first, in their declared order, followed by the outer query's own form reference.
    EXPECT_EQ(statement.parameters, (std::vector<std::string>{"City?", "Least", "[Forms]![Orders]![Qty]"}));
    // Oslo has orders 1 and 3 with quantities 3 and 2. Both pass Qty >= 1, and the outer Qty > 2
    // keeps order 1; with 0 in the next check both remain. The capitals in OSLO show that text
    // still compares without regard to case when it is bound.
    EXPECT_EQ(rowsOf(*storage_, statement, {"OSLO", "1", "2"}), "1");
    EXPECT_EQ(rowsOf(*storage_, statement, {"Oslo", "1", "0"}), "1;3");
}

TEST_F(SavedQueriesTest, ACrosstabReadsItsHeadingsFirst)
{
    // No heading list follows PIVOT, so the years must be read from Orders before the result
    // columns are known. The closing semicolon is part of the case: it must not count as a second
    // statement.
    auto saved = present({query("Qty By Year",
                                "TRANSFORM Sum(Qty) SELECT Paid FROM Orders GROUP BY Paid PIVOT Year(Placed);",
                                jet::QueryKind::CrossTab)});
    std::string names;
    // Unpaid orders are 4 (2019, quantity 7) and 2 (2020, quantity 5); paid ones are 1 (2020, 3)
    // and 3 (2021, 2). A year without orders in a row gives Null for Sum, not 0.
    EXPECT_EQ(rowsOf(*storage_, saved->statement("Qty By Year"), {}, &names), "0|7|5|<null>;1|<null>|3|2");
    EXPECT_EQ(names, "Paid,2019,2020,2021");
}

TEST_F(SavedQueriesTest, ActionQueriesAndSmuggledStatementsAreNeverRun)
{
    // Taken before the queries are presented, so that a deletion during present() itself would
    // show in the comparison at the end.
    const std::string before = orderCount();
    // The first three carry the kind Select while their text does more or something else, so the
    // text itself has to be examined. The next three are of kinds that are refused whatever their
    // text says, and the last one reaches a refused query through a reference.
    auto saved = present({
        query("Smuggler", "SELECT * FROM Orders; DELETE FROM Orders"),
        query("Sneaky", "SELECT * FROM Orders WHERE Id = 1 OR Id IN (SELECT Id FROM Orders); DROP TABLE Orders"),
        query("Disguised", "DELETE FROM Orders"),
        query("Cleaner", "DELETE FROM Orders", jet::QueryKind::Delete),
        query("Copier", "SELECT * INTO Backup FROM Orders", jet::QueryKind::MakeTable),
        query("Remote", "SELECT * FROM Orders", jet::QueryKind::PassThrough),
        query("Uses Cleaner", "SELECT * FROM Cleaner"),
    });
    // Queries of kind Delete, MakeTable and PassThrough get no view at all, while the refused
    // Select ones keep theirs. The list follows the order in which the queries were given.
    EXPECT_EQ(views_, (std::vector<std::string>{"Smuggler", "Sneaky", "Disguised", "Uses Cleaner"}));
    EXPECT_THAT(unavailable_["Smuggler"], HasSubstr("more than one statement"));
    EXPECT_THAT(unavailable_["Sneaky"], HasSubstr("more than one statement"));
    EXPECT_THAT(unavailable_["Disguised"], HasSubstr("action query (DELETE)"));
    // The reason names the query that was referred to and its kind, so the user is led to the real
    // obstacle and not just to the query that was opened.
    EXPECT_THAT(unavailable_["Uses Cleaner"], HasSubstr("'Cleaner', which is a delete query"));
    // Cleaner has no view to report on, so its reason is asked for through statement(), which must
    // refuse as well.
    EXPECT_THAT(errorOf([&] { saved->statement("Cleaner"); }),
                HasSubstr("The query 'Cleaner' of 'shop.mdb' cannot run here: it is an action query (delete)"));
    EXPECT_THAT(errorOf([&] { saved->statement("Copier"); }), HasSubstr("action query (make-table)"));
    EXPECT_THAT(errorOf([&] { saved->statement("Remote"); }), HasSubstr("pass-through"));
    // Reading the view must fail rather than return the rows of the first SELECT, and the count
    // after it confirms that the DELETE behind the semicolon did not run either.
    EXPECT_THAT(viewRows("Smuggler"), HasSubstr("error:"));
    EXPECT_EQ(orderCount(), before);
    // A second count goes through the Access SQL path and is compared with the fixture's fixed 4
    // rows, so it does not depend on the earlier count being right.
    EXPECT_EQ(run("SELECT count(*) FROM Orders"), "4");
}

TEST_F(SavedQueriesTest, WhatCannotRunNamesTheQueryAndTheConstruct)
{
    // One query for each kind of obstacle: a function that is not built in, a table in another
    // file, and SQL that breaks off after WHERE.
    auto saved = present({
        query("Vba", "SELECT MyDiscount(Total) FROM Orders"),
        query("Elsewhere", "SELECT * FROM Customers IN 'C:\\data\\crm.mdb'"),
        query("Broken", "SELECT Id FROM Orders WHERE"),
    });
    // The whole opening of the message is checked here, query name and file name included, because
    // one file can hold many queries and the user has to find the right one.
    EXPECT_THAT(unavailable_["Vba"], HasSubstr("The query 'Vba' of 'shop.mdb' cannot run here: it calls 'MyDiscount'"));
    EXPECT_THAT(unavailable_["Elsewhere"], HasSubstr("another database file ('C:\\data\\crm.mdb')"));
    EXPECT_THAT(unavailable_["Broken"], HasSubstr("the statement ends too early"));
}

} // namespace
} // namespace tamsel::data::test
