#pragma once
// Loading a bound grid: a whole table, the result of an SQL statement (both through a
// server-side cursor, editable), or a read-only query (a client-side recordset disconnected
// from its connection, sortable), and reopening the last loaded data after a failure.
//
// Each load checks its arguments (silently once after GetNewTable set QuietReload, except
// the query load), closes the earlier data source, opens a connection and a recordset,
// classifies the fields and fills the grid (binding/GridFill.h). Failures are shown in the
// control's warning box; nothing is thrown to the caller. In place of a file, mdbDataFile may
// be the connection string of a database server ("Provider=PostgreSQL;..." or a
// "postgresql://" URI).

#include <QString>

namespace tamsel {
struct ControlParts;
}

namespace tamsel::binding {

void LoadGridFromTable(ControlParts& parts, const QString& mdbDataFile, const QString& mdbTable);
void LoadGridFromSQL(ControlParts& parts, const QString& mdbDataFile, const QString& strSql);
void LoadGridByQuery(ControlParts& parts, const QString& mdbDataFile, const QString& strSql);

// Opens SourceSql again with a fresh recordset on the text the last load opened (its password
// included, which ConnectionString may leave out) and refills the grid.
void LoadGridAfterErr(ControlParts& parts);

// The connection string of table and SQL loads (a server's connection string as given).
QString LoadConnectionString(const QString& mdbDataFile);

} // namespace tamsel::binding
