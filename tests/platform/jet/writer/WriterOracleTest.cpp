// What the writer writes, read back by three readers: the engine's own reader, mdbtools and
// mdb-reader. Each test builds its own files.
#include "platform/jet/writer/WriterFixtures.h"

#include "platform/jet/Queries.h"
#include "platform/jet/writer/Compaction.h"
#include "support/FixtureCopies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <map>

namespace tamsel::jet::writer {
namespace {

using namespace tamsel::jet::testing;
using format::ColumnType;
using test::TempFolder;

// ---- an empty file ------------------------------------------------------------------------

TEST(NewDatabase, ListsNoUserTablesInAnyReader)
{
    TempFolder folder;
    const std::string file = folder.file("empty.mdb");
    DatabaseWriter::createDatabase(file);

    const auto database = Database::open(file);
    // A new file does have tables, its own system ones, so the engine's reader is asked whether
    // the entries are flagged as system instead of whether the list is empty. The two outside
    // readers leave system tables out of their lists, which is why an empty list is expected from
    // them below.
    for (const CatalogEntry* entry : database->tableEntries())
        EXPECT_TRUE(entry->isSystem()) << entry->name;
    EXPECT_NE(database->findTable("MSysObjects"), nullptr);
    EXPECT_EQ(database->header().version, format::definition::kVersionJet4);
    EXPECT_TRUE(database->header().password.empty());

    if (test::haveMdbTools()) {
        EXPECT_TRUE(test::mdbTables(file).empty());
    }
    if (test::haveMdbReader()) {
        EXPECT_TRUE(test::mdbReaderDump(file)["tables"].array().empty());
    }

    // No temporary file is left beside it, and an existing file is never replaced.
    std::size_t files = 0;
    // Counting regular files in the folder catches a leftover of creation whatever its name is:
    // the database itself makes one, and a second file of any kind makes the count 2.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    // The bytes are taken before the refused call, so the comparison after it shows that the
    // refusal came without truncating or rewriting the file that was there.
    const auto before = readFile(file);
    EXPECT_THROW(DatabaseWriter::createDatabase(file), PlatformError);
    EXPECT_EQ(readFile(file), before);
    // The skip comes last on purpose. The checks above have run by then, and a failure among them
    // still makes the test fail; the skip merely reports that fewer readers took part than could
    // have.
    if (!test::haveMdbTools() || !test::haveMdbReader())
        GTEST_SKIP() << "mdbtools or mdb-reader (tests/oracle: npm ci) is not installed; only the engine's reader checked";
}

// ---- every column type with edge values --------------------------------------------------

struct EdgeRow {
    // One value per column of everyTypeTable(), in the same order. The checks pair values and
    // columns by position, so a column added there needs a value in each row here.
    std::vector<Value> values;
};

// The column order is part of the contract with the rest of the tests: column 0 is taken as the
// autonumber, 1 as the Boolean, 2 as the 120-character text and 9 as the Single, and the refusal
// cases address columns by number too. Append new columns at the end, or adjust those numbers and
// the type list in checkMdbReader.
NewTable everyTypeTable()
{
    // The table name, and the last column's name, hold characters outside ASCII, so that names go
    // through the same encoding test as the cells.
    return NewTable{"Every Type ünï 表",
                    {NewColumn{"ID", ColumnType::Long, 0, false, true}, NewColumn{"Flag", ColumnType::Boolean, 0, false},
                     NewColumn{"Text", ColumnType::Text, 120}, NewColumn{"When", ColumnType::DateTime}, NewColumn{"Count", ColumnType::Long},
                     NewColumn{"Real", ColumnType::Double}, NewColumn{"Small", ColumnType::Byte}, NewColumn{"Short", ColumnType::Integer},
                     NewColumn{"Money", ColumnType::Currency}, NewColumn{"Float", ColumnType::Single}, NewColumn{"Notes", ColumnType::Memo},
                     NewColumn{"Blob", ColumnType::Ole}, NewColumn{"Key", ColumnType::Guid}, NewColumn{"Required", ColumnType::Long, 0, false},
                     NewColumn{"名前", ColumnType::Text, 255}}};
}

// Builds text of at least the given length, measured in UTF-16 units and not in bytes or code
// points. It stops after the piece that reaches the length, so the result can run slightly over:
// four pieces make 15 units, 6666 rounds make 99,990, and three more pieces of 4 end a request for
// 100,000 at 100,002.
std::string longText(std::size_t characters)
{
    // Latin, Greek, CJK and an astral character, so the text cannot be compressed.
    const std::string pieces[] = {"abc ", "αβγ ", "日本語 ", "𝄞 "};
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; count < characters; ++i) {
        const std::string& piece = pieces[i % 4];
        out += piece;
        // The first three pieces are three characters and a blank, 4 units. The last is a
        // surrogate pair and a blank, 3 units, although it takes 5 bytes in UTF-8; counting
        // out.size() would end the text far too early.
        count += (i % 4 == 3) ? 3 : 4; // the astral character is two UTF-16 units; count units
    }
    return out;
}

// The rows are inserted in this order and read back by position, so row r here is compared with
// the r-th row a reader returns. The first value is null in each of them because the writer hands
// out the autonumber. The last row holds ordinary values and serves the refusal test as its valid
// starting point, so it has to stay at index 4.
std::vector<EdgeRow> edgeRows()
{
    const Guid guidA = [] {
        Guid g;
        // Gives sixteen different bytes, 0x00, 0x11, 0x22 up to 0xFF (15 * 17 = 255), so a GUID
        // whose parts are swapped or byte-reversed does not compare equal.
        for (std::size_t i = 0; i < 16; ++i)
            g.bytes[i] = std::uint8_t(i * 17);
        return g;
    }();
    Bytes oleSmall{0x00, 0xFF, 0x10};
    // At 20,000 bytes this is several times the size of a 4096-byte Jet 4 page, so the value has
    // to be spread over a number of pages and joined again on reading.
    Bytes oleChained(20000);
    // The pattern steps by 7 and repeats after 256 bytes, so neighbouring bytes differ and a piece
    // that is shifted or put in the wrong place shows. A constant fill would hide that.
    for (std::size_t i = 0; i < oleChained.size(); ++i)
        oleChained[i] = std::uint8_t(i * 7 + 3);
    // Less than one 4096-byte page, yet too big to sit comfortably beside the other cells of its
    // row: the size between the tiny value and the chained one.
    Bytes oleOnePage(3000, 0xAB);
    // std::monostate is the alternative of Value that stands for a null. It is distinct from an
    // empty text or empty bytes, which the first row writes and expects back as such from the
    // engine's reader.
    const std::monostate null;
    return {
        // Empty texts, zeros, the epoch.
        {{null, true, std::string(""), DateTime{0.0}, std::int64_t(0), 0.0, std::int64_t(0), std::int64_t(0), Currency{0}, 0.0,
          std::string(""), Bytes{}, guidA, std::int64_t(0), std::string("")}},
        // Nulls wherever a null is allowed.
        {{null, false, null, null, null, null, null, null, null, null, null, null, null, std::int64_t(-1), null}},
        // Smallest values, one character, a date before 1900 with a time, a 100,000-character memo.
        {{null, false, std::string("a"), DateTime{-18096.0 - 0.573263888888889}, std::int64_t(-2147483648LL),
          -1.7976931348623157e308, std::int64_t(0), std::int64_t(-32768), Currency{std::numeric_limits<std::int64_t>::min()},
          -3.4028234663852886e38, longText(100000), oleChained, guidA, std::int64_t(std::numeric_limits<std::int32_t>::min()),
          std::string("x")}},
        // Largest values, non-Latin and astral-plane text, a date after 2100 with a time.
        {{null, true, std::string("Grüße — Привет — 日本語 — 😀𝄞"), DateTime{91676.0 + 0.999988425925926},
          std::int64_t(2147483647), 1.7976931348623157e308, std::int64_t(255), std::int64_t(32767),
          Currency{std::numeric_limits<std::int64_t>::max()}, 3.4028234663852886e38, std::string(1500, 'm'), oleOnePage, guidA,
          std::int64_t(std::numeric_limits<std::int32_t>::max()), std::string(255, 'z')}},
        // Ordinary values; a memo that fits inside its row; a tiny OLE value.
        {{null, true, std::string("Hello, \"quoted\" world"), DateTime{44197.5}, std::int64_t(42), -0.1, std::int64_t(7),
          std::int64_t(-2), Currency{123456}, 0.5, std::string("short memo"), oleSmall, guidA, std::int64_t(5),
          std::string("名前 ünïcödé")}},
    };
}

// The value a reader should give back for what was written (autonumbers become 1, 2, ...).
Value expectedValue(const Value& written, std::size_t column, std::size_t row)
{
    // The rows go into a fresh table in order, so row index 0 gets 1, index 1 gets 2 and so on.
    // The written null must not be expected back.
    if (column == 0)
        return std::int64_t(row + 1);
    // Column 9 is stored in single precision while Value carries a double. Passing the value
    // through float gives what storage can return: 0.1 would come back as 0.10000000149011612. The
    // values used now are exact as floats, but a new one need not be.
    if (column == 9 && std::holds_alternative<double>(written))
        return double(float(std::get<double>(written)));
    return written;
}

// Creates the file and fills it through one writer. The writer is a local, so it is gone when this
// returns, and callers may read the file's bytes or hand it to another program straight away.
void writeEveryTypeTable(const std::string& file)
{
    DatabaseWriter::createDatabase(file);
    auto writer = DatabaseWriter::open(file);
    writer->createTable(everyTypeTable());
    for (const EdgeRow& row : edgeRows())
        writer->insertRow(everyTypeTable().name, row.values);
}

// Formats a day count as "YYYY-MM-DD hh:mm:ss". The two modes differ for negative counts with a
// time. -18096.573263888888889 is 1850-06-14 13:45:30 in Jet's reading, as the fraction runs
// forward from midnight of day -18096; the naive reading gives 1850-06-13 10:14:30, the fraction
// being counted up from day -18097. For counts from 0 on both give the same text.
std::string isoDate(double days, bool naive)
{
    // Jet counts the time forward from midnight also before 1899-12-30; mdb-reader reads the
    // number as a plain count of days.
    double whole = std::trunc(days);
    // The absolute value makes the fraction a time of day even when the count is negative:
    // -18096.57 splits into day -18096 and 0.57 of a day, not into minus 0.57.
    double fraction = std::fabs(days - whole);
    if (naive) {
        // floor goes down to -18097 for the same number, leaving a fraction between 0 and 1
        // without taking the absolute value.
        whole = std::floor(days);
        fraction = days - whole;
    }
    // Rounded, not cut off, because a time such as 23:59:59 has no exact double and may lie a hair
    // below the whole second: 0.999988425926 * 86400 has to become 86399.
    const long long seconds = std::llround(fraction * 86400.0);
    // Rounding can reach 86,400 for a fraction just below 1. The division then carries into the
    // next day, and the remainder below becomes 0 instead of printing hour 24.
    long long day = static_cast<long long>(whole) + seconds / 86400;
    const long long rest = seconds % 86400;
    // Civil date from days since 1899-12-30.
    long long z = day + 693594 + 306 - 1;
    z += 0;
    // By now z counts days from 1 March of year 0. Starting the year in March puts the leap day at
    // its end, so the steps below need no special case for it. An era is 400 years or 146,097
    // days; the correction for negative z makes the division round down rather than toward zero.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Takes out the leap days that have accumulated in the era before dividing by 365. For day
    // 44197 the day of the era is 7611, five leap days come off, and 7606 / 365 gives year 20 of
    // era 5, that is 2020 counted from March.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    // Day of the March-based year, starting at 0. In the same example 7611 - (7300 + 5 - 0) = 306.
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, five months in a row have 153 days, which lets one integer formula stand in
    // for a table of month lengths. mp is 0 for March and 11 for February; 306 gives 10, which is
    // January.
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so the calendar year is one
    // higher: year 2020 with month 1 becomes 2021, and day 44197 comes out as 2021-01-01.
    y += m <= 2;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, rest / 3600, rest / 60 % 60,
                  rest % 60);
    return buffer;
}

