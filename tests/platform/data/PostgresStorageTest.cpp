// The PostgreSQL back end against the throwaway server of the test run: catalogue, type
// mapping, edits written back (read by psql), identifiers, read-only sources and the faults.

#include "support/PostgresTestSupport.h"

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldValues.h"
#include "platform/data/PostgresStorage.h"
#include "platform/data/PostgresStorageValues.h"
#include "platform/data/Recordset.h"
#include "platform/data/SqliteSupport.h"
#include "platform/data/Storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

namespace tamsel::data::test {
namespace {

using ::testing::HasSubstr;

// Hands back a shared pointer because Recordset::Open takes the connection in that form. A failing
// Connection::Open is not caught here, so its exception ends the calling test as a failure; tests
// that expect a failure wrap the call in errorOf instead.
std::shared_ptr<Connection> open(const std::string& connectionString)
{
    auto connection = std::make_shared<Connection>();
    connection->Open(connectionString);
    return connection;
}

// Turns an expected PlatformError into its message, so a test can match the wording. Another type
// of exception passes through and fails the test. When nothing is thrown the fixed text comes
// back, and a HasSubstr check on it then fails with "(no error)" in the output.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PlatformError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(PostgresStorage, ListsTablesAndViewsWithTheirColumnsAndKeys)
{
    PgDatabase db;
    // One object of each kind the catalogue must tell apart: a table with a serial key, a view
    // whose name needs quoting, a table outside the public schema with a text key, and a table
    // without a key.
    db.sql("CREATE TABLE orders (id serial PRIMARY KEY, item varchar(40) NOT NULL, qty integer);"
           "CREATE VIEW \"Big orders\" AS SELECT * FROM orders WHERE qty > 10;"
           "CREATE SCHEMA sales; CREATE TABLE sales.ledger (code text PRIMARY KEY, amount numeric(12,2));"
           "CREATE TABLE nokey (a integer)");
    auto connection = open(db.connectionString());

    auto tables = connection->OpenSchema(adSchemaTables);
    std::vector<std::string> listed;
    for (; !tables->IsEOF(); tables->MoveNext())
        listed.push_back(tables->Fields().Item("TABLE_TYPE").Value() + " " + tables->Fields().Item("TABLE_NAME").Value());
    // ElementsAre checks the order as well as the content: tables by name first, then views. A
    // table outside the public schema carries its schema in the name, and the same spelling is
    // what canWrite takes below.
    EXPECT_THAT(listed, ::testing::ElementsAre("TABLE nokey", "TABLE orders", "TABLE sales.ledger", "VIEW Big orders"));

    // The third restriction is the table name, so the rows describe the columns of orders alone.
    auto columns = connection->OpenSchema(adSchemaColumns, {"", "", "orders"});
    std::vector<std::string> described;
    for (; !columns->IsEOF(); columns->MoveNext())
        described.push_back(columns->Fields().Item("COLUMN_NAME").Value() + ":" +
                            columns->Fields().Item("DATA_TYPE").Value() + ":" +
                            columns->Fields().Item("IS_NULLABLE").Value() + ":" +
                            columns->Fields().Item("CHARACTER_MAXIMUM_LENGTH").Value());
    // Each text is name, provider type, nullability and length. The serial column reads as a plain
    // integer (3) and varchar(40) as variable text (202) with its length; the number columns have
    // no length, hence the trailing colon.
    EXPECT_THAT(described, ::testing::ElementsAre("id:3:False:", "item:202:False:40", "qty:3:True:"));

    Storage& storage = *connection->storage();
    EXPECT_TRUE(storage.canWrite("orders"));
    EXPECT_TRUE(storage.canWrite("sales.ledger"));  // a text key is numbered by the storage
    // Without a primary key there is nothing to address a single row by, so the table is
    // read-only, as is the view on the next line.
    EXPECT_FALSE(storage.canWrite("nokey"));
    EXPECT_FALSE(storage.canWrite("Big orders"));
    // Columns come in table order, so index 0 is id; its serial default must be recognised as
    // automatic numbering.
    EXPECT_TRUE(storage.columns("orders")[0].autoIncrement);
    EXPECT_THAT(errorOf([&] { storage.columns("missing"); }), HasSubstr("The table 'missing' does not exist"));
}

// Each server type: its provider type, the text a value shows, a text typed into it and what
// psql then reads on the server.
struct TypeCase {
    // Pasted into the CREATE TABLE as it stands, and shown in the trace when a case fails.
    const char* serverType;
    // An SQL literal with its own quotes where the type needs them, since it goes into the INSERT
    // unchanged.
    const char* literal;
    AdoType adoType;
    // What Field::Value gives for the literal, which need not be the server's spelling:
    // numeric(12,2) holds 1234.50 and shows 1234.5, while char(4) keeps its padding and shows 'ab'
    // with two spaces.
    const char* shown;
    // Given to Field::SetValue in the provider's spelling, so a date is month/day/year and a
    // boolean is True or False.
    const char* typed;
    const char* psqlReads;  // the server's own text of the column after the edit
};

TEST(PostgresStorage, MapsServerTypesAndWritesTypedValuesBackExactly)
{
    // The values are picked where a detour through another type would show. 9007199254740993 is
    // 2^53 + 1, which a double cannot hold, and the plain numeric has 29 digits. The typed texts
    // with a quote or a semicolon must arrive as data.
    const TypeCase cases[] = {
        {"text", "'héllo wörld'", AdoType::LongVarWChar, "héllo wörld", "naïve; DROP TABLE t --", "naïve; DROP TABLE t --"},
        {"varchar(20)", "'short'", AdoType::VarWChar, "short", "it's", "it's"},
        {"char(4)", "'ab'", AdoType::WChar, "ab  ", "wxyz", "wxyz"},
        {"smallint", "-12", AdoType::SmallInt, "-12", "32767", "32767"},
        {"integer", "2147483647", AdoType::Integer, "2147483647", "-5", "-5"},
        {"bigint", "9007199254740993", AdoType::BigInt, "9007199254740993", "-9007199254740993",
         "-9007199254740993"},
        {"numeric(12,2)", "1234.50", AdoType::Numeric, "1234.5", "0.1", "0.10"},
        {"numeric", "12345678901234567890.123456789", AdoType::Numeric, "12345678901234567890.123456789", "7.25",
         "7.25"},
        {"money", "'12.34'", AdoType::Currency, "12.34", "99.99", "99.99"},
        {"double precision", "0.1", AdoType::Double, "0.1", "2.5", "2.5"},
        {"real", "1.5", AdoType::Single, "1.5", "0.25", "0.25"},
        {"boolean", "true", AdoType::Boolean, "True", "False", "f"},
        {"date", "'2024-02-29'", AdoType::Date, "2/29/2024", "12/31/1999", "1999-12-31"},
        {"timestamp", "'2024-02-29 13:45:10'", AdoType::Date, "2/29/2024 1:45:10 PM", "3/1/2024 6:07:08 AM",
         "2024-03-01 06:07:08"},
        {"bytea", "'\\x00ff10'", AdoType::LongVarBinary, "00FF10", "CAFE", "\\xcafe"},
        {"uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", AdoType::Guid, "{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}",
         "{11111111-2222-3333-4444-555555555555}", "11111111-2222-3333-4444-555555555555"},
    };
    PgDatabase db;
    // Case i becomes column c<i>, so the index alone links a case to its field in every loop
    // below. Row 1 holds the literals; row 2 is given only its id, which leaves every other column
    // null.
    std::string create = "CREATE TABLE typed (id integer PRIMARY KEY";
    std::string values = "INSERT INTO typed VALUES (1";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        create += ", c" + std::to_string(i) + " " + cases[i].serverType;
        values += std::string(", ") + cases[i].literal;
    }
    db.sql(create + "); " + values + "); INSERT INTO typed (id) VALUES (2)");

