// CSV import: the field types chosen for a new table and the values read back (by our reader
// and by mdb-export), types widened by a late row, appending to an existing table, and
// failures that leave the database as it was.
#include "tools/tamsel-mdb/CsvImport.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/ValueCodec.h"
#include "platform/jet/writer/DatabaseWriter.h"
#include "support/ShellCommands.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tamsel::tools {
namespace {

namespace fs = std::filesystem;
using jet::format::ColumnType;

// Writes small CSV files, imports them into an Access file in a temporary folder and compares the
// resulting tables, error messages and file bytes with what is expected. The fixture's import()
// and failure() feed text through importCsv; rows() reads a table back with the project's own
// reader and mdbExport() with an independent tool. textOf turns a value of whichever kind into
// text, so that one table of strings can state the expectations for all field types. A refused
// import must leave the folder or the database as it was, which is checked by listing or comparing
// bytes. The last test feeds cells straight to a CsvColumnProfile, without a file.
std::string textOf(const jet::Value& value)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return "NULL"; }
        std::string operator()(bool flag) const { return flag ? "true" : "false"; }
        std::string operator()(std::int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const
        {
            // to_chars writes the shortest text that reads back as the same number, so 1000.0
            // becomes "1000" and 2.5 stays "2.5". It adds no terminating zero; the returned
            // pointer marks the end.
            char text[40];
            return std::string(text, std::to_chars(text, text + sizeof text, number).ptr);
        }
        // Currency counts ten-thousandths: -12.3456 is held as -123456 units and shown as
        // "-123456/10000".
        std::string operator()(const jet::Currency& money) const { return std::to_string(money.units) + "/10000"; }
        std::string operator()(const jet::DateTime& date) const
        {
            char iso[jet::kIsoDateTimeLength];
            // The length is given explicitly, because the text fills the array and is not read as
            // a zero-terminated string.
            return jet::writeIsoDateTime(date, iso) ? std::string(iso, sizeof iso) : "bad date";
        }
        std::string operator()(const jet::Decimal& decimal) const { return decimal.toString(); }
        std::string operator()(const jet::Guid& guid) const { return guid.toString(); }
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(const jet::Bytes&) const { return "bytes"; }
    };
    return std::visit(Visitor{}, value);
}

// The header line comes back as record 0, so table row n is record n + 1.
std::vector<std::vector<std::string>> parsedCsv(const std::string& text)
{
    CsvReader reader(text, "output", CsvEncoding::Utf8);
    std::vector<std::vector<std::string>> records;
    while (reader.next())
        records.emplace_back(reader.fields().begin(), reader.fields().end());
    return records;
}

