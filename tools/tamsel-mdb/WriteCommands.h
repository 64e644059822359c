#pragma once
// The commands of tamsel-mdb that write files:
//
//   tamsel-mdb create FILE                   a new, empty Jet 4 database
//   tamsel-mdb sql FILE "CREATE TABLE ..."   a new table (Access type names)
//   tamsel-mdb import FILE TABLE CSVFILE     a new table from a CSV file (header = names)
//   tamsel-mdb compact FILE                  compacts in place (new file beside it, flushed,
//                                            renamed over)

#include <string>
#include <vector>

namespace tamsel::tools {

extern const char kWriteUsage[];

// Runs args when they are one of these commands; returns -1 when they are not.
int runWriteCommand(const std::vector<std::string>& args);

// Column types of a CSV import, as the grid's save chooses them: whole numbers Long, other
// numbers Double, anything else Text of up to 255 characters, or Memo when a cell is longer.
enum class ImportType { Long, Double, Text, Memo };
ImportType importTypeOf(const std::vector<std::vector<std::string>>& rows, std::size_t column);

// RFC 4180 CSV: quoted fields may hold commas, quotes (doubled) and line breaks.
std::vector<std::vector<std::string>> parseCsv(const std::string& text);

} // namespace tamsel::tools
