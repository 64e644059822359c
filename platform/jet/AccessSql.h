#pragma once
// Access SQL turned into SQL that SQLite runs, through the grammar of AccessSqlSyntax.h.
// Access's operators and functions become the SQLite functions of platform/jet/functions
// (registered on the connection as acc_*), names are resolved against the database
// (columns, aliases of the same query, saved queries, parameters), saved queries used by a
// query are translated into it, and crosstabs read their column headings first.

#include "platform/jet/Types.h"

#include <optional>
#include <string>
#include <vector>

namespace tamsel::jet {

// What the translator knows of a value's type (enough to keep currency exact, dates as
// dates and text as text).
enum class SqlType { Unknown, Boolean, Integer, Currency, Double, Text, Date };

// The translator's type of a column of a Jet table, from the value its cells decode to:
// BigInt and Complex (a complex column's key) hold whole numbers, Date/Time Extended a date.
SqlType sqlTypeOfColumn(format::ColumnType type);

struct SourceColumn {
    std::string name;
    SqlType type = SqlType::Unknown;
};

// A crosstab column heading read from the data: the value as an SQL literal, and the
// column's name.
struct PivotValue {
    std::string literal;
    std::string name;
};

// What the translator asks of the database around the SQL.
class AccessSqlSchema {
public:
    virtual ~AccessSqlSchema() = default;
    // The columns of a base table (none when its definition cannot be read); nullopt when
    // there is no table of that name.
    virtual std::optional<std::vector<SourceColumn>> tableColumns(const std::string& name) const = 0;
    // A saved query of that name, or nullptr.
    virtual const SavedQuery* savedQuery(const std::string& name) const = 0;
    // The rows of an SQLite SELECT of one column (a crosstab's headings), its parameters
    // bound as the caller has them; a failure is thrown as std::exception.
    virtual std::vector<PivotValue> pivotValues(const std::string& sqliteSql) const = 0;
};

// A parameter the SQL asks for: ?1, ?2, ... in this order.
struct QueryParameter {
    std::string prompt;               // the name as declared or written ([Forms]![F]![C] too)
    std::string type;                 // declared type in upper case; empty when not declared
};

struct TranslatedSql {
    std::string sql;                  // set when the translation succeeded
    std::string problem;              // otherwise what could not be translated, and where
    std::vector<QueryParameter> parameters;
    std::vector<SourceColumn> columns;  // the result's columns, where known
};

TranslatedSql accessSqlToSqlite(const std::string& accessSql, const AccessSqlSchema* schema = nullptr);

// A saved query's translation; what cannot run here (action, pass-through, data definition
// queries) is a problem naming its kind, and its SQL is not even parsed for running.
TranslatedSql translateSavedQuery(const SavedQuery& query, const AccessSqlSchema* schema);

// True for the kinds a grid may show: select, union and crosstab queries.
bool isViewKind(QueryKind kind);

// "select", "union", "crosstab", "update", ... for listings.
const char* queryKindName(QueryKind kind);

// A name as an SQLite identifier: in double quotes, a quote inside doubled.
std::string sqliteName(const std::string& name);

} // namespace tamsel::jet
