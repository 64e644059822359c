/*
 * Turns Access SQL, whether saved in the file or supplied by the host, into SQLite statements, and
 * makes views of the saved queries. The object hands itself to the translator as its schema, so a
 * translation can call back into tableColumns, savedQuery and pivotValues, the last of which runs
 * a query on the same connection. values_ carries parameter values to that callback, so one object
 * serves one translation at a time. Problems reported by the translator or by SQLite become a
 * PlatformError or, in present, a call to the caller's function.
 */
#include "platform/data/SavedQueries.h"

#include "platform/data/SqlText.h"
#include "platform/data/SqliteSupport.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/AccessSqlSyntax.h"
#include "platform/jet/functions/FunctionSupport.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>

namespace tamsel::data {

namespace {

// Binds the values a statement has marks for; marks without a value stay null.
void bindKnown(Statement& statement, const Parameters* values)
{
    if (!values)
        return;
    const int marks = sqlite3_bind_parameter_count(statement.get());
    // SQLite numbers marks from 1 and the vector from 0. With three marks and two values, marks 1
    // and 2 are bound; surplus values are ignored.
    for (int i = 0; i < marks && std::size_t(i) < values->size(); ++i)
        statement.bind(i + 1, (*values)[std::size_t(i)]);
}

AccessSqlStatement statementOf(jet::TranslatedSql translated)
{
    AccessSqlStatement statement;
    statement.sql = std::move(translated.sql);
    for (const jet::QueryParameter& parameter : translated.parameters)
        statement.parameters.push_back(parameter.prompt);
    return statement;
}

} // namespace

AccessSqlStatement Storage::savedQueryStatement(const std::string& name, const Parameters*)
{
    // Throws for whatever name is asked for; the parameter values play no part.
    throw PlatformError("The database file '" + path() + "' has no saved query named '" + name + "'.");
}

SavedQueries::SavedQueries(sqlite3* db, std::string path, std::vector<jet::SavedQuery> queries,
                           TableColumns tableColumns)
    : db_(db), path_(std::move(path)), queries_(std::move(queries)), tableColumns_(std::move(tableColumns))
{
}

std::optional<std::vector<jet::SourceColumn>> SavedQueries::tableColumns(const std::string& name) const
{
    return tableColumns_(name);
}

// The first match wins when two names differ only in case. The pointer leads into queries_, which
// no method here changes after construction.
const jet::SavedQuery* SavedQueries::savedQuery(const std::string& name) const
{
    for (const jet::SavedQuery& query : queries_)
        if (equalsNoCase(query.name, name))
            return &query;
    return nullptr;
}

// Gives one heading per row from the first column, in the order the query returns them: first the
// value as an SQL literal, then the text shown. The integer 5 gives 5 and 5; the text O'Neil gives
// 'O''Neil' and O'Neil.
std::vector<jet::PivotValue> SavedQueries::pivotValues(const std::string& sqliteSql) const
{
    Statement statement(db_, sqliteSql, path_);
    bindKnown(statement, values_);
    std::vector<jet::PivotValue> headings;
    while (statement.step()) {
        sqlite3_stmt* row = statement.get();
        jet::PivotValue heading;
        switch (sqlite3_column_type(row, 0)) {
        case SQLITE_NULL:
            heading = {"NULL", "<>"};
            break;
        case SQLITE_INTEGER: {
            const std::string text = std::to_string(sqlite3_column_int64(row, 0));
            heading = {text, text};
            break;
        }
        case SQLITE_FLOAT: {
            char literal[40];
            // Seventeen significant digits bring back exactly the same double, so the literal
            // still equals the stored value: 0.1 becomes 0.10000000000000001. The shown text comes
            // from numberText instead.
            std::snprintf(literal, sizeof literal, "%.17g", sqlite3_column_double(row, 0));
            heading = {literal, jet::functions::numberText(sqlite3_column_double(row, 0))};
            break;
        }
        case SQLITE_TEXT: {
            const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                                   std::size_t(sqlite3_column_bytes(row, 0)));
            std::string literal = "'";
            for (char c : text)
                literal += c == '\'' ? std::string("''") : std::string(1, c);
            heading = {literal + "'", text};
            break;
        }
        // The continue belongs to the while loop, so it also skips the push_back below.
        default: continue;  // binary values make no column headings
        }
        headings.push_back(std::move(heading));
    }
    return headings;
}

namespace {

// A problem as the end of a sentence.
std::string sentenceEnd(std::string problem)
{
    // SQLite's messages end without a period and others may have one; stripping first leaves
    // exactly one either way.
    while (!problem.empty() && (problem.back() == '.' || problem.back() == ' '))
        problem.pop_back();
    return problem + ".";
}

} // namespace

void SavedQueries::refuse(const std::string& name, const std::string& problem) const
{
    throw PlatformError("The query '" + name + "' of '" + path_ + "' cannot run here: " + sentenceEnd(problem));
}