    auto connection = open(db.connectionString());
    // A table read whole comes straight from the server's cursor, a statement through SQLite:
    // both give the same fields and values.
    {
        Recordset whole;
        whole.Open("typed", connection, adOpenStatic, adLockOptimistic, adCmdTable);
        ASSERT_EQ(whole.RecordCount(), 2);
        // Makes sure the record compared below is the one with the literals, as no order was asked
        // for.
        ASSERT_EQ(whole.Fields().Item("id").Value(), "1");
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(std::string("whole table: ") + cases[i].serverType);
            Field& field = whole.Fields().Item("c" + std::to_string(i));
            EXPECT_EQ(field.Type(), static_cast<int>(cases[i].adoType));
            EXPECT_EQ(field.Value(), cases[i].shown);
        }
        whole.MoveNext();
        for (std::size_t i = 0; i < std::size(cases); ++i)
            EXPECT_TRUE(whole.Fields().Item("c" + std::to_string(i)).IsNull()) << cases[i].serverType;
    }
    Recordset rs;
    rs.Open("SELECT * FROM [typed] ORDER BY [id]", connection, adOpenStatic, adLockOptimistic);
    ASSERT_EQ(rs.RecordCount(), 2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].serverType);
        Field& field = rs.Fields().Item("c" + std::to_string(i));
        EXPECT_EQ(field.Type(), static_cast<int>(cases[i].adoType));
        EXPECT_EQ(field.Value(), cases[i].shown);
        EXPECT_TRUE(field.Attributes() & adFldUpdatable);
        // Checks and edits go through the same field in one pass: the old value is compared before
        // the new one replaces it. All columns are then written by the single Update after the
        // loop.
        field.SetValue(cases[i].typed);
    }
    rs.Update();
    // Leaves the edited record for the row of nulls, which must read as null through the statement
    // just as it did from the whole table.
    rs.MoveNext();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(rs.Fields().Item("c" + std::to_string(i)).IsNull()) << cases[i].serverType;

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].serverType);
        const std::string column = "c" + std::to_string(i);
        // The server prints money by its locale, with a currency sign and grouping. Cast to
        // numeric, the edited value reads 99.99 whatever the locale is.
        const std::string cast = std::string(cases[i].serverType) == "money" ? "::numeric" : "";
        EXPECT_EQ(db.psql("SELECT " + column + cast + " FROM typed WHERE id = 1"), cases[i].psqlReads);
        // The edit of row 1 must not have reached row 2, so its columns are still null on the
        // server.
        EXPECT_EQ(db.psql("SELECT " + column + " IS NULL FROM typed WHERE id = 2"), "t");
    }
}

// Writes a storage value as one text with its kind in front, so that the integer 1 and the text
// '1' compare as different. That lets one EXPECT_EQ check kind and content together and print both
// when they differ.
std::string described(const StorageValue& value)
{
    switch (value.kind) {
    case StorageValue::Kind::Null: return "null";
    case StorageValue::Kind::Integer: return "integer " + std::to_string(value.integer);
    case StorageValue::Kind::Real: {
        char text[64];
        // Seventeen significant digits tell any two different doubles apart. The sign is spelled
        // out as well, so that -0 and 0 do not pass for the same value.
        std::snprintf(text, sizeof text, "real %.17g%s", value.real, std::signbit(value.real) ? " (negative)" : "");
        return text;
    }
    case StorageValue::Kind::Text: return "text '" + std::string(value.bytes) + "'";
    case StorageValue::Kind::Blob: return "blob of " + std::to_string(value.bytes.size()) + " bytes '" + std::string(value.bytes) + "'";
    }
    // The switch has no default, so this is reached only by a kind outside the ones listed above.
    return "?";
}