// Binary mode keeps the bytes as they are, so two results can show whether a file changed. A file
// that cannot be opened gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CsvImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the path is set; no database exists until a test's first import or writer creates
        // it.
        database_ = (folder_ / "db.mdb").string();
    }

    std::string writeCsv(const std::string& text, const std::string& name = "in.csv")
    {
        const std::string path = (folder_ / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete when
        // the path is returned. Binary mode keeps "\r\n" and bytes that are not UTF-8 exactly as
        // the test wrote them.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Each call overwrites in.csv but keeps the database, so a second import with another table
    // name adds a table beside the first.
    std::size_t import(const std::string& text, const std::string& table = "T", bool append = false,
                       CsvEncoding encoding = CsvEncoding::Utf8)
    {
        return importCsv({database_, table, writeCsv(text), encoding, append});
    }
    // The error message of an import that must fail.
    std::string failure(const std::string& text, const std::string& table = "T", bool append = false)
    {
        // Only a PlatformError counts as the expected refusal; an exception of another type leaves
        // this function and fails the test.
        try {
            import(text, table, append);
        } catch (const PlatformError& error) {
            return error.what();
        }
        ADD_FAILURE() << "the import succeeded";
        return {};
    }
    std::vector<std::vector<jet::Value>> rows(const std::string& table = "T")
    {
        // The file is opened afresh, so the values come from what was written to it and not from
        // the importer's memory.
        const auto database = jet::Database::open(database_);
        jet::TableScan scan(*database, database->table(table));
        std::vector<std::vector<jet::Value>> out;
        while (scan.next())
            out.push_back(scan.values());
        return out;
    }
    std::string mdbExport(const std::string& table = "T")
    {
        // Error output is merged into the result, so a complaint from the tool shows up in the
        // comparison instead of being lost.
        return test::runCommand("mdb-export " + test::shellQuoted(database_) + " " + test::shellQuoted(table) + " 2>&1");
    }
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        // A directory iterator has no defined order; sorting makes the comparison repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

    const tamsel::test::TempFolder scratch_;
    // Members are initialised in the order they are declared, so scratch_ must stay above folder_,
    // which takes its path.
    const fs::path folder_ = scratch_.path();
    std::string database_;
};

// Each case becomes one column of a single CSV file, and its three cells become that column's
// three rows.
TEST_F(CsvImport, EachColumnGetsTheNarrowestTypeThatGivesItsCellsBackAsTheyWereRead)
{
    struct Case {
        const char* name;
        std::vector<std::string> cells;    // in the CSV (quoted there as CSV needs)
        ColumnType type;
        int scale;                         // Decimal
        std::vector<std::string> ours;     // read back by our reader
        std::vector<std::string> mdbTools; // read back by mdb-export
    };
    // 300 characters are more than the 255 a Text field can hold, so this cell calls for a Memo.
    const std::string memo(300, 'm');
    // The cases sit on the borders between types. 2147483648 is one past the largest Long and
    // becomes Numeric; 9007199254740993 is 2^53 + 1, which a double cannot hold.
    // 12.345678901234567 has 15 decimals, so the scale is 15 and 1.5 comes back as
    // 1.500000000000000. Cells such as 007, +5 and .5 would lose their spelling as numbers and
    // keep the column Text.
    const Case cases[] = {
        {"whole", {"1", "-2", "2147483647"}, ColumnType::Long, 0, {"1", "-2", "2147483647"}, {"1", "-2", "2147483647"}},
        {"zeros", {"007", "12", "3"}, ColumnType::Text, 0, {"007", "12", "3"}, {"007", "12", "3"}},
        {"plus", {"+5", "6", "7"}, ColumnType::Text, 0, {"+5", "6", "7"}, {"+5", "6", "7"}},
        {"negzero", {"-0", "1", "2"}, ColumnType::Text, 0, {"-0", "1", "2"}, {"-0", "1", "2"}},
        {"pastlong", {"2147483648", "-1", "0"}, ColumnType::Numeric, 0, {"2147483648", "-1", "0"}, {"2147483648", "-1", "0"}},
        {"past2to53", {"9007199254740993", "1", ""}, ColumnType::Numeric, 0, {"9007199254740993", "1", "NULL"},
         {"9007199254740993", "1", ""}},
        {"twenty", {"99999999999999999999", "-1", "2"}, ColumnType::Numeric, 0, {"99999999999999999999", "-1", "2"},
         {"99999999999999999999", "-1", "2"}},
        {"thirtydigits", {"123456789012345678901234567890", "1", "2"}, ColumnType::Text, 0,
         {"123456789012345678901234567890", "1", "2"}, {"123456789012345678901234567890", "1", "2"}},
        {"real", {"2.5", "-0.1", "1e3"}, ColumnType::Double, 0, {"2.5", "-0.1", "1000"}, {"2.5", "-0.1", "1000"}},
        {"seventeen", {"12.345678901234567", "1.5", "-0.25"}, ColumnType::Numeric, 15,
         {"12.345678901234567", "1.500000000000000", "-0.250000000000000"},
         {"12.345678901234567", "1.500000000000000", "-0.250000000000000"}},
        {"point", {".5", "1", "2"}, ColumnType::Text, 0, {".5", "1", "2"}, {".5", "1", "2"}},
        {"flag", {"true", "FALSE", "True"}, ColumnType::Boolean, 0, {"true", "false", "true"}, {"1", "0", "1"}},
        {"flagorempty", {"true", "", "false"}, ColumnType::Text, 0, {"true", "NULL", "false"}, {"true", "", "false"}},
        {"day", {"2024-01-05", "2024-02-29 10:30", "1900-01-01T00:00:01"}, ColumnType::DateTime, 0,
         {"2024-01-05 00:00:00", "2024-02-29 10:30:00", "1900-01-01 00:00:01"},
         {"01/05/24 00:00:00", "02/29/24 10:30:00", "01/01/00 00:00:01"}},
        {"notaday", {"2023-02-29", "2024-01-01", ""}, ColumnType::Text, 0, {"2023-02-29", "2024-01-01", "NULL"},
         {"2023-02-29", "2024-01-01", ""}},
        {"mixed", {"1", "abc", "2.5"}, ColumnType::Text, 0, {"1", "abc", "2.5"}, {"1", "abc", "2.5"}},
        {"nothing", {"", "", ""}, ColumnType::Text, 0, {"NULL", "NULL", "NULL"}, {"", "", ""}},
        {"memo", {memo, "y", ""}, ColumnType::Memo, 0, {memo, "y", "NULL"}, {memo, "y", ""}},
        {"quotes", {"5\" screen", "\"a, \"\"b\"\"\"", "\xC3\xA9t\xC3\xA9"}, ColumnType::Text, 0,
         {"5\" screen", "a, \"b\"", "\xC3\xA9t\xC3\xA9"}, {"5\" screen", "a, \"b\"", "\xC3\xA9t\xC3\xA9"}},
    };
    std::string csv;
    for (const Case& c : cases)
        csv += std::string(csv.empty() ? "" : ",") + c.name;
    csv += "\n";
    for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t i = 0; i < std::size(cases); ++i)
            csv += (i ? "," : "") + cases[i].cells[row];
        csv += "\r\n";
    }
    ASSERT_EQ(import(csv), 3u);

    const auto database = jet::Database::open(database_);
    const auto table = database->table("T");
    ASSERT_EQ(table->columns.size(), std::size(cases));
    const auto values = rows();
    ASSERT_EQ(values.size(), 3u);
    const auto exported = parsedCsv(mdbExport());
    // The header and three rows.
    ASSERT_EQ(exported.size(), 4u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(table->columns[i].name, c.name);
        EXPECT_EQ(table->columns[i].type, c.type) << c.name;
        // The scale in the table has a meaning for Numeric columns alone; the others carry a 0
        // that is not compared.
        if (c.type == ColumnType::Numeric) {
            EXPECT_EQ(table->columns[i].scale, c.scale) << c.name;
        }
        for (std::size_t row = 0; row < 3; ++row) {
            EXPECT_EQ(textOf(values[row][i]), c.ours[row]) << c.name << " row " << row;
            // The + 1 skips the header record, and at() throws if a record has too few fields
            // instead of reading past its end.
            EXPECT_EQ(exported[row + 1].at(i), c.mdbTools[row]) << c.name << " row " << row;
        }
    }
}

