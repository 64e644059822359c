#pragma once
// Other databases' SQL, for exports and schemas that move data out of a file: how each quotes
// a name, writes a value, and names the type of an Access column.

#include "platform/data/Storage.h"
#include "platform/jet/Types.h"

#include <string>
#include <string_view>

namespace tamsel::tools {

enum class SqlDialect { Sqlite, Postgres, Mysql };

// "sqlite", "postgres" (or "postgresql") and "mysql"; false for any other name.
bool parseSqlDialect(std::string_view name, SqlDialect& dialect);

void appendQuotedName(SqlDialect dialect, std::string_view name, std::string& out);
// A value as an SQL literal of the dialect (NULL, numbers, quoted text, binary literals).
void appendSqlLiteral(SqlDialect dialect, const data::StorageValue& value, std::string& out);
// The dialect's type for an Access column, without NOT NULL.
std::string sqlTypeFor(SqlDialect dialect, const jet::ColumnDefinition& column);

} // namespace tamsel::tools
