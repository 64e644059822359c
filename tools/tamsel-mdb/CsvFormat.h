#pragma once
// Plain CSV (RFC 4180): a field is quoted when it holds a comma, a quote or a line break.

#include "platform/data/Storage.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace tamsel::tools {

void appendCsvField(std::string_view text, std::string& out);
// A value as CSV text: numbers as SQLite gives them, blobs in hex, null as nothing.
void appendCsvValue(const data::StorageValue& value, std::string& out);
// The SQL value of a result column, the same way.
void appendCsvCell(sqlite3_stmt* statement, int index, std::string& out);

} // namespace tamsel::tools
