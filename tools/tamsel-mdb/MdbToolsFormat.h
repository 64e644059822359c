#pragma once
// Cell text in the conventions of mdbtools' mdb-export with its default options, so that the
// two tools' outputs can be compared byte for byte.

#include "platform/data/Storage.h"

#include <sqlite3.h>

#include <string>

namespace tamsel::tools {

// The text of one cell of a column of the given type (as the storage reports it); appended to
// out, quoted where mdb-export quotes.
void appendMdbToolsCell(const data::ColumnInfo& column, sqlite3_stmt* statement, int index, std::string& out);

// The header line's text of a column name.
void appendMdbToolsHeader(const std::string& name, std::string& out);

} // namespace tamsel::tools
