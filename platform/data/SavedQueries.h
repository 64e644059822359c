#pragma once
// The saved queries of an Access file on the storage's SQLite connection. Each select, union
// and crosstab query that asks for no parameters becomes a view (its Access SQL translated,
// the saved queries it uses translated into it, so the catalog's order does not matter);
// a query that asks for parameters, or cannot run here, is presented by the caller as an
// object that says so when read. Action, pass-through and data-definition queries are
// listed but never run. Parameter values are always bound, never spliced into SQL.

#include "platform/data/SqlValue.h"
#include "platform/data/Storage.h"
#include "platform/jet/AccessSql.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace tamsel::data {

class SavedQueries final : public jet::AccessSqlSchema {
public:
    using TableColumns = std::function<std::optional<std::vector<jet::SourceColumn>>(const std::string&)>;
    using PresentUnavailable = std::function<void(const std::string& name, const std::string& message)>;

    SavedQueries(sqlite3* db, std::string path, std::vector<jet::SavedQuery> queries, TableColumns tableColumns);

    // Makes the views (and reports the queries that cannot be views); the names the storage
    // lists as "VIEW".
    std::vector<std::string> present(const PresentUnavailable& unavailable);

    const std::vector<jet::SavedQuery>& queries() const { return queries_; }

    // The statement of a saved select, union or crosstab query. values are the parameter
    // values when known (a crosstab reads its headings with them). A PlatformError names the
    // query and what keeps it from running.
    AccessSqlStatement statement(const std::string& name, const Parameters* values = nullptr);

    // Access SQL (a host's statement) translated against this file's tables and queries;
    // nullopt when the text is not Access SQL (it is then run as SQLite SQL). A statement
    // that is Access SQL but cannot run here is a PlatformError.
    std::optional<AccessSqlStatement> translate(const std::string& accessSql, const Parameters* values = nullptr);

    // jet::AccessSqlSchema
    std::optional<std::vector<jet::SourceColumn>> tableColumns(const std::string& name) const override;
    const jet::SavedQuery* savedQuery(const std::string& name) const override;
    std::vector<jet::PivotValue> pivotValues(const std::string& sqliteSql) const override;

private:
    [[noreturn]] void refuse(const std::string& name, const std::string& problem) const;

    sqlite3* db_;
    std::string path_;
    std::vector<jet::SavedQuery> queries_;
    TableColumns tableColumns_;
    const Parameters* values_ = nullptr;  // while translating: the values a crosstab binds
};

} // namespace tamsel::data