// Two lower-case digits per byte, high half first, the form the mdb-reader dump uses. The mdbtools
// check turns the result into upper case. Empty input gives an empty text.
std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Currency counts ten-thousandths, and the text is made with integers alone because a double
// cannot hold the largest amounts to four decimals. 123456 becomes "12.3456" and 0 becomes
// "0.0000".
std::string currencyText(std::int64_t units)
{
    const bool negative = units < 0;
    // Negating the smallest 64-bit value as a signed number would overflow. Subtracting it from 0
    // as unsigned is well defined and gives 9223372036854775808, so the smallest amount prints as
    // "-922337203685477.5808".
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(units) : std::uint64_t(units);
    std::string digits = std::to_string(magnitude / 10000);
    std::string fraction = std::to_string(magnitude % 10000);
    // Puts back the leading zeros that to_string drops: 5 units have the fraction "5", which must
    // read "0005". The remainder has at most four digits, so the count of zeros cannot go below 0.
    fraction.insert(0, 4 - fraction.size(), '0');
    return (negative ? "-" : "") + digits + "." + fraction;
}

// Compares definition and cells as the engine's reader returns them, with exact equality of Value,
// so type as well as content has to match. An ASSERT in this helper leaves the helper and not the
// test; the caller goes on with the other readers.
void checkOwnReader(const std::string& file)
{
    const auto database = Database::open(file);
    const NewTable newTable = everyTypeTable();
    const auto definition = database->table(newTable.name);
    // Fatal, because the loop below indexes both column lists by the same number.
    ASSERT_EQ(definition->columns.size(), newTable.columns.size());
    for (std::size_t c = 0; c < newTable.columns.size(); ++c) {
        EXPECT_EQ(definition->columns[c].name, newTable.columns[c].name);
        EXPECT_EQ(definition->columns[c].type, newTable.columns[c].type);
        // An autonumber is expected to be reported as not nullable whatever the request said,
        // hence the second condition.
        EXPECT_EQ(definition->columns[c].isNullable(), newTable.columns[c].nullable && !newTable.columns[c].autoNumber) << c;
    }
    EXPECT_EQ(definition->columns[2].textCharacters(), 120u);
    EXPECT_TRUE(definition->columns[0].isAutoNumber());
    TableScan scan(*database, definition);
    const auto rows = edgeRows();
    std::size_t r = 0;
    for (; scan.next(); ++r) {
        // Stops at a surplus row before rows[r] would be read past its end. A missing row is
        // caught by the count after the loop.
        ASSERT_LT(r, rows.size());
        const std::vector<Value> values = scan.values();
        for (std::size_t c = 0; c < values.size(); ++c) {
            Value want = expectedValue(rows[r].values[c], c, r);
            // A Boolean column has no null in storage, so one written as null would read back as
            // false. The edge rows give this column a value throughout; the rule matters once a
            // row leaves it null.
            if (c == 1 && isNull(want))
                want = false;
            EXPECT_EQ(values[c], want) << "row " << r << " column " << newTable.columns[c].name;
        }
    }
    EXPECT_EQ(r, rows.size());
}

