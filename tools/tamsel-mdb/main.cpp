// tamsel-mdb: a command-line tool over the data provider for Access (.mdb) files.
//
//   tamsel-mdb tables FILE                   the user tables, one per line, then the saved
//                                            queries as NAME<tab>KIND query
//   tamsel-mdb schema FILE [TABLE]           tables and their columns with types
//   tamsel-mdb export [--mdbtools] FILE TABLE [--param NAME=VALUE]...
//                                            a table or query as CSV (--mdbtools: as mdb-export)
//   tamsel-mdb sql FILE STATEMENT [--param NAME=VALUE]...
//                                            runs one statement (Access SQL, or SQLite's):
//                                            rows as CSV, or rows changed
//   tamsel-mdb sql --write FILE STATEMENT... [--param NAME=VALUE]...
//                                            changes: every statement in one transaction
//   tamsel-mdb check FILE                    checks every index against its table (status 1: a problem)
//   tamsel-mdb copy SOURCE TABLE TARGET      a table with its rows into another database (CopyCommand.h)
// FILE is an Access (.mdb) or, for tables, sql and export, an SQLite file or a PostgreSQL
// connection string ("Provider=PostgreSQL;..." or "postgresql://..."). Parameter values
// are bound, never spliced.
//
// Failures go to standard error; the exit status is then 1 (2 for a usage error). The help
// texts (--help, COMMAND --help, the man page) live in Help.cpp.

#include "platform/common/PlatformError.h"
#include "platform/data/JetStorage.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteSupport.h"
#include "platform/data/StorageFactory.h"
#include "platform/jet/ColumnTypes.h"
#include "platform/jet/Database.h"
#include "tools/tamsel-mdb/CheckCommand.h"
#include "tools/tamsel-mdb/CopyCommand.h"
#include "tools/tamsel-mdb/CsvFormat.h"
#include "tools/tamsel-mdb/Help.h"
#include "tools/tamsel-mdb/MdbToolsFormat.h"
#include "tools/tamsel-mdb/Progress.h"
#include "tools/tamsel-mdb/RowFormats.h"
#include "tools/tamsel-mdb/SqlDialects.h"
#include "tools/tamsel-mdb/SqlWrite.h"
#include "tools/tamsel-mdb/WriteCommands.h"

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tamsel;
using tamsel::tools::ProgressLine;

// Output is gathered and written in large pieces. What is still gathered when a command fails
// is dropped, so a table or query that cannot be read writes nothing at all.
class Output {
public:
    ~Output()
    {
        if (std::uncaught_exceptions() > exceptionsAtStart_)
            return;
        try {
            flush();
        } catch (const std::exception& failure) {
            std::cerr << "tamsel-mdb: " << failure.what() << "\n";
        }
    }
    std::string& buffer() { return buffer_; }
    void maybeFlush()
    {
        if (buffer_.size() >= (1 << 16))
            flush();
    }
    void flush()
    {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
            throw PlatformError("Cannot write the output.");
        buffer_.clear();
    }

private:
    std::string buffer_;
    int exceptionsAtStart_ = std::uncaught_exceptions();
};

std::string bracketed(const std::string& name)
{
    if (name.find(']') != std::string::npos)
        throw PlatformError("The name '" + name + "' contains ']', which Access does not allow in names.");
    return "[" + name + "]";
}

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql)
    {
        if (const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr); rc != SQLITE_OK)
            fail(db, rc);
        if (!statement_)
            throw PlatformError("The statement is empty.");
        db_ = db;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    sqlite3_stmt* get() const { return statement_; }
    bool step()
    {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(db_, rc);
    }

