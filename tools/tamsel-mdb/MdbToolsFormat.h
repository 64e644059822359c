#pragma once
// Cell text in the conventions of mdbtools' mdb-export with its default options, so that the
// two tools' outputs can be compared byte for byte.

#include "platform/jet/Types.h"

#include <string>

namespace tamsel::tools {

// The text of one cell of a column as the Jet engine reads it; appended to out, quoted where
// mdb-export quotes.
void appendMdbToolsCell(const jet::ColumnDefinition& column, const jet::Value& value, std::string& out);

// The header line's text of a column name.
void appendMdbToolsHeader(const std::string& name, std::string& out);

} // namespace tamsel::tools