// A table read whole comes in the server's binary form; each value must read as the same
// value's text does (what a statement over the table reads).
TEST(PostgresStorage, ATableReadWholeGivesTheValuesTheServersTextGives)
{
    // Pairs of server type and SQL literal, chosen at the edges of each type: the smallest
    // integers, the largest oid, infinities, NaN, negative zero, years BC and years past 9999. The
    // place in the list is the column number, and the checks at the end of the test name c4, c16
    // and c32, so a new case belongs after those.
    const std::pair<const char*, const char*> cases[] = {
        {"smallint", "-32768"}, {"integer", "-2147483648"}, {"bigint", "-9223372036854775808"},
        {"oid", "4294967295"}, {"real", "0.1"}, {"real", "'-Infinity'"}, {"real", "'NaN'"}, {"real", "3.4e38"},
        {"double precision", "'-0'"}, {"double precision", "1e-300"}, {"double precision", "0.30000000000000004"},
        {"boolean", "false"}, {"boolean", "true"},
        {"date", "'2024-02-29'"}, {"date", "'1899-12-29'"}, {"date", "'0099-12-31'"}, {"date", "'0044-03-15 BC'"},
        {"date", "'10000-01-01'"}, {"date", "'infinity'"}, {"date", "'-infinity'"},
        {"timestamp", "'2024-01-15 10:30:00.25'"}, {"timestamp", "'1999-12-31 23:59:59.999999'"},
        {"timestamp", "'1899-12-29 06:00:00.5'"}, {"timestamp", "'0001-01-01 00:00:00 BC'"},
        {"timestamp", "'294276-12-31 23:59:59'"}, {"timestamp", "'-infinity'"},
        {"timestamptz", "'2024-06-01 12:00:00+02'"},
        {"numeric(12,2)", "1234.50"}, {"numeric", "'NaN'"}, {"money", "'12.34'"},
        {"bytea", "'\\x00ff10'"}, {"bytea", "''"}, {"uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'"},
        {"text", "'héllo'"}, {"varchar(10)", "''"}, {"char(4)", "'ab'"}, {"name", "'pg'"},
        {"interval", "'1 day 02:03:04.5'"}, {"jsonb", "'{\"a\": [1, 2]}'"}, {"integer[]", "'{1,NULL,3}'"},
        {"inet", "'192.168.0.1/24'"},
        // Where dates stop having a day number of their own (0100-01-01, day 1,000,000).
        {"date", "'0100-01-01'"}, {"timestamp", "'0099-12-31 23:59:59.5'"}, {"date", "'4637-11-25'"},
        {"timestamp", "'4637-11-25 23:59:59.999999'"}, {"date", "'4637-11-26'"}, {"timestamp", "'1969-07-20 20:17:40.5'"},
    };
    PgDatabase db;
    std::string create = "CREATE TABLE wire (id integer PRIMARY KEY";
    std::string values = "INSERT INTO wire VALUES (1";
    // Table, row and query are built in step, with id first. Column i + 1 therefore means the same
    // case in the table scan, in the server's texts and in the column list.
    std::string select = "SELECT id";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string column = "c" + std::to_string(i), type = cases[i].first;
        create += ", " + column + " " + type;
        values += std::string(", ") + cases[i].second;
        // As a statement reads them: money as numeric, a time zone's timestamp as the session's.
        select += ", " + column + (type == "money" ? "::numeric" : type == "timestamptz" ? "::timestamp" : "");
    }
    db.sql(create + "); " + values + "); INSERT INTO wire (id) VALUES (2)");

    // The server's texts, in the provider's session settings.
    auto reader = pgConnect(db.name());
    // These settings belong to the session, so the texts must be fetched through this same reader.
    // They fix how dates, bytea and intervals are spelled, and the comparison does not hang on the
    // server's defaults.
    pgRun(reader.get(), "SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'; SET extra_float_digits = 1; "
                        "SET IntervalStyle = 'iso_8601'");
    PGresult* texts = PQexec(reader.get(), (select + " FROM wire ORDER BY id").c_str());
    ASSERT_EQ(PQresultStatus(texts), PGRES_TUPLES_OK);
    // Frees the result on every way out of the test. The loop below goes on using the plain
    // pointer, which stays valid as long as this owner does.
    std::unique_ptr<PGresult, void (*)(PGresult*)> owned(texts, PQclear);

    auto connection = open(db.connectionString());
    const auto rows = connection->storage()->scanTable("wire");
    ASSERT_NE(rows, nullptr);
    const std::vector<ColumnInfo> columns = connection->storage()->columns("wire");
    // Reduces a typed value to a text for comparing. A value that is no date keeps its bytes in
    // the text, so two values that both fail to become a date must also agree in what they show
    // instead.
    const auto typed = [](const TypedValue& value) {
        return value.kind == TypedValue::Kind::Date ? "date " + std::to_string(value.integer)
                                                    : "not a date '" + std::string(value.bytes) + "'";
    };
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(rows->next());
        // The key is one whole number, and the row's id is expected to be that key: 1 for the
        // first row, 2 for the second.
        EXPECT_EQ(rows->rowId(), row + 1);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            // Column 0 is id, which the case list does not contain.
            const int column = static_cast<int>(i) + 1;
            SCOPED_TRACE(std::string(cases[i].first) + " " + cases[i].second);
            std::string expected = "null";
            if (!PQgetisnull(texts, row, column)) {
                // The type is taken from the result and not from the case, because the query casts
                // some columns: the money case arrives as numeric. Running this lookup on the same
                // session does not disturb texts, since a PGresult stands apart from later
                // queries.
                const std::string type =
                    pgRun(reader.get(), "SELECT typname FROM pg_type WHERE oid = " + std::to_string(PQftype(texts, column)));
                // Declared outside the call so that it outlives the value serverValue hands to
                // described.
                std::string scratch;
                expected = described(serverValue(serverFormOf(type), PQgetvalue(texts, row, column), scratch));
            }
            EXPECT_EQ(described(rows->value(column)), expected);
            // A date handed over as its day number reads as the same second as its text.
            const AdoType type = columns[static_cast<std::size_t>(column)].type;
            if (type == AdoType::Date) {
                // The same cell is read in both forms and each is brought to a typed value. For an
                // ordinary date the numbers must match; for one such as 'infinity' both must come
                // out as the same text.
                const std::string fromText = typed(typedValueOf(rows->value(column), type));
                EXPECT_EQ(typed(typedValueOf(rows->valueWithDayNumbers(column), type)), fromText);
            }
        }
    }
    // The table has two rows, and the scan must end after them.
    EXPECT_FALSE(rows->next());

    // What some of them read as, beside the server's texts.
    Recordset whole;
    // The recordset stands on row 1 after opening, so the values below are those of the literals.
    // The real 0.1 must show as 0.1 and not with the extra digits it gets when widened to a
    // double.
    whole.Open("wire", connection, adOpenStatic, adLockReadOnly, adCmdTable);
    EXPECT_EQ(whole.Fields().Item("c4").Value(), "0.1");
    EXPECT_EQ(whole.Fields().Item("c16").Value(), "0044-03-15 BC");  // no date of the provider's range
    EXPECT_EQ(whole.Fields().Item("c32").Value(), "{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}");
}

