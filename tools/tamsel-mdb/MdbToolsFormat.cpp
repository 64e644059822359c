#include "tools/tamsel-mdb/MdbToolsFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tamsel::tools {

namespace {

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

void appendMdbToolsCell(const jet::ColumnDefinition& column, sqlite3_stmt* statement, int index, std::string& out)
{
    using jet::format::ColumnType;
    const int sqlType = sqlite3_column_type(statement, index);
    if (sqlType == SQLITE_NULL)
        return;
    auto text = [&]() {
        const char* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        return std::string(chars ? chars : "", std::size_t(sqlite3_column_bytes(statement, index)));
    };
    switch (column.type) {
    case ColumnType::Boolean:
        out += sqlite3_column_int64(statement, index) != 0 ? "1" : "0";
        return;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Complex:
    case ColumnType::BigInt:
        out += std::to_string(sqlite3_column_int64(statement, index));
        return;
    case ColumnType::Currency: {
        char money[64];
        std::snprintf(money, sizeof money, "%.4f", sqlite3_column_double(statement, index));
        out += money;
        return;
    }
    case ColumnType::Single:
        appendReal(sqlite3_column_double(statement, index), 7, out);
        return;
    case ColumnType::Double:
        appendReal(sqlite3_column_double(statement, index), 16, out);
        return;
    case ColumnType::Numeric:
        if (sqlType == SQLITE_FLOAT) {
            char number[80];
            std::snprintf(number, sizeof number, "%.*f", column.scale, sqlite3_column_double(statement, index));
            out += number;
        } else {
            out += text();
        }
        return;
    case ColumnType::DateTime:
        appendDate(text(), out);
        return;
    case ColumnType::Guid: {
        // mdb-export writes the last two groups without the dash between them.
        std::string guid = text();
        if (guid.size() == 38 && guid[24] == '-')
            guid.erase(24, 1);
        appendQuoted(guid.data(), guid.size(), out);
        return;
    }
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::Binary: {
        // Handled as C strings: the value ends at its first NUL, and an empty one is left out.
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
        const std::size_t size = std::size_t(sqlite3_column_bytes(statement, index));
        const std::size_t length = bytes ? std::find(bytes, bytes + size, '\0') - bytes : 0;
        if (length > 0 || column.type != ColumnType::Binary)
            appendQuoted(bytes ? bytes : "", length, out);
        return;
    }
    case ColumnType::Ole: {
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
        appendQuoted(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(statement, index)), out);
        return;
    }
    case ColumnType::ExtDateTime:
        appendQuoted(text().data(), text().size(), out);
        return;
    case ColumnType::BigBinary:
    case ColumnType::Unsupported:
        // mdb-export has no text for these types and leaves the cell empty.
        return;
    }
}

} // namespace tamsel::tools
