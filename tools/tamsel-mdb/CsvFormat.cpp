#include "tools/tamsel-mdb/CsvFormat.h"

#include <charconv>

namespace tamsel::tools {

void appendCsvField(const std::string& text, std::string& out)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void appendCsvCell(sqlite3_stmt* statement, int index, std::string& out)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER: {
        char text[24];
        const auto result = std::to_chars(text, text + sizeof text, sqlite3_column_int64(statement, index));
        out.append(text, result.ptr);
        return;
    }
    case SQLITE_FLOAT: {
        // The shortest text that reads back as the same double.
        char text[40];
        const auto result = std::to_chars(text, text + sizeof text, sqlite3_column_double(statement, index));
        out.append(text, result.ptr);
        return;
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, index));
        const int length = sqlite3_column_bytes(statement, index);
        static const char digits[] = "0123456789ABCDEF";
        out += "0x";
        for (int i = 0; i < length; ++i) {
            out.push_back(digits[bytes[i] >> 4]);
            out.push_back(digits[bytes[i] & 15]);
        }
        return;
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        appendCsvField(std::string(text ? text : "", std::size_t(sqlite3_column_bytes(statement, index))), out);
        return;
    }
    }
}

} // namespace tamsel::tools