// The rows of a table read whole come ahead of the reader; other reads of the same session in
// between (a statement, a second read of the table, one closed half way) take nothing from it.
TEST(PostgresStorage, ATableReadWholeGivesEveryRowOnceAlsoWithOtherReadsInBetween)
{
    PgDatabase db;
    // The text's length follows from the number, n % 50, so a row can be checked without a second
    // source: 7 gives seven characters and 50 gives none. The table has no key, and its row ids
    // are expected to count the rows from 1.
    db.sql("CREATE TABLE big AS SELECT g AS n, repeat('x', g % 50) AS v FROM generate_series(1, 20000) g");
    // With 100 rows to a fetch the 20000 rows take many round trips, which gives the other reads
    // places to fall in between.
    auto connection = open(db.connectionString("Fetch Size=100;"));
    Storage& storage = *connection->storage();
    const auto first = storage.scanTable("big");
    std::int64_t expected = 1;
    // Reads the first scan on up to and including the given number. The position is kept in
    // expected outside the lambda, so each call resumes where the last one stopped. A failed
    // ASSERT in here leaves the lambda, not the test.
    const auto readFirst = [&](std::int64_t until) {
        for (; expected <= until; ++expected) {
            ASSERT_TRUE(first->next());
            ASSERT_EQ(first->rowId(), expected);
            ASSERT_EQ(first->value(0).integer, expected);
            ASSERT_EQ(first->value(1).bytes.size(), static_cast<std::size_t>(expected % 50));
        }
    };
    readFirst(3000);
    {
        Recordset one;
        // A statement on the same session while the first scan is unfinished. Row 7 has a text of
        // 7 % 50 = 7 characters.
        one.Open("SELECT * FROM [big] WHERE [n] = ?", connection, adOpenStatic, adLockReadOnly, adCmdText,
                 {std::int64_t{7}});
        EXPECT_EQ(one.Fields().Item("v").Value(), "xxxxxxx");
    }
    readFirst(6000);
    {
        // This scan is given up after 1500 of its 20000 rows and destroyed at the end of the
        // block, with the first scan still open.
        const auto second = storage.scanTable("big");
        for (std::int64_t n = 1; n <= 1500; ++n) {
            ASSERT_TRUE(second->next());
            ASSERT_EQ(second->value(0).integer, n);
            // Switches between the two scans at rows 500, 1000 and 1500. The bound is inclusive
            // and expected is the next row to read, so each switch takes 701 rows: from 6001 the
            // first scan moves on to 6702, 7403 and 8104.
            if (n % 500 == 0)
                readFirst(expected + 700);
        }
    }
    while (first->next()) {
        ASSERT_EQ(first->value(0).integer, expected);
        ++expected;
    }
    // expected is always one past the last row read, so 20001 means all 20000 rows came, with none
    // missing or repeated.
    EXPECT_EQ(expected, 20001);
}

// A table read whole into a recordset (rows encoded ahead of the reader, after the first
// ones read as values) reads as a statement over it does, field for field, and its records
// still write to their own rows.
TEST(PostgresStorage, ATableReadWholeIntoARecordsetReadsAsAStatementDoes)
{
    PgDatabase db;
    // The formulas spread special values over the rows. Every seventh t is null; ts takes turns
    // between null, times before 1899-12-30, infinity and ordinary times; d goes back 40 days a
    // row, 48000 days in the end, which reaches 1892. Special values thus fall in the early rows
    // and in the later ones alike.
    db.sql("CREATE TABLE mixed (id integer PRIMARY KEY, s smallint, b bigint, f double precision, r real, "
           "t varchar(20), d date, ts timestamp, flag boolean, n numeric(10,2), u uuid, by bytea);"
           "INSERT INTO mixed SELECT g, (g % 300 - 150)::smallint, g * 12345678901, g / 7.0, g / 3.0, "
           "CASE WHEN g % 7 = 0 THEN NULL ELSE 'row ' || g END, DATE '2024-02-29' - g * 40, "
           "CASE g % 5 WHEN 0 THEN NULL WHEN 1 THEN TIMESTAMP '1899-12-29 06:00:00.5' - g * INTERVAL '1 day' "
           "WHEN 2 THEN TIMESTAMP 'infinity' ELSE TIMESTAMP '2024-01-15 10:30:00.25' + g * INTERVAL '61 minutes' END, "
           "g % 3 = 0, g / 8.0, md5(g::text)::uuid, decode(lpad(to_hex(g), 8, '0'), 'hex') "
           "FROM generate_series(1, 1200) g");
    // Twelve fetches of 100 rows, so the comparison goes well beyond the first batch.
    auto connection = open(db.connectionString("Fetch Size=100;"));
    Recordset whole, statement;
    whole.Open("mixed", connection, adOpenStatic, adLockOptimistic, adCmdTable);
    // The condition holds for every row, so the statement must give the same 1200 records as the
    // whole table.
    statement.Open("SELECT * FROM [mixed] WHERE [id] > 0", connection, adOpenStatic, adLockReadOnly);
    ASSERT_EQ(whole.RecordCount(), 1200);
    ASSERT_EQ(statement.RecordCount(), 1200);
    ASSERT_EQ(whole.Fields().Count(), statement.Fields().Count());
    // Both recordsets move together and are compared by position, id included, so a difference in
    // order fails the test too.
    for (; !whole.IsEOF(); whole.MoveNext(), statement.MoveNext()) {
        ASSERT_FALSE(statement.IsEOF());
        for (int f = 0; f < whole.Fields().Count(); ++f) {
            SCOPED_TRACE("record " + statement.Fields().Item("id").Value() + ", " + whole.Fields().Item(f).Name());
            // Null is compared on its own, so that a null on one side is not judged by its text
            // alone.
            ASSERT_EQ(whole.Fields().Item(f).IsNull(), statement.Fields().Item(f).IsNull());
            ASSERT_EQ(whole.Fields().Item(f).Value(), statement.Fields().Item(f).Value());
        }
    }
    // The last record lies far behind the first batch. An edit there shows that such a record
    // still knows its key: only row 1200 may carry the new text.
    whole.MoveLast();
    whole.Fields().Item("t").SetValue("last");
    whole.Update();
    EXPECT_EQ(db.psql("SELECT string_agg(id::text, ',') FROM mixed WHERE t = 'last'"), "1200");
}

// A key other than one whole number comes as its text beside the values: long key texts
// must fit the batch as well as short ones.
TEST(PostgresStorage, ATableWithLongTextKeysIsReadWholeWithEachKeyOnce)
{
    PgDatabase db;
    // Every key is 700 characters long: 1 becomes 699 times 'k' and then '1'. With 1000 rows to a
    // fetch, a batch holds about 700,000 characters of key text, and the column's own value comes
    // on top of that.
    db.sql("CREATE TABLE codes (code text PRIMARY KEY, n integer);"
           "INSERT INTO codes SELECT lpad(g::text, 700, 'k'), g FROM generate_series(1, 3000) g");
    auto connection = open(db.connectionString("Fetch Size=1000;"));
    const auto rows = connection->storage()->scanTable("codes");
    ASSERT_NE(rows, nullptr);
    // For a text key the row id is a number the storage gives out, so no particular value is
    // expected. The set shows that the 3000 ids are all different.
    std::set<std::int64_t> rowIds;
    for (std::int64_t n = 1; n <= 3000; ++n) {
        ASSERT_TRUE(rows->next());
        const std::string number = std::to_string(n);
        ASSERT_EQ(std::string(rows->value(0).bytes), std::string(700 - number.size(), 'k') + number);
        ASSERT_EQ(rows->value(1).integer, n);
        rowIds.insert(rows->rowId());
    }
    EXPECT_FALSE(rows->next());
    EXPECT_EQ(rowIds.size(), 3000u);
}