private:
    // A statement the storage refused says why in its own sentence.
    [[noreturn]] static void fail(sqlite3* db, int rc)
    {
        const std::string refusal = data::refusalFor(db, rc);
        throw PlatformError(refusal.empty() ? std::string(sqlite3_errmsg(db)) : refusal);
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// The database the running command works on, named by its failure messages (a server's
// connection string is not repeated: it may hold a password).
std::string currentDatabase;

bool isConnectionString(const std::string& path)
{
    return path.rfind("postgresql://", 0) == 0 || path.rfind("postgres://", 0) == 0 || path.find('=') != std::string::npos;
}

// The commands that only read open their database for reading only.
std::unique_ptr<data::Storage> openFile(const std::string& path)
{
    currentDatabase = path;
    return tools::openDatabaseForReading(path);
}

std::unique_ptr<jet::Database> openJetFile(const std::string& path)
{
    currentDatabase = path;
    return jet::Database::open(path);
}

// A name that is none of the database's tables or queries: says so, with the nearest name
// when the given one looks like a typo of it.
[[noreturn]] void noSuchTable(const std::string& name, const std::vector<std::string>& known)
{
    std::string message = "there is no table or query named '" + name + "'";
    const std::string nearest = tools::nearestName(name, known);
    message += nearest.empty() ? "; 'tamsel-mdb tables' lists them." : "; did you mean '" + nearest + "'?";
    throw PlatformError(message);
}

void requireTable(data::Storage& storage, const std::string& name)
{
    std::vector<std::string> known;
    for (const data::TableInfo& table : storage.tables()) {
        if (data::equalsNoCase(table.name, name))
            return;
        known.push_back(table.name);
    }
    for (const data::SavedQueryInfo& query : storage.savedQueries()) {
        if (data::equalsNoCase(query.name, name))
            return;
        known.push_back(query.name);
    }
    noSuchTable(name, known);
}

void requireJetTable(const jet::Database& database, const std::string& name)
{
    std::vector<std::string> known;
    for (const jet::CatalogEntry* entry : database.tableEntries()) {
        if (entry->isSystem() || entry->name.rfind("MSys", 0) == 0)
            continue;
        if (data::equalsNoCase(entry->name, name))
            return;
        known.push_back(entry->name);
    }
    noSuchTable(name, known);
}

int listTables(const std::string& path)
{
    auto storage = openFile(path);
    Output out;
    for (const data::TableInfo& table : storage->tables())
        if (table.kind == "TABLE")
            out.buffer() += table.name + "\n";
    for (const data::SavedQueryInfo& query : storage->savedQueries())
        out.buffer() += query.name + "\t" + query.kind + " query\n";
    return 0;
}

using tools::NamedValues;

// The values in the order of the prompts; a prompt without a value, or a value no prompt
// asks for, is an error naming it.
data::Parameters orderedValues(const std::vector<std::string>& prompts, const NamedValues& given)
{
    data::Parameters values;
    for (const std::string& prompt : prompts) {
        const auto found = std::find_if(given.begin(), given.end(),
                                        [&](const auto& pair) { return data::equalsNoCase(pair.first, prompt); });
        if (found == given.end())
            throw PlatformError("The parameter '" + prompt + "' has no value; give it with --param \"" + prompt
                                + "=VALUE\".");
        values.emplace_back(found->second);
    }
    for (const auto& pair : given) {
        const bool asked = std::any_of(prompts.begin(), prompts.end(),
                                       [&](const std::string& prompt) { return data::equalsNoCase(prompt, pair.first); });
        if (!asked)
            throw PlatformError("The statement asks for no parameter named '" + pair.first + "'.");
    }
    return values;
}

// A host's statement ready to run: Access SQL translated with its parameters bound in
// order; SQLite SQL as written, with :NAME, @NAME or $NAME parameters bound by name.
class PreparedSql {
public:
    PreparedSql(data::Storage& storage, const std::string& sql, const NamedValues& given)
    {
        std::optional<data::AccessSqlStatement> access;
        std::string accessProblem;
        try {
            access = storage.accessSqlStatement(sql, nullptr);
            if (access && (!access->parameters.empty() || !given.empty())) {
                values_ = orderedValues(access->parameters, given);
                access = storage.accessSqlStatement(sql, &values_);  // a crosstab's headings may need them
            }
        } catch (const PlatformError& failure) {
            if (!access)
                accessProblem = failure.what();
            else
                throw;
        }
        if (access) {
            statement_ = std::make_unique<Statement>(storage.connection(), access->sql);
            for (std::size_t i = 0; i < values_.size(); ++i)
                bindText(int(i + 1), std::get<std::string>(values_[i]));
            return;
        }
        try {
            statement_ = std::make_unique<Statement>(storage.connection(), sql);
        } catch (const PlatformError&) {
            if (!accessProblem.empty())
                throw PlatformError(accessProblem);
            throw;
        }
        bindByName(given);
    }
    Statement& statement() { return *statement_; }

private:
    void bindText(int index, const std::string& text)
    {
        sqlite3_bind_text64(statement_->get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void bindByName(const NamedValues& given)
    {
        std::vector<bool> used;
        tools::bindNamedValues(statement_->get(), given, used);
        tools::requireEveryValueUsed(given, used);
    }

    std::unique_ptr<Statement> statement_;
    data::Parameters values_;
};

std::string accessTypeName(const jet::ColumnDefinition& column)
{
    const jet::ColumnTypeFacts& facts = jet::columnTypeFacts(column.type);
    if (column.type == jet::format::ColumnType::Long && column.isAutoNumber())
        return "AutoNumber";
    const std::string name = facts.schemaName;
    switch (facts.schemaDetail) {
    case jet::SchemaDetail::None: return name;
    case jet::SchemaDetail::Characters: return name + " (" + std::to_string(column.textCharacters()) + ")";
    case jet::SchemaDetail::Bytes: return name + " (" + std::to_string(column.length) + ")";
    case jet::SchemaDetail::PrecisionScale:
        return name + " (" + std::to_string(column.precision) + ", " + std::to_string(column.scale) + ")";
    case jet::SchemaDetail::TypeCode: return name + " " + std::to_string(column.typeCode);
    }
    return name;
}

// Another database's CREATE TABLE for an Access table: its columns, NOT NULL, the primary key,
// then its other indexes as CREATE INDEX statements.
void appendDialectSchema(tools::SqlDialect dialect, const jet::TableDefinition& table, std::string& text)
{
    const auto columnName = [&](int number) {
        for (const jet::ColumnDefinition& column : table.columns)
            if (column.number == number)
                return column.name;
        return "#" + std::to_string(number);
    };
    const auto appendColumns = [&](const jet::IndexDefinition& index) {
        for (std::size_t k = 0; k < index.columns.size(); ++k) {
            if (k)
                text += ", ";
            tools::appendQuotedName(dialect, columnName(index.columns[k].columnNumber), text);
            if (!index.columns[k].ascending)
                text += " DESC";
        }
    };
    text += "CREATE TABLE ";
    tools::appendQuotedName(dialect, table.name, text);
    text += " (\n";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const jet::ColumnDefinition& column = table.columns[i];
        text += "    ";
        tools::appendQuotedName(dialect, column.name, text);
        text += " " + tools::sqlTypeFor(dialect, column);
        if (!column.isNullable())
            text += " NOT NULL";
        if (i + 1 < table.columns.size())
            text += ",\n";
    }
    for (const jet::IndexDefinition& index : table.indexes)
        if (index.isPrimaryKey()) {
            text += ",\n    PRIMARY KEY (";
            appendColumns(index);
            text += ")";
        }
    text += "\n);\n";
    for (const jet::IndexDefinition& index : table.indexes) {
        if (index.isPrimaryKey() || index.isForeignKey())
            continue;
        text += index.isUnique() ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
        tools::appendQuotedName(dialect, table.name + "_" + index.name, text);
        text += " ON ";
        tools::appendQuotedName(dialect, table.name, text);
        text += " (";
        appendColumns(index);
        text += ");\n";
    }
    text += "\n";
}

// dialect: another database's SQL; none: Access's own type names, with the indexes as comments
// and the saved select queries as views.
int printSchema(const std::string& path, const std::string* onlyTable, const std::optional<tools::SqlDialect>& dialect)
{
    auto database = openJetFile(path);
    Output out;
    std::vector<std::string> names;
    if (onlyTable) {
        requireJetTable(*database, *onlyTable);
        names.push_back(database->table(*onlyTable)->name);
    } else {
        for (const jet::CatalogEntry* entry : database->tableEntries())
            if (!entry->isSystem() && entry->name.rfind("MSys", 0) != 0)
                names.push_back(entry->name);
    }
    for (const std::string& name : names) {
        auto table = database->table(name);
        std::string& text = out.buffer();
        if (dialect) {
            appendDialectSchema(*dialect, *table, text);
            continue;
        }
        text += "CREATE TABLE " + bracketed(table->name) + " (\n";
        for (std::size_t i = 0; i < table->columns.size(); ++i) {
            const jet::ColumnDefinition& column = table->columns[i];
            text += "    " + bracketed(column.name) + " " + accessTypeName(column);
            if (!column.isNullable())
                text += " NOT NULL";
            text += i + 1 < table->columns.size() ? ",\n" : "\n";
        }
        text += ");\n";
        for (const jet::IndexDefinition& index : table->indexes) {
            if (index.isForeignKey())
                continue;
            text += std::string(index.isPrimaryKey() ? "-- primary key " : index.isUnique() ? "-- unique index "
                                                                                              : "-- index ")
                    + bracketed(index.name) + " (";
            for (std::size_t k = 0; k < index.columns.size(); ++k) {
                std::string columnName = "#";
                columnName += std::to_string(index.columns[k].columnNumber);
                for (const jet::ColumnDefinition& column : table->columns)
                    if (column.number == index.columns[k].columnNumber)
                        columnName = column.name;
                if (k)
                    text += ", ";
                text += bracketed(columnName);
                if (!index.columns[k].ascending)
                    text += " DESC";
            }
            text += ")\n";
        }
        text += "\n";
    }
    // Saved select queries, as the Access SQL they were rebuilt into.
    if (!onlyTable && !dialect) {
        for (const jet::SavedQuery& query : database->savedQueries())
            if (query.kind == jet::QueryKind::Select)
                out.buffer() += "CREATE VIEW " + bracketed(query.name) + " AS\n" + query.sql + "\n\n";
    }
    return 0;
}

// mdb-export's conventions: the table read straight through by the engine, each value in the
// form mdbtools gives its Jet type.
int exportMdbTools(const std::string& path, const std::string& tableName)
{
    auto database = openJetFile(path);
    requireJetTable(*database, tableName);
    const auto table = database->table(tableName);
    Output out;
    std::string& text = out.buffer();
    for (std::size_t i = 0; i < table->columns.size(); ++i) {
        if (i)
            text.push_back(',');
        tools::appendMdbToolsHeader(table->columns[i].name, text);
    }
    text.push_back('\n');
    jet::TableScan scan(*database, table);
    jet::Value cell;
    ProgressLine progress("exported");
    while (scan.next()) {
        for (std::size_t i = 0; i < table->columns.size(); ++i) {
            if (i)
                text.push_back(',');
            scan.valueInto(i, cell);
            tools::appendMdbToolsCell(table->columns[i], cell, text);
        }
        text.push_back('\n');
        progress.row();
        out.maybeFlush();
    }
    return 0;
}

void writeRows(Statement& statement, Output& out, const tools::ExportForm& form, const std::string& table)
{
    const int count = sqlite3_column_count(statement.get());
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.emplace_back(sqlite3_column_name(statement.get(), i));
    tools::RowWriter writer(form, table, std::move(names), out.buffer());
    writer.header();
    ProgressLine progress("exported");
    while (statement.step()) {
        for (int i = 0; i < count; ++i)
            writer.cell(i, tools::cellValue(statement.get(), i));
        writer.endRow();
        progress.row();
        out.maybeFlush();
    }
}

// A saved query that asks for parameters, with their values.
int exportParameterQuery(data::Storage& storage, const std::string& query, const NamedValues& given,
                         const tools::ExportForm& form)
{
    const std::vector<std::string> prompts = storage.savedQueryStatement(query, nullptr).parameters;
    data::Parameters values = orderedValues(prompts, given);
    const data::AccessSqlStatement prepared = storage.savedQueryStatement(query, &values);
    Statement statement(storage.connection(), prepared.sql);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& value = std::get<std::string>(values[i]);
        sqlite3_bind_text64(statement.get(), int(i + 1), value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    Output out;
    writeRows(statement, out, form, query);
    return 0;
}

// Plain CSV of a table (read by the engine's scan, value for value what SQL gives) or of a view
// (read through the provider's SQL).
int exportTable(const std::string& path, const std::string& table, const NamedValues& given,
                const tools::ExportForm& form)
{
    auto storage = openFile(path);
    requireTable(*storage, table);
    for (const data::SavedQueryInfo& query : storage->savedQueries())
        if (data::equalsNoCase(query.name, table)) {
            // A query that asks for parameters (or cannot run at all) says so here.
            if (!given.empty() || !storage->savedQueryStatement(query.name, nullptr).parameters.empty())
                return exportParameterQuery(*storage, query.name, given, form);
        }
    if (!given.empty())
        throw PlatformError("'" + table + "' is not a saved query that asks for parameters.");
    const std::vector<data::ColumnInfo> columns = storage->columns(table);
    const std::unique_ptr<data::TableRows> rows = storage->scanTable(table);
    std::unique_ptr<Statement> statement;
    if (!rows) {
        std::string select = "SELECT ";
        for (std::size_t i = 0; i < columns.size(); ++i)
            select += (i ? ", " : "") + bracketed(columns[i].name);
        select += " FROM " + bracketed(table);
        if (columns.empty())
            select = "SELECT * FROM " + bracketed(table);
        statement = std::make_unique<Statement>(storage->connection(), select);
    }
    std::vector<std::string> names;
    for (const data::ColumnInfo& column : columns)
        names.push_back(column.name);
    const int count = rows ? rows->columnCount() : int(columns.size());
    std::vector<bool> booleans;
    for (const data::ColumnInfo& column : columns)
        booleans.push_back(column.type == data::AdoType::Boolean);
    Output out;
    tools::RowWriter writer(form, table, std::move(names), out.buffer());
    writer.setBooleanColumns(std::move(booleans));
    writer.header();
    ProgressLine progress("exported");
    while (rows ? rows->next() : statement->step()) {
        for (int i = 0; i < count; ++i)
            writer.cell(i, rows ? rows->value(i) : tools::cellValue(statement->get(), i));
        writer.endRow();
        progress.row();
        out.maybeFlush();
    }
    return 0;
}

int runSql(const std::string& path, const std::string& sql, const NamedValues& given)
{
    auto storage = openFile(path);
    PreparedSql prepared(*storage, sql, given);
    Statement& statement = prepared.statement();
    if (!sqlite3_stmt_readonly(statement.get()) && !tools::refusedByTheProvider(sql))
        throw PlatformError(tools::changesNeedWriteText());
    Output out;
    const int count = sqlite3_column_count(statement.get());
    if (count == 0) {
        statement.step();
        const auto changed = sqlite3_changes64(storage->connection());
        out.buffer() += std::to_string(changed) + (changed == 1 ? " row changed\n" : " rows changed\n");
        return 0;
    }
    writeRows(statement, out, tools::ExportForm{}, std::string());
    return 0;
}

// Takes the --param NAME=VALUE options out of args; false when one is malformed.
bool takeParameters(std::vector<std::string>& args, NamedValues& given)
{
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--param") {
            rest.push_back(args[i]);
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        const std::string& pair = args[++i];
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos || equals == 0)
            throw PlatformError("--param takes NAME=VALUE, not '" + pair + "'.");
        given.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    args = std::move(rest);
    return true;
}

// Runs one command; -1 when its arguments are none of its forms.
int runCommand(std::vector<std::string> args)
{
    NamedValues given;
    if ((args[0] == "sql" || args[0] == "export") && !takeParameters(args, given))
        return -1;
    if (given.empty())
        if (const int status = tools::runWriteCommand(args); status >= 0)
            return status;
    const std::string& command = args[0];
    if (command == "tables" && args.size() == 2)
        return listTables(args[1]);
    if (command == "schema") {
        std::optional<tools::SqlDialect> dialect;
        for (std::size_t i = 1; i + 1 < args.size(); ++i)
            if (args[i] == "--dialect") {
                tools::SqlDialect chosen{};
                if (args[i + 1] != "access" && !tools::parseSqlDialect(args[i + 1], chosen))
                    throw tools::UsageError("--dialect takes access, sqlite, postgres or mysql, not '" + args[i + 1] + "'.");
                if (args[i + 1] != "access")
                    dialect = chosen;
                args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(i) + 2);
                break;
            }
        if ((args.size() == 2 || args.size() == 3) && args[1].rfind("--", 0) != 0)
            return printSchema(args[1], args.size() == 3 ? &args[2] : nullptr, dialect);
        return -1;
    }
    if (command == "export") {
        const tools::ExportForm form = tools::takeExportForm(args);
        const bool mdbTools = args.size() > 1 && args[1] == "--mdbtools";
        const std::size_t first = mdbTools ? 2 : 1;
        if (args.size() != first + 2 || args[first].rfind("--", 0) == 0)
            return -1;
        const bool formGiven = form.kind != tools::ExportForm::Kind::Csv || !form.header
                               || form.csv.delimiter != ',' || form.csv.quote != tools::CsvStyle::Quote::Minimal;
        if (mdbTools && (!given.empty() || formGiven))
            throw tools::UsageError("--mdbtools writes mdb-export's own form and takes no other option.");
        return mdbTools ? exportMdbTools(args[first], args[first + 1])
                        : exportTable(args[first], args[first + 1], given, form);
    }
    if (command == "sql" && args.size() >= 4 && args[1] == "--write")
        return tools::runSqlWrite(args[2], std::vector<std::string>(args.begin() + 3, args.end()), given);
    if (command == "sql" && args.size() == 3)
        return runSql(args[1], args[2], given);
    if (command == "check" && args.size() == 2)
        return tools::checkFile(args[1]);
    if (command == "copy" && args.size() == 4)
        return tools::copyTable(args[1], args[2], args[3]);
    return -1;
}

std::vector<std::string> commandNames()
{
    std::vector<std::string> names;
    for (const tools::CommandHelp& command : tools::commandHelps())
        names.emplace_back(command.name);
    return names;
}

bool isHelpOption(const std::string& arg) { return arg == "--help" || arg == "-h"; }
bool isVersionOption(const std::string& arg) { return arg == "--version" || arg == "-V"; }

int run(const std::vector<std::string>& args)
{
    if (args.empty()) {
        tools::printToolHelp(std::cerr);
        return tools::kExitUsage;
    }
    if (isHelpOption(args[0])) {
        tools::printToolHelp(std::cout);
        return tools::kExitOk;
    }
    if (isVersionOption(args[0])) {
        tools::printVersion(std::cout);
        return tools::kExitOk;
    }
    const tools::CommandHelp* command = tools::findCommandHelp(args[0]);
    if (!command) {
        std::cerr << "tamsel-mdb: " << (args[0].rfind("-", 0) == 0 ? "unknown option '" : "unknown command '")
                  << args[0] << "'";
        const std::string nearest = tools::nearestName(args[0], commandNames());
        if (!nearest.empty())
            std::cerr << "; did you mean '" << nearest << "'?";
        std::cerr << "\nRun 'tamsel-mdb --help' for the commands.\n";
        return tools::kExitUsage;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (isHelpOption(args[i])) {
            tools::printCommandHelp(*command, std::cout);
            return tools::kExitOk;
        }
        if (isVersionOption(args[i])) {
            tools::printVersion(std::cout);
            return tools::kExitOk;
        }
    }
    try {
        const int status = runCommand(args);
        if (status >= 0)
            return status;
        std::cerr << "tamsel-mdb: " << command->name << " does not take these arguments.\n";
    } catch (const tools::UsageError& failure) {
        std::cerr << "tamsel-mdb: " << failure.what() << "\n";
    }
    tools::printCommandUsage(*command, std::cerr);
    std::cerr << "Run 'tamsel-mdb " << command->name << " --help' for more.\n";
    return tools::kExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const int status = run(args);
        std::fflush(stdout);
        return status;
    } catch (const std::exception& failure) {
        std::fflush(stdout);
        std::string message = failure.what();
        // Name the database, unless the message does already or it is a server's connection
        // string (which may hold a password).
        if (!currentDatabase.empty() && !isConnectionString(currentDatabase)
            && message.find(currentDatabase) == std::string::npos)
            message = currentDatabase + ": " + message;
        std::cerr << "tamsel-mdb: " << message << "\n";
        return tools::kExitFailure;
    }
}
