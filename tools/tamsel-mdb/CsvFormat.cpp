/*
 * Turns values into CSV text, appending to a string the caller owns. cellValue reads a SQLite
 * result column into a StorageValue, appendCsvValue writes such a value by its kind, and
 * appendCsvField applies the quoting, which only text goes through. appendCsvCell joins these
 * steps for one column. No function here writes delimiters between fields or line ends; that is
 * left to the caller.
 */
#include "tools/tamsel-mdb/CsvFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace tamsel::tools {

void appendCsvField(std::string_view text, std::string& out, const CsvStyle& style)
{
    // One pass over the text (find_first_of with a set of four looks each character up in
    // the set with a call of its own).
    const auto special = [&style](char c) { return c == style.delimiter || c == '"' || c == '\r' || c == '\n'; };
    // None never quotes, even when the text holds a delimiter. Under Minimal an empty text comes
    // out as nothing, just like null; under All it becomes a pair of quotes and can be told from
    // null.
    const bool quoted = style.quote == CsvStyle::Quote::All
                        || (style.quote == CsvStyle::Quote::Minimal && std::any_of(text.begin(), text.end(), special));
    if (!quoted) {
        out += text;
        return;
    }
    out.push_back('"');
    // Quotes inside the field are doubled: a"b becomes "a""b".
    for (char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void appendCsvValue(const data::StorageValue& value, std::string& out, const CsvStyle& style)
{
    using Kind = data::StorageValue::Kind;
    switch (value.kind) {
    case Kind::Null:
        return;
    case Kind::Integer: {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters. to_chars writes
        // no terminator, so the end comes from result.ptr.
        char text[24];
        const auto result = std::to_chars(text, text + sizeof text, value.integer);
        out.append(text, result.ptr);
        return;
    }
    case Kind::Real: {
        // Whole numbers a double holds exactly print as integers (100000, not the shorter
        // 1e+05, so that a Decimal or Currency of 100000 reads as it was written); others in
        // the shortest text that reads back as the same double.
        char text[40];
        constexpr double kExactWholeLimit = 9007199254740992.0; // 2^53
        const double real = value.real;
        // The limit also keeps the cast within int64_t and sends infinity to the other branch.
        // Negative zero is left out because the cast would lose its sign; NaN fails the first
        // comparison.
        const bool whole = real == std::trunc(real) && std::fabs(real) < kExactWholeLimit && !(real == 0 && std::signbit(real));
        const auto result = whole ? std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(real))
                                  : std::to_chars(text, text + sizeof text, real);
        out.append(text, result.ptr);
        return;
    }
    case Kind::Blob: {
        static const char digits[] = "0123456789ABCDEF";
        out += "0x";
        for (char c : value.bytes) {
            // A plain char may be signed, and a negative one would give a negative index. The byte
            // 0xAF gives 10 and 15, printed as AF.
            const auto byte = static_cast<unsigned char>(c);
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 15]);
        }
        return;
    }
    case Kind::Text:
        appendCsvField(value.bytes, out, style);
        return;
    }
}

data::StorageValue cellValue(sqlite3_stmt* statement, int index)
{
    using Kind = data::StorageValue::Kind;
    data::StorageValue value;
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        value.kind = Kind::Integer;
        value.integer = sqlite3_column_int64(statement, index);
        break;
    case SQLITE_FLOAT:
        value.kind = Kind::Real;
        value.real = sqlite3_column_double(statement, index);
        break;
    case SQLITE_BLOB: {
        const void* bytes = sqlite3_column_blob(statement, index);
        value.kind = Kind::Blob;
        // SQLite returns a null pointer for a blob of length zero; it stays a Blob and prints as
        // 0x, apart from null.
        value.bytes = std::string_view(static_cast<const char*>(bytes), bytes ? std::size_t(sqlite3_column_bytes(statement, index)) : 0);
        break;
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        value.kind = Kind::Text;
        value.bytes = std::string_view(text ? text : "", std::size_t(sqlite3_column_bytes(statement, index)));
        break;
    }
    }
    return value;
}

void appendCsvCell(sqlite3_stmt* statement, int index, std::string& out)
{
    // Uses the default style: commas, and quotes only where needed.
    appendCsvValue(cellValue(statement, index), out);
}

} // namespace tamsel::tools