TEST(PostgresStorage, EditAddDeleteAndSortAreWrittenByPrimaryKey)
{
    PgDatabase db;
    db.sql("CREATE TABLE orders (id serial PRIMARY KEY, item text NOT NULL, qty integer DEFAULT 1);"
           "INSERT INTO orders (item, qty) VALUES ('apple', 5), ('pear', 2), ('fig', 9);"
           "CREATE TABLE pairs (a text, b integer, note text, PRIMARY KEY (a, b));"
           "INSERT INTO pairs VALUES ('x', 1, 'one'), ('x', 2, 'two')");
    auto connection = open(db.connectionString());
    // In ADO, sorting a recordset needs the client-side cursor, and SetSort is used below. It is
    // set before the recordset is opened.
    connection->SetCursorLocation(adUseClient);

    Recordset rs;
    rs.Open("orders", connection, adOpenStatic, adLockOptimistic, adCmdTable);
    ASSERT_EQ(rs.RecordCount(), 3);
    EXPECT_FALSE(rs.Fields().Item("id").Attributes() & adFldUpdatable);  // numbered by the server

    // The quantities are 5, 2 and 9, so the descending order starts with fig.
    rs.SetSort("[qty] Desc");
    EXPECT_EQ(rs.Fields().Item("item").Value(), "fig");
    // Find searches forward from the current record, and a miss would end at EOF; that is why EOF
    // is checked before the edit.
    rs.Find("item = 'pear'");
    ASSERT_FALSE(rs.IsEOF());
    rs.Fields().Item("qty").SetValue("20");
    rs.Update();

    // Only item is filled in. The id and qty checked after the Update can therefore come only from
    // the server: three rows used up the serial's 1 to 3, and qty has DEFAULT 1.
    rs.AddNew();
    rs.Fields().Item("item").SetValue("plum");
    rs.Update();
    EXPECT_EQ(rs.Fields().Item("id").Value(), "4");  // the server's serial, read back
    EXPECT_EQ(rs.Fields().Item("qty").Value(), "1");  // and its default

    // The new record is current now, so the search goes backward, starting without a skip. A miss
    // in this direction ends at BOF, not at EOF.
    rs.Find("item = 'apple'", 0, adSearchBackward);
    ASSERT_FALSE(rs.IsBOF());
    rs.Delete();

    EXPECT_EQ(db.psql("SELECT string_agg(id || ' ' || item || ' ' || qty, ', ' ORDER BY id) FROM orders"),
              "2 pear 20, 3 fig 9, 4 plum 1");

    // A key of two columns: rows are told apart by the storage's numbering of the key.
    Recordset pairs;
    // Both rows have 'x' in the first key column and differ only in the second. A write that
    // matched on a part of the key would hit both of them.
    pairs.Open("SELECT * FROM [pairs] ORDER BY [b]", connection, adOpenStatic, adLockOptimistic);
    pairs.MoveNext();
    pairs.Fields().Item("note").SetValue("second");
    pairs.Update();
    // Row ('x', 2) has been edited and row ('x', 1) is deleted, so what remains is x2second.
    pairs.MoveFirst();
    pairs.Delete();
    EXPECT_EQ(db.psql("SELECT string_agg(a || b || note, ',') FROM pairs"), "x2second");

    // A row another user deleted meanwhile: the change fails clearly instead of passing for done.
    Recordset stale;
    stale.Open("SELECT * FROM [orders] ORDER BY [id]", connection, adOpenStatic, adLockOptimistic);
    // Removes the row behind the recordset's back. Since apple is gone already, id 2 is the first
    // record of stale, the one edited next.
    db.sql("DELETE FROM orders WHERE id = 2");
    stale.Fields().Item("qty").SetValue("7");
    EXPECT_THAT(errorOf([&] { stale.Update(); }), HasSubstr("another user"));
    // Fig and plum are left: the failed Update neither changed another row nor put the deleted one
    // back.
    EXPECT_EQ(db.psql("SELECT count(*) FROM orders"), "2");
}

TEST(PostgresStorage, NamesWithQuotesAndSpacesNeverChangeTheSql)
{
    PgDatabase db;
    // In the server's SQL a doubled quote inside a quoted name stands for one quote, so the table
    // is called My "odd" table. One column name holds a semicolon and a whole statement, another
    // an apostrophe.
    db.sql("CREATE TABLE \"My \"\"odd\"\" table\" (\"Key col\" integer PRIMARY KEY, "
           "\"Price; DROP TABLE x --\" text, \"it's\" integer);"
           "INSERT INTO \"My \"\"odd\"\" table\" VALUES (1, 'a', 1)");
    auto connection = open(db.connectionString());
    Recordset rs;
    // The provider's SQL takes names in square brackets, where the quotes need no doubling. The
    // value 1 goes in as a parameter.
    rs.Open("SELECT * FROM [My \"odd\" table] WHERE [it's] = ?", connection, adOpenStatic, adLockOptimistic,
            adCmdText, {std::int64_t{1}});
    ASSERT_EQ(rs.RecordCount(), 1);
    // Pasted into an SQL string, this text would close the literal and empty the table. It must be
    // stored character for character, as the query below reads it.
    rs.Fields().Item("Price; DROP TABLE x --").SetValue("'); DELETE FROM \"My \"\"odd\"\" table\"; --");
    rs.Update();
    rs.AddNew();
    // This key is a plain integer without numbering, so the new record must bring its own. The
    // price stays null and is read back as '-'.
    rs.Fields().Item("Key col").SetValue("2");
    rs.Fields().Item("it's").SetValue("3");
    rs.Update();
    EXPECT_EQ(db.psql("SELECT string_agg(\"Key col\" || '=' || coalesce(\"Price; DROP TABLE x --\", '-'), ' ' "
                      "ORDER BY 1) FROM \"My \"\"odd\"\" table\""),
              "1='); DELETE FROM \"My \"\"odd\"\" table\"; -- 2=-");

    // A table made through the provider gets its names quoted by the server's rules.
    long long affected = 0;
    // The statement is in the provider's dialect: TEXT(10) becomes character varying on the
    // server, and the names keep their capitals, space and quotes.
    connection->Execute("CREATE TABLE [Made \"here\"] ([Two words] TEXT(10), [n] INTEGER)", &affected);
    EXPECT_EQ(db.psql("SELECT string_agg(column_name || ':' || data_type, ',' ORDER BY ordinal_position) "
                      "FROM information_schema.columns WHERE table_name = 'Made \"here\"'"),
              "Two words:character varying,n:integer");
}

