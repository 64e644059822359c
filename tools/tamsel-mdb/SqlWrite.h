#pragma once
// tamsel-mdb sql --write FILE STATEMENT...: statements that change a file, all or nothing, each
// reporting how many rows it changed.
//
// The statements run one after the other on a copy of the file beside it (each statement
// seeing what the ones before it changed), and the copy, flushed, replaces the file only when
// all of them succeeded; the file is locked against other writers meanwhile. (Within one
// transaction of the engine a statement does not yet see the rows an earlier statement of it
// wrote, so one transaction cannot carry them.)

#include <string>
#include <vector>

namespace tamsel::tools {

int runSqlWrite(const std::string& path, const std::vector<std::string>& statements);

// The text that tells a user a statement would change the file and how to let it.
std::string changesNeedWriteText();
// Statements the provider refuses on Access files with an error of its own when run (VACUUM,
// ATTACH, DETACH), which says more than changesNeedWriteText would.
bool refusedByTheProvider(const std::string& sql);

} // namespace tamsel::tools
