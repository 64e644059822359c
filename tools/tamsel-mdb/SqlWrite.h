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
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace tamsel::tools {

// --param NAME=VALUE, in the order given.
using NamedValues = std::vector<std::pair<std::string, std::string>>;

// Binds every :NAME, @NAME or $NAME parameter of a prepared SQLite statement to the text given
// for NAME (names compared without case), only ever as a bound value; a parameter without a
// value, or one without a name, is an error naming it. used[i] is set for each value bound.
void bindNamedValues(sqlite3_stmt* statement, const NamedValues& given, std::vector<bool>& used);
// An error naming the first given value that no statement asked for.
void requireEveryValueUsed(const NamedValues& given, const std::vector<bool>& used);

// The parameters of the statements are bound from given; each value must be asked for by at
// least one statement.
int runSqlWrite(const std::string& path, const std::vector<std::string>& statements, const NamedValues& given = {});

// The text that tells a user a statement would change the file and how to let it.
std::string changesNeedWriteText();
// Statements the provider refuses on Access files with an error of its own when run (VACUUM,
// ATTACH, DETACH), which says more than changesNeedWriteText would.
bool refusedByTheProvider(const std::string& sql);

} // namespace tamsel::tools