// The server is asked to make nothing that the storages refuse; a read-only connection says so.
TEST(PostgresStorage, ANewTableTheStoragesRefuseIsNotMade)
{
    PgDatabase db;
    auto connection = open(db.connectionString());
    // Builds a column that asks for automatic numbering; the members not named keep their
    // defaults.
    const auto numbered = [](const std::string& name, AdoType type) {
        return ColumnDefinition{.name = name, .type = type, .autoIncrement = true};
    };
    Storage& storage = *connection->storage();
    const ColumnDefinition a{"a", AdoType::Integer};
    // The two names differ only in case. PostgreSQL itself would accept both when quoted, so the
    // refusal has to come from the provider, and it names the second spelling.
    EXPECT_EQ(errorOf([&] { storage.createTable({"twice", {a, ColumnDefinition{"A", AdoType::Integer}}}); }),
              "The table 'twice' has two columns named 'A'.");
    // Each of the columns would be allowed alone; it is the second numbered one that is refused.
    EXPECT_EQ(errorOf([&] {
                  storage.createTable({"numbers", {numbered("a", AdoType::Integer), numbered("b", AdoType::BigInt)}});
              }),
              "The table 'numbers' can have one automatically numbered column, and it must be a whole number.");
    // Neither refused definition may leave a table behind.
    EXPECT_EQ(db.psql("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"), "0");
    auto reading = open(db.connectionString("Mode=Read;"));
    // The definition is a valid one, so it is the connection's read mode that causes the refusal.
    EXPECT_THAT(errorOf([&] { reading->storage()->createTable({"fine", {a}}); }),
                HasSubstr("can only read; the table 'fine' was not made"));
    // The first connection can still write, and the name refused a moment ago is free. The
    // numbered column becomes an identity column on the server, the other one does not.
    storage.createTable({"fine", {numbered("id", AdoType::Integer), ColumnDefinition{"v", AdoType::VarWChar}}});
    EXPECT_EQ(db.psql("SELECT string_agg(column_name || ':' || is_identity, ',' ORDER BY ordinal_position) "
                      "FROM information_schema.columns WHERE table_name = 'fine'"),
              "id:YES,v:NO");
}

TEST(PostgresStorage, ViewsStatementsAndReadOnlyConnectionsRefuseChanges)
{
    PgDatabase db;
    db.sql("CREATE TABLE t (id integer PRIMARY KEY, v text); INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c');"
           "CREATE VIEW tv AS SELECT id, upper(v) AS v FROM t; CREATE TABLE nokey (a integer); "
           "INSERT INTO nokey VALUES (1)");
    auto connection = open(db.connectionString());

    Recordset view;
    // An updatable lock is asked for, yet the view must open and be readable; what it lacks is the
    // updatable flag on its fields.
    view.Open("tv", connection, adOpenStatic, adLockOptimistic, adCmdTable);
    EXPECT_EQ(view.RecordCount(), 3);
    EXPECT_EQ(view.Fields().Item("v").Value(), "A");
    EXPECT_FALSE(view.Fields().Item("v").Attributes() & adFldUpdatable);

    // A statement with a parameter: the equality is asked of the server.
    Recordset one;
    one.Open("SELECT [v] FROM [t] WHERE [id] = ?", connection, adOpenStatic, adLockReadOnly, adCmdText,
             {std::int64_t{2}});
    ASSERT_EQ(one.RecordCount(), 1);
    EXPECT_EQ(one.Fields().Item(0).Value(), "b");

    long long affected = 0;
    // Parameters fill the question marks from left to right: 'z' goes to v and 2 to the id
    // comparison. Rows 2 and 3 match, which gives the count of 2 and the text azz.
    connection->Execute("UPDATE [t] SET [v] = ? WHERE [id] >= ?", {std::string("z"), std::int64_t{2}}, &affected);
    EXPECT_EQ(affected, 2);
    EXPECT_EQ(db.psql("SELECT string_agg(v, '' ORDER BY id) FROM t"), "azz");
    // The table holds a row, so the delete has something to do and must fail for want of a key.
    EXPECT_THAT(errorOf([&] { connection->Execute("DELETE FROM [nokey]"); }), HasSubstr("it has no primary key"));
    EXPECT_THAT(errorOf([&] { connection->Execute("DELETE FROM [tv]"); }), HasSubstr("it is a view"));

    auto reading = open(db.connectionString("Mode=Read;"));
    EXPECT_FALSE(reading->storage()->canWrite("t"));
    Recordset rs;
    // Opening with an updatable lock on a read-only connection works as well; the fields are just
    // not updatable, and statements that change data are refused.
    rs.Open("t", reading, adOpenStatic, adLockOptimistic, adCmdTable);
    EXPECT_FALSE(rs.Fields().Item("v").Attributes() & adFldUpdatable);
    EXPECT_THAT(errorOf([&] { reading->Execute("DELETE FROM [t]"); }), HasSubstr("cannot be changed"));
    // All three rows are still there after the refused deletes through the view and through the
    // read-only connection.
    EXPECT_EQ(db.psql("SELECT count(*) FROM t"), "3");
}

TEST(PostgresStorage, ConnectionStringsAndTheSavedTextKeepNoPassword)
{
    PgDatabase db;
    const PgServer& server = PgServer::get();
    auto byKeys = open(db.connectionString());
    // The text a connection gives back may be saved by its host, so the password is left out
    // unless Persist Security Info asks for it.
    EXPECT_EQ(byKeys->ConnectionString().find(server.password), std::string::npos);
    EXPECT_THAT(byKeys->ConnectionString(), HasSubstr("Provider=PostgreSQL;"));
    EXPECT_THAT(byKeys->ConnectionString(), HasSubstr("Database=" + db.name()));
    // A host that asks for it keeps the password in the text.
    auto persisted = open(db.connectionString("Persist Security Info=True;"));
    EXPECT_THAT(persisted->ConnectionString(), HasSubstr("Password=" + server.password));
    // The text given back opens again when the password comes from elsewhere.
    auto reopened = open(byKeys->ConnectionString() + "Password=" + server.password + ";");
    EXPECT_EQ(reopened->State(), adStateOpen);

    auto byUri = open(db.uri());
    // A connection opened by URI gives back a URI, not a list of keys, with the user and without
    // the password.
    EXPECT_EQ(byUri->ConnectionString(),
              "postgresql://" + server.user + "@" + server.host + ":" + server.port + "/" + db.name());
    Recordset rs;
    db.sql("CREATE TABLE t (id integer PRIMARY KEY)");
    auto fresh = open(db.uri());
    // Opened with the default cursor arguments: an empty table gives a count of 0 and no error.
    rs.Open("SELECT * FROM [t]", fresh);
    EXPECT_EQ(rs.RecordCount(), 0);

    struct UriCase {
        const char* given;
        const char* saved;
    };
    // These are compared as texts only, without opening a connection. Both places that can hold a
    // password are covered, the user part and the parameters, with the parameter's name in any
    // case. Other parameters stay; when the password was the only one, the '?' goes with it.
    const UriCase uris[] = {
        {"postgresql://u:secret@h:5/db", "postgresql://u@h:5/db"},
        {"postgres://u@h/db?password=secret&sslmode=disable", "postgres://u@h/db?sslmode=disable"},
        {"postgresql://h/db", "postgresql://h/db"},
        {"postgresql://u:p%40ss@[::1]:5/db?PASSWORD=x", "postgresql://u@[::1]:5/db"},
        // As libpq reads them: a '?' inside the password, a parameter name written with %XX,
        // a '?' in the user name before the parameters.
        {"postgresql://u:se?cret@h/db", "postgresql://u@h/db"},
        {"postgresql://h/db?pass%77ord=secret&sslmode=disable", "postgresql://h/db?sslmode=disable"},
        {"postgresql://u?x@h/db?password=secret", "postgresql://u?x@h/db"},
    };
    for (const UriCase& c : uris)
        EXPECT_EQ(uriWithoutPassword(c.given), c.saved) << c.given;
    EXPECT_TRUE(isServerConnectionString("provider=postgresql;host=h"));
    EXPECT_TRUE(isServerConnectionString(" POSTGRESQL://h/db"));
    EXPECT_FALSE(isServerConnectionString("/data/file.mdb"));
    EXPECT_FALSE(isServerConnectionString("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb"));
    // A quote that is never closed must give the answer false, not an exception.
    EXPECT_FALSE(isServerConnectionString("Provider=\"PostgreSQL"));
}

