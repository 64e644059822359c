#pragma once
// Access's function library on an SQLite connection: the acc_* functions the Access SQL
// translator writes (platform/jet/AccessSql.h).

struct sqlite3;

namespace tamsel::data {

void registerAccessFunctions(sqlite3* db);

} // namespace tamsel::data
