#include "tools/tamsel-mdb/MdbToolsFormat.h"

#include <cstdio>
#include <cstring>

namespace tamsel::tools {

namespace {

using data::AdoType;

// mdb-export quotes text with '"' and doubles a quote inside.
void appendQuoted(const char* text, std::size_t length, std::string& out)
{
    out.push_back('"');
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '"')
            out.push_back('"');
        out.push_back(text[i]);
    }
    out.push_back('"');
}

// "YYYY-MM-DD HH:MM:SS" as "MM/DD/YY HH:MM:SS".
void appendDate(const std::string& iso, std::string& out)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(iso.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6) {
        appendQuoted(iso.data(), iso.size(), out);
        return;
    }
    char text[40];
    std::snprintf(text, sizeof text, "\"%02d/%02d/%02d %02d:%02d:%02d\"", month, day, ((year % 100) + 100) % 100, hour,
                  minute, second);
    out += text;
}

// Doubles and singles: as many digits as the type carries, trailing zeros dropped.
void appendReal(double value, int digits, std::string& out)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    out += text;
}

} // namespace

void appendMdbToolsHeader(const std::string& name, std::string& out) { out += name; }

void appendMdbToolsCell(const data::ColumnInfo& column, sqlite3_stmt* statement, int index, std::string& out)
{
    const int sqlType = sqlite3_column_type(statement, index);
    if (sqlType == SQLITE_NULL)
        return;
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    const std::size_t length = std::size_t(sqlite3_column_bytes(statement, index));
    switch (column.type) {
    case AdoType::Boolean:
        out += sqlite3_column_int64(statement, index) != 0 ? "1" : "0";
        return;
    case AdoType::TinyInt:
    case AdoType::UnsignedTinyInt:
    case AdoType::SmallInt:
    case AdoType::Integer:
    case AdoType::BigInt:
        out += std::to_string(sqlite3_column_int64(statement, index));
        return;
    case AdoType::Currency: {
        char money[64];
        std::snprintf(money, sizeof money, "%.4f", sqlite3_column_double(statement, index));
        out += money;
        return;
    }
    case AdoType::Single:
        appendReal(sqlite3_column_double(statement, index), 7, out);
        return;
    case AdoType::Double:
        appendReal(sqlite3_column_double(statement, index), 16, out);
        return;
    case AdoType::Numeric:
    case AdoType::Decimal:
        if (sqlType == SQLITE_FLOAT) {
            char number[80];
            std::snprintf(number, sizeof number, "%.*f", column.scale, sqlite3_column_double(statement, index));
            out += number;
        } else {
            out.append(text ? text : "", length);
        }
        return;
    case AdoType::Date:
        appendDate(std::string(text ? text : "", length), out);
        return;
    case AdoType::Binary:
    case AdoType::LongVarBinary: {
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
        appendQuoted(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(statement, index)), out);
        return;
    }
    case AdoType::Empty:
    case AdoType::Variant:
    case AdoType::Guid:
    case AdoType::WChar:
    case AdoType::VarWChar:
    case AdoType::LongVarWChar:
        appendQuoted(text ? text : "", length, out);
        return;
    }
    appendQuoted(text ? text : "", length, out);
}

} // namespace tamsel::tools