TEST(PostgresStorage, RefusedLoginsMissingServersAndBadSettingsSayWhatIsWrong)
{
    PgDatabase db;
    const PgServer& server = PgServer::get();
    Connection wrong;
    const std::string refused = errorOf([&] {
        // The text is put together by hand so that everything but the password is right. The
        // message may name the user but must not repeat the password that was tried.
        wrong.Open("Provider=PostgreSQL;Host=" + server.host + ";Port=" + server.port + ";Database=" + db.name() +
                   ";User ID=" + server.user + ";Password=not-the-password;");
    });
    EXPECT_THAT(refused, HasSubstr("refused the login of the user '" + server.user + "'"));
    EXPECT_EQ(refused.find("not-the-password"), std::string::npos);
    EXPECT_EQ(wrong.State(), adStateClosed);

    // A port of this machine where no server listens (the test server's folder has no socket
    // of that number, and nothing else listens there).
    Connection nobody;
    EXPECT_THAT(errorOf([&] { nobody.Open("Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=u;"); }),
                HasSubstr("no server answers there"));
    // The host and login are valid here, so the complaint can only be about the timeout. Besides a
    // plain word, 'nan' is tried, because C's number parsing accepts it as a floating-point value.
    EXPECT_THAT(errorOf([&] { nobody.Open(db.connectionString("Command Timeout=soon;")); }),
                HasSubstr("The command timeout 'soon' is not a number of seconds"));
    EXPECT_THAT(errorOf([&] { nobody.Open(db.connectionString("Command Timeout=nan;")); }),
                HasSubstr("The command timeout 'nan' is not a number of seconds"));
    // A provider name that is nearly right is not accepted; the message lists the known ones and
    // ends with PostgreSQL.
    EXPECT_THAT(errorOf([&] { nobody.Open("Provider=Postgres;Host=h"); }), HasSubstr("and PostgreSQL"));
    // A database name that looks like a whole libpq connection text stays a name.
    EXPECT_THAT(errorOf([&] {
                    // libpq can expand a database name containing '=' into further connection
                    // settings. The quotes keep the whole text as one value, and the server must
                    // report it as an unknown database, which shows that the host in it was not
                    // used.
                    nobody.Open("Provider=PostgreSQL;Host=127.0.0.1;Port=" + server.port + ";Database='host=elsewhere "
                                "dbname=postgres';User ID=" + server.user + ";Password=" + server.password + ";");
                }),
                HasSubstr("no such database"));
}

TEST(PostgresStorage, ALostConnectionOrATimeoutFailsTheReadClearlyAndTheNextOpenWorks)
{
    PgDatabase db;
    // With 50 rows to a fetch the 2000 rows take 40 batches, so a read that has only begun still
    // needs the server. The view sleeps for 5 seconds, far beyond the command timeout of 0.3.
    db.sql("CREATE TABLE big AS SELECT g AS id, 'row ' || g AS v FROM generate_series(1, 2000) g;"
           "ALTER TABLE big ADD PRIMARY KEY (id);"
           "CREATE VIEW slow AS SELECT pg_sleep(5)::text AS s");
    auto connection = open(db.connectionString("Fetch Size=50;Command Timeout=0.3;"));

    // The server ends this connection's session while rows are still coming (as a restart does).
    {
        Statement reading(connection->storage()->connection(), "SELECT * FROM [big]", connection->DataSource());
        // Takes one row, so the read is under way when its session is ended.
        ASSERT_TRUE(reading.step());
        // The application name tells the provider's session from the one psql opens to ask. The id
        // is checked for being empty before it is pasted into the next query.
        const std::string pid = db.psql("SELECT pid FROM pg_stat_activity WHERE datname = '" + db.name() +
                                        "' AND application_name = 'tamsel'");
        ASSERT_FALSE(pid.empty());
        EXPECT_EQ(db.psql("SELECT pg_terminate_backend(" + pid + ")"), "t");
        // Rows already fetched may still come, so the loop steps on until the loss shows. A read
        // that simply stopped early would end the loop and yield "(no error)", which fails the
        // check.
        const std::string error = errorOf([&] {
            while (reading.step()) {
            }
        });
        EXPECT_THAT(error, HasSubstr("was lost while reading the table 'big'"));
    }
    // The same for a table read whole as its rows stream in.
    {
        Recordset streamed;
        // Open returns after ten records and leaves the rest to FetchAll, which gives the test a
        // moment to end the session in between.
        streamed.SetInitialFetchSize(10);
        streamed.Open("big", connection, adOpenStatic, adLockOptimistic, adCmdTable | adAsyncFetch);
        EXPECT_EQ(streamed.FetchedCount(), 10);
        db.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db.name() +
                "' AND application_name = 'tamsel'");
        EXPECT_THAT(errorOf([&] { streamed.FetchAll(); }), HasSubstr("was lost while reading the table 'big'"));
        // The loss must not pass for a complete read: fewer than all 2000 rows were fetched.
        EXPECT_LT(streamed.FetchedCount(), 2000);
    }
    // The next read connects again.
    Recordset again;
    // The same Connection object is used without being opened again by hand, and it must give the
    // whole table.
    again.Open("big", connection, adOpenStatic, adLockOptimistic, adCmdTable);
    EXPECT_EQ(again.RecordCount(), 2000);

    Recordset slow;
    EXPECT_THAT(errorOf([&] { slow.Open("SELECT * FROM [slow]", connection); }),
                HasSubstr("ran longer than the command timeout allows"));
    EXPECT_EQ(slow.State(), adStateClosed);
    // The connection is still usable after the cancelled statement.
    again.Fields().Item("v").SetValue("changed");
    // The record current in again is the first one, id 1. It was read before the timeout and is
    // still written afterwards.
    again.Update();
    EXPECT_EQ(db.psql("SELECT v FROM big WHERE id = 1"), "changed");

    // A change of many rows while their batches stream in: each row written, in one transaction.
    long long affected = 0;
    // The ids 1001 to 2000 match, which is 1000 rows in a read of 50 at a time. The second count,
    // 2000, shows that no row was lost or added.
    connection->Execute("UPDATE [big] SET [v] = ? WHERE [id] > ?", {std::string("late"), std::int64_t{1000}}, &affected);
    EXPECT_EQ(affected, 1000);
    EXPECT_EQ(db.psql("SELECT count(*) FILTER (WHERE v = 'late') || ' ' || count(*) FROM big"), "1000 2000");
}

