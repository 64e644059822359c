#pragma once
// tamsel-mdb check FILE: runs the index checker over every table of a file.

#include <string>

namespace tamsel::tools {

// Prints each problem found (or a summary line when there is none) and returns the exit status:
// 0 when every index is sound, 1 otherwise.
int checkFile(const std::string& path);

} // namespace tamsel::tools