TEST_F(CsvImport, ARowPastTheFirstBlockThatNeedsWiderTypesWidensThemForEveryRow)
{
    // Whole numbers for thousands of rows, then text in one column and a long text in another.
    // The rows between the first block and the widening one count as well: a ten-digit whole
    // number and an exponent there leave no room for the Decimal the last row would otherwise
    // make of "digits" and "real".
    std::string csv = "n,note,same,digits,real\n";
    // Row 5000 differs from its neighbours in the last two columns: 2000000000 in place of 7, and
    // 2e3 in place of 1.5.
    for (int i = 1; i <= 6000; ++i)
        csv += std::to_string(i) + ",short," + std::to_string(i) + (i == 5000 ? ",2000000000,2e3\n" : ",7,1.5\n");
    // With the ten whole digits of row 5000, the 20 decimals here would need 30 digits, more than
    // a Decimal's 28. In "real", 0.30000000000000004 needs 17 digits, too many for a Double, and
    // the earlier exponent rules out Decimal. "same" stays whole and so remains Long.
    csv += "abc," + std::string(400, 'x') + ",6001,0.12345678901234567890,0.30000000000000004\n";
    EXPECT_EQ(import(csv), 6001u);

    const auto database = jet::Database::open(database_);
    const auto table = database->table("T");
    EXPECT_EQ(table->columns[0].type, ColumnType::Text);
    EXPECT_EQ(table->columns[1].type, ColumnType::Memo);
    EXPECT_EQ(table->columns[2].type, ColumnType::Long);
    EXPECT_EQ(table->columns[3].type, ColumnType::Text);
    EXPECT_EQ(table->columns[4].type, ColumnType::Text);
    const auto values = rows();
    ASSERT_EQ(values.size(), 6001u);
    // The column turned to Text after 6000 whole numbers, so the earlier rows must hold text too:
    // row 0 is "1", not the number 1.
    for (std::size_t i = 0; i < 6000; ++i)
        ASSERT_EQ(values[i][0], jet::Value(std::to_string(i + 1))) << i;
    EXPECT_EQ(values[6000][0], jet::Value(std::string("abc")));
    EXPECT_EQ(values[6000][1], jet::Value(std::string(400, 'x')));
    EXPECT_EQ(values[6000][2], jet::Value(std::int64_t(6001)));
    EXPECT_EQ(values[4999][3], jet::Value(std::string("2000000000")));
    // The original spelling survives the widening; a cell converted through a number would have
    // come back as 2000.
    EXPECT_EQ(values[4999][4], jet::Value(std::string("2e3")));
    EXPECT_EQ(values[6000][3], jet::Value(std::string("0.12345678901234567890")));
    EXPECT_EQ(values[6000][4], jet::Value(std::string("0.30000000000000004")));
}

