/*
 * Turns a connection string into an open storage and runs statements, saved queries and schema
 * listings on it. Whether storage_ is set is what makes a connection open: the Open methods fill
 * it, Close drops it, and the operations that need a file check it first. Execute tries the
 * statements the storage or the exporter carries out itself before it lets SQLite compile the
 * text. Statements that give rows are handed to a Recordset, which holds a shared connection from
 * shared() and so can outlive the caller's object.
 */
#include "platform/data/Connection.h"

#include "platform/common/PlatformError.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/CreateTable.h"
#include "platform/data/HtmlExport.h"
#include "platform/data/PostgresStorage.h"
#include "platform/data/Recordset.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteSupport.h"
#include "platform/data/StorageFactory.h"

#include <sqlite3.h>

#include <algorithm>

namespace tamsel::data {

// Defined here, not in the header, because ConnectionSettings is only declared there and the
// unique_ptr that owns it needs the complete type to destroy it.
Connection::Connection() = default;
Connection::~Connection() = default;

void Connection::SetCursorLocation(int location)
{
    if (location != adUseServer && location != adUseClient)
        throw PlatformError("The cursor location " + std::to_string(location) +
                            " is not known; use 2 (server) or 3 (client).");
    cursorLocation_ = location;
}

std::string Connection::ConnectionString() const
{
    // Settings outlive Close, so both pointers are tested. With settings, the text is rebuilt and
    // shows the password only if Persist Security Info allows it; an open URI connection has no
    // settings and has its password removed separately. A closed connection returns the text
    // exactly as it was given.
    if (storage_ && settings_)
        return settings_->text(settings_->persistSecurityInfo());
    if (storage_ && isPostgresUri(givenConnectionString_))
        return uriWithoutPassword(givenConnectionString_);
    return givenConnectionString_;
}

void Connection::SetConnectionString(const std::string& connectionString)
{
    if (storage_)
        throw PlatformError("The connection string of an open connection cannot be changed; close it first.");
    givenConnectionString_ = connectionString;
}

void Connection::Open(const std::string& connectionString, const std::string&, const std::string&, int)
{
    if (storage_)
        throw PlatformError("The connection is already open; close it before opening it again.");
    // An empty argument falls back to the text from SetConnectionString or from the previous
    // opening, so Open() after Close() reopens the same database.
    const std::string text = connectionString.empty() ? givenConnectionString_ : connectionString;
    if (trim(text).empty())
        throw PlatformError("The connection cannot be opened: no connection string was given.");
    // A URI is not a list of keys and values, so it must be recognised before the parser sees it.
    // The reset drops settings left by an earlier opening, which ConnectionString would otherwise
    // report in place of the URI.
    if (isPostgresUri(text)) {
        storage_ = openPostgresStorage(text, false);
        givenConnectionString_ = text;
        settings_.reset();
        return;
    }
    auto settings = std::make_unique<ConnectionSettings>(parseConnectionString(text));
    // Asked before checkProvider, which is applied here just to strings that name a database file.
    if (namesPostgresProvider(*settings)) {
        storage_ = openPostgresStorage(*settings, false);
        givenConnectionString_ = text;
        settings_ = std::move(settings);
        return;
    }
    checkProvider(*settings);
    const std::string file = settings->dataSource();  // a quoted value keeps its spaces
    if (file.empty())
        throw PlatformError("The connection string names no database file (Data Source=...).");
    OpenOptions options;
    options.password = settings->password();
    const std::string mode = upperAscii(settings->value("Mode").value_or(""));
    // The mode is compared in upper case: "Read" and "1" open the file read-only, while
    // "ReadWrite" or no Mode key leaves it writable.
    options.readOnly = mode == "READ" || mode == "1";
    // The storage is opened before the other members change. If this throws, the connection stays
    // closed and keeps its earlier text and settings.
    storage_ = openStorage(file, options);
    givenConnectionString_ = text;
    settings_ = std::move(settings);
}

void Connection::OpenStorage(std::shared_ptr<Storage> storage, const std::string& connectionString)
{
    if (storage_)
        throw PlatformError("The connection is already open; close it before opening it again.");
    if (!storage)
        throw PlatformError("The connection cannot be opened: no storage was given.");
    // Parsing comes before storage_ is set, so a string that cannot be parsed leaves the
    // connection closed.
    settings_ = std::make_unique<ConnectionSettings>(parseConnectionString(connectionString));
    givenConnectionString_ = connectionString;
    storage_ = std::move(storage);
}

// Drops this connection's share of the storage but keeps the text and the settings, so the
// connection can be opened again without a string.
void Connection::Close()
{
    // Recordsets opened here keep the storage alive while they need it.
    storage_.reset();
}

std::string Connection::DataSource() const { return storage_ ? storage_->path() : std::string(); }

void Connection::requireOpen(const char* operation) const
{
    if (!storage_)
        throw PlatformError(std::string("The connection is closed; ") + operation + " needs an open connection.");
}

std::shared_ptr<Connection> Connection::shared()
{
    // The lock succeeds only for an object owned by a shared_ptr; one on the stack gives null and
    // takes the path below.
    if (auto self = weak_from_this().lock())
        return self;
    // The twin shares the storage but copies the rest as it stands now. Closing the original, or
    // changing its locale or cursor location later, does not touch the twin or the recordsets that
    // hold it.
    auto twin = std::make_shared<Connection>();
    twin->cursorLocation_ = cursorLocation_;
    twin->locale_ = locale_;
    twin->givenConnectionString_ = givenConnectionString_;
    if (settings_)
        twin->settings_ = std::make_unique<ConnectionSettings>(*settings_);
    twin->storage_ = storage_;
    return twin;
}

std::unique_ptr<Recordset> Connection::Execute(const std::string& commandText, long long* recordsAffected, int options)
{
    return Execute(commandText, Parameters{}, recordsAffected, options);
}

std::unique_ptr<Recordset> Connection::Execute(const std::string& commandText, const Parameters& parameters,
                                               long long* recordsAffected, int)
{
    requireOpen("Execute");
    // Cleared before any work, so the caller finds 0 and not an old count when a statement throws,
    // returns rows, or creates or drops a table.
    if (recordsAffected)
        *recordsAffected = 0;
    auto closed = std::make_unique<Recordset>();

    // This form must be caught before the text reaches SQLite, which has no SELECT ... INTO.
    if (const auto html = parseHtmlExport(commandText)) {
        const long long written = runHtmlExport(*this, *html);
        if (recordsAffected)
            *recordsAffected = written;
        return closed;
    }
    if (isPlainCreateTable(commandText)) {
        const ParsedCreateTable parsed = parseCreateTable(commandText);
        const auto existing = storage_->tables();
        const bool exists = std::any_of(existing.begin(), existing.end(),
                                        [&](const TableInfo& t) { return equalsNoCase(t.name, parsed.table.name); });
        // Creation is skipped only when the table exists and the statement said IF NOT EXISTS.
        // Without that clause an existing name still goes to createTable, which leaves the answer
        // to the storage.
        if (!(exists && parsed.ifNotExists))
            storage_->createTable(parsed.table);
        return closed;
    }

    // When dropTable returns false the storage has not dealt with the statement, and the text goes
    // on to SQLite below like any other.
    if (const auto drop = parseDropTable(commandText); drop && storage_->dropTable(drop->name, drop->ifExists))
        return closed;

    sqlite3* db = storage_->connection();
    Statement statement(db, commandText, storage_->path());
    // Compiling a statement does not run it, so the column count tells whether it yields rows
    // before anything has happened. If it does, this compiled statement is left unstepped and the
    // recordset opens the text itself; stepping it here as well would run the statement twice.
    if (sqlite3_column_count(statement.get()) > 0) {
        auto rs = std::make_unique<Recordset>();
        rs->openOnConnection(commandText, shared(), adLockReadOnly, parameters);
        return rs;
    }
    // Values are bound before the first step, and the loop then runs the statement to its end,
    // since SQLite finishes the work only as it is stepped.
    statement.bindAll(parameters);
    while (statement.step()) {
    }
    if (recordsAffected)
        *recordsAffected = sqlite3_changes64(db);
    return closed;
}

std::vector<std::string> Connection::QueryParameters(const std::string& queryName)
{
    requireOpen("QueryParameters");
    // No values are passed, because only the list of prompts is wanted here.
    return storage_->savedQueryStatement(queryName, nullptr).parameters;
}

std::unique_ptr<Recordset> Connection::OpenQuery(const std::string& queryName, const Parameters& values)
{
    requireOpen("OpenQuery");
    const AccessSqlStatement statement = storage_->savedQueryStatement(queryName, &values);
    // The number of values given is also the index of the first parameter left without one: with
    // two parameters and one value, parameters[1] is named. This test comes first and keeps that
    // index in range.
    if (values.size() < statement.parameters.size())
        throw PlatformError("The query '" + queryName + "' asks for the parameter '"
                            + statement.parameters[values.size()] + "', and no value was given for it.");
    if (values.size() > statement.parameters.size())
        throw PlatformError("The query '" + queryName + "' asks for " + std::to_string(statement.parameters.size())
                            + " parameter value(s), not " + std::to_string(values.size()) + ".");
    auto rs = std::make_unique<Recordset>();
    // The recordset receives the SQL prepared by the storage, not the query's name, together with
    // the values to bind. By now there is exactly one value for each parameter.
    rs->openOnConnection(statement.sql, shared(), adLockReadOnly, values, adCmdUnspecified, false);
    return rs;
}

std::vector<std::string> Connection::StatementParameters(const std::string& statement)
{
    requireOpen("StatementParameters");
    const auto prepared = storage_->accessSqlStatement(statement, nullptr);
    // An empty result from the storage becomes an empty list, so a caller cannot tell a statement
    // without parameters from one that is not Access SQL.
    return prepared ? prepared->parameters : std::vector<std::string>{};
}

std::unique_ptr<Recordset> Connection::OpenSchema(int schema, const std::vector<std::string>& restrictions)
{
    requireOpen("OpenSchema");
    // Restrictions are matched by position and may be cut short; a missing one reads as empty and
    // so matches everything. The catalog and schema entries (0 and 1) are never consulted.
    auto restriction = [&](std::size_t i) { return i < restrictions.size() ? restrictions[i] : std::string(); };
    auto field = [](const char* name, AdoType type) {
        Field f;
        f.name_ = name;
        f.type_ = type;
        return f;
    };
    std::vector<std::vector<SqlValue>> rows;
    std::vector<TableInfo> tables = storage_->tables();
    // Orders by kind first, then by name, both without regard to case: tables "b" and "a" and a
    // view "A" come out as a, b, A.
    std::sort(tables.begin(), tables.end(), [](const TableInfo& a, const TableInfo& b) {
        const int kind = compareNoCase(a.kind, b.kind);
        return kind != 0 ? kind < 0 : compareNoCase(a.name, b.name) < 0;
    });
    const std::string tableName = restriction(2);

    if (schema == adSchemaTables) {
        const std::string tableType = restriction(3);
        std::vector<Field> fields{field("TABLE_CATALOG", AdoType::WChar), field("TABLE_SCHEMA", AdoType::WChar),
                                  field("TABLE_NAME", AdoType::WChar),    field("TABLE_TYPE", AdoType::WChar),
                                  field("TABLE_GUID", AdoType::Guid),     field("DESCRIPTION", AdoType::WChar)};
        for (const TableInfo& table : tables) {
            if (!tableName.empty() && !equalsNoCase(table.name, tableName))
                continue;
            if (!tableType.empty() && !equalsNoCase(table.kind, tableType))
                continue;
            // Cells are matched to fields by position, so this list must keep the order and the
            // length of the fields above. A monostate is a null cell.
            rows.push_back({std::monostate{}, std::monostate{}, table.name, table.kind, std::monostate{}, std::monostate{}});
        }
        return Recordset::fromRows(std::move(fields), rows, shared(), "OpenSchema(20)");
    }
    if (schema == adSchemaColumns) {
        const std::string columnName = restriction(3);
        std::vector<Field> fields{
            field("TABLE_CATALOG", AdoType::WChar),           field("TABLE_SCHEMA", AdoType::WChar),
            field("TABLE_NAME", AdoType::WChar),              field("COLUMN_NAME", AdoType::WChar),
            field("ORDINAL_POSITION", AdoType::Integer),      field("COLUMN_HASDEFAULT", AdoType::Boolean),
            field("COLUMN_FLAGS", AdoType::Integer),          field("IS_NULLABLE", AdoType::Boolean),
            field("DATA_TYPE", AdoType::SmallInt),            field("CHARACTER_MAXIMUM_LENGTH", AdoType::Integer),
            field("CHARACTER_OCTET_LENGTH", AdoType::Integer), field("NUMERIC_PRECISION", AdoType::SmallInt),
            field("NUMERIC_SCALE", AdoType::SmallInt),        field("DESCRIPTION", AdoType::WChar)};
        // Keeps each column beside its table's name, so that the columns of all tables can be
        // sorted together before the rows are built.
        struct Row {
            std::string table;
            ColumnInfo column;
        };
        std::vector<Row> found;
        for (const TableInfo& table : tables) {
            if (!tableName.empty() && !equalsNoCase(table.name, tableName))
                continue;
            std::vector<ColumnInfo> columns;
            try {
                columns = storage_->columns(table.name);
            } catch (const PlatformError&) {
                // A caller who named a table gets the error itself, since an empty result would
                // look like a table without columns.
                if (!tableName.empty())
                    throw;
                continue;  // listing every table: one that cannot be described is left out
            }
            for (const ColumnInfo& column : columns)
                if (columnName.empty() || equalsNoCase(column.name, columnName))
                    found.push_back({table.name, column});
        }
        // Jet lists a table's columns by name; ORDINAL_POSITION gives their order.
        std::stable_sort(found.begin(), found.end(), [](const Row& a, const Row& b) {
            // The table decides first, then the column name: Id, Name, Amount are listed as
            // Amount, Id, Name, while their ordinals still tell the table's own order.
            const int t = compareNoCase(a.table, b.table);
            return t != 0 ? t < 0 : compareNoCase(a.column.name, b.column.name) < 0;
        });
        for (const Row& row : found) {
            const ColumnInfo& c = row.column;
            const bool text = c.type == AdoType::WChar || c.type == AdoType::VarWChar || c.type == AdoType::LongVarWChar;
            const bool bytes = c.type == AdoType::Binary || c.type == AdoType::LongVarBinary;
            const bool isLong = c.type == AdoType::LongVarWChar || c.type == AdoType::LongVarBinary;
            const std::int64_t length = isLong ? 0 : c.maxLength;
            const bool numeric = c.type == AdoType::Numeric || c.type == AdoType::Decimal;
            // The bits add up per column: a required integer gives 0x10 (16), a nullable integer
            // 0x70 (112), a nullable text 0x60 (96) and a nullable long text 0xE0 (224).
            std::int64_t flags = 0;
            if (c.nullable)
                flags |= 0x20 | 0x40;  // nullable, may be null
            if (!text && !bytes)
                flags |= 0x10;         // fixed length
            if (isLong)
                flags |= 0x80;
            // Fourteen cells in the order of the fields above. Text counts two bytes per
            // character, so a text of 120 reports 120 and 240, and a long text the fixed pair
            // 536870910 and 1073741820; a binary of 16 reports 16 twice. Types that are neither
            // text nor bytes get null lengths, and precision and scale are null except for Numeric
            // and Decimal.
            rows.push_back({std::monostate{}, std::monostate{}, row.table, c.name, std::int64_t{c.ordinal},
                            std::int64_t{0}, flags, std::int64_t{c.nullable ? 1 : 0},
                            std::int64_t{static_cast<int>(c.type)},
                            text || bytes ? SqlValue{isLong ? std::int64_t{536870910} : length} : SqlValue{},
                            text ? SqlValue{isLong ? std::int64_t{1073741820} : length * 2}
                                 : (bytes ? SqlValue{isLong ? std::int64_t{1073741820} : length} : SqlValue{}),
                            numeric ? SqlValue{std::int64_t{c.precision}} : SqlValue{},
                            numeric ? SqlValue{std::int64_t{c.scale}} : SqlValue{}, std::monostate{}});
        }
        return Recordset::fromRows(std::move(fields), rows, shared(), "OpenSchema(4)");
    }
    throw PlatformError("The schema " + std::to_string(schema) +
                        " is not offered; OpenSchema lists tables (20) and columns (4).");
}

} // namespace tamsel::data
