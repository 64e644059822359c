#pragma once
// Cell text in the conventions of mdbtools' mdb-export with its default options, so that the
// two tools' outputs can be compared byte for byte.

#include "platform/jet/Types.h"

#include <sqlite3.h>

#include <string>

namespace tamsel::tools {

// The text of one cell of a column (as the Jet engine defines it), read from a result column
// of the storage's SQL; appended to out, quoted where mdb-export quotes.
void appendMdbToolsCell(const jet::ColumnDefinition& column, sqlite3_stmt* statement, int index, std::string& out);

// The header line's text of a column name.
void appendMdbToolsHeader(const std::string& name, std::string& out);

} // namespace tamsel::tools