TEST_F(CsvImport, RowsAsTheyStandInTheFile)
{
    // Fewer fields than the header are empty cells; blank lines carry no row; a stray quote
    // is text and swallows nothing.
    EXPECT_EQ(import("id,size,note\r\n1,5\" screen,a\r\n\r\n2,3\"\r\n3\r\n\r\n"), 3u);
    const auto values = rows();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0][1], jet::Value(std::string("5\" screen")));
    EXPECT_EQ(values[1][1], jet::Value(std::string("3\"")));
    // The second record ends after "size", so its note is Null and not an empty text.
    EXPECT_EQ(values[1][2], jet::Value(std::monostate{}));
    EXPECT_EQ(values[2][0], jet::Value(std::int64_t(3)));

    // A single-column file: a blank line is an empty cell.
    EXPECT_EQ(import("only\na\n\nb\n", "One"), 3u);
    // Index 1 is the blank line between "a" and "b".
    EXPECT_EQ(rows("One")[1][0], jet::Value(std::monostate{}));

    // Latin-1 named by the user.
    EXPECT_EQ(import("name\ncaf\xE9\n", "Latin", false, CsvEncoding::Latin1), 1u);
    // The single byte E9 is stored as the same letter and read back as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(rows("Latin")[0][0], jet::Value(std::string("caf\xC3\xA9")));
}