// Compares the JSON dump of mdb-reader with the same expected rows. The dump has its own form for
// some types (text for dates and money, a hex object for bytes), so each kind of Value has its own
// branch and the expected value is converted to the dump's form.
void checkMdbReader(const std::string& file)
{
    const NewTable newTable = everyTypeTable();
    const test::Json dump = test::mdbReaderDump(file, newTable.name);
    ASSERT_EQ(dump["tables"].array().size(), 1u);
    EXPECT_EQ(dump["tables"][0].text(), newTable.name);
    // The type names mdb-reader uses, by column position. They have to follow the order of
    // everyTypeTable().
    const char* types[] = {"long", "boolean", "text", "datetime", "long", "double", "byte", "integer",
                           "currency", "float", "memo", "ole", "repid", "long", "text"};
    ASSERT_EQ(dump["columns"].array().size(), newTable.columns.size());
    for (std::size_t c = 0; c < newTable.columns.size(); ++c) {
        EXPECT_EQ(dump["columns"][c]["name"].text(), newTable.columns[c].name);
        EXPECT_EQ(dump["columns"][c]["type"].text(), types[c]);
    }
    const auto rows = edgeRows();
    ASSERT_EQ(dump["rows"].array().size(), rows.size());
    // rowCount is a separate figure in the dump from the rows it lists. Comparing both shows
    // whether the count kept for the table agrees with the rows that can be found.
    EXPECT_EQ(dump["rowCount"].number(), double(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const test::Json& got = dump["rows"][r];
        for (std::size_t c = 0; c < newTable.columns.size(); ++c) {
            const Value want = expectedValue(rows[r].values[c], c, r);
            const test::Json& cell = got[c];
            const std::string where = "row " + std::to_string(r) + " column " + newTable.columns[c].name;
            if (isNull(want)) {
                if (c == 1)
                    EXPECT_FALSE(cell.boolean()) << where;
                else
                    EXPECT_TRUE(cell.isNull()) << where;
            } else if (const auto* b = std::get_if<bool>(&want)) {
                EXPECT_EQ(cell.boolean(), *b) << where;
            } else if (const auto* i = std::get_if<std::int64_t>(&want)) {
                // The dump's numbers are doubles. The integers written here fit in 32 bits, far
                // below the 2^53 up to which a double is exact, so comparing for equality is
                // sound.
                EXPECT_EQ(cell.number(), double(*i)) << where;
            } else if (const auto* d = std::get_if<double>(&want)) {
                EXPECT_EQ(cell.number(), *d) << where;
            } else if (const auto* s = std::get_if<std::string>(&want)) {
                EXPECT_EQ(cell.text(), *s) << where;
            } else if (const auto* dt = std::get_if<DateTime>(&want)) {
                // The first 19 characters are exactly "YYYY-MM-DD hh:mm:ss"; whatever the dump
                // puts after the seconds is left out. The naive form is asked for because of how
                // this reader treats days before 1899-12-30.
                EXPECT_EQ(cell.text().substr(0, 19), isoDate(dt->days, true)) << where;
            } else if (const auto* m = std::get_if<Currency>(&want)) {
                // Compared as text, since turning the largest and smallest amounts into doubles
                // would lose their last decimals.
                EXPECT_EQ(cell.text(), currencyText(m->units)) << where;
            } else if (const auto* bytes = std::get_if<Bytes>(&want)) {
                EXPECT_EQ(cell["hex"].text(), hex(*bytes)) << where;
            } else if (const auto* g = std::get_if<Guid>(&want)) {
                // Upper and lower case are evened out, and the dump's text is looked for inside
                // ours, so characters that toString() may put around the digits make no
                // difference.
                std::string text = g->toString();
                for (char& ch : text)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
                EXPECT_NE(text.find(cell.text()), std::string::npos) << where << ": " << cell.text();
            }
        }
    }
}

// Compares the rows mdb-export prints with the expected ones. Its cells are plain text, so each
// expected value is turned into the spelling this tool uses, and floating-point cells are parsed
// and compared with a tolerance.
void checkMdbTools(const std::string& file)
{
    const NewTable newTable = everyTypeTable();
    // Equality with a list of one name also shows that no system table has slipped into the user's
    // list.
    EXPECT_EQ(test::mdbTables(file), std::vector<std::string>{newTable.name});
    const auto table = test::mdbExport(file, newTable.name);
    const auto rows = edgeRows();
    // The first line of the export holds the column names, so data row r is found at r + 1.
    ASSERT_EQ(table.size(), rows.size() + 1);
    for (std::size_t c = 0; c < newTable.columns.size(); ++c)
        EXPECT_EQ(table[0][c], newTable.columns[c].name);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& got = table[r + 1];
        ASSERT_EQ(got.size(), newTable.columns.size());
        for (std::size_t c = 0; c < newTable.columns.size(); ++c) {
            const Value want = expectedValue(rows[r].values[c], c, r);
            const std::string where = "row " + std::to_string(r) + " column " + newTable.columns[c].name;
            if (isNull(want)) {
                // In the export a null Boolean reads "0", and other nulls leave an empty cell. An
                // empty text looks the same there, so telling the two apart is left to the other
                // readers.
                EXPECT_EQ(got[c], c == 1 ? "0" : "") << where;
            } else if (const auto* b = std::get_if<bool>(&want)) {
                EXPECT_EQ(got[c], *b ? "1" : "0") << where;
            } else if (const auto* i = std::get_if<std::int64_t>(&want)) {
                EXPECT_EQ(got[c], std::to_string(*i)) << where;
            } else if (const auto* d = std::get_if<double>(&want)) {
                // mdb-export prints doubles with 16 significant digits and singles with 8.
                const long double printed = std::strtold(got[c].c_str(), nullptr);
                // The tolerance is relative, as the printed digits are significant digits: 1e-7
                // for the Single in column 9, 1e-15 for a Double. It scales up to the largest
                // values, and for 0 it is 0, so a zero has to come back as exactly zero.
                const long double tolerance = std::fabs(static_cast<long double>(*d)) * (c == 9 ? 1e-7L : 1e-15L);
                EXPECT_LE(std::fabs(printed - static_cast<long double>(*d)), tolerance) << where << ": " << got[c];
            } else if (const auto* s = std::get_if<std::string>(&want)) {
                // mdbtools turns each half of a character outside the BMP into "?".
                std::string shown;
                // Rewrites the UTF-8 text as mdbtools shows it. A lead byte from 0xF0 on starts a
                // four-byte character, which is two UTF-16 halves and so two question marks. Other
                // bytes are copied singly; continuation bytes lie below 0xC0, so shorter
                // characters come through whole.
                for (std::size_t k = 0; k < s->size();) {
                    const auto lead = static_cast<unsigned char>((*s)[k]);
                    if (lead >= 0xF0) {
                        shown += "??";
                        k += 4;
                    } else {
                        shown += (*s)[k++];
                    }
                }
                EXPECT_EQ(got[c], shown) << where;
            } else if (const auto* dt = std::get_if<DateTime>(&want)) {
                // This leaves out the row at the epoch and the one in 1850. Their dates are
                // covered by checkMdbReader and checkOwnReader.
                if (dt->days >= 1.0) { // mdbtools cannot format days before 1900
                    EXPECT_EQ(got[c], isoDate(dt->days, false)) << where;
                }
            } else if (const auto* m = std::get_if<Currency>(&want)) {
                EXPECT_EQ(got[c], currencyText(m->units)) << where;
            } else if (const auto* bytes = std::get_if<Bytes>(&want)) {
                // mdb-export writes bytes as upper-case digits, unlike the mdb-reader dump.
                std::string upper = hex(*bytes);
                for (char& ch : upper)
                    ch = char(std::toupper(static_cast<unsigned char>(ch)));
                EXPECT_EQ(got[c], upper) << where;
            }
        }
    }
}

