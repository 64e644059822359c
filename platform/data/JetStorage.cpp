// Jet 4 files behind the storage seam. The file is read by the Jet engine; an in-memory SQLite
// database presents each table of the file as a virtual table of the module "jet" (rowid =
// the row's page/row address) and each saved select query as a view, so that the provider's
// SQL runs unchanged over Access files.
#include "platform/data/JetStorage.h"

#include "platform/data/AccessSqlFunctions.h"
#include "platform/data/JetPlanning.h"
#include "platform/data/JetStorageWrite.h"
#include "platform/data/SavedQueries.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteSupport.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/AccessSql.h"
#include "platform/jet/ColumnTypes.h"
#include "platform/jet/Database.h"
#include "platform/jet/Text.h"
#include "platform/jet/ValueCodec.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace tamsel::data {

namespace {

using jet::format::ColumnType;

// What the modules need: the engine's database, and the errors of objects that could not be
// presented (damaged table definitions, queries SQLite cannot run), by number.
struct ModuleContext {
    std::string path;
    jet::OpenOptions options;
    std::shared_ptr<jet::Database> database;
    std::vector<std::string> unavailable;
    // Writes go through the engine's writer, for files it can write.
    std::unique_ptr<JetWriteSession> session;
    // The connection asked for reading only (Mode=Read): nothing is written, whatever the file.
    bool readingOnly = false;

    // Why no change can be written to the file; empty when changes can be.
    std::string fileReadOnlyReason() const
    {
        if (readingOnly)
            return "the connection was opened with Mode=Read";
        return JetWriteSession::readOnlyReason(*database);
    }
    std::string tableReadOnlyReason(const std::string& table) const
    {
        if (readingOnly)
            return "this Access file is open for reading only (" + fileReadOnlyReason() + ")";
        return JetWriteSession::tableReadOnlyReason(*database, table);
    }
    // Virtual tables taking part in the open SQLite transaction, and whether its work has been
    // committed (in xSync) already.
    int tablesInTransaction = 0;
    bool transactionCommitted = false;

    // After the writer changed the file the reader reads it again. While nothing else reads
    // the database (no cursor, no table scan) only the pages the writer wrote over are read
    // again, in place; else it is opened afresh, and open cursors keep the one they started on.
    void reopenIfChanged()
    {
        if (!session || !session->takeChanged())
            return;
        const std::optional<std::vector<std::uint32_t>> written = session->takeWrittenPages();
        // Pages someone else wrote before this transaction took the file are not among them.
        const bool readerWasCurrent = diskStateAtBegin && *diskStateAtBegin == openedDiskState;
        diskStateAtBegin.reset();
        try {
            const auto state = diskState();
            if (written && readerWasCurrent && database.use_count() == 1 && state.second == openedDiskState.second
                && database->rereadAfterWrite(*written)) {
                openedDiskState = state;
                return;
            }
        } catch (const std::exception&) {
            // Opened afresh below, which says what is wrong with the file.
        }
        reopen();
    }

    // A statement outside a write transaction reads what another program or connection saved
    // meanwhile: the file's time or size tells that it was written since the reader opened it.
    void reopenIfWrittenElsewhere()
    {
        if (tablesInTransaction > 0 || diskState() == openedDiskState)
            return;
        reopen();
    }

    void reopen()
    {
        openedDiskState = diskState();
        database = jet::Database::open(path, options);
    }

    std::pair<std::filesystem::file_time_type, std::uintmax_t> diskState() const
    {
        std::error_code error;
        return {std::filesystem::last_write_time(path, error), std::filesystem::file_size(path, error)};
    }
    std::pair<std::filesystem::file_time_type, std::uintmax_t> openedDiskState;
    // As the writer found the file when its transaction took it.
    std::optional<std::pair<std::filesystem::file_time_type, std::uintmax_t>> diskStateAtBegin;
};

const char* declaredType(const jet::ColumnDefinition& column) { return jet::columnTypeFacts(column.type).sqlType; }

AdoType adoTypeOf(const jet::ColumnDefinition& column)
{
    return static_cast<AdoType>(jet::columnTypeFacts(column.type).providerType);
}

ColumnInfo columnInfo(const jet::ColumnDefinition& column, int ordinal)
{
    ColumnInfo info;
    info.name = column.name;
    info.type = adoTypeOf(column);
    info.ordinal = ordinal;
    switch (column.type) {
    case ColumnType::Text: info.maxLength = std::int64_t(column.textCharacters()); break;
    case ColumnType::Binary:
    case ColumnType::BigBinary: info.maxLength = column.length; break;
    default: break;
    }
    info.nullable = column.isNullable();
    info.autoIncrement = column.isAutoNumber();
    if (column.type == ColumnType::Numeric) {
        info.precision = column.precision;
        info.scale = column.scale;
    }
    return info;
}

// ---- The "jet" module: one virtual table per table of the file ----------------------------

// Room for the texts a value's seam form may view.
struct ValueScratch {
    char iso[jet::kIsoDateTimeLength];
    std::string text;
};

struct JetTable : sqlite3_vtab {
    ModuleContext* context = nullptr;
    std::shared_ptr<const jet::TableDefinition> definition;
};

struct JetCursor : sqlite3_vtab_cursor {
    // The database the scan reads, kept alive while the cursor is open (the storage may open
    // the file afresh after a write).
    std::shared_ptr<jet::Database> database;
    std::unique_ptr<jet::TableScan> scan;
    jet::Value cell;                  // reused from cell to cell
    ValueScratch scratch;
    bool atEnd = true;
    int plan = jetplan::kFullScan;    // see JetPlanning.h
    std::unique_ptr<jetplan::IndexWalk> walk;
    // Value lookups: the form looked for, and the matching rows once the table is built.
    jetplan::ValueTable values;
    std::string wanted;
    const std::vector<std::int64_t>* matches = nullptr;
    std::size_t nextMatch = 0;
};

void setError(sqlite3_vtab* table, const std::string& message)
{
    sqlite3_free(table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf("%s", message.c_str());
}

int jetConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error)
{
    auto* context = static_cast<ModuleContext*>(aux);
    if (argc < 4) {
        *error = sqlite3_mprintf("the jet module needs the table's definition page");
        return SQLITE_ERROR;
    }
    const std::uint32_t page = std::uint32_t(std::strtoul(argv[3], nullptr, 10));
    std::shared_ptr<const jet::TableDefinition> definition;
    try {
        std::string name;
        for (const jet::CatalogEntry* entry : context->database->tableEntries())
            if (std::uint32_t(entry->id) == page)
                name = entry->name;
        definition = context->database->tableAtPage(page, name);
    } catch (const std::exception& failure) {
        *error = sqlite3_mprintf("%s", failure.what());
        return SQLITE_ERROR;
    }
    std::string schema = "CREATE TABLE x(";
    for (std::size_t i = 0; i < definition->columns.size(); ++i) {
        const jet::ColumnDefinition& column = definition->columns[i];
        schema += (i ? ", " : "") + jet::sqliteName(column.name) + " " + declaredType(column);
    }
    schema += ")";
    const int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("table '%s' cannot be presented: %s", definition->name.c_str(), sqlite3_errmsg(db));
        return rc;
    }
    auto* table = new JetTable();
    table->context = context;
    table->definition = std::move(definition);
    *out = table;
    return SQLITE_OK;
}