AccessSqlStatement SavedQueries::statement(const std::string& name, const Parameters* values)
{
    const jet::SavedQuery* query = savedQuery(name);
    if (!query)
        throw PlatformError("The database file '" + path_ + "' has no saved query named '" + name + "'.");
    // pivotValues receives only SQL from the translator, so the values reach it through this
    // borrowed pointer. It is reset after the translation because the caller's parameters need not
    // outlive this call.
    values_ = values;
    jet::TranslatedSql translated = jet::translateSavedQuery(*query, this);
    values_ = nullptr;
    // refuse does not return, so a translation with a problem never reaches statementOf. The
    // message uses the catalog's spelling of the name, not the caller's.
    if (!translated.problem.empty())
        refuse(query->name, translated.problem);
    return statementOf(std::move(translated));
}

std::optional<AccessSqlStatement> SavedQueries::translate(const std::string& accessSql, const Parameters* values)
{
    // Only what parses as Access SQL is Access SQL; anything else is the host's SQLite SQL.
    try {
        // The parse only decides whose SQL this is; its result is dropped and the text itself is
        // translated below. Just SyntaxError means "not Access SQL"; other exceptions pass to the
        // caller.
        const jet::sql::Statement statement = jet::sql::parseStatement(accessSql);
        if (!statement.action.empty())
            return std::nullopt;  // changes run as the host wrote them
    } catch (const jet::sql::SyntaxError&) {
        return std::nullopt;
    }
    values_ = values;
    jet::TranslatedSql translated = jet::accessSqlToSqlite(accessSql, this);
    values_ = nullptr;
    // From here on the text is known to be Access SQL, so a problem is an error and not a nullopt,
    // which would send the text to SQLite unchanged.
    if (!translated.problem.empty())
        throw PlatformError("The statement cannot run on '" + path_ + "': " + sentenceEnd(translated.problem));
    return statementOf(std::move(translated));
}

std::vector<std::string> SavedQueries::present(const PresentUnavailable& unavailable)
{
    std::vector<std::string> views;
    for (const jet::SavedQuery& query : queries_) {
        if (!jet::isViewKind(query.kind) || query.name.empty())
            continue;
        // Listed before the view is tried, so a query later reported through unavailable is in the
        // result too.
        views.push_back(query.name);
        // Headings a crosstab reads during this call become part of the view's text, so later data
        // does not add columns to the view.
        const jet::TranslatedSql translated = jet::translateSavedQuery(query, this);
        std::string problem = translated.problem;
        // SQLite allows no parameters in a view, so such a query is reported with its prompts, for
        // example ('From', 'To'), and no view is tried.
        if (problem.empty() && !translated.parameters.empty()) {
            std::string prompts;
            for (const jet::QueryParameter& parameter : translated.parameters)
                prompts += (prompts.empty() ? "'" : ", '") + parameter.prompt + "'";
            unavailable(query.name, "The query '" + query.name + "' of '" + path_ + "' asks for parameters ("
                                        + prompts + "); open it with its parameter values.");
            continue;
        }
        if (problem.empty()) {
            // One CREATE VIEW statement and nothing after it; then used once, so that a
            // name SQLite resolves only on use is found wanting now.
            const std::string sql = "CREATE VIEW " + jet::sqliteName(query.name) + " AS " + translated.sql;
            sqlite3_stmt* statement = nullptr;
            const char* tail = nullptr;
            // Prepare compiles just the first statement and points tail at the rest. Anything but
            // white space there means a second statement, and then the step is skipped and no view
            // is made.
            if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &statement, &tail) != SQLITE_OK) {
                problem = sqlite3_errmsg(db_);
            } else {
                while (tail && *tail && std::isspace(static_cast<unsigned char>(*tail)))
                    ++tail;
                if (tail && *tail)
                    problem = "it holds more than one statement";
                else if (sqlite3_step(statement) != SQLITE_DONE)
                    problem = sqlite3_errmsg(db_);
            }
            // Finalizing null does nothing, so this also covers a failed prepare. The error text
            // was copied into problem beforehand, because later calls on the connection can
            // replace it.
            sqlite3_finalize(statement);
            if (problem.empty()) {
                std::string error;
                // CREATE VIEW succeeds even when its SELECT names a missing table; compiling a
                // SELECT on the view brings that out.
                Statement probe = tryPrepare(db_, "SELECT * FROM " + jet::sqliteName(query.name), error);
                if (!probe) {
                    problem = error;
                    // The broken view goes before unavailable is called, which leaves the name
                    // free for whatever the caller puts in its place.
                    sqlite3_exec(db_, ("DROP VIEW " + jet::sqliteName(query.name)).c_str(), nullptr, nullptr, nullptr);
                }
            }
        }
        if (!problem.empty())
            unavailable(query.name,
                        "The query '" + query.name + "' of '" + path_ + "' cannot run here: " + sentenceEnd(problem));
    }
    return views;
}

} // namespace tamsel::data