TEST_F(CsvImport, AFailedImportIntoANewFileLeavesNoFile)
{
    struct Case {
        std::string csv;
        std::string message;
    };
    std::string late = "id,name\n";
    for (int i = 0; i < 5000; ++i)
        late += std::to_string(i) + ",row " + std::to_string(i) + "\n";
    // The unclosed quote is reported at the line where it opens, not at the end of the file. The
    // literal after \xE9 is split so that the following d is not taken as another hex digit. An
    // empty message marks the case that must succeed.
    const Case cases[] = {
        {late + "1,b\xE9" "d\n", "Line 5002 of '"},
        {late + "1,\"open\nand never closed\n", "Line 5002 of '"},
        {late + "1,2,3\n", "Line 5002 of '"},
        {"a,b\n1,\"x\"y\n", "Line 2 of '"},
        {"", "is empty"},
        {"a,A\n1,2\n", "names the field 'A' twice"},
        {"a\n" + std::string(300, 'x') + "\n", ""}, // fine: a memo
    };
    for (const Case& c : cases) {
        if (c.message.empty()) {
            EXPECT_NO_THROW(import(c.csv));
            // Removes the database this successful import made; otherwise the missing-CSV check
            // after the loop would find a file.
            fs::remove(database_);
            continue;
        }
        EXPECT_NE(failure(c.csv).find(c.message), std::string::npos) << c.message;
        // With in.csv as the sole entry, neither the database nor a working file beside it may
        // remain.
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"in.csv"}) << c.message;
    }
    // The CSV file itself missing: nothing made either.
    EXPECT_THROW(importCsv({database_, "T", (folder_ / "missing.csv").string(), CsvEncoding::Utf8, false}), PlatformError);
    EXPECT_FALSE(fs::exists(database_));
}

TEST_F(CsvImport, AFailedImportIntoAnExistingFileLeavesItAsItWas)
{
    ASSERT_EQ(import("id,name\n1,first\n", "Old"), 1u);
    // Taken after a good import, so later comparisons cover the table "Old" and the rest of the
    // file's pages.
    const std::string before = slurp(database_);
    // Enough rows that pages are written before the failure is found.
    std::string csv = "id,name\n";
    for (int i = 0; i < 6000; ++i)
        csv += std::to_string(i) + ",a name long enough to fill pages " + std::to_string(i) + "\n";
    csv += "x,\"unclosed\n";
    EXPECT_NE(failure(csv, "New").find("Line 6002"), std::string::npos);
    EXPECT_EQ(slurp(database_), before);
    // The same table twice, or a table that is not there to append to.
    EXPECT_NE(failure("id\n2\n", "Old").find("already has a table 'Old'"), std::string::npos);
    // The last argument asks to append, which needs an existing table; without it, as with "Old"
    // above, an existing name is refused.
    EXPECT_NE(failure("id\n2\n", "Nope", true).find("has no table 'Nope'"), std::string::npos);
    EXPECT_EQ(slurp(database_), before);
    EXPECT_EQ(rows("Old").size(), 1u);
}

