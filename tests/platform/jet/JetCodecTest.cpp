// Byte-level tests of the reader's codecs: text, values of every column type, dates, RC4,
// and the translation of saved queries into SQL.
#include "platform/jet/AccessSql.h"
#include "platform/jet/ColumnTypes.h"
#include "platform/jet/PageReader.h"
#include "platform/jet/Queries.h"
#include "platform/jet/Text.h"
#include "platform/jet/ValueCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tamsel::jet {
namespace {

using format::ColumnType;

TEST(JetText, DecodesPlainAndCompressedUcs2)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string expected;
    };
    // Without the FF FE marker the text is little-endian 16-bit units. After the marker a
    // character takes one byte, and a zero byte switches between one-byte and two-byte form. FF FE
    // 41 00 AC 20 00 42 thus reads as A, switch, U+20AC, switch, B. A unit cut short at the end is
    // dropped, and half a surrogate pair becomes U+FFFD.
    const std::vector<Case> cases = {
        {"empty", {}, ""},
        {"plain", {'A', 0, 'b', 0}, "Ab"},
        {"plain non-Latin", {0xAC, 0x20, 0x3A, 0x04}, "\u20AC\u043A"},
        {"odd trailing byte of plain text", {'A', 0, 'B'}, "A"},
        {"compressed", {0xFF, 0xFE, 'a', 'b', 'c'}, "abc"},
        {"marker only", {0xFF, 0xFE}, ""},
        {"compressed, then uncompressed, then compressed",
         {0xFF, 0xFE, 'A', 0x00, 0xAC, 0x20, 0x00, 'B'}, "A\u20ACB"},
        {"compressed ending in uncompressed mode with a cut unit", {0xFF, 0xFE, 'A', 0x00, 0xAC}, "A"},
        {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},
        {"lone high surrogate", {0x3D, 0xD8, 'x', 0}, "\uFFFDx"},
        {"lone low surrogate", {0x00, 0xDE}, "\uFFFD"},
        {"Latin-1 in compressed form", {0xFF, 0xFE, 0xE9}, "\u00E9"},
        {"compressed ASCII around Latin-1", {0xFF, 0xFE, 'a', 'b', 0xE9, 'c', 'd'}, "ab\u00E9cd"},
        {"compressed ASCII after a lone high surrogate", {0xFF, 0xFE, 0x00, 0x3D, 0xD8, 0x00, 'x', 'y'}, "\uFFFDxy"},
    };
    // The length is passed along with the pointer, so zero bytes inside the text do not end it.
    for (const Case& c : cases)
        EXPECT_EQ(decodeText(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
}

TEST(JetText, ConvertsBetweenUtf8AndUtf16)
{
    // The last character lies outside the 16-bit range, so the round trip also covers joining and
    // splitting a surrogate pair.
    EXPECT_EQ(toUtf8(toUtf16("plain \u00E9\u20AC \U0001F600")), "plain \u00E9\u20AC \U0001F600");
    // Broken UTF-8 sequences become U+FFFD, one per bad byte, and do not swallow what follows.
    EXPECT_EQ(toUtf16("a\xC3"), std::u16string(u"a\uFFFD"));
    // E2 82 starts a three-byte sequence that z breaks off: two bad bytes give two marks, and z
    // survives.
    EXPECT_EQ(toUtf16("\xE2\x82z"), std::u16string(u"\uFFFD\uFFFDz"));
    EXPECT_EQ(toUtf16("\xED\xA0\x80"), std::u16string(u"\uFFFD\uFFFD\uFFFD")); // encoded surrogate
    // The names differ in case alone; the next pair differs in a character and must not match.
    EXPECT_TRUE(equalsIgnoreCase("MSysObjects", "msysOBJECTS"));
    EXPECT_FALSE(equalsIgnoreCase("Table1", "Table2"));
}

// Builds a column definition with the type code set to match the type. Length, precision and scale
// stay 0 where a case has no use for them, and the remaining fields keep their defaults.
ColumnDefinition column(ColumnType type, std::uint16_t length = 0, std::uint8_t precision = 0, std::uint8_t scale = 0)
{
    ColumnDefinition c;
    c.type = type;
    c.typeCode = std::uint8_t(type);
    c.length = length;
    c.precision = precision;
    c.scale = scale;
    return c;
}

TEST(JetValues, DecodesEveryColumnType)
{
    // The expected value carries its type too: whole numbers of every width come back as
    // std::int64_t and a single as a double, so a right number in the wrong alternative of the
    // variant fails the comparison.
    struct Case {
        const char* what;
        ColumnDefinition column;
        std::vector<std::uint8_t> bytes;
        Value expected;
    };
    Guid guid;
    guid.bytes = {0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0, 0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF};
    // Numbers are little-endian. Byte is unsigned, so FE is 254, while the 16-bit FE FF is -2.
    // Currency is a 64-bit count of ten-thousandths: B8 88 is 0x88B8 = 35000, which stands for
    // 3.5. A fixed value with too few bytes decodes to null rather than to a number made from part
    // of it, and a type the reader does not know keeps its bytes.
    const std::vector<Case> cases = {
        {"byte", column(ColumnType::Byte), {0xFE}, std::int64_t(254)},
        {"integer", column(ColumnType::Integer), {0xFE, 0xFF}, std::int64_t(-2)},
        {"long", column(ColumnType::Long), {0x00, 0x00, 0x00, 0x80}, std::int64_t(-2147483648LL)},
        {"big integer", column(ColumnType::BigInt), {1, 0, 0, 0, 0, 0, 0, 0x80}, std::int64_t(std::numeric_limits<std::int64_t>::min() + 1)},
        {"currency", column(ColumnType::Currency), {0xB8, 0x88, 0, 0, 0, 0, 0, 0}, Currency{35000}},
        {"negative currency", column(ColumnType::Currency), {0x48, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Currency{-35000}},
        {"single", column(ColumnType::Single), {0x00, 0x00, 0xC0, 0x3F}, 1.5},
        {"double", column(ColumnType::Double), {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, -2.5},
        {"date", column(ColumnType::DateTime), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, DateTime{1.5}},
        {"guid", column(ColumnType::Guid), std::vector<std::uint8_t>(guid.bytes.begin(), guid.bytes.end()), guid},
        {"text", column(ColumnType::Text, 20), {0xFF, 0xFE, 'h', 'i'}, std::string("hi")},
        {"memo", column(ColumnType::Memo), {'o', 0, 'k', 0}, std::string("ok")},
        {"binary", column(ColumnType::Binary, 4), {0, 1, 2}, Bytes{0, 1, 2}},
        {"OLE", column(ColumnType::Ole), {9, 8}, Bytes{9, 8}},
        {"complex key", column(ColumnType::Complex), {7, 0, 0, 0}, std::int64_t(7)},
        {"unknown type keeps raw bytes", ColumnDefinition{"u", ColumnType::Unsupported, 0x33}, {1, 2}, Bytes{1, 2}},
        {"fixed value cut short is null", column(ColumnType::Double), {1, 2, 3}, std::monostate{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeValue(c.column, c.bytes.data(), c.bytes.size()), c.expected) << c.what;
}

TEST(JetValues, DecodesNumericWithSignScaleAndWordOrder)
{
    // Sign byte, then four 32-bit little-endian words, most significant first.
    std::vector<std::uint8_t> bytes(17, 0);
    // The last word fills bytes 13 to 16, low byte first: 0x3039 is 12345, and a scale of 2 puts
    // the point before the last two digits, giving 123.45.
    bytes[13] = 0x39; // 12345 in the least significant word
    bytes[14] = 0x30;
    const Value value = decodeValue(column(ColumnType::Numeric, 17, 18, 2), bytes.data(), bytes.size());
    const auto& decimal = std::get<Decimal>(value);
    EXPECT_EQ(decimal.toString(), "123.45");
    EXPECT_DOUBLE_EQ(decimal.toDouble(), 123.45);
    // The top bit of byte 0 makes the number negative. The 12345 from above is still in the last
    // word, so the result is 2^96 = 79228162514264337593543950336 plus 12345, with the minus sign.
    bytes[0] = 0x80;
    bytes[1] = 1; // 2^96: the most significant word comes first
    EXPECT_EQ(std::get<Decimal>(decodeValue(column(ColumnType::Numeric, 17, 28, 0), bytes.data(), bytes.size())).toString(),
              "-79228162514264337593543962681");

    struct Case {
        Decimal decimal;
        const char* text;
    };
    // In a Decimal the words stand least significant first, the reverse of the stored order: {5,
    // 0, 0, 0} at scale 3 is 0.005. Zeros are filled in after the point, trailing zeros are kept
    // as the scale demands (-1.0), and a negative zero prints without its sign. The last row is
    // the largest value four words can hold, 2^128 - 1.
    const std::vector<Case> cases = {
        {Decimal{false, 18, 0, {0, 0, 0, 0}}, "0"},
        {Decimal{true, 18, 0, {0, 0, 0, 0}}, "0"},
        {Decimal{false, 18, 3, {5, 0, 0, 0}}, "0.005"},
        {Decimal{true, 18, 1, {10, 0, 0, 0}}, "-1.0"},
        {Decimal{false, 28, 0, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}, "340282366920938463463374607431768211455"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.decimal.toString(), c.text);
}

TEST(JetValues, FormatsGuidsAndDates)
{
    Guid guid;
    // The first three groups are stored low byte first and the last eight bytes in reading order:
    // FF 19 96 6F prints as 6F9619FF, 86 8B as 8B86, 11 D0 as D011.
    guid.bytes = {0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0, 0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF};
    EXPECT_EQ(guid.toString(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");

    struct Case {
        double days;
        const char* iso;
    };
    // Days count from 1899-12-30, and the fraction is the time of day even below zero: -1.25 is
    // one day back, then 06:00 forward within that day. Times round to the nearest second, so a
    // tenth of a second before midnight becomes the next day. Outside the years 100 to 9999, and
    // for a NaN, the result is empty.
    const std::vector<Case> cases = {
        {0.0, "1899-12-30 00:00:00"},
        {1.5, "1899-12-31 12:00:00"},
        {-1.25, "1899-12-29 06:00:00"},
        {36526.0, "2000-01-01 00:00:00"},
        {35265.0 + 1.0 / 86400.0, "1996-07-19 00:00:01"},
        {36526.0 - 0.1 / 86400.0, "2000-01-01 00:00:00"}, // rounds to the next day
        {2958465.0, "9999-12-31 00:00:00"},
        {-657434.0, "0100-01-01 00:00:00"},
        {2958466.0, ""},
        {std::nan(""), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isoDateTime(DateTime{c.days}), c.iso) << c.days;
}

TEST(JetValues, DateTimeExtendedReadsAsIsoTextWithSevenFractionDigits)
{
    struct Case {
        std::string stored;   // the 41 characters before the closing zero
        std::string read;
    };
    // Has the right length and both colons, but a letter among the digits of the second number.
    const std::string garbled = "0000000000000730119:00000004529612345x7:7";
    // The stored form is 19 digits of days since 0001-01-01, 19 digits of 100-nanosecond steps
    // since midnight, and a closing 7. 452961234567 steps are 45296.1234567 seconds, or
    // 12:34:56.1234567. The last three rows each break one limit: a day after 9999-12-31, a time
    // of 864000000000 steps, which is a full 24 hours, and a closing digit other than 7.
    const std::vector<Case> cases = {
        {"0000000000000000000:0000000000000000000:7", "0001-01-01 00:00:00.0000000"},
        {"0000000000000730119:0000000452961234567:7", "2000-01-01 12:34:56.1234567"},
        {"0000000000000719162:0000000000000000001:7", "1970-01-01 00:00:00.0000001"},
        {"0000000000000693595:0000000432000000000:7", "1900-01-01 12:00:00.0000000"},
        {"0000000000003652058:0000000863999999999:7", "9999-12-31 23:59:59.9999999"},
        // Not of the form: kept as the text the bytes hold, nothing lost.
        {garbled, garbled},
        {"0000000000003652059:0000000000000000000:7", "0000000000003652059:0000000000000000000:7"},
        {"0000000000000730119:0000000864000000000:7", "0000000000000730119:0000000864000000000:7"},
        {"0000000000000730119:0000000452961234567:3", "0000000000000730119:0000000452961234567:3"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(c.stored.begin(), c.stored.end());
        // The closing zero brings the 41 characters to the 42 bytes of the column. The assertion
        // catches a mistyped row before it can pass as text that merely was not understood.
        bytes.push_back(0);
        ASSERT_EQ(bytes.size(), format::kExtDateTimeSize);
        EXPECT_EQ(decodeValue(column(ColumnType::ExtDateTime, 42), bytes.data(), bytes.size()), Value(c.read)) << c.stored;
    }
}

TEST(JetHeaderMask, Rc4MatchesTheReferenceKeyStream)
{
    // Spelled out letter by letter so that sizeof counts 3 and 9 bytes, with no terminating zero
    // mixed into the key or the data.
    const std::uint8_t key[] = {'K', 'e', 'y'};
    std::uint8_t data[] = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
    // Works in place: RC4 combines the data with a key stream by XOR, so the same call both
    // encrypts and decrypts.
    applyRc4(key, sizeof key, data, sizeof data);
    const std::uint8_t expected[] = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + 9), std::vector<std::uint8_t>(expected, expected + 9));
}

TEST(JetQueries, RebuildsSelectSqlFromQueryRows)
{
    using A = format::query::Attribute;
    // The number after the attribute selects a variant: type 1 is a SELECT, flag 2 gives DISTINCT,
    // join 2 is a LEFT JOIN and join 1 an INNER JOIN. "Table 3" needs brackets for its space and
    // is known by its alias T3 from then on. The two rows that join T3 to Table2 become one join
    // whose conditions are linked by AND, and the join before it is put in brackets. "D" in the
    // ordering row turns into DESC.
    const std::vector<QueryRow> rows = {
        {int(A::Start), 0, "", "", ""},
        {int(A::Type), 1, "", "", ""},
        {int(A::Flag), 2, "", "", ""},
        {int(A::Table), 0, "Table1", "", ""},
        {int(A::Table), 0, "Table2", "", ""},
        {int(A::Table), 0, "Table 3", "T3", ""},
        {int(A::Column), 0, "", "", "Table1.*"},
        {int(A::Column), 0, "Total", "", "Table2.col1+1"},
        {int(A::Join), 2, "Table1", "T3", "Table1.col1 = T3.col1"},
        {int(A::Join), 1, "T3", "Table2", "T3.col1 = Table2.col1"},
        {int(A::Join), 1, "T3", "Table2", "T3.col1 = Table2.col2"},
        {int(A::Where), 0, "", "", "Table2.col2=\"foo\""},
        {int(A::GroupBy), 0, "", "", "Table1.col1"},
        {int(A::OrderBy), 0, "D", "", "Table2.col1"},
        {int(A::End), 0, "", "", ""},
    };
    const SavedQuery query = buildQuery("Q", rows);
    EXPECT_EQ(query.kind, QueryKind::Select);
    EXPECT_EQ(query.sql,
              "SELECT DISTINCT Table1.*, Table2.col1+1 AS Total\n"
              "FROM (Table1 LEFT JOIN [Table 3] AS T3 ON Table1.col1 = T3.col1) INNER JOIN Table2 ON T3.col1 = "
              "Table2.col1 AND T3.col1 = Table2.col2\n"
              "WHERE Table2.col2=\"foo\"\n"
              "GROUP BY Table1.col1\n"
              "ORDER BY Table2.col1 DESC;");

    EXPECT_EQ(buildQuery("Q", {{int(A::Type), 4, "", "", ""}}).kind, QueryKind::Update);
    // Without a column row the query selects everything. The start and end rows are left out here,
    // so the rebuilding does not depend on them.
    EXPECT_EQ(buildQuery("Q", {{int(A::Type), 1, "", "", ""}, {int(A::Table), 0, "T", "", ""}}).sql, "SELECT *\nFROM T;");
}

TEST(JetQueries, AccessSqlThatDoesNotParseSaysWhatAndWhere)
{
    struct Case {
        const char* access;
        const char* problem;
    };
    // Positions count from 1 and point at the opening sign: the quote in the first statement is
    // its 27th character, the bracket in the second its 8th. 2/29/2021 is well formed but no such
    // day exists, so dates are checked against the calendar and not just by shape.
    const std::vector<Case> cases = {
        {"SELECT * FROM T WHERE a = \"open", "a text literal is not closed (at character 27)"},
        {"SELECT [a FROM T", "a bracketed name is not closed (at character 8)"},
        {"SELECT * FROM T WHERE d = #13/45/2000#", "the date #13/45/2000# is not understood"},
        {"SELECT * FROM T WHERE d = #2/29/2021#", "the date #2/29/2021# is not understood"},
        {"SELECT 1; DROP TABLE T", "more than one statement"},
        {"SELECT a FROM T WHERE", "the statement ends too early"},
        {"SELECT a b FROM T", "unexpected 'b'"},
        {"SELECT a FROM T WHERE b BETWEEN 1 OR 2", "expected AND in BETWEEN"},
        {"PARAMETERS x Text SELECT 1", "expected a ';' after the PARAMETERS declarations"},
        {"TRANSFORM Sum(x) SELECT a FROM T GROUP BY a", "expected PIVOT"},
        {"SELECT Count(DISTINCT a) FROM T", "no DISTINCT inside Count()"},
        {"SELECT a FROM T WHERE b ~ 1", "the character '~' has no meaning here"},
    };
    for (const Case& c : cases) {
        const TranslatedSql translated = accessSqlToSqlite(c.access);
        // A failed translation leaves no SQL at all, so a half-translated statement cannot be run
        // by mistake. The problem is searched for as a part of the message, which may say more
        // around it.
        EXPECT_TRUE(translated.sql.empty()) << c.access;
        EXPECT_NE(translated.problem.find(c.problem), std::string::npos) << c.access << ": " << translated.problem;
    }
}

// The translator types a column by the value its cells decode to: the ACE-only large number and
// complex key are whole numbers, Date/Time Extended a date; bytes stay untyped.
TEST(JetQueries, EachColumnTypeHasTheTranslatorsTypeOfItsValues)
{
    const std::vector<std::pair<ColumnType, SqlType>> cases = {
        {ColumnType::Boolean, SqlType::Boolean},  {ColumnType::Byte, SqlType::Integer},
        {ColumnType::Integer, SqlType::Integer},  {ColumnType::Long, SqlType::Integer},
        {ColumnType::BigInt, SqlType::Integer},   {ColumnType::Complex, SqlType::Integer},
        {ColumnType::Currency, SqlType::Currency}, {ColumnType::Single, SqlType::Double},
        {ColumnType::Double, SqlType::Double},    {ColumnType::Numeric, SqlType::Double},
        {ColumnType::Text, SqlType::Text},        {ColumnType::Memo, SqlType::Text},
        {ColumnType::Guid, SqlType::Text},        {ColumnType::DateTime, SqlType::Date},
        {ColumnType::ExtDateTime, SqlType::Date}, {ColumnType::Binary, SqlType::Unknown},
        {ColumnType::Ole, SqlType::Unknown},      {ColumnType::BigBinary, SqlType::Unknown},
        {ColumnType::Unsupported, SqlType::Unknown},
    };
    // Ties the list to the reader's own table of column types: a type added there without a case
    // here fails the test.
    EXPECT_EQ(cases.size(), detail::kColumnTypeFacts.size()) << "every column type has its case";
    // Inside the loop the name column is the pair's type and hides the helper function of that
    // name.
    for (const auto& [column, expected] : cases)
        EXPECT_EQ(sqlTypeOfColumn(column), expected) << "column type " << int(column);
}

} // namespace
} // namespace tamsel::jet