int jetDisconnect(sqlite3_vtab* table)
{
    delete static_cast<JetTable*>(table);
    return SQLITE_OK;
}

int jetBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    auto* table = static_cast<JetTable*>(vtab);
    try {
        jetplan::choosePlan(*table->definition, info);
    } catch (const std::exception& failure) {
        setError(vtab, failure.what());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int jetOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out)
{
    try {
        static_cast<JetTable*>(vtab)->context->reopenIfWrittenElsewhere();
    } catch (const std::exception& failure) {
        setError(vtab, failure.what());
        return SQLITE_ERROR;
    }
    *out = new JetCursor();
    return SQLITE_OK;
}

int jetClose(sqlite3_vtab_cursor* cursor)
{
    delete static_cast<JetCursor*>(cursor);
    return SQLITE_OK;
}

StorageValue storageFormOf(const jet::Value& value, ValueScratch& scratch);

// Moves the cursor to the next row of its plan; false after the last.
bool advance(JetCursor& cursor)
{
    switch (cursor.plan) {
    case jetplan::kRowidLookup:
        return false;
    case jetplan::kIndexWalk:
        for (jet::RowAddress row; cursor.walk->next(row);)
            if (cursor.scan->seek(row))
                return true;
        return false;
    case jetplan::kValueLookup:
        if (cursor.values.built) {
            while (cursor.matches && cursor.nextMatch < cursor.matches->size())
                if (cursor.scan->seek(jet::RowAddress::fromInteger((*cursor.matches)[cursor.nextMatch++])))
                    return true;
            return false;
        }
        // Before the table is built a lookup scans, comparing as it goes.
        while (cursor.scan->next()) {
            cursor.scan->valueInto(std::size_t(cursor.values.column), cursor.cell);
            const auto form = jetplan::lookupFormOfRow(storageFormOf(cursor.cell, cursor.scratch));
            if (form && *form == cursor.wanted)
                return true;
        }
        return false;
    default:
        return cursor.scan->next();
    }
}

void buildValueTable(JetCursor& cursor)
{
    const jet::TableDefinition& table = cursor.scan->table();
    jet::TableScan scan(*cursor.database, cursor.database->tableAtPage(table.tdefPage, table.name));
    while (scan.next()) {
        scan.valueInto(std::size_t(cursor.values.column), cursor.cell);
        if (auto form = jetplan::lookupFormOfRow(storageFormOf(cursor.cell, cursor.scratch)))
            cursor.values.rows[*form].push_back(scan.address().toInteger());
    }
    cursor.values.built = true;
}