TEST_F(CsvImport, AppendAddsRowsToAnExistingTableWhoseFieldsHoldThemExactly)
{
    {
        // The inner block destroys the writer before the import opens the same file.
        auto writer = jet::writer::DatabaseWriter::createAt(database_);
        jet::writer::NewTable table{"Money", {}};
        auto column = [&](const char* name, ColumnType type, std::uint8_t scale = 0) {
            jet::writer::NewColumn c;
            c.name = name;
            c.type = type;
            c.precision = 10;
            c.scale = scale;
            // Only "Id" numbers itself. The CSV below leaves it out, and the rows are expected to
            // get 1 to 3.
            c.autoNumber = std::string(name) == "Id";
            table.columns.push_back(c);
        };
        column("Id", ColumnType::Long);
        column("Amount", ColumnType::Currency);
        column("Rate", ColumnType::Double);
        column("Exact", ColumnType::Numeric, 2);
        column("Day", ColumnType::DateTime);
        column("Paid", ColumnType::Boolean);
        column("Note", ColumnType::Text);
        writer->createTable(table);
        writer->flush();
    }
    // Columns by name, in any order and case; absent ones empty (the autonumber numbered).
    EXPECT_EQ(import("note,AMOUNT,rate,exact,day,paid\n"
                     "a,-12.3456,0.1,-1.5,2024-03-01,yes\n"
                     "b,12.3456,25e-4,12.30,2024-03-01 12:00:00,0\n"
                     "c,-0.0001,,,,\n",
                     "Money", true),
              3u);
    const auto values = rows("Money");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0][0], jet::Value(std::int64_t(1)));
    EXPECT_EQ(values[2][0], jet::Value(std::int64_t(3)));
    // Amounts compare as whole ten-thousandths: -12.3456 is -123456, and -0.0001 is the smallest
    // step, -1.
    EXPECT_EQ(values[0][1], jet::Value(jet::Currency{-123456}));
    EXPECT_EQ(values[1][1], jet::Value(jet::Currency{123456}));
    EXPECT_EQ(values[2][1], jet::Value(jet::Currency{-1}));
    EXPECT_EQ(textOf(values[0][2]), "0.1");
    // The field's scale of 2 pads -1.5 to "-1.50"; the value is unchanged.
    EXPECT_EQ(textOf(values[0][3]), "-1.50");
    EXPECT_EQ(textOf(values[1][3]), "12.30");
    EXPECT_EQ(textOf(values[1][4]), "2024-03-01 12:00:00");
    // "yes" and "0" are accepted for a Yes/No field beside true and false.
    EXPECT_EQ(values[0][5], jet::Value(true));
    EXPECT_EQ(values[1][5], jet::Value(false));
    // Note is the first column in the CSV but the last in the table, so this value shows that
    // columns are matched by name.
    EXPECT_EQ(values[2][6], jet::Value(std::string("c")));
    const auto exported = parsedCsv(mdbExport("Money"));
    ASSERT_EQ(exported.size(), 4u);
    EXPECT_EQ(exported[1][1], "-12.3456");
    EXPECT_EQ(exported[3][1], "-0.0001");

    // Cells the fields cannot hold exactly: refused with the line, nothing added.
    const std::string before = slurp(database_);
    struct Case {
        std::string csv;
        std::string message;
    };
    const Case cases[] = {
        {"Rate\n1\n9007199254740993\n", "Line 3 of '"},
        {"Rate\n1\n9007199254740993\n", "a Double keeps 15 significant digits"},
        {"Exact\n1.234\n", "the field holds 10 digits, 2 of them after the point"},
        {"Amount\n1.23456\n", "Line 2 of '"},
        {"Amount\n1e3\n", "it is not a number"},
        {"Day\n05/01/2024\n", "dates are written YYYY-MM-DD"},
        {"Paid\nmaybe\n", "a Yes/No field takes true or false"},
        {"Id,Note\n1,x\n2.5,y\n", "Line 3 of '"},
        {"Note\n" + std::string(300, 'n') + "\n", "Line 2 of '"},
        {"Rate,Colour\n1,red\n", "has no field 'Colour', which column 2"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(failure(c.csv, "Money", true).find(c.message), std::string::npos) << c.message;
        // Comparing after each case names the one that changed the file.
        EXPECT_EQ(slurp(database_), before) << c.message;
    }
}

// add() returns true when the cell changes the outcome: the first "1" turns Text into Long, while
// "2" fits the Long already chosen and returns false.
TEST(CsvColumnProfile, DecidesFromEveryCellAndSaysWhenACellChangesIt)
{
    CsvColumnProfile profile;
    // A column without cells counts as Text.
    EXPECT_EQ(profile.kind(), CsvFieldKind::Text);
    EXPECT_TRUE(profile.add("1"));
    EXPECT_EQ(profile.kind(), CsvFieldKind::Long);
    EXPECT_FALSE(profile.add("2"));
    EXPECT_TRUE(profile.add("2.25"));
    EXPECT_EQ(profile.kind(), CsvFieldKind::Double);
    EXPECT_TRUE(profile.add("0.30000000000000004"));
    EXPECT_EQ(profile.kind(), CsvFieldKind::Decimal);
    // 0.30000000000000004 has 17 digits after the point, and the scale follows the longest
    // fraction seen, not the two decimals of 2.25.
    EXPECT_EQ(profile.scale(), 17);
    EXPECT_TRUE(profile.add("1e5")); // an exponent does not fit a Decimal, and 17 digits no Double
    EXPECT_EQ(profile.kind(), CsvFieldKind::Text);
}

} // namespace
} // namespace tamsel::tools