TEST(WriterRoundTrip, EveryColumnTypeWithEdgeValuesReadsBackInAllReaders)
{
    TempFolder folder;
    const std::string file = folder.file("every.mdb");
    writeEveryTypeTable(file);
    const std::string compacted = folder.file("compacted.mdb");
    // Read before compaction so that the source can be shown to be unchanged byte for byte, which
    // comparing the cells alone would not prove.
    const auto sourceBytes = readFile(file);
    compactDatabase(file, compacted, TargetPolicy::MustNotExist);
    EXPECT_EQ(readFile(file), sourceBytes) << "compaction changed its source";

    // The written file and its compacted copy go through the same checks, so a value damaged on
    // the way by compaction shows under the path named in the trace.
    for (const std::string& path : {file, compacted}) {
        SCOPED_TRACE(path);
        checkOwnReader(path);
        if (test::haveMdbReader())
            checkMdbReader(path);
        if (test::haveMdbTools())
            checkMdbTools(path);
    }
    if (!test::haveMdbReader() || !test::haveMdbTools())
        GTEST_SKIP() << "mdbtools or mdb-reader (tests/oracle: npm ci) is not installed; only the engine's reader checked";
}

TEST(WriterRoundTrip, RefusesValuesThatDoNotFitAndWritesNothing)
{
    TempFolder folder;
    const std::string file = folder.file("refuse.mdb");
    DatabaseWriter::createDatabase(file);
    auto writer = DatabaseWriter::open(file);
    writer->createTable(everyTypeTable());
    const std::string name = everyTypeTable().name;
    // edgeRows() returns a temporary, and auto copies the values out of it; a reference here would
    // dangle. The row is valid as it stands, so each refusal below can be put down to the one cell
    // that was changed.
    auto row = edgeRows()[4].values;
    struct Case {
        std::size_t column;
        Value value;
    };
    // The limits are missed by the smallest step where there is one: 121 characters for 120, 256
    // for a Byte, -32769 for an Integer. A check that is off by one would then let the row
    // through.
    const Case cases[] = {
        {2, std::string(121, 'x')},                      // text longer than its 120 characters
        {4, std::int64_t(2147483648LL)},                 // past Long
        {6, std::int64_t(256)},                          // past Byte
        {7, std::int64_t(-32769)},                       // past Integer
        {3, std::string("2021-02-30 10:00:00")},         // no such day
        {3, std::string("yesterday")},                   // no date at all
        {13, std::monostate{}},                          // a required field left empty
        {12, std::string("{not-a-guid}")},
        {4, std::string("12abc")},
    };
    for (const Case& c : cases) {
        // A new copy per case, so that a bad value does not stay behind and cause the next refusal
        // in place of the value under test.
        auto bad = row;
        bad[c.column] = c.value;
        EXPECT_THROW(writer->insertRow(name, bad), PlatformError) << "column " << c.column;
    }
    // The unchanged row is accepted by the same writer after nine refusals, which shows that they
    // left the writer usable. A count of 1 shows that none of them was counted as a row.
    writer->insertRow(name, row);
    EXPECT_EQ(writer->table(name).rowCount, 1u);
    // Closes the writer before the file is opened again for reading.
    writer.reset();
    const auto database = Database::open(file);
    // Scans the stored rows instead of relying on the row count, so a refused row left behind in a
    // page would be found as well.
    TableScan scan(*database, database->table(name));
    std::size_t count = 0;
    while (scan.next())
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST(WriterRoundTrip, RefusesTableDefinitionsJetCannotHoldBeforeWritingAnything)
{
    TempFolder folder;
    const std::string file = folder.file("names.mdb");
    DatabaseWriter::createDatabase(file);
    auto writer = DatabaseWriter::open(file);
    // The size is taken with the writer already open, so the comparison at the end covers the
    // refused calls and the closing of the writer.
    const auto pagesBefore = std::filesystem::file_size(file);
    // Each definition breaks one rule and is otherwise sound, so that a rule that stopped being
    // checked would show as a missing exception. "x" and "X" clash because names are compared
    // without regard to case, and MSysObjects clashes with a table each new file already has.
    const NewTable cases[] = {
        {"a]b", {NewColumn{"x", ColumnType::Long}}},                               // bracket in a table name
        {"", {NewColumn{"x", ColumnType::Long}}},                                  // no name
        {" lead", {NewColumn{"x", ColumnType::Long}}},                             // leading blank
        {std::string(65, 't'), {NewColumn{"x", ColumnType::Long}}},                // past 64 characters
        {"t", {}},                                                           // no column
        {"t", {NewColumn{"x", ColumnType::Long}, NewColumn{"X", ColumnType::Text}}},     // the same name twice
        {"t", {NewColumn{"x", ColumnType::Text, 256}}},                            // text past 255
        {"t", {NewColumn{"x", ColumnType::Double, 0, true, true}}},                // autonumber on a Double
        {"MSysObjects", {NewColumn{"x", ColumnType::Long}}},                       // an existing table
    };
    for (const NewTable& table : cases)
        EXPECT_THROW(writer->createTable(table), PlatformError) << table.name;
    // The writer's own list has to be empty too: a refused definition must not stay in its memory
    // until the file is closed.
    EXPECT_TRUE(writer->tableNames().empty());
    writer.reset();
    // A page reserved for a table before its definition was refused would make the file longer.
    EXPECT_EQ(std::filesystem::file_size(file), pagesBefore);
}

// ---- growth, updates, deletes ------------------------------------------------------------

TEST(WriterGrowth, TablePastAnInlineUsageMapWithUpdatesAndDeletes)
{
    TempFolder folder;
    const std::string file = folder.file("grow.mdb");
    DatabaseWriter::createDatabase(file);
    auto writer = DatabaseWriter::open(file);
    writer->createTable(NewTable{"Big", {NewColumn{"N", ColumnType::Long}, NewColumn{"Text", ColumnType::Text, 255}}});
    // About 19 rows per page: 13,000 rows take some 680 pages, more than the 512 an inline
    // map records.
    constexpr int kRows = 13000;
    // The 13,000 inserts share one transaction, while the updates and deletes further down run
    // outside of one.
    writer->begin();
    // addresses[i] is where row i lies at present. Updates and deletes take this address and not a
    // key, so the list has to be kept current.
    std::vector<RowAddress> addresses;
    for (int i = 0; i < kRows; ++i)
        addresses.push_back(writer->insertRow("Big", {std::int64_t(i), std::string(200, char('a' + i % 26)) + "ü"}));
    writer->commit();
    // Grow some rows until they no longer fit their page, delete others.
    for (int i = 0; i < kRows; i += 97)
        addresses[std::size_t(i)] = writer->updateRow("Big", addresses[std::size_t(i)], {std::int64_t(-i), std::string(250, 'U')});
    for (int i = 1; i < kRows; i += 101)
        writer->deleteRow("Big", addresses[std::size_t(i)]);
    // Row 1 was the first to be deleted. Its old address must be refused, not taken as a second
    // delete that would lower the row count again.
    EXPECT_THROW(writer->deleteRow("Big", addresses[1]), PlatformError);
    // Counts the steps 1, 102, 203 and so on below 13,000, rounding up: (12999 + 100) / 101 = 129,
    // which leaves 12,871 rows.
    const std::size_t deleted = (kRows - 1 + 100) / 101;
    EXPECT_EQ(writer->table("Big").rowCount, kRows - deleted);
    writer.reset();

    // Updated rows carry the negated number, so they can be told from the rest by key, and a row's
    // old version would appear under a key that is not expected. Row 0 was updated as well but
    // keeps 0.
    auto expectedN = [](int i) { return i % 97 == 0 ? -i : i; };
    // More pages than one inline map covers: the table's map became a reference map.
    EXPECT_GT(std::filesystem::file_size(file), 600u * format::kPageSize);
    const auto database = Database::open(file);
    EXPECT_EQ(database->table("Big")->rowCount, kRows - deleted);
    TableScan scan(*database, database->table("Big"));
    std::map<std::int64_t, std::string> seen;
    while (scan.next()) {
        const auto values = scan.values();
        seen[std::get<std::int64_t>(values[0])] = std::get<std::string>(values[1]);
    }
    EXPECT_EQ(seen.size(), kRows - deleted);
    for (int i = 0; i < kRows; ++i) {
        // The same rows the delete loop visits: it starts at 1 and steps by 101.
        const bool gone = i % 101 == 1;
        const auto found = seen.find(expectedN(i));
        // Fatal, so the text comparison below does not follow an end iterator when a row is
        // missing.
        ASSERT_EQ(found == seen.end(), gone) << i;
        if (!gone) {
            EXPECT_EQ(found->second, i % 97 == 0 ? std::string(250, 'U') : std::string(200, char('a' + i % 26)) + "ü") << i;
        }
    }
    if (test::haveMdbTools()) {
        EXPECT_EQ(test::mdbExport(file, "Big").size(), kRows - deleted + 1);
    }
    if (test::haveMdbReader()) {
        const test::Json dump = test::mdbReaderDump(file, "Big");
        EXPECT_EQ(dump["rows"].array().size(), kRows - deleted);
        // Compares the stored row count after inserts, updates and deletes with the real number of
        // rows; an update must leave it alone and a delete must lower it.
        EXPECT_EQ(dump["rowCount"].number(), double(kRows - deleted));
    }
    if (!test::haveMdbTools() || !test::haveMdbReader())
        GTEST_SKIP() << "mdbtools or mdb-reader (tests/oracle: npm ci) is not installed; only the engine's reader checked";
}

TEST(WriterCompaction, CopiesRealAccessFilesAndRefusesAnExistingTarget)
{
    const std::string source = std::string(TAMSEL_SHARED_FIXTURES) + "/testV2000.mdb";
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "the shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
    TempFolder folder;
    // A file Access made opens for writing and, without a change, stays as it was.
    const std::string accessFile = folder.file("access.mdb");
    std::filesystem::copy_file(source, accessFile);
    // The copy takes over the fixture's permissions, which may be read-only, and the writer has to
    // be able to open it for writing.
    std::filesystem::permissions(accessFile, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    const auto accessBytes = readFile(accessFile);
    // Opens and closes without a call in between, so that a difference in the bytes could come
    // from nothing but opening or closing.
    DatabaseWriter::open(accessFile).reset();
    EXPECT_EQ(readFile(accessFile), accessBytes);

    const std::string target = folder.file("copy.mdb");
    // Compacted from a copy: compaction locks its source, and other tests read the fixtures.
    const std::string sourceCopy = test::copyOfSharedFixture(folder, "testV2000.mdb");
    compactDatabase(sourceCopy, target, TargetPolicy::MustNotExist);
    // The first call has created the target, so the same call again has to be refused under
    // MustNotExist.
    EXPECT_THROW(compactDatabase(sourceCopy, target, TargetPolicy::MustNotExist), PlatformError);
    const auto original = Database::open(source);
    const auto copy = Database::open(target);
    for (const CatalogEntry* entry : original->tableEntries()) {
        if (entry->isSystem())
            continue;
        SCOPED_TRACE(entry->name);
        // In the original the table is reached through its definition page, which is the catalog
        // id. The copy has its tables on other pages, so there it is looked up by name.
        TableScan a(*original, original->tableAtPage(std::uint32_t(entry->id), entry->name));
        TableScan b(*copy, copy->table(entry->name));
        // Both scans advance together, so the rows must match in order as well as in content. The
        // check after the loop makes sure that the copy has no further rows.
        while (a.next()) {
            ASSERT_TRUE(b.next());
            EXPECT_EQ(a.values(), b.values());
        }
        EXPECT_FALSE(b.next());
    }

    // The copy of every Access-made fixture holds the same tables and cells, as mdbtools
    // reads them.
    if (!test::haveMdbTools())
        GTEST_SKIP() << "mdbtools (mdb-export, mdb-tables) is not installed; the copies' cells were not compared";
    // Counts the comparisons made, so that an empty set of fixtures or an empty table list cannot
    // pass as success.
    int tablesCompared = 0;
    const TempFolder sources;
    for (const std::filesystem::path& fixture : test::copiesOfSharedFixtures(sources)) {
        const std::string name = fixture.filename().string();
        SCOPED_TRACE(name);
        const std::string copied = folder.file("copy-of-" + name);
        compactDatabase(fixture.string(), copied, TargetPolicy::MustNotExist);
        const std::vector<std::string> tables = test::mdbTables(fixture.string());
        // Compares the order of the tables too, not merely which ones there are.
        EXPECT_EQ(test::mdbTables(copied), tables);
        for (const std::string& table : tables) {
            SCOPED_TRACE(table);
            EXPECT_EQ(test::mdbExport(copied, table), test::mdbExport(fixture.string(), table));
            ++tablesCompared;
        }
    }
    EXPECT_GT(tablesCompared, 10);
}


// What a file's objects are, as the engine's reader sees them: the catalog (a table's id is its
// definition page, which compaction moves), the saved queries' SQL, every table's indexes with
// their relationships (named by table), and the rows of every table whose cells name no table id.
struct FileView {
    // One line of text per object, query and index, in file order. Two views are compared as lists
    // of strings, so a difference is printed in readable form and a changed order counts as a
    // difference.
    std::vector<std::string> objects;
    std::map<std::string, std::vector<std::vector<Value>>> rows;
};

// Turns a file into a form that can be compared across compaction. Page numbers change when a file
// is written anew, so where one occurs as a table id or in a relationship, it is replaced by a
// marker or by the table's name before it goes into the view.
FileView describeFile(const std::string& path)
{
    const auto database = Database::open(path);
    // Filled before anything else is described, because a relationship may point to a table that
    // comes later in the catalog.
    std::map<std::int32_t, std::string> tableNames;
    for (const CatalogEntry* entry : database->tableEntries())
        tableNames[entry->id] = entry->name;
    FileView view;
    std::vector<std::string>& out = view.objects;
    // For a table the id is written as "(table)", since it is a page number that compaction
    // changes. The ids of other objects are written out and so have to survive unchanged.
    for (const CatalogEntry& entry : database->catalog())
        out.push_back("object " + entry.name + " type " + std::to_string(entry.type) + " flags " + std::to_string(entry.flags)
                      + " parent " + std::to_string(entry.parentId) + " id "
                      + (tableNames.count(entry.id) ? std::string("(table)") : std::to_string(entry.id)) + " link "
                      + entry.linkedDatabase + "|" + entry.foreignName + "|" + entry.connect);
    for (const SavedQuery& query : readSavedQueries(*database))
        out.push_back("query " + query.name + ": " + query.sql);
    for (const CatalogEntry* entry : database->tableEntries()) {
        const auto table = database->tableAtPage(std::uint32_t(entry->id), entry->name);
        // The key is spelled with column names and directions: Id ascending followed by Name
        // descending reads "Id+Name-". Key order is kept because the outer loop runs over the
        // index's columns and the inner one merely finds the name for the number.
        for (const IndexDefinition& index : table->indexes) {
            std::string columns;
            for (const IndexColumn& column : index.columns)
                for (const ColumnDefinition& c : table->columns)
                    if (c.number == column.columnNumber)
                        columns += c.name + (column.ascending ? "+" : "-");
            // For a foreign key the related page is replaced by that table's name; other indexes
            // show "-". Numbers, types, flags and cascade settings are written as they are, so
            // losing one of them in compaction changes the line.
            out.push_back("index " + entry->name + "." + index.name + " #" + std::to_string(index.number) + " type "
                          + std::to_string(index.type) + " flags " + std::to_string(index.flags) + " on " + columns
                          + " related " + std::to_string(index.relatedSide) + "/"
                          + (index.isForeignKey() ? tableNames[std::int32_t(index.relatedTablePage)] : std::string("-")) + "/"
                          + std::to_string(index.relatedIndex) + " cascade " + std::to_string(index.cascadeUpdates)
                          + std::to_string(index.cascadeDeletes));
        }
        const std::string& name = entry->name;
        if (name == "MSysObjects" || name == "MSysACEs" || name.rfind("MSysNavPane", 0) == 0)
            continue;   // their ids name tables
        TableScan scan(*database, table);
        // Taking the reference creates the entry before the scan starts, so a table without rows
        // is in the map too. A table that vanished can then be told from an empty one.
        auto& rows = view.rows[name];
        while (scan.next())
            rows.push_back(scan.values());
    }
    return view;
}

// Access files compacted in place and into a new file keep their saved queries, relationships,
// indexes (rebuilt and checked), properties, Access's own objects and rows, as the engine and
// both other readers see them.
struct CompactionCase {
    // The fixture's file name is also the source of the test's name and of the names of its
    // working copies. The reason is shown in the trace when a check fails.
    const char* fixture;
    const char* why;
};

// Holds no state of its own; it makes the compaction test run separately for each fixture, so one
// failing file does not hide the others.
class WriterCompactionKeeps : public ::testing::TestWithParam<CompactionCase> {};

// Compacts one copy onto itself and another into a new file, then holds both results against the
// untouched fixture: first as the engine's reader describes them, then by the index checker, then
// by the outside readers that are installed.
TEST_P(WriterCompactionKeeps, EverythingOfAnAccessFileInPlaceAndInANewFile)
{
    const CompactionCase& c = GetParam();
    TempFolder folder;
    {
        SCOPED_TRACE(std::string(c.fixture) + ": " + c.why);
        const std::string source = std::string(TAMSEL_SHARED_FIXTURES) + "/" + c.fixture;
        if (!std::filesystem::exists(source))
            GTEST_SKIP() << "the shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
        const std::string inPlace = folder.file(std::string("in-place-") + c.fixture);
        const std::string newFile = folder.file(std::string("new-") + c.fixture);
        // Compacted from copies: compaction locks its source, and other tests read the fixtures.
        const std::string copy = folder.file(std::string("copy-") + c.fixture);
        std::filesystem::copy_file(source, inPlace);
        std::filesystem::copy_file(source, copy);
        std::filesystem::permissions(inPlace, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        // Source and target are the same path, which is what compacting in place means here;
        // Replace is needed because the target then exists by definition.
        compactDatabase(inPlace, inPlace, TargetPolicy::Replace);
        compactDatabase(copy, newFile, TargetPolicy::MustNotExist);

        const FileView original = describeFile(source);
        // Taken from the fixture as the standard for the counts below. Comparing the number of
        // indexes and entries guards against a check that finds no problems because it had less to
        // look at.
        const IndexCheckReport originalCheck = checkIndexes(*Database::open(source));
        for (const std::string& path : {inPlace, newFile}) {
            SCOPED_TRACE(path);
            // Strictly smaller, so a fixture added to the list must have space that compaction can
            // win back.
            EXPECT_LT(std::filesystem::file_size(path), std::filesystem::file_size(source));
            const FileView compacted = describeFile(path);
            EXPECT_EQ(compacted.objects, original.objects);
            EXPECT_EQ(compacted.rows.size(), original.rows.size());
            // The rows are compared inside EXPECT_TRUE so that a difference names the table
            // instead of printing its whole content.
            for (const auto& [table, rows] : original.rows)
                EXPECT_TRUE(compacted.rows.count(table) && compacted.rows.at(table) == rows) << "the rows of " << table << " differ";
            const IndexCheckReport check = checkIndexes(*Database::open(path));
            for (const std::string& problem : check.problems)
                ADD_FAILURE() << problem;
            EXPECT_EQ(check.indexesChecked, originalCheck.indexesChecked);
            EXPECT_EQ(check.entriesChecked, originalCheck.entriesChecked);
            // Compared with the fixture's figure and not with 0, since one of the fixtures has
            // index text that the engine cannot turn into keys.
            EXPECT_EQ(check.keysNotBuilt, originalCheck.keysNotBuilt);
            if (test::haveMdbTools()) {
                const std::vector<std::string> tables = test::mdbTables(source);
                EXPECT_EQ(test::mdbTables(path), tables);
                for (const std::string& table : tables)
                    EXPECT_EQ(test::mdbExport(path, table), test::mdbExport(source, table)) << table;
                EXPECT_EQ(test::runCommand("mdb-queries -L -1 " + test::shellQuoted(path)),
                          test::runCommand("mdb-queries -L -1 " + test::shellQuoted(source)));
            }
            if (test::haveMdbReader())
                for (const std::string& table : test::mdbTables(source)) {
                    const test::Json before = test::mdbReaderDump(source, table);
                    const test::Json after = test::mdbReaderDump(path, table);
                    EXPECT_EQ(after["rowCount"].number(), before["rowCount"].number()) << table;
                    EXPECT_EQ(after["rows"].array().size(), before["rows"].array().size()) << table;
                }
        }
    }
    // The relationships still hold in the compacted file: a row referring to no parent is
    // refused, naming the relationship.
    if (std::string(c.fixture) == "indexTestV2000.mdb") {
        // The file compacted in place above; the name has to match the one given to it there.
        const std::string file = folder.file("in-place-indexTestV2000.mdb");
        auto writer = DatabaseWriter::open(file);
        try {
            // 99999 is meant as a parent that does not exist, so the insert breaks the
            // relationship that the message has to name. Reaching the line after it means the row
            // was accepted.
            writer->insertRow("Table1", {std::int64_t(5000), std::int64_t(99999), Value(), Value("orphan"), Value()});
            ADD_FAILURE() << "an orphan row was written";
        } catch (const PlatformError& error) {
            EXPECT_NE(error.description().find("Table2Table1"), std::string::npos) << error.description();
        }
        writer.reset();
        // The refused row must not have left an entry in one of the table's indexes. The writer is
        // closed first so that the file itself is checked.
        EXPECT_TRUE(checkIndexes(*Database::open(file)).ok());
    }
    if (!test::haveMdbTools() || !test::haveMdbReader())
        GTEST_SKIP() << "mdbtools or mdb-reader (tests/oracle: npm ci) is not installed; only the engine's reader checked";
}

// The access rights (SID, mask) the catalog gives an object, in file order.
std::vector<std::pair<Bytes, std::int64_t>> rightsOf(const Database& database, std::int64_t object)
{
    // Reads through the whole access-rights table and keeps the matching rows in the order found,
    // so comparing two results compares the order as well. An object without rights gives an empty
    // list.
    std::vector<std::pair<Bytes, std::int64_t>> out;
    const auto aces = database.table("MSysACEs");
    TableScan scan(database, aces);
    while (scan.next())
        if (scan.value(std::size_t(aces->findColumn("ObjectId"))) == Value(object))
            out.emplace_back(std::get<Bytes>(scan.value(std::size_t(aces->findColumn("SID")))),
                             std::get<std::int64_t>(scan.value(std::size_t(aces->findColumn("ACM")))));
    return out;
}

// Rows of a table whose column holds value.
std::size_t rowsWith(const Database& database, const std::string& table, const char* column, std::int64_t value)
{
    // A table the file does not have counts as holding no such row. A caller that expects 0
    // therefore has to make sure beforehand that the table and the rows were there, as the drop
    // test does.
    if (!database.findTable(table))
        return 0;
    const auto definition = database.table(table);
    std::size_t count = 0;
    TableScan scan(database, definition);
    while (scan.next())
        count += scan.value(std::size_t(definition->findColumn(column))) == Value(value) ? 1 : 0;
    return count;
}

// A table added to an Access file gets the catalog row, owner and access rights Access gives a
// new table there, and every reader lists and reads it; dropped again, the file holds what it
// held before (nothing of the table left in the catalog, the access rights or the navigation
// pane), and the checker passes on every index at every step.
TEST(WriterCatalog, TablesAddedToAndDroppedFromAccessFiles)
{
    struct Case {
        const char* fixture;
        const char* modelTable;   // the table whose rights a new one gets; none: the container's
    };
    const Case cases[] = {
        {"indexTestV2000.mdb", "Table3"},      // relationships, navigation pane
        {"queryTestV2000.mdb", "Table3"},      // saved queries
        {"emptyJet4.mdb", nullptr},            // no table yet
        {"testPromotionV2000.mdb", "jobDB1"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string source = std::string(TAMSEL_SHARED_FIXTURES) + "/" + c.fixture;
        if (!std::filesystem::exists(source))
            GTEST_SKIP() << "the shared Jet 4 fixtures are not here: " << TAMSEL_SHARED_FIXTURES;
        const std::string file = folder.file(c.fixture);
        std::filesystem::copy_file(source, file);
        std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        // Described from the fixture, which stays untouched, so that it can be compared with the
        // working file after the table has come and gone.
        const FileView original = describeFile(source);
        const std::vector<std::string> originalTables = test::haveMdbTools() ? test::mdbTables(source) : std::vector<std::string>{};

        NewColumn id{"Id", ColumnType::Long};
        NewColumn name{"Name", ColumnType::Text, 50};
        NewColumn note{"Note", ColumnType::Memo};
        {
            // The braces end the writer's life before the file is opened for reading; the steps
            // further down are kept apart in the same way.
            auto writer = DatabaseWriter::open(file);
            writer->createTable(NewTable{"Added", {id, name, note}});
            // Differs from the table just made in case alone, and names are compared without
            // regard to case.
            EXPECT_THROW(writer->createTable(NewTable{"added", {id}}), PlatformError);
            writer->begin();
            // The memos are 300 characters, null and 900 characters long, so the added table
            // covers a missing memo as well as longer ones.
            for (int i = 1; i <= 3; ++i)
                writer->insertRow("Added", {std::int64_t(i), Value("name " + std::to_string(i) + " Ünal"),
                                            i == 2 ? Value() : Value(std::string(300 * i, 'n'))});
            writer->commit();
            // The index is made after the rows are committed, so it has to be built from rows
            // already in the table; the index check below covers the result.
            writer->createIndexes("Added", {NewIndex{"PrimaryKey", {{"Id", true}}, true, true}});
        }
        {
            const auto database = Database::open(file);
            const CatalogEntry* added = database->findTable("Added");
            ASSERT_NE(added, nullptr);
            EXPECT_EQ(added->parentId, 0x0F000001);   // the container of tables
            EXPECT_FALSE(added->isSystem());
            std::vector<std::pair<Bytes, std::int64_t>> expected;
            if (c.modelTable) {
                // The file's own table serves as the model: Access gave it its rights, and the new
                // table must have the same SIDs and masks in the same order.
                expected = rightsOf(*database, database->findTable(c.modelTable)->id);
            } else {
                // With no user table to copy from, the standard is the rows of the container of
                // tables that are marked as inheritable, which is what a new object in it
                // receives.
                const auto aces = database->table("MSysACEs");
                TableScan scan(*database, aces);
                while (scan.next())
                    if (scan.value(std::size_t(aces->findColumn("ObjectId"))) == Value(std::int64_t(0x0F000001)) &&
                        scan.value(std::size_t(aces->findColumn("FInheritable"))) == Value(true))
                        expected.emplace_back(std::get<Bytes>(scan.value(std::size_t(aces->findColumn("SID")))),
                                              std::get<std::int64_t>(scan.value(std::size_t(aces->findColumn("ACM")))));
            }
            // Two empty lists would be equal, so the comparison that follows says something only
            // if there are rights to expect.
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(rightsOf(*database, added->id), expected);
            const IndexCheckReport check = checkIndexes(*database);
            for (const std::string& problem : check.problems)
                ADD_FAILURE() << problem;
        }
        if (test::haveMdbTools()) {
            // The added table is expected last, after the file's own tables in their former order.
            std::vector<std::string> tables = originalTables;
            tables.push_back("Added");
            EXPECT_EQ(test::mdbTables(file), tables);
            const auto rows = test::mdbExport(file, "Added");
            // One line of column names and three rows, so rows[2] is the second row, the one whose
            // memo is null.
            ASSERT_EQ(rows.size(), 4u);
            EXPECT_EQ(rows[2][1], "name 2 Ünal");
            for (const std::string& table : originalTables)
                EXPECT_EQ(test::mdbExport(file, table), test::mdbExport(source, table)) << table;
        }
        if (test::haveMdbReader()) {
            EXPECT_EQ(test::mdbReaderDump(file, "Added")["rows"].array().size(), 3u);
        }

        // Dropped again: the file is what it was.
        {
            // A fresh writer drops the table, so it has to find it from what is stored in the
            // file. The same writer must then treat the table as gone at once, before the file is
            // closed.
            auto writer = DatabaseWriter::open(file);
            writer->dropTable("Added");
            EXPECT_FALSE(writer->hasTable("Added"));
            EXPECT_THROW(writer->insertRow("Added", {std::int64_t(9), Value(), Value()}), PlatformError);
        }
        const FileView after = describeFile(file);
        EXPECT_EQ(after.objects, original.objects);
        // Covers the system tables that describeFile reads as well, so a row left behind in one of
        // them would show, not just one in a user table.
        EXPECT_TRUE(after.rows == original.rows);
        const auto database = Database::open(file);
        EXPECT_EQ(checkIndexes(*database).problems, std::vector<std::string>{});
        if (test::haveMdbTools()) {
            EXPECT_EQ(test::mdbTables(file), originalTables);
        }
    }

    // A table of the file itself goes with its rights and its navigation-pane entries.
    const std::string promotion = folder.file("testPromotionV2000.mdb");
    // Taken before the drop, for afterwards the name no longer leads to the id by which the rights
    // and the navigation-pane rows refer to the table. The file is the loop's working copy, from
    // which the added table has already been dropped.
    const std::int64_t page = Database::open(promotion)->findTable("jobDB1")->id;
    // Shows that there is something to remove. Without it the zero counted after the drop would
    // prove nothing.
    ASSERT_GT(rowsWith(*Database::open(promotion), "MSysNavPaneObjectIDs", "Id", page), 0u);
    // The writer is a temporary and is closed at the end of the statement, before the file is
    // opened again below.
    DatabaseWriter::open(promotion)->dropTable("jobDB1");
    {
        const auto database = Database::open(promotion);
        EXPECT_EQ(database->findTable("jobDB1"), nullptr);
        EXPECT_TRUE(rightsOf(*database, page).empty());
        EXPECT_EQ(rowsWith(*database, "MSysNavPaneObjectIDs", "Id", page), 0u);
        EXPECT_EQ(rowsWith(*database, "MSysNavPaneGroupToObjects", "ObjectID", page), 0u);
        EXPECT_EQ(checkIndexes(*database).problems, std::vector<std::string>{});
    }
    if (test::haveMdbTools()) {
        // jobDB1 was the one user table left in this file, so the list is empty now.
        EXPECT_TRUE(test::mdbTables(promotion).empty());
    }

    // What a drop would leave dangling is refused, naming it, and changes nothing.
    const std::string related = folder.file("indexTestV2000.mdb");
    // Read before the writer opens the file and compared after it has closed, so the three
    // refusals, the opening and the closing together must leave each byte as it was.
    const auto bytes = readFile(related);
    {
        auto writer = DatabaseWriter::open(related);
        try {
            // Table2 is one side of the relationship, so dropping it would leave the other table's
            // foreign key pointing to nothing.
            writer->dropTable("Table2");
            ADD_FAILURE() << "a table in a relationship was dropped";
        } catch (const PlatformError& error) {
            EXPECT_NE(error.description().find("relationship 'Table2Table1'"), std::string::npos) << error.description();
        }
        // A system table and a name that does not exist are refused as well, through the same
        // exception type.
        EXPECT_THROW(writer->dropTable("MSysNavPaneGroups"), PlatformError);
        EXPECT_THROW(writer->dropTable("Nowhere"), PlatformError);
    }
    EXPECT_EQ(readFile(related), bytes);
    if (!test::haveMdbTools() || !test::haveMdbReader())
        GTEST_SKIP() << "mdbtools or mdb-reader (tests/oracle: npm ci) is not installed; only the engine's reader checked";
}

INSTANTIATE_TEST_SUITE_P(
    AccessFixtures, WriterCompactionKeeps,
    ::testing::Values(CompactionCase{"queryTestV2000.mdb", "saved queries of every kind"},
                      CompactionCase{"indexTestV2000.mdb", "relationships with cascades, navigation-pane tables"},
                      CompactionCase{"testRefGlobalV2000.mdb", "indexes on many columns"},
                      CompactionCase{"testUnicodeCompV2003.mdb", "a text index with characters the engine cannot key"},
                      CompactionCase{"fixedTextTestV2000.mdb", "a text column stored as fixed, laid out anew"}),
    [](const ::testing::TestParamInfo<CompactionCase>& param) {
        // GoogleTest allows letters, digits and underscores in these names, so the text is cut at
        // the first dot: "indexTestV2000.mdb" gives "indexTestV2000". The names must differ from
        // one another, so two fixtures that differ only after the dot cannot both be listed.
        std::string name = param.param.fixture;
        return name.substr(0, name.find('.'));
    });

} // namespace
} // namespace tamsel::jet::writer