int jetFilter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc, sqlite3_value** argv)
{
    auto* cursor = static_cast<JetCursor*>(base);
    auto* table = static_cast<JetTable*>(base->pVtab);
    try {
        cursor->scan.reset();
        cursor->walk.reset();
        if (cursor->database != table->context->database)
            cursor->values = {};
        cursor->database = table->context->database;
        const auto definition = cursor->database->tableAtPage(table->definition->tdefPage, table->definition->name);
        cursor->scan = std::make_unique<jet::TableScan>(*cursor->database, definition);
        cursor->plan = idxNum;
        if (idxNum == jetplan::kRowidLookup && argc == 1) {
            if (sqlite3_value_numeric_type(argv[0]) != SQLITE_INTEGER) {
                cursor->atEnd = true;
                return SQLITE_OK;
            }
            const sqlite3_int64 rowid = sqlite3_value_int64(argv[0]);
            cursor->atEnd = rowid < 0 || !cursor->scan->seek(jet::RowAddress::fromInteger(rowid));
            // A row this storage moved to another page is still found under its old rowid.
            if (cursor->atEnd && rowid >= 0) {
                const long long moved = table->context->session->currentRowid(rowid);
                cursor->atEnd = moved == rowid || !cursor->scan->seek(jet::RowAddress::fromInteger(moved));
            }
            return SQLITE_OK;
        }
        if (idxNum == jetplan::kIndexWalk) {
            bool scanInstead = true;
            if (const auto plan = jetplan::parseIndexWalk(idxStr))
                cursor->walk = jetplan::IndexWalk::open(*cursor->database, *definition, *plan, argc, argv, scanInstead);
            if (!cursor->walk) {
                cursor->plan = jetplan::kFullScan;
                if (!scanInstead) {
                    cursor->atEnd = true; // no row can match
                    return SQLITE_OK;
                }
            }
        } else if (idxNum == jetplan::kValueLookup) {
            const int column = jetplan::parseLookupColumn(idxStr);
            bool scanInstead = true;
            std::optional<std::string> wanted;
            if (column >= 0 && std::size_t(column) < definition->columns.size() && argc == 1)
                wanted = jetplan::lookupFormOfArgument(
                    argv[0], jetplan::presentedAsText(definition->columns[std::size_t(column)]), scanInstead);
            if (!wanted) {
                cursor->plan = jetplan::kFullScan;
                if (!scanInstead) {
                    cursor->atEnd = true;
                    return SQLITE_OK;
                }
            } else {
                if (cursor->values.column != column)
                    cursor->values = {};
                cursor->values.column = column;
                cursor->wanted = std::move(*wanted);
                if (++cursor->values.lookups == 2)
                    buildValueTable(*cursor);
                if (cursor->values.built) {
                    const auto found = cursor->values.rows.find(cursor->wanted);
                    cursor->matches = found == cursor->values.rows.end() ? nullptr : &found->second;
                    cursor->nextMatch = 0;
                }
            }
        } else {
            cursor->plan = jetplan::kFullScan;
        }
        cursor->atEnd = !advance(*cursor);
    } catch (const std::exception& failure) {
        setError(base->pVtab, failure.what());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int jetNext(sqlite3_vtab_cursor* base)
{
    auto* cursor = static_cast<JetCursor*>(base);
    try {
        if (!cursor->atEnd)
            cursor->atEnd = !advance(*cursor);
    } catch (const std::exception& failure) {
        setError(base->pVtab, failure.what());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int jetEof(sqlite3_vtab_cursor* base) { return static_cast<JetCursor*>(base)->atEnd ? 1 : 0; }

// A value in the form it crosses the storage seam (Storage.h); texts it views live in the
// value or in scratch.
StorageValue storageFormOf(const jet::Value& value, ValueScratch& scratch)
{
    using Kind = StorageValue::Kind;
    const auto whole = [](std::int64_t number) { return StorageValue{Kind::Integer, number, 0, {}}; };
    const auto real = [](double number) { return StorageValue{Kind::Real, 0, number, {}}; };
    const auto text = [](std::string_view bytes) { return StorageValue{Kind::Text, 0, 0, bytes}; };
    struct Visitor {
        ValueScratch& scratch;
        decltype(whole)& asWhole;
        decltype(real)& asReal;
        decltype(text)& asText;
        StorageValue operator()(std::monostate) const { return {}; }
        StorageValue operator()(bool flag) const { return asWhole(flag ? 1 : 0); }
        StorageValue operator()(std::int64_t number) const { return asWhole(number); }
        StorageValue operator()(double number) const { return asReal(number); }
        StorageValue operator()(const jet::Currency& money) const
        {
            return asReal(double(money.units) / double(jet::format::kCurrencyScale));
        }
        StorageValue operator()(const jet::DateTime& date) const
        {
            if (!jet::writeIsoDateTime(date, scratch.iso))
                return asReal(date.days);
            return asText(std::string_view(scratch.iso, sizeof scratch.iso));
        }
        StorageValue operator()(const jet::Decimal& decimal) const
        {
            // Up to 15 digits a REAL holds exactly enough; longer numbers keep every digit as text.
            scratch.text = decimal.toString();
            std::size_t digits = 0;
            for (char c : scratch.text)
                digits += (c >= '0' && c <= '9') ? 1 : 0;
            if (digits <= 15)
                return asReal(decimal.toDouble());
            return asText(scratch.text);
        }
        StorageValue operator()(const jet::Guid& guid) const
        {
            scratch.text = guid.toString();
            return asText(scratch.text);
        }
        StorageValue operator()(const std::string& bytes) const { return asText(bytes); }
        StorageValue operator()(const jet::Bytes& bytes) const
        {
            return StorageValue{Kind::Blob, 0, 0,
                                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
        }
    };
    return std::visit(Visitor{scratch, whole, real, text}, value);
}

void resultValue(sqlite3_context* context, const StorageValue& value)
{
    switch (value.kind) {
    case StorageValue::Kind::Null: sqlite3_result_null(context); break;
    case StorageValue::Kind::Integer: sqlite3_result_int64(context, value.integer); break;
    case StorageValue::Kind::Real: sqlite3_result_double(context, value.real); break;
    case StorageValue::Kind::Text:
        sqlite3_result_text64(context, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    case StorageValue::Kind::Blob:
        // An empty value is an empty BLOB, not a null (a null pointer would make it one).
        if (value.bytes.empty())
            sqlite3_result_zeroblob(context, 0);
        else
            sqlite3_result_blob64(context, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
        break;
    }
}

int jetColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    auto* cursor = static_cast<JetCursor*>(base);
    try {
        cursor->scan->valueInto(std::size_t(column), cursor->cell);
        resultValue(context, storageFormOf(cursor->cell, cursor->scratch));
    } catch (const std::exception& failure) {
        sqlite3_result_error(context, failure.what(), -1);
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int jetRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    *rowid = static_cast<JetCursor*>(base)->scan->address().toInteger();
    return SQLITE_OK;
}

int jetUpdate(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid)
{
    auto* table = static_cast<JetTable*>(vtab);
    ModuleContext& context = *table->context;
    try {
        if (const std::string reason = context.tableReadOnlyReason(table->definition->name); !reason.empty()) {
            setError(vtab, "The table '" + table->definition->name + "' of '" + context.path + "' cannot be changed: "
                               + reason + ".");
            return SQLITE_READONLY;
        }
        std::string error;
        long long newRowid = 0;
        const auto definition = context.database->tableAtPage(table->definition->tdefPage, table->definition->name);
        const int rc = context.session->update(*definition, argc, argv, &newRowid, error);
        if (rc != SQLITE_OK) {
            setError(vtab, error);
            return rc;
        }
        *rowid = newRowid;
        return SQLITE_OK;
    } catch (const std::exception& failure) {
        setError(vtab, failure.what());
        return SQLITE_ERROR;
    }
}

// Transactions: SQLite calls these once per virtual table taking part; the writer's own
// transaction opens with the first table and commits in the first xSync, so that a failure
// there still rolls the statement back.
int jetBegin(sqlite3_vtab* vtab)
{
    ModuleContext& context = *static_cast<JetTable*>(vtab)->context;
    if (context.tablesInTransaction++ > 0)
        return SQLITE_OK;
    context.transactionCommitted = false;
    if (!context.fileReadOnlyReason().empty())
        return SQLITE_OK; // reads only; xUpdate refuses any change
    std::string error;
    const int rc = context.session->begin(error);
    if (rc != SQLITE_OK) {
        --context.tablesInTransaction;
        setError(vtab, error);
        return rc;
    }
    context.diskStateAtBegin = context.diskState();
    return rc;
}

int jetSync(sqlite3_vtab* vtab)
{
    ModuleContext& context = *static_cast<JetTable*>(vtab)->context;
    if (context.transactionCommitted || !context.fileReadOnlyReason().empty())
        return SQLITE_OK;
    std::string error;
    const int rc = context.session->commit(error);
    if (rc != SQLITE_OK) {
        setError(vtab, error);
        return rc;
    }
    context.transactionCommitted = true;
    return SQLITE_OK;
}

void endTransaction(ModuleContext& context)
{
    if (context.tablesInTransaction > 0 && --context.tablesInTransaction == 0) {
        context.transactionCommitted = false;
        try {
            context.reopenIfChanged();
        } catch (const std::exception&) {
            // The old image stays in use; the next open reports what is wrong with the file.
        }
        context.diskStateAtBegin.reset();
    }
}

int jetCommit(sqlite3_vtab* vtab)
{
    endTransaction(*static_cast<JetTable*>(vtab)->context);
    return SQLITE_OK;
}

int jetRollback(sqlite3_vtab* vtab)
{
    ModuleContext& context = *static_cast<JetTable*>(vtab)->context;
    if (!context.transactionCommitted && context.tablesInTransaction > 0
        && context.fileReadOnlyReason().empty()) {
        context.session->rollback();
        context.transactionCommitted = true; // once per transaction
    }
    endTransaction(context);
    return SQLITE_OK;
}

// Savepoints: SQLite names them by number, to each virtual table taking part; the tables of one
// file share its writer, which keeps each number once.
int jetSavepoint(sqlite3_vtab* vtab, int number)
{
    ModuleContext& context = *static_cast<JetTable*>(vtab)->context;
    std::string error;
    const int rc = context.session->savepoint(number, error);
    if (rc != SQLITE_OK)
        setError(vtab, error);
    return rc;
}

int jetRelease(sqlite3_vtab* vtab, int number)
{
    ModuleContext& context = *static_cast<JetTable*>(vtab)->context;
    std::string error;
    const int rc = context.session->releaseSavepoint(number, error);
    if (rc != SQLITE_OK)
        setError(vtab, error);
    return rc;
}

int jetRollbackTo(sqlite3_vtab* vtab, int number)
{
    ModuleContext& context = *static_cast<JetTable*>(vtab)->context;
    std::string error;
    const int rc = context.session->rollbackToSavepoint(number, error);
    if (rc != SQLITE_OK)
        setError(vtab, error);
    return rc;
}

sqlite3_module makeJetModule()
{
    sqlite3_module module{};
    module.iVersion = 2;
    module.xSavepoint = jetSavepoint;
    module.xRelease = jetRelease;
    module.xRollbackTo = jetRollbackTo;
    module.xCreate = jetConnect;
    module.xConnect = jetConnect;
    module.xBestIndex = jetBestIndex;
    module.xDisconnect = jetDisconnect;
    module.xDestroy = jetDisconnect;
    module.xOpen = jetOpen;
    module.xClose = jetClose;
    module.xFilter = jetFilter;
    module.xNext = jetNext;
    module.xEof = jetEof;
    module.xColumn = jetColumn;
    module.xRowid = jetRowid;
    module.xUpdate = jetUpdate;
    module.xBegin = jetBegin;
    module.xSync = jetSync;
    module.xCommit = jetCommit;
    module.xRollback = jetRollback;
    return module;
}

// ---- The "jet_unavailable" module: an object that cannot be read says why when used ------

struct UnavailableTable : sqlite3_vtab {
    std::string message;
};

int unavailableConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** error)
{
    auto* context = static_cast<ModuleContext*>(aux);
    const std::size_t number = argc >= 4 ? std::size_t(std::strtoul(argv[3], nullptr, 10)) : 0;
    if (number >= context->unavailable.size()) {
        *error = sqlite3_mprintf("unknown unavailable object");
        return SQLITE_ERROR;
    }
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(unavailable)");
    if (rc != SQLITE_OK)
        return rc;
    auto* table = new UnavailableTable();
    table->message = context->unavailable[number];
    *out = table;
    return SQLITE_OK;
}

int unavailableDisconnect(sqlite3_vtab* table)
{
    delete static_cast<UnavailableTable*>(table);
    return SQLITE_OK;
}

int unavailableBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    info->estimatedCost = 1.0;
    return SQLITE_OK;
}

int unavailableOpen(sqlite3_vtab* vtab, sqlite3_vtab_cursor**)
{
    setError(vtab, static_cast<UnavailableTable*>(vtab)->message);
    return SQLITE_ERROR;
}

sqlite3_module makeUnavailableModule()
{
    sqlite3_module module{};
    module.iVersion = 1;
    module.xCreate = unavailableConnect;
    module.xConnect = unavailableConnect;
    module.xBestIndex = unavailableBestIndex;
    module.xDisconnect = unavailableDisconnect;
    module.xDestroy = unavailableDisconnect;
    module.xOpen = unavailableOpen;
    module.xClose = [](sqlite3_vtab_cursor*) { return SQLITE_OK; };
    module.xFilter = [](sqlite3_vtab_cursor*, int, const char*, int, sqlite3_value**) { return SQLITE_ERROR; };
    module.xNext = [](sqlite3_vtab_cursor*) { return SQLITE_ERROR; };
    module.xEof = [](sqlite3_vtab_cursor*) { return 1; };
    module.xColumn = [](sqlite3_vtab_cursor*, sqlite3_context*, int) { return SQLITE_ERROR; };
    module.xRowid = [](sqlite3_vtab_cursor*, sqlite3_int64*) { return SQLITE_ERROR; };
    return module;
}

const sqlite3_module kJetModule = makeJetModule();
const sqlite3_module kUnavailableModule = makeUnavailableModule();

// Names of SQLite's own tables, which no table of ours may take.
bool isSqliteOwnTableName(const std::string& name)
{
    for (const char* own : {"sqlite_master", "sqlite_schema", "sqlite_temp_master", "sqlite_temp_schema",
                            "sqlite_sequence"})
        if (jet::equalsIgnoreCase(name, own))
            return true;
    for (const char* prefix : {"sqlite_stat", "sqlite_autoindex"})
        if (name.size() >= std::strlen(prefix) && jet::equalsIgnoreCase(name.substr(0, std::strlen(prefix)), prefix))
            return true;
    return false;
}

bool startsWithMSys(const std::string& name)
{
    return name.size() >= 4 && jet::equalsIgnoreCase(name.substr(0, 4), "MSys");
}

// ---- What SQL may do on a Jet connection ----------------------------------------------------

// The provider speaks SQL over the file's own tables. SQLite's statements that reach other files
// (ATTACH, and VACUUM, which attaches), load code, change SQLite's settings, or change a schema
// the engine would not write into the file are refused with a sentence saying so; the
// storage's own SQL (presenting tables and queries) passes.
struct SqlGuard {
    sqlite3* db = nullptr;
    std::string path;
    bool ownSql = false;
};

class OwnSql {
public:
    explicit OwnSql(SqlGuard& guard) : guard_(guard), was_(guard.ownSql) { guard_.ownSql = true; }
    ~OwnSql() { guard_.ownSql = was_; }
    OwnSql(const OwnSql&) = delete;
    OwnSql& operator=(const OwnSql&) = delete;

private:
    SqlGuard& guard_;
    bool was_;
};

// PRAGMAs that only report, even when given an argument.
bool isReportingPragma(std::string_view name)
{
    static constexpr std::string_view kReporting[] = {
        "table_info",      "table_xinfo",       "table_list",    "index_list",      "index_info",
        "index_xinfo",     "foreign_key_list",  "foreign_key_check", "integrity_check", "quick_check",
        "function_list",   "module_list",       "pragma_list",   "collation_list",  "database_list",
        "compile_options",
    };
    for (std::string_view reporting : kReporting)
        if (jet::equalsIgnoreCase(std::string(name), std::string(reporting)))
            return true;
    return false;
}

// The schema change a refused action stands for, as the user wrote it.
const char* schemaChangeOf(int action)
{
    switch (action) {
    case SQLITE_CREATE_TABLE: return "CREATE TABLE in this form";
    case SQLITE_CREATE_INDEX: return "CREATE INDEX";
    case SQLITE_CREATE_TRIGGER: return "CREATE TRIGGER";
    case SQLITE_CREATE_VIEW: return "CREATE VIEW";
    case SQLITE_CREATE_VTABLE: return "CREATE VIRTUAL TABLE";
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_VTABLE: return "DROP TABLE in this form";
    case SQLITE_DROP_INDEX: return "DROP INDEX";
    case SQLITE_DROP_TRIGGER: return "DROP TRIGGER";
    case SQLITE_DROP_VIEW: return "DROP VIEW";
    case SQLITE_ALTER_TABLE: return "ALTER TABLE";
    case SQLITE_ANALYZE: return "ANALYZE";
    case SQLITE_REINDEX: return "REINDEX";
    default: return nullptr;
    }
}

int authorizeSql(void* state, int action, const char* first, const char* second, const char*, const char*)
{
    auto& guard = *static_cast<SqlGuard*>(state);
    if (guard.ownSql)
        return SQLITE_OK;
    const std::string file = "'" + guard.path + "'";
    std::string refusal;
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH) {
        refusal = "ATTACH, DETACH and VACUUM cannot be used on the Access file " + file
                  + ": SQL here works on that file's own tables only; the statement was not run.";
    } else if (action == SQLITE_PRAGMA) {
        if (second == nullptr || isReportingPragma(first ? first : ""))
            return SQLITE_OK;
        refusal = std::string("PRAGMA ") + (first ? first : "") + " with a value cannot be used on the Access file "
                  + file + ": SQLite's settings are not changed here; the statement was not run.";
    } else if (action == SQLITE_FUNCTION) {
        if (!second || !jet::equalsIgnoreCase(second, "load_extension"))
            return SQLITE_OK;
        refusal = "load_extension cannot be used on the Access file " + file + "; the statement was not run.";
    } else if (const char* change = schemaChangeOf(action)) {
        refusal = std::string(change) + " is not carried out on Access files; " + file
                  + " is unchanged (tables are added with CREATE TABLE and column definitions).";
    } else {
        return SQLITE_OK;
    }
    noteRefusal(guard.db, refusal);
    return SQLITE_DENY;
}

// ---- The storage -----------------------------------------------------------------------------

// A whole table read by the engine's scan, without SQLite's virtual-table calls between rows
// and values: what the jet module gives SQL, value for value (the same scan, the same forms).
class JetTableRows final : public TableRows {
public:
    JetTableRows(std::shared_ptr<jet::Database> database, std::shared_ptr<const jet::TableDefinition> table)
        : database_(std::move(database)), columns_(int(table->columns.size())), scan_(*database_, std::move(table))
    {
    }
    int columnCount() const override { return columns_; }
    bool next() override { return scan_.next(); }
    std::int64_t rowId() const override { return scan_.address().toInteger(); }
    StorageValue value(int column) override { return storageFormOf(read(column), scratch_); }
    StorageValue valueWithDayNumbers(int column) override
    {
        const jet::Value& cell = read(column);
        // A date of the calendar's range goes as its day number, which the provider reads to
        // the same second as the date's text (larger numbers would be read as Julian days).
        if (const auto* date = std::get_if<jet::DateTime>(&cell))
            if (date->days > -657435.0 && date->days < 1000000.0)
                return StorageValue{StorageValue::Kind::Real, 0, date->days, {}};
        return storageFormOf(cell, scratch_);
    }

private:
    // A cell per column, so that a text column reuses its own buffer row after row.
    const jet::Value& read(int column)
    {
        jet::Value& cell = cells_[std::size_t(column)];
        scan_.valueInto(std::size_t(column), cell);
        return cell;
    }

    std::shared_ptr<jet::Database> database_;  // kept alive while the rows are read
    int columns_;
    jet::TableScan scan_;
    std::vector<jet::Value> cells_ = std::vector<jet::Value>(std::size_t(columns_));
    ValueScratch scratch_;
};

class JetStorage final : public Storage {
public:
    JetStorage(const std::string& path, const OpenOptions& options) : path_(path)
    {
        context_.path = path;
        context_.options.password = options.password;
        context_.readingOnly = options.readOnly;
        context_.reopen();
        context_.session = std::make_unique<JetWriteSession>(path);
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr)
            != SQLITE_OK) {
            sqlite3_close(db_);
            throw PlatformError("Cannot open '" + path + "': SQLite could not make its working database.");
        }
        sqlite3_create_module_v2(db_, "jet", &kJetModule, &context_, nullptr);
        sqlite3_create_module_v2(db_, "jet_unavailable", &kUnavailableModule, &context_, nullptr);
        guard_.db = db_;
        guard_.path = path;
        sqlite3_set_authorizer(db_, authorizeSql, &guard_);
        registerAccessFunctions(db_);
        presentTables();
        presentQueries();
    }

    ~JetStorage() override { sqlite3_close_v2(db_); }

    const std::string& path() const override { return path_; }
    sqlite3* connection() override { return db_; }

    std::vector<TableInfo> tables() override
    {
        std::vector<TableInfo> result;
        namespace catalog = jet::format::catalog;
        for (const jet::CatalogEntry& entry : context_.database->catalog()) {
            if (entry.type == catalog::kTypeTable) {
                std::string kind = "TABLE";
                if (entry.flags & catalog::kFlagSystem)
                    kind = "SYSTEM TABLE";
                else if (entry.flags & catalog::kFlagSystemAlt)
                    kind = "ACCESS TABLE";
                else if (startsWithMSys(entry.name))
                    kind = "SYSTEM TABLE";
                result.push_back({entry.name, kind});
            } else if (entry.type == catalog::kTypeLinkedTable) {
                result.push_back({entry.name, "LINK"});
            } else if (entry.type == catalog::kTypeLinkedOdbc) {
                result.push_back({entry.name, "PASS-THROUGH"});
            }
        }
        for (const std::string& view : views_)
            result.push_back({view, "VIEW"});
        return result;
    }

    std::vector<ColumnInfo> columns(const std::string& name) override
    {
        if (const jet::CatalogEntry* entry = context_.database->findTable(name)) {
            if (const auto reason = unpresentable_.find(entry->name); reason != unpresentable_.end())
                throw PlatformError(reason->second);
            auto definition = context_.database->tableAtPage(std::uint32_t(entry->id), entry->name);
            std::vector<ColumnInfo> result;
            int ordinal = 0;
            for (const jet::ColumnDefinition& column : definition->columns)
                result.push_back(columnInfo(column, ++ordinal));
            return result;
        }
        for (const std::string& view : views_)
            if (jet::equalsIgnoreCase(view, name))
                return viewColumns(view);
        throw PlatformError("The database file '" + path_ + "' has no table or query named '" + name + "'.");
    }

    bool canWrite(const std::string& table) override
    {
        return !context_.readingOnly && context_.session->canWrite(*context_.database, table);
    }

    std::vector<WrittenColumn> columnsKeptAsWritten(const std::string& table) override
    {
        // The engine fills in no defaults and numbers only autonumbers; texts, whole numbers,
        // doubles and Yes/No values it stores as given, the other kinds in forms of its own
        // (Single, Currency, Decimal, dates), which may round what was given.
        std::vector<WrittenColumn> kept;
        const jet::CatalogEntry* entry = context_.database->findTable(table);
        if (!entry || unpresentable_.count(entry->name) != 0)
            return kept;
        const auto definition = context_.database->tableAtPage(std::uint32_t(entry->id), entry->name);
        for (const jet::ColumnDefinition& column : definition->columns) {
            if (column.isAutoNumber())
                continue;
            const ColumnType type = column.type;
            const bool asGiven = type == ColumnType::Text || type == ColumnType::Memo || type == ColumnType::Byte ||
                                 type == ColumnType::Integer || type == ColumnType::Long ||
                                 type == ColumnType::Double || type == ColumnType::Boolean;
            kept.push_back({column.name, asGiven});
        }
        return kept;
    }

    std::unique_ptr<TableRows> scanTable(const std::string& table) override
    {
        try {
            context_.reopenIfWrittenElsewhere();
        } catch (const std::exception&) {
            return nullptr;  // read through SQL, which says what is wrong with the file
        }
        for (const jet::CatalogEntry* entry : context_.database->tableEntries()) {
            if (entry->id <= 0 || !equalsNoCase(entry->name, table))
                continue;
            try {
                return std::make_unique<JetTableRows>(
                    context_.database, context_.database->tableAtPage(std::uint32_t(entry->id), entry->name));
            } catch (const std::exception&) {
                return nullptr;  // SQL reports what is wrong with it
            }
        }
        return nullptr;
    }

    void createTable(const TableDefinition& table) override
    {
        if (table.name.find(']') != std::string::npos)
            throw PlatformError("Cannot add the table '" + table.name + "' to '" + path_
                                + "': Access does not allow ']' in names.");
        if (isSqliteOwnTableName(table.name))
            throw PlatformError("Cannot add the table '" + table.name + "' to '" + path_
                                + "': SQLite keeps that name for a table of its own; choose another name.");
        if (const std::string reason = context_.fileReadOnlyReason(); !reason.empty())
            throw PlatformError("Cannot add the table '" + table.name + "' to '" + path_
                                + "': this Access file is open for reading only (" + reason + ").");
        const std::uint32_t page = context_.session->createTable(table);
        context_.reopenIfChanged();
        std::string error;
        presentTable(table.name, "jet", std::to_string(page), error);
        if (!error.empty())
            throw PlatformError("The table '" + table.name + "' was added to '" + path_
                                + "' but cannot be used here: " + error + ".");
    }

    bool dropTable(const std::string& name, bool ifExists) override
    {
        const jet::CatalogEntry* found = context_.database->findTable(name);
        if (!found) {
            if (ifExists)
                return true;
            throw PlatformError("Cannot drop the table '" + name + "' of '" + path_ + "': the file has no such table.");
        }
        const std::string shown = found->name;
        if (const std::string reason = context_.fileReadOnlyReason(); !reason.empty())
            throw PlatformError("Cannot drop the table '" + shown + "' of '" + path_
                                + "': this Access file is open for reading only (" + reason + ").");
        context_.session->dropTable(shown);
        context_.reopenIfChanged();
        // The table's face in SQL goes with it.
        std::string error;
        execute("DROP TABLE IF EXISTS " + jet::sqliteName(shown), &error);
        return true;
    }

private:
    // Runs the storage's own SQL, past the authorizer that guards the user's.
    void execute(const std::string& sql, std::string* error = nullptr)
    {
        const OwnSql own(guard_);
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
        const std::string text = message ? message : "unknown failure";
        sqlite3_free(message);
        if (rc == SQLITE_OK)
            return;
        if (!error)
            throw PlatformError("Cannot open '" + path_ + "': " + text);
        *error = text;
    }

    // A table whose name SQLite keeps for itself ("sqlite_...") is created with the schema
    // made writable for that one statement; SQLite's own tables (sqlite_master, ...) still
    // refuse the name, and such a table stays out of SQL with the reason kept.
    void presentTable(const std::string& name, const std::string& module, const std::string& argument,
                      std::string& error)
    {
        const bool reserved = name.size() >= 7 && jet::equalsIgnoreCase(name.substr(0, 7), "sqlite_");
        if (reserved && isSqliteOwnTableName(name)) {
            error = "SQLite keeps the name for a table of its own";
            return;
        }
        if (reserved)
            sqlite3_db_config(db_, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
        execute("CREATE VIRTUAL TABLE " + jet::sqliteName(name) + " USING " + module + "(" + argument + ")", &error);
        if (reserved)
            sqlite3_db_config(db_, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 0, nullptr);
    }

    void presentUnavailable(const std::string& name, const std::string& message)
    {
        context_.unavailable.push_back(message);
        std::string error;
        presentTable(name, "jet_unavailable", std::to_string(context_.unavailable.size() - 1), error);
        if (!error.empty() && !unpresentable_.count(name))
            unpresentable_.emplace(name, "The table '" + name + "' of '" + path_ + "' cannot be used here: " + message
                                             + (message.ends_with(".") ? "" : "."));
    }

    void presentTables()
    {
        for (const jet::CatalogEntry* entry : context_.database->tableEntries()) {
            if (entry->id <= 0 || entry->name.empty())
                continue;
            std::string error;
            presentTable(entry->name, "jet", std::to_string(entry->id), error);
            if (!error.empty())
                presentUnavailable(entry->name, error);
        }
        // Linked tables live in other files; using one says so.
        namespace catalog = jet::format::catalog;
        for (const jet::CatalogEntry& entry : context_.database->catalog()) {
            if ((entry.type == catalog::kTypeLinkedTable || entry.type == catalog::kTypeLinkedOdbc) && !entry.name.empty())
            {
                const std::string source = entry.linkedDatabase.empty() ? entry.connect : entry.linkedDatabase;
                presentUnavailable(entry.name, "The table '" + entry.name + "' of '" + path_
                                                   + "' is linked to another database"
                                                   + (source.empty() ? std::string() : " (" + source + ")")
                                                   + "; linked tables cannot be read here.");
            }
        }
    }

    void presentQueries()
    {
        std::vector<jet::SavedQuery> queries;
        try {
            queries = context_.database->savedQueries();
        } catch (const std::exception&) {
            // A damaged MSysQueries leaves the file without views, its tables still readable.
        }
        queries_ = std::make_unique<SavedQueries>(
            db_, path_, std::move(queries),
            [this](const std::string& name) -> std::optional<std::vector<jet::SourceColumn>> {
                const jet::CatalogEntry* entry = context_.database->findTable(name);
                if (!entry)
                    return std::nullopt;
                std::vector<jet::SourceColumn> columns;
                try {
                    const auto definition = context_.database->tableAtPage(std::uint32_t(entry->id), entry->name);
                    for (const jet::ColumnDefinition& column : definition->columns)
                        columns.push_back({column.name, jet::sqlTypeOfColumn(column.type)});
                } catch (const std::exception&) {
                    // Reading the table says what is wrong with it.
                }
                return columns;
            });
        // The views are the storage's own SQL.
        const OwnSql own(guard_);
        views_ = queries_->present(
            [this](const std::string& name, const std::string& message) { presentUnavailable(name, message); });
    }

public:
    std::vector<SavedQueryInfo> savedQueries() override
    {
        std::vector<SavedQueryInfo> result;
        for (const jet::SavedQuery& query : queries_->queries())
            result.push_back({query.name, jet::queryKindName(query.kind)});
        return result;
    }

    AccessSqlStatement savedQueryStatement(const std::string& name, const Parameters* values) override
    {
        return queries_->statement(name, values);
    }

    std::optional<AccessSqlStatement> accessSqlStatement(const std::string& sql, const Parameters* values) override
    {
        return queries_->translate(sql, values);
    }

private:
    std::vector<ColumnInfo> viewColumns(const std::string& view)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, ("SELECT * FROM " + jet::sqliteName(view)).c_str(), -1, &statement, nullptr)
            != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db_);
            sqlite3_finalize(statement);
            throw PlatformError(message);
        }
        std::vector<ColumnInfo> result;
        const int count = sqlite3_column_count(statement);
        for (int i = 0; i < count; ++i) {
            ColumnInfo info;
            info.name = sqlite3_column_name(statement, i);
            info.ordinal = i + 1;
            info.type = AdoType::VarWChar;
            const char* table = sqlite3_column_table_name(statement, i);
            const char* origin = sqlite3_column_origin_name(statement, i);
            bool found = false;
            if (table && origin) {
                if (const jet::CatalogEntry* entry = context_.database->findTable(table)) {
                    auto definition = context_.database->tableAtPage(std::uint32_t(entry->id), entry->name);
                    const int index = definition->findColumn(origin);
                    if (index >= 0) {
                        ColumnInfo base = columnInfo(definition->columns[std::size_t(index)], i + 1);
                        base.name = info.name;
                        info = base;
                        found = true;
                    }
                }
            }
            if (!found) {
                const char* declared = sqlite3_column_decltype(statement, i);
                const std::string type = declared ? declared : "";
                if (type == "INTEGER")
                    info.type = AdoType::Integer;
                else if (type == "REAL")
                    info.type = AdoType::Double;
            }
            result.push_back(info);
        }
        sqlite3_finalize(statement);
        return result;
    }

    std::string path_;
    ModuleContext context_;
    sqlite3* db_ = nullptr;
    SqlGuard guard_;
    std::vector<std::string> views_;
    // Tables SQL cannot reach under their names, and why.
    std::map<std::string, std::string> unpresentable_;
    std::unique_ptr<SavedQueries> queries_;
};

} // namespace

std::unique_ptr<Storage> openJetStorage(const std::string& path, const OpenOptions& options)
{
    return std::make_unique<JetStorage>(path, options);
}

std::int64_t createJetTableWithRows(const std::string& path, const TableDefinition& table, TableRows& rows)
{
    // A table of such a name could not be presented to SQLite when the file is opened.
    if (isSqliteOwnTableName(table.name))
        throw PlatformError("Cannot add the table '" + table.name + "' to '" + path
                            + "': SQLite keeps that name for a table of its own; choose another name.");
    return JetWriteSession::createTableWithRows(path, table, rows);
}

} // namespace tamsel::data