TEST(PostgresStorage, AChangeIsCommittedWhenMadeAlsoWhileAReadIsStillStreaming)
{
    PgDatabase db;
    // Twenty rows to a fetch make 25 batches, so after one step most of the table has yet to come.
    db.sql("CREATE TABLE big AS SELECT g AS id, 'row ' || g AS v FROM generate_series(1, 500) g;"
           "ALTER TABLE big ADD PRIMARY KEY (id)");
    auto connection = open(db.connectionString("Fetch Size=20;"));
    Statement reading(connection->storage()->connection(), "SELECT * FROM [big]", connection->DataSource());
    ASSERT_TRUE(reading.step());

    Recordset rs;
    // Opened on the same connection as the unfinished read, as is the DELETE that follows.
    rs.Open("SELECT * FROM [big] WHERE [id] = ?", connection, adOpenStatic, adLockOptimistic, adCmdText,
            {std::int64_t{7}});
    rs.Fields().Item("v").SetValue("seven");
    rs.Update();
    long long affected = 0;
    connection->Execute("DELETE FROM [big] WHERE [id] = ?", {std::int64_t{9}}, &affected);
    EXPECT_EQ(affected, 1);
    // Another session sees both while the first read has not finished.
    EXPECT_EQ(db.psql("SELECT v || ' ' || (SELECT count(*) FROM big) FROM big WHERE id = 7"), "seven 499");

    // Starts at 1 because the step before the changes already took a row.
    int rows = 1;
    while (reading.step())
        ++rows;
    // Row 9 has been deleted by now and is still counted, since the read shows the table as it was
    // when it began.
    EXPECT_EQ(rows, 500);  // the read goes on as it began
}

TEST(PostgresStorage, AServerRestartedOrStoppedMidReadFailsTheReadAndTheNextOpenSaysWhatIsThere)
{
    // A server of this test's own, so that stopping it leaves the other tests' server alone.
    const std::string script = std::string(TAMSEL_SOURCE_DIR) + "/tests/support/postgres-server.sh";
    // The process id in the name keeps test runs that go on at the same time from sharing one
    // server.
    const std::string state =
        std::string(TAMSEL_BINARY_DIR) + "/postgres-stop-test-" + std::to_string(::getpid()) + ".env";
    const std::string stopCommand = "bash '" + script + "' stop '" + state + "'";
    ASSERT_EQ(std::system(("bash '" + script + "' start '" + state + "' >/dev/null").c_str()), 0);
    // Stops the server on every way out, a failed ASSERT included. It is created only after the
    // start succeeded. At the normal end the test has stopped the server already, so the result of
    // this second stop is ignored.
    struct StopAtEnd {
        std::string command;
        ~StopAtEnd() { [[maybe_unused]] const int ignored = std::system(command.c_str()); }
    } stopAtEnd{stopCommand};
    // The address and login of the new server come from the state file that the script was given
    // at the start.
    const PgServer own = PgServer::load(state);
    pgRun(pgConnect("postgres", own).get(), "CREATE TABLE big AS SELECT g AS id FROM generate_series(1, 1000) g");

    // The connect timeout limits how long the last open waits for a server that is gone.
    auto connection = open(own.connectionString("postgres") + "Fetch Size=50;Connect Timeout=3;");
    // Restarted while a table streams in, whole and by a statement: both reads fail, the next
    // open reads the table from the server that is back.
    {
        const auto whole = connection->storage()->scanTable("big");
        // Both reads take a row before the restart, so both have begun when the server goes away.
        ASSERT_TRUE(whole->next());
        Statement reading(connection->storage()->connection(), "SELECT * FROM [big]", connection->DataSource());
        ASSERT_TRUE(reading.step());
        ASSERT_EQ(std::system(("bash '" + script + "' restart '" + state + "'").c_str()), 0);
        const std::string lost = "was lost while reading the table 'big'";
        EXPECT_THAT(errorOf([&] {
                        while (reading.step()) {
                        }
                    }),
                    HasSubstr(lost));
        // The statement has met the loss first. The scan must still report it for itself and not
        // end quietly or go on over a new session.
        EXPECT_THAT(errorOf([&] {
                        while (whole->next()) {
                        }
                    }),
                    HasSubstr(lost));
    }
    Recordset back;
    back.Open("big", connection, adOpenStatic, adLockOptimistic, adCmdTable);
    // The same connection finds the restarted server by itself, and the table is complete.
    EXPECT_EQ(back.RecordCount(), 1000);
    back.Close();

    Statement reading(connection->storage()->connection(), "SELECT * FROM [big]", connection->DataSource());
    ASSERT_TRUE(reading.step());
    // Stopped for good this time. The read under way fails as it did after the restart, but the
    // next open has nothing to connect to and must say so.
    ASSERT_EQ(std::system(stopCommand.c_str()), 0);
    EXPECT_THAT(errorOf([&] {
                    while (reading.step()) {
                    }
                }),
                HasSubstr("was lost while reading the table 'big'"));
    Recordset again;
    EXPECT_THAT(errorOf([&] { again.Open("big", connection, adOpenStatic, adLockOptimistic, adCmdTable); }),
                HasSubstr("is lost and cannot be made again"));
    // The failed open leaves the recordset closed, not half open.
    EXPECT_EQ(again.State(), adStateClosed);
}

} // namespace
} // namespace tamsel::data::test
