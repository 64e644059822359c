#pragma once
// Plain CSV (RFC 4180): a field is quoted when it holds a comma, a quote or a line break.

#include <sqlite3.h>

#include <string>

namespace tamsel::tools {

void appendCsvField(const std::string& text, std::string& out);
// The SQL value of a result column as CSV text: numbers as SQLite gives them, blobs in hex.
void appendCsvCell(sqlite3_stmt* statement, int index, std::string& out);

} // namespace tamsel::tools
