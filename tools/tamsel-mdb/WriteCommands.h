#pragma once
// The commands of tamsel-mdb that write files:
//
//   tamsel-mdb create FILE                   a new, empty Jet 4 database
//   tamsel-mdb sql FILE "CREATE TABLE ..."   a new table (Access type names)
//   tamsel-mdb import [--append] [--encoding NAME] FILE TABLE CSVFILE
//                                            a new table from a CSV file (header = names), or
//                                            its rows added to a table (CsvImport.h)
//   tamsel-mdb compact FILE [NEWFILE]        compacts in place (new file beside it, flushed,
//                                            renamed over), or into NEWFILE

#include <string>
#include <vector>

namespace tamsel::tools {

// Runs args when they are one of these commands; returns -1 when they are not.
int runWriteCommand(const std::vector<std::string>& args);

} // namespace tamsel::tools
