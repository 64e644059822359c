#pragma once
// Plain CSV (RFC 4180): a field is quoted when it holds a comma, a quote or a line break.

#include "platform/data/Storage.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace tamsel::tools {

// How fields are separated and quoted: by default a comma, and quotes only where needed.
struct CsvStyle {
    enum class Quote { Minimal, All, None };
    char delimiter = ',';
    Quote quote = Quote::Minimal;
};

void appendCsvField(std::string_view text, std::string& out, const CsvStyle& style = {});
// A value as CSV text: numbers as SQLite gives them, blobs in hex, null as nothing.
// A text is a field in the given style; other values are never quoted.
void appendCsvValue(const data::StorageValue& value, std::string& out, const CsvStyle& style = {});
// The SQL value of a result column, the same way.
void appendCsvCell(sqlite3_stmt* statement, int index, std::string& out);
// A result column's value; what it views stays valid until the statement steps again.
data::StorageValue cellValue(sqlite3_stmt* statement, int index);

} // namespace tamsel::tools
