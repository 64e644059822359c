#include "platform/data/PostgresStorage.h"

#include "platform/data/PostgresStorageValues.h"

#include "platform/common/PlatformError.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/FieldValues.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteStorage.h"
#include "platform/data/SqliteSupport.h"
#include "platform/data/ValueText.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace tamsel::data {

namespace {

using Form = ServerForm;

struct PgColumn {
    std::string name;
    std::string typeName;  // of the base type, for a domain
    Form form = Form::Text;
    BinaryForm binary = BinaryForm::Text;  // in a read of the binary form
    bool hasDefault = false;
    bool neverWritten = false;  // identity, serial or generated: the server fills it
    ColumnInfo info;
};

// Integer: one whole-number key column, whose value is the rowid. Mapped: any other key, its
// values numbered by the storage as they are read. None: no key; rows are numbered per read.
enum class KeyKind : std::uint8_t { None, Integer, Mapped };

struct PgRelation {
    std::string schema;
    std::string name;
    std::string localName;  // the name the provider uses
    std::string kind;       // "TABLE" or "VIEW"
    bool privileged = false;  // the login may insert, update and delete
    std::vector<PgColumn> columns;
    std::vector<std::size_t> key;  // columns of the primary key, in key order
    KeyKind keyKind = KeyKind::None;
    std::string qualified;   // "schema"."name", quoted by the server's rules
    std::string selectList;  // every column, in order
    std::string binarySelectList;  // the same for a read of the binary form (see BinaryForm)
    std::vector<std::string> quotedColumns;
};

// Rowids of rows with a key other than one whole number: key texts <-> numbers from 1.
struct KeyNumbers {
    std::unordered_map<std::string, std::int64_t> numberOf;
    std::vector<std::string> keyOf;
};

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Parameters in PQexecParams' form; bytes go in binary form, everything else as text the
// server reads by the column's type.
struct PgParams {
    std::vector<std::string> values;
    std::vector<bool> isNull;
    std::vector<int> binary;

    void addNull()
    {
        values.emplace_back();
        isNull.push_back(true);
        binary.push_back(0);
    }
    void addText(std::string text, bool asBinary = false)
    {
        values.push_back(std::move(text));
        isNull.push_back(false);
        binary.push_back(asBinary ? 1 : 0);
    }
    int count() const { return static_cast<int>(values.size()); }
};

std::string firstLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

std::string shortestReal(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string integerText(std::int64_t value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

ColumnInfo adoColumn(const std::string& type, int typmod)
{
    ColumnInfo info;
    if (type == "bool")
        info.type = AdoType::Boolean;
    else if (type == "int2")
        info.type = AdoType::SmallInt;
    else if (type == "int4")
        info.type = AdoType::Integer;
    else if (type == "int8" || type == "oid")
        info.type = AdoType::BigInt;
    else if (type == "float4")
        info.type = AdoType::Single;
    else if (type == "float8")
        info.type = AdoType::Double;
    else if (type == "money")
        info.type = AdoType::Currency;
    else if (type == "numeric") {
        info.type = AdoType::Numeric;
        if (typmod >= 4) {
            info.precision = ((typmod - 4) >> 16) & 0xffff;
            info.scale = (typmod - 4) & 0xffff;
        }
    } else if (type == "date" || type == "timestamp" || type == "timestamptz")
        info.type = AdoType::Date;
    else if (type == "bytea")
        info.type = AdoType::LongVarBinary;
    else if (type == "uuid")
        info.type = AdoType::Guid;
    else if (type == "varchar" && typmod >= 4) {
        info.type = AdoType::VarWChar;
        info.maxLength = typmod - 4;
    } else if (type == "bpchar") {
        info.type = AdoType::WChar;
        info.maxLength = typmod >= 4 ? typmod - 4 : 1;
    } else if (type == "name") {
        info.type = AdoType::VarWChar;
        info.maxLength = 63;
    } else
        info.type = AdoType::LongVarWChar;  // text, unbounded varchar, and types read as their text
    return info;
}

// The server type a new column of an ADO type gets.
std::string serverTypeFor(AdoType type, std::int64_t length, int precision = 0, int scale = 0)
{
    const std::string size = std::to_string(length > 0 ? length : 255);
    switch (type) {
    case AdoType::SmallInt:
    case AdoType::TinyInt:
    case AdoType::UnsignedTinyInt: return "smallint";
    case AdoType::Integer: return "integer";
    case AdoType::BigInt: return "bigint";
    case AdoType::Single: return "real";
    case AdoType::Double: return "double precision";
    case AdoType::Currency: return "money";
    case AdoType::Numeric:
    case AdoType::Decimal:
        return precision > 0 && precision <= 1000 && scale >= 0 && scale <= precision
                   ? "numeric(" + std::to_string(precision) + "," + std::to_string(scale) + ")"
                   : "numeric";
    case AdoType::Date: return "timestamp";
    case AdoType::Boolean: return "boolean";
    case AdoType::Guid: return "uuid";
    case AdoType::Binary:
    case AdoType::LongVarBinary: return "bytea";
    case AdoType::WChar: return "char(" + size + ")";
    case AdoType::LongVarWChar: return "text";
    default: return "varchar(" + size + ")";
    }
}

// One value in COPY's text form for a column of the type.
void appendCopyValue(std::string& out, const StorageValue& value, AdoType type)
{
    const auto escaped = [&](std::string_view text) {
        for (char c : text) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
            }
        }
    };
    switch (value.kind) {
    case StorageValue::Kind::Null: out += "\\N"; return;
    case StorageValue::Kind::Integer:
        if (type == AdoType::Boolean)
            out += value.integer ? "t" : "f";
        else if (type == AdoType::Date)
            out += storageDateText(secondsFromStorageNumber(static_cast<double>(value.integer)));
        else
            out += integerText(value.integer);
        return;
    case StorageValue::Kind::Real:
        if (type == AdoType::Boolean)
            out += value.real != 0 ? "t" : "f";
        else if (type == AdoType::Date && std::isfinite(value.real))
            out += storageDateText(secondsFromStorageNumber(value.real));
        else
            out += shortestReal(value.real);
        return;
    case StorageValue::Kind::Text:
        if (type == AdoType::Boolean) {
            const std::string upper = upperAscii(trim(value.bytes));
            out += upper == "0" || upper == "FALSE" || upper == "NO" || upper.empty() ? "f" : "t";
            return;
        }
        escaped(value.bytes);
        return;
    case StorageValue::Kind::Blob:
        if (type == AdoType::Binary || type == AdoType::LongVarBinary) {
            static const char digits[] = "0123456789abcdef";
            out += "\\\\x";
            for (char c : value.bytes) {
                const auto byte = static_cast<unsigned char>(c);
                out += digits[byte >> 4];
                out += digits[byte & 15];
            }
            return;
        }
        escaped(value.bytes);
        return;
    }
}

const char* const kCatalogQuery =
    "SELECT n.nspname, c.relname, c.relkind, n.nspname = current_schema(), "
    "has_table_privilege(c.oid, 'INSERT') AND has_table_privilege(c.oid, 'UPDATE') "
    "AND has_table_privilege(c.oid, 'DELETE'), "
    "a.attname, bt.typname, a.atttypmod, a.attnotnull, a.atthasdef, a.attidentity <> '', a.attgenerated <> '', "
    "COALESCE(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false), "
    "COALESCE((SELECT array_position(k.conkey, a.attnum) FROM pg_constraint k "
    "          WHERE k.conrelid = c.oid AND k.contype = 'p'), 0) "
    "FROM pg_class c "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "JOIN pg_type t ON t.oid = a.atttypid "
    "JOIN pg_type bt ON bt.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END "
    "LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
    "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') "
    "AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%' "
    "AND has_table_privilege(c.oid, 'SELECT') "
    "ORDER BY n.nspname, c.relname, a.attnum";

class PostgresStorage;

// A read that uses the reading session from a thread of its own while the storage does not
// need it.
class ConnectionBorrower {
public:
    // Stops using the session; returns once it has.
    virtual void giveBack() = 0;

protected:
    ~ConnectionBorrower() = default;
};

struct PgVtab {
    sqlite3_vtab base{};
    PostgresStorage* storage = nullptr;
    std::shared_ptr<const PgRelation> relation;
    bool writing = false;
};

// A read of a relation through a server cursor: by a virtual table's cursor, or by a scan.
struct PgCursor {
    sqlite3_vtab_cursor base{};
    PostgresStorage* storage = nullptr;
    std::shared_ptr<const PgRelation> relation;
    Result batch;
    int row = 0;
    int rows = 0;
    bool serverCursor = false;  // a declared cursor is open on the server
    bool exhausted = true;      // no more batches to fetch
    std::string cursorName;
    std::int64_t sequence = 0;  // rows read so far, the rowid of a table without a key
    // The next batch, asked for while the rows before it are read: on its way (the storage's
    // fetching cursor is this one) or arrived (fetched).
    Result fetched;
    int fetchedSize = 0;
    bool fetchAsked = false;
};

class PostgresStorage final : public Storage {
public:
    PostgresStorage(PGconn* conn, std::vector<std::pair<std::string, std::string>> keywords, bool expand,
                    bool readOnly, int fetchSize, std::string statementTimeout)
        : conn_(conn), keywords_(std::move(keywords)), expand_(expand), readOnly_(readOnly), fetchSize_(fetchSize),
          statementTimeout_(std::move(statementTimeout))
    {
        const char* host = PQhost(conn_);
        const char* user = PQuser(conn_);
        const char* port = PQport(conn_);
        const char* db = PQdb(conn_);
        std::string hostText = host ? host : "";
        if (hostText.find(':') != std::string::npos)
            hostText = "[" + hostText + "]";
        path_ = "postgresql://" + std::string(user ? user : "") + "@" + hostText + ":" + (port ? port : "") + "/" +
                (db ? db : "");
        where_ = "the PostgreSQL server at " + hostText + ":" + (port ? port : "") + " (database '" +
                 (db ? db : "") + "')";
    }

    void prepare()
    {
        applySessionSettings(conn_);
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw PlatformError("Cannot open " + where_ + ": no memory for the connection's catalogue.");
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_create_module_v2(db_, "tamsel_pg", &module(), this, nullptr);
        loadCatalog();
    }

    ~PostgresStorage() override
    {
        settleFetch();
        sqlite3_close_v2(db_);
        PQfinish(writer_);
        PQfinish(conn_);
    }

    const std::string& path() const override { return path_; }
    sqlite3* connection() override { return db_; }

    std::vector<TableInfo> tables() override
    {
        std::vector<TableInfo> result;
        for (const auto& relation : relations_)
            result.push_back({relation->localName, relation->kind});
        return result;
    }

    std::vector<ColumnInfo> columns(const std::string& table) override
    {
        const PgRelation* relation = find(table);
        if (!relation)
            throw PlatformError("The table '" + table + "' does not exist in " + where_ + ".");
        std::vector<ColumnInfo> result;
        for (const PgColumn& column : relation->columns)
            result.push_back(column.info);
        return result;
    }

    bool canWrite(const std::string& table) override
    {
        const PgRelation* relation = find(table);
        return relation && writable(*relation);
    }

    // A whole table or view read from a server cursor straight into the seam's values, past
    // SQLite's virtual table.
    std::unique_ptr<TableRows> scanTable(const std::string& table) override;

    void createTable(const TableDefinition& table) override
    {
        checkNewTable(table);
        if (find(table.name))
            throw PlatformError("The table '" + table.name + "' already exists in " + where_ + ".");
        if (readOnly_)
            throw PlatformError("The connection to " + where_ + " can only read; the table '" + table.name +
                                "' was not made.");
        std::string sql = "CREATE TABLE " + quote(table.name) + " (";
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const ColumnDefinition& column = table.columns[i];
            sql += (i ? ", " : "") + quote(column.name) + " " + serverTypeFor(column.type, column.size);
            if (column.autoIncrement)
                sql += " GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
            else if (!column.nullable)
                sql += " NOT NULL";
        }
        sql += ")";
        run(sql, nullptr, "making the table '" + table.name + "'", false, &writer());
        loadCatalog();
    }

    std::int64_t copyTable(const CopiedTable& table, TableRows& rows)
    {
        if (table.columns.empty())
            throw PlatformError("The table '" + table.name + "' cannot be made without columns.");
        if (find(table.name))
            throw PlatformError("The table '" + table.name + "' already exists in " + where_ + ".");
        if (readOnly_)
            throw PlatformError("The connection to " + where_ + " can only read; the table '" + table.name +
                                "' was not made.");
        if (rows.columnCount() != static_cast<int>(table.columns.size()))
            throw PlatformError("The rows of the table '" + table.name + "' do not match its columns.");
        if (inTransaction_)
            throw PlatformError("The table '" + table.name + "' cannot be copied into " + where_ +
                                " while a read of the server is still open.");
        const std::string doing = "copying the table '" + table.name + "'";
        const std::string name = quote(table.name);
        std::string create = "CREATE TABLE " + name + " (";
        std::string columnList;
        const ColumnInfo* numbered = nullptr;
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const ColumnInfo& column = table.columns[i];
            const std::string quoted = quote(column.name);
            create += (i ? ", " : "") + quoted + " " +
                      serverTypeFor(column.type, column.maxLength, column.precision, column.scale);
            if (column.autoIncrement && !numbered &&
                (column.type == AdoType::Integer || column.type == AdoType::BigInt)) {
                create += " GENERATED BY DEFAULT AS IDENTITY";
                numbered = &column;
            } else if (!column.nullable) {
                create += " NOT NULL";
            }
            columnList += (i ? ", " : "") + quoted;
        }
        for (const CopiedIndex& index : table.indexes)
            if (index.primaryKey) {
                create += ", PRIMARY KEY (";
                for (std::size_t k = 0; k < index.columns.size(); ++k)
                    create += (k ? ", " : "") + quote(index.columns[k].first);
                create += ")";
                break;
            }
        create += ")";

        run("BEGIN", nullptr, doing, true);
        inTransaction_ = true;
        std::int64_t copied = 0;
        try {
            run(create, nullptr, doing);
            for (const CopiedIndex& index : table.indexes) {
                if (index.primaryKey || index.columns.empty())
                    continue;
                std::string sql = std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " +
                                  quote(table.name + " " + index.name) + " ON " + name + " (";
                for (std::size_t k = 0; k < index.columns.size(); ++k)
                    sql += (k ? ", " : "") + quote(index.columns[k].first) + (index.columns[k].second ? " DESC" : "");
                run(sql + ")", nullptr, doing);
            }
            copied = copyRows(name, columnList, table, rows, doing);
            if (numbered) {
                // The numbering goes on after the highest number copied.
                PgParams params;
                params.addText(name);
                params.addText(numbered->name);
                run("SELECT setval(pg_get_serial_sequence($1, $2), GREATEST(1, (SELECT max(" + quote(numbered->name) +
                        ") FROM " + name + ")), (SELECT count(*) > 0 FROM " + name + "))",
                    &params, doing);
            }
            inTransaction_ = false;
            run("COMMIT", nullptr, doing);
        } catch (...) {
            if (inTransaction_ && PQstatus(conn_) == CONNECTION_OK)
                PQclear(PQexec(conn_, "ROLLBACK"));
            inTransaction_ = false;
            throw;
        }
        loadCatalog();
        return copied;
    }

    // ---- for the virtual tables ---------------------------------------------------------

    const std::string& where() const { return where_; }
    int fetchSize() const { return fetchSize_; }

    bool writable(const PgRelation& relation) const
    {
        return !readOnly_ && relation.kind == "TABLE" && relation.keyKind != KeyKind::None && relation.privileged;
    }

    std::string quote(const std::string& name)
    {
        settleFetch();  // libpq keeps its error text in the session
        char* quoted = PQescapeIdentifier(conn_, name.data(), name.size());
        if (!quoted)
            throw PlatformError("The name '" + name + "' cannot be used on " + where_ + ": " +
                                firstLine(PQerrorMessage(conn_)) + ".");
        std::string text(quoted);
        PQfreemem(quoted);
        return text;
    }

    // Runs one statement; a failure is a PlatformError saying what was being done. A
    // statement that may simply be sent again (a BEGIN, a read outside a transaction) is,
    // once, when the server had ended the session meanwhile (a restart, an idle timeout).
    // Reads run on the connection's own session; changes (on = the writer) on a second one,
    // so that a change commits when it is made, also while a read is still streaming.
    // With binaryResult the rows come in the server's binary form.
    Result run(const std::string& sql, const PgParams* params, const std::string& doing, bool retryable = false,
               PGconn* const* on = nullptr, bool binaryResult = false)
    {
        PGconn* const& conn = on ? *on : conn_;
        const bool outsideTransaction = !transactionOf(conn);
        try {
            return runOnce(sql, params, doing, conn, binaryResult);
        } catch (const PlatformError&) {
            if (!retryable || !outsideTransaction || PQstatus(conn) == CONNECTION_OK)
                throw;
        }
        return runOnce(sql, params, doing, conn, binaryResult);
    }

    // A change of rows, in the writer's transaction.
    Result change(const std::string& sql, const PgParams* params, const std::string& doing)
    {
        return run(sql, params, doing, false, &writer());
    }

    Result runOnce(const std::string& sql, const PgParams* params, const std::string& doing, PGconn* conn,
                   bool binaryResult)
    {
        if (conn == conn_)
            settleFetch();
        reconnectIfLost(conn);
        std::vector<const char*> values;
        std::vector<int> lengths;
        if (params)
            for (int i = 0; i < params->count(); ++i) {
                const auto index = static_cast<std::size_t>(i);
                values.push_back(params->isNull[index] ? nullptr : params->values[index].data());
                lengths.push_back(static_cast<int>(params->values[index].size()));
            }
        Result result(PQexecParams(conn, sql.c_str(), params ? params->count() : 0, nullptr,
                                   values.empty() ? nullptr : values.data(), lengths.empty() ? nullptr : lengths.data(),
                                   params && params->count() ? params->binary.data() : nullptr,
                                   binaryResult ? 1 : 0));
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return result;
        throw PlatformError(describeFailure(result.get(), doing, conn));
    }

    // Reading through a server cursor needs a transaction; the last reader or writer to
    // finish ends it.
    void beginRead(const std::string& doing)
    {
        if (!inTransaction_) {
            run("BEGIN", nullptr, doing, true);
            inTransaction_ = true;
        }
        ++readers_;
    }

    void endRead()
    {
        if (readers_ > 0)
            --readers_;
        finishIfIdle();
    }

    void beginWrite(const std::string& doing)
    {
        PGconn*& conn = writer();
        if (!writing_) {
            run("BEGIN", nullptr, doing, true, &conn);
            writing_ = true;
        }
        ++writers_;
    }

    void endWrite(bool commit, const std::string& doing)
    {
        if (writers_ > 0)
            --writers_;
        if (!commit) {
            if (writing_ && writer_ && PQstatus(writer_) == CONNECTION_OK)
                PQclear(PQexec(writer_, "ROLLBACK"));
            writing_ = false;
            return;
        }
        if (writers_ == 0 && writing_) {
            writing_ = false;
            run("COMMIT", nullptr, doing, false, &writer_);
        }
    }

    // Asks for a cursor's next batch without waiting for it, so that the server makes it while
    // the client reads the batch before.
    void askFetch(PgCursor& cursor, int size)
    {
        settleFetch();
        const std::string sql = "FETCH FORWARD " + std::to_string(size) + " FROM " + cursor.cursorName;
        if (PQstatus(conn_) != CONNECTION_OK ||
            PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            return;  // the batch is then asked for when it is needed, and the failure told then
        fetching_ = &cursor;
        cursor.fetchAsked = true;
        cursor.fetchedSize = size;
    }

    // The batch asked for ahead, once it is there (nullptr when none was asked for).
    Result takeFetch(PgCursor& cursor, const std::string& doing, int& size)
    {
        if (fetching_ == &cursor)
            settleFetch();
        if (!cursor.fetchAsked)
            return nullptr;
        cursor.fetchAsked = false;
        size = cursor.fetchedSize;
        Result result = std::move(cursor.fetched);
        if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            throw PlatformError(describeFailure(result.get(), doing));
        return result;
    }

    // A cursor that closes drops what was asked for it.
    void forgetFetch(PgCursor& cursor)
    {
        if (fetching_ == &cursor)
            settleFetch();
        cursor.fetchAsked = false;
        cursor.fetched.reset();
    }

    // The reading session for a read's own thread until the storage needs it back (see
    // ConnectionBorrower); whoever had it gives it back first.
    PGconn* lendConnection(ConnectionBorrower& borrower)
    {
        settleFetch();
        borrower_ = &borrower;
        return conn_;
    }
    void connectionReturned(const ConnectionBorrower& borrower)
    {
        if (borrower_ == &borrower)
            borrower_ = nullptr;
    }

    // The message of a read that failed on the reading session.
    std::string readFailure(const PGresult* result, const std::string& doing)
    {
        settleFetch();
        return describeFailure(result, doing);
    }

    bool inTransaction() const { return inTransaction_; }
    bool lastReader() const { return readers_ == 1; }

    // Takes in what has arrived of the batch asked for ahead, without waiting: the server
    // only goes on making it while the connection's buffers have room.
    void pullFetch(const PgCursor& cursor)
    {
        if (fetching_ == &cursor)
            PQconsumeInput(conn_);  // a failure is told when the batch is taken
    }

    std::string nextCursorName() { return "tamsel_cursor_" + std::to_string(++cursorCounter_); }

    std::int64_t numberForKey(const PgRelation& relation, const std::string& key)
    {
        KeyNumbers& numbers = keyNumbers_[relation.localName];
        const auto [it, added] = numbers.numberOf.emplace(key, static_cast<std::int64_t>(numbers.keyOf.size()) + 1);
        if (added)
            numbers.keyOf.push_back(key);
        return it->second;
    }

    const std::string* keyForNumber(const PgRelation& relation, std::int64_t number)
    {
        const KeyNumbers& numbers = keyNumbers_[relation.localName];
        if (number < 1 || number > static_cast<std::int64_t>(numbers.keyOf.size()))
            return nullptr;
        return &numbers.keyOf[static_cast<std::size_t>(number - 1)];
    }

private:
    static const sqlite3_module& module();

    const PgRelation* find(const std::string& table) const
    {
        for (const auto& relation : relations_)
            if (equalsNoCase(relation->localName, table))
                return relation.get();
        return nullptr;
    }

    void applySessionSettings(PGconn*& conn)
    {
        Result settings(PQexec(conn, "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; "
                                      "SET bytea_output = 'hex'; SET extra_float_digits = 1; "
                                      "SET IntervalStyle = 'iso_8601'"));
        if (!settings || PQresultStatus(settings.get()) != PGRES_COMMAND_OK)
            throw PlatformError(describeFailure(settings.get(), "preparing the session", conn));
        if (!statementTimeout_.empty()) {
            PgParams params;
            params.addText(statementTimeout_);
            run("SELECT set_config('statement_timeout', $1, false)", &params, "setting the command timeout", false,
                &conn);
        }
        if (readOnly_)
            run("SET default_transaction_read_only = on", nullptr, "preparing the session", false, &conn);
    }

    bool transactionOf(const PGconn* conn) const { return conn == conn_ ? inTransaction_ : writing_; }
    void endTransactionOf(const PGconn* conn)
    {
        if (conn == conn_)
            inTransaction_ = false;
        else
            writing_ = false;
    }

    void reconnectIfLost(PGconn* conn)
    {
        if (PQstatus(conn) == CONNECTION_OK)
            return;
        endTransactionOf(conn);
        PQreset(conn);
        if (PQstatus(conn) != CONNECTION_OK)
            throw PlatformError("The connection to " + where_ + " is lost and cannot be made again (" +
                                firstLine(PQerrorMessage(conn)) + ").");
        applySessionSettings(conn == conn_ ? conn_ : writer_);
    }

    // The session that writes changes, made at the first change.
    PGconn*& writer()
    {
        if (writer_)
            return writer_;
        std::vector<const char*> keys, values;
        for (const auto& [key, value] : keywords_) {
            keys.push_back(key.c_str());
            values.push_back(value.c_str());
        }
        keys.push_back("fallback_application_name");
        values.push_back("tamsel");
        keys.push_back(nullptr);
        values.push_back(nullptr);
        PGconn* conn = PQconnectdbParams(keys.data(), values.data(), expand_ ? 1 : 0);
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            const std::string message = firstLine(conn ? PQerrorMessage(conn) : "out of memory");
            PQfinish(conn);
            throw PlatformError("Cannot connect to " + where_ + " for the change (" + message + ").");
        }
        writer_ = conn;
        try {
            applySessionSettings(writer_);
        } catch (...) {
            PQfinish(writer_);
            writer_ = nullptr;
            throw;
        }
        return writer_;
    }

    std::string describeFailure(const PGresult* result, const std::string& doing, PGconn* conn = nullptr)
    {
        if (!conn)
            conn = conn_;
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const std::string sqlState = state ? state : "";
        const std::string message = firstLine(primary ? primary : PQerrorMessage(conn));
        const bool lost = PQstatus(conn) != CONNECTION_OK || sqlState.starts_with("08") || sqlState == "57P01" ||
                          sqlState == "57P02" || sqlState == "57P03";
        if (lost) {
            endTransactionOf(conn);
            return "The connection to " + where_ + " was lost while " + doing + " (" + message +
                   "); the data was left as it was.";
        }
        if (sqlState == "57014")
            return "The PostgreSQL server cancelled " + doing + ": it ran longer than the command timeout allows (" +
                   message + ").";
        if (sqlState.starts_with("23"))
            return "The PostgreSQL server refused " + doing + ": " + message + ".";
        if (sqlState == "42501")
            return "The PostgreSQL server refused " + doing + ": the login has no permission (" + message + ").";
        if (sqlState == "25006")
            return "The connection to " + where_ + " can only read; " + doing + " was refused.";
        return "The PostgreSQL server reported an error while " + doing + ": " + message + ".";
    }

    // Takes the result of a batch asked for ahead off the connection, to its cursor, before
    // anything else is sent.
    void settleFetch()
    {
        if (ConnectionBorrower* borrower = std::exchange(borrower_, nullptr))
            borrower->giveBack();
        if (!fetching_)
            return;
        PgCursor* cursor = fetching_;
        fetching_ = nullptr;
        Result first;
        while (PGresult* raw = PQgetResult(conn_)) {
            if (!first)
                first.reset(raw);
            else
                PQclear(raw);
        }
        cursor->fetched = std::move(first);
    }

    void finishIfIdle()
    {
        settleFetch();
        if (readers_ == 0 && inTransaction_) {
            inTransaction_ = false;
            if (PQstatus(conn_) == CONNECTION_OK)
                PQclear(PQexec(conn_, "COMMIT"));  // a transaction that only read
        }
    }

    void loadCatalog()
    {
        Result result = run(kCatalogQuery, nullptr, "listing the tables");
        std::vector<std::shared_ptr<PgRelation>> relations;
        std::shared_ptr<PgRelation> current;
        std::vector<std::pair<int, std::size_t>> keyPositions;
        const auto finish = [&]() {
            if (!current)
                return;
            std::sort(keyPositions.begin(), keyPositions.end());
            for (const auto& [position, column] : keyPositions)
                current->key.push_back(column);
            keyPositions.clear();
            if (current->key.size() == 1 && current->columns[current->key[0]].form == Form::Integer &&
                current->columns[current->key[0]].typeName != "oid")
                current->keyKind = KeyKind::Integer;
            else if (!current->key.empty())
                current->keyKind = KeyKind::Mapped;
            relations.push_back(std::move(current));
        };
        const int rows = PQntuples(result.get());
        for (int r = 0; r < rows; ++r) {
            const auto text = [&](int column) { return std::string(PQgetvalue(result.get(), r, column)); };
            const auto flag = [&](int column) { return text(column) == "t"; };
            const std::string schema = text(0), name = text(1);
            if (!current || current->schema != schema || current->name != name) {
                finish();
                current = std::make_shared<PgRelation>();
                current->schema = schema;
                current->name = name;
                current->localName = flag(3) ? name : schema + "." + name;
                const std::string kind = text(2);
                current->kind = kind == "v" || kind == "m" ? "VIEW" : "TABLE";
                current->privileged = flag(4);
                current->qualified = quote(schema) + "." + quote(name);
            }
            PgColumn column;
            column.name = text(5);
            column.typeName = text(6);
            column.form = serverFormOf(column.typeName);
            int typmod = -1;
            const std::string modText = text(7);
            std::from_chars(modText.data(), modText.data() + modText.size(), typmod);
            column.info = adoColumn(column.typeName, typmod);
            column.info.name = column.name;
            column.info.ordinal = static_cast<int>(current->columns.size()) + 1;
            column.info.nullable = !flag(8);
            column.hasDefault = flag(9) || flag(10);
            column.neverWritten = flag(10) || flag(11) || flag(12);
            column.info.autoIncrement = column.neverWritten;
            const std::string quoted = quote(column.name);
            std::string selected = quoted;
            if (column.typeName == "money")
                selected += "::numeric";  // the server's money text follows its locale
            else if (column.typeName == "timestamptz")
                selected += "::timestamp";  // in the session's time zone
            current->selectList += (current->columns.empty() ? "" : ", ") + selected;
            column.binary = binaryFormOf(column.typeName);
            if (!sentAsItsOwnBinary(column.typeName))
                selected += "::text";
            current->binarySelectList += (current->columns.empty() ? "" : ", ") + selected;
            current->quotedColumns.push_back(quoted);
            int keyPosition = 0;
            const std::string keyText = text(13);
            std::from_chars(keyText.data(), keyText.data() + keyText.size(), keyPosition);
            if (keyPosition > 0)
                keyPositions.emplace_back(keyPosition, current->columns.size());
            current->columns.push_back(std::move(column));
        }
        finish();

        // The provider reaches each table as "[name]": a name with "]" cannot be reached, and
        // SQLite's names ignore letter case, so of two names differing only so the first is kept.
        for (const std::string& old : created_)
            execute(db_, "DROP TABLE IF EXISTS " + sqliteQuoted(old), path_);
        created_.clear();
        relations_.clear();
        for (auto& relation : relations) {
            if (relation->localName.find(']') != std::string::npos || find(relation->localName))
                continue;
            relations_.push_back(relation);
            pending_ = relation;
            const std::string sql = "CREATE VIRTUAL TABLE main." + sqliteQuoted(relation->localName) + " USING tamsel_pg";
            char* error = nullptr;
            const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
            pending_.reset();
            if (rc != SQLITE_OK) {
                const std::string message = error ? error : sqlite3_errstr(rc);
                sqlite3_free(error);
                throw PlatformError("The table '" + relation->localName + "' of " + where_ +
                                    " cannot be presented: " + message + ".");
            }
            created_.push_back(relation->localName);
        }
    }

    std::int64_t copyRows(const std::string& name, const std::string& columnList, const CopiedTable& table,
                          TableRows& rows, const std::string& doing)
    {
        Result started(PQexec(conn_, ("COPY " + name + " (" + columnList + ") FROM STDIN").c_str()));
        if (!started || PQresultStatus(started.get()) != PGRES_COPY_IN)
            throw PlatformError(describeFailure(started.get(), doing));
        std::string buffer;
        std::int64_t copied = 0;
        const auto send = [&]() {
            if (PQputCopyData(conn_, buffer.data(), static_cast<int>(buffer.size())) != 1)
                throw PlatformError(describeFailure(nullptr, doing));
            buffer.clear();
        };
        const int count = rows.columnCount();
        std::string failure;
        try {
            while (rows.next()) {
                for (int i = 0; i < count; ++i) {
                    if (i)
                        buffer += '\t';
                    appendCopyValue(buffer, rows.value(i), table.columns[static_cast<std::size_t>(i)].type);
                }
                buffer += '\n';
                ++copied;
                if (buffer.size() >= (1 << 18))
                    send();
            }
            if (!buffer.empty())
                send();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // A failure while reading the source ends the copy with it, so the server drops it all.
        PQputCopyEnd(conn_, failure.empty() ? nullptr : "the source of the copy failed");
        std::string serverFailure;
        while (PGresult* raw = PQgetResult(conn_)) {
            Result result(raw);
            if (PQresultStatus(raw) != PGRES_COMMAND_OK && serverFailure.empty())
                serverFailure = describeFailure(raw, doing);
        }
        if (!failure.empty())
            throw PlatformError(failure);
        if (!serverFailure.empty())
            throw PlatformError(serverFailure);
        return copied;
    }

    static std::string sqliteQuoted(const std::string& name)
    {
        std::string out = "\"";
        for (char c : name) {
            if (c == '"')
                out += '"';
            out += c;
        }
        return out + "\"";
    }

    friend int pgConnect(sqlite3*, void*, int, const char* const*, sqlite3_vtab**, char**);

    PGconn* conn_;
    PGconn* writer_ = nullptr;
    std::vector<std::pair<std::string, std::string>> keywords_;  // to open the writer's session
    bool expand_;
    sqlite3* db_ = nullptr;
    bool readOnly_;
    int fetchSize_;
    std::string statementTimeout_;
    std::string path_;
    std::string where_;
    std::vector<std::shared_ptr<PgRelation>> relations_;
    std::shared_ptr<PgRelation> pending_;  // the relation the virtual table being made presents
    std::vector<std::string> created_;
    std::map<std::string, KeyNumbers> keyNumbers_;
    bool inTransaction_ = false;  // on the reading session
    bool writing_ = false;        // on the writer's session
    int readers_ = 0;
    int writers_ = 0;
    std::uint64_t cursorCounter_ = 0;
    PgCursor* fetching_ = nullptr;  // the cursor whose next batch is on its way
    ConnectionBorrower* borrower_ = nullptr;  // the read whose thread has the reading session
};

// ---- values ------------------------------------------------------------------------------

void setColumnResult(sqlite3_context* context, const PgColumn& column, const char* text, int length)
{
    std::string scratch;
    const StorageValue value = serverValue(column.form, std::string_view(text, static_cast<std::size_t>(length)), scratch);
    switch (value.kind) {
    case StorageValue::Kind::Integer: sqlite3_result_int64(context, value.integer); return;
    case StorageValue::Kind::Real: sqlite3_result_double(context, value.real); return;
    case StorageValue::Kind::Blob:
        sqlite3_result_blob64(context, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT);
        return;
    case StorageValue::Kind::Text:
        sqlite3_result_text64(context, value.bytes.data(), value.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    case StorageValue::Kind::Null: sqlite3_result_null(context); return;
    }
}

// An SQLite value as the parameter the server reads for the column.
void addParameter(PgParams& params, const PgColumn& column, sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        params.addNull();
        return;
    case SQLITE_INTEGER: {
        const std::int64_t number = sqlite3_value_int64(value);
        if (column.form == Form::Boolean)
            params.addText(number ? "true" : "false");
        else if (column.form == Form::Date)
            params.addText(storageDateText(secondsFromStorageNumber(static_cast<double>(number))));
        else
            params.addText(integerText(number));
        return;
    }
    case SQLITE_FLOAT: {
        const double number = sqlite3_value_double(value);
        if (column.form == Form::Boolean)
            params.addText(number != 0 ? "true" : "false");
        else if (column.form == Form::Date && std::isfinite(number))
            params.addText(storageDateText(secondsFromStorageNumber(number)));
        else
            params.addText(shortestReal(number));
        return;
    }
    default: {
        const auto* bytes = static_cast<const char*>(
            sqlite3_value_type(value) == SQLITE_BLOB ? sqlite3_value_blob(value) : sqlite3_value_text(value));
        const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
        params.addText(std::string(bytes ? bytes : "", bytes ? size : 0), column.form == Form::Bytea);
        return;
    }
    }
}

// Whether a pushed-down equality could be read by the server for the column without an
// error; others are left to SQLite alone.
bool comparableOnServer(const PgColumn& column, sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    switch (column.form) {
    case Form::Integer:
    case Form::Real:
    case Form::Decimal:
    case Form::Boolean: return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    case Form::Text: return type == SQLITE_TEXT && column.typeName != "bpchar";
    case Form::Date: return type == SQLITE_TEXT && parseStorageDate(reinterpret_cast<const char*>(sqlite3_value_text(value)));
    case Form::Bytea: return type == SQLITE_BLOB;
    case Form::Uuid: return false;
    }
    return false;
}

// The key's values of a row, as one text: each value's length, ':', the value.
std::string keyText(const PgRelation& relation, const PGresult* result, int row)
{
    std::string key;
    for (const std::size_t column : relation.key) {
        const int c = static_cast<int>(column);
        const int length = PQgetlength(result, row, c);
        key += std::to_string(length) + ":";
        key.append(PQgetvalue(result, row, c), static_cast<std::size_t>(length));
    }
    return key;
}

std::vector<std::string> keyValues(const std::string& key)
{
    std::vector<std::string> values;
    std::size_t at = 0;
    while (at < key.size()) {
        const std::size_t colon = key.find(':', at);
        std::size_t length = 0;
        std::from_chars(key.data() + at, key.data() + colon, length);
        values.push_back(key.substr(colon + 1, length));
        at = colon + 1 + length;
    }
    return values;
}

// "WHERE k1 = $n AND ..." for the row with this rowid, its values added to params; false
// when no row of the table has the rowid.
bool keyCondition(PostgresStorage& storage, const PgRelation& relation, std::int64_t rowId, PgParams& params,
                  std::string& condition)
{
    std::vector<std::string> values;
    if (relation.keyKind == KeyKind::Integer) {
        values.push_back(integerText(rowId));
    } else if (relation.keyKind == KeyKind::Mapped) {
        const std::string* key = storage.keyForNumber(relation, rowId);
        if (!key)
            return false;
        values = keyValues(*key);
    } else {
        return false;
    }
    condition = " WHERE ";
    for (std::size_t i = 0; i < relation.key.size(); ++i) {
        params.addText(values[i]);
        condition += (i ? " AND " : "") + relation.quotedColumns[relation.key[i]] + " = $" +
                     std::to_string(params.count());
    }
    return true;
}

// ---- the virtual table module ----------------------------------------------------------

int fail(sqlite3_vtab* vtab, const std::string& message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.c_str());
    return SQLITE_ERROR;
}

int pgConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** error)
{
    auto* storage = static_cast<PostgresStorage*>(aux);
    if (!storage->pending_) {
        *error = sqlite3_mprintf("a server table is presented only by its connection");
        return SQLITE_ERROR;
    }
    std::string schema = "CREATE TABLE x(";
    const PgRelation& relation = *storage->pending_;
    for (std::size_t i = 0; i < relation.columns.size(); ++i) {
        const PgColumn& column = relation.columns[i];
        schema += (i ? ", " : "") + PostgresStorage::sqliteQuoted(column.name) + " " +
                  declaredTypeForAdoType(column.info.type, column.info.maxLength);
    }
    schema += ")";
    const int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    auto* vtab = new PgVtab;
    vtab->storage = storage;
    vtab->relation = storage->pending_;
    *out = &vtab->base;
    return SQLITE_OK;
}

int pgDisconnect(sqlite3_vtab* base)
{
    delete reinterpret_cast<PgVtab*>(base);
    return SQLITE_OK;
}

// idxNum 1: the row with a rowid (argument 1). idxNum 2: rows whose columns, listed in
// idxStr, equal the arguments (SQLite checks them again). idxNum 0: every row.
int pgBestIndex(sqlite3_vtab* base, sqlite3_index_info* info)
{
    const auto* vtab = reinterpret_cast<PgVtab*>(base);
    const bool keyed = vtab->relation->keyKind != KeyKind::None;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (keyed && constraint.usable && constraint.iColumn == -1 && constraint.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            info->idxNum = 1;
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            return SQLITE_OK;
        }
    }
    std::string columns;
    int arguments = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (constraint.usable && constraint.iColumn >= 0 && constraint.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            columns += (arguments ? "," : "") + std::to_string(constraint.iColumn);
            info->aConstraintUsage[i].argvIndex = ++arguments;
            info->aConstraintUsage[i].omit = 0;
        }
    }
    if (arguments) {
        info->idxNum = 2;
        info->idxStr = sqlite3_mprintf("%s", columns.c_str());
        info->needToFreeIdxStr = 1;
        info->estimatedCost = 1000;
        info->estimatedRows = 10;
    } else {
        info->idxNum = 0;
        info->estimatedCost = 1e6;
        info->estimatedRows = 1000000;
    }
    return SQLITE_OK;
}

int pgOpen(sqlite3_vtab* base, sqlite3_vtab_cursor** out)
{
    auto* cursor = new PgCursor;
    const auto* vtab = reinterpret_cast<PgVtab*>(base);
    cursor->storage = vtab->storage;
    cursor->relation = vtab->relation;
    *out = &cursor->base;
    return SQLITE_OK;
}

void closeServerCursor(PgCursor& cursor)
{
    if (!cursor.serverCursor)
        return;
    cursor.serverCursor = false;
    PostgresStorage& storage = *cursor.storage;
    storage.forgetFetch(cursor);
    // The transaction's end closes it when this is the last reader; a lost connection took it along.
    if (storage.inTransaction() && !storage.lastReader()) {
        try {
            storage.run("CLOSE " + cursor.cursorName, nullptr, "closing a read");
        } catch (const PlatformError&) {
        }
    }
    storage.endRead();
}

int pgClose(sqlite3_vtab_cursor* base)
{
    auto* cursor = reinterpret_cast<PgCursor*>(base);
    closeServerCursor(*cursor);
    delete cursor;
    return SQLITE_OK;
}

std::string readingWhat(const PgRelation& relation) { return "reading the table '" + relation.localName + "'"; }

void fetchBatch(PgCursor& cursor)
{
    PostgresStorage& storage = *cursor.storage;
    // A small first batch (two screens of the largest display) shows the first rows at once;
    // later ones are larger.
    int size = cursor.sequence == 0 ? std::min(500, storage.fetchSize()) : storage.fetchSize();
    const std::string doing = readingWhat(*cursor.relation);
    Result batch = storage.takeFetch(cursor, doing, size);
    if (!batch)
        batch = storage.run("FETCH FORWARD " + std::to_string(size) + " FROM " + cursor.cursorName, nullptr, doing);
    cursor.batch = std::move(batch);
    cursor.rows = PQntuples(cursor.batch.get());
    cursor.row = 0;
    cursor.exhausted = cursor.rows < size;
    if (!cursor.exhausted)
        storage.askFetch(cursor, storage.fetchSize());
}

std::string selectOf(const PgRelation& relation)
{
    return "SELECT " + relation.selectList + " FROM " + relation.qualified;
}

// Opens a server cursor over the relation's rows (those the condition keeps) and fetches the
// first batch.
void openServerCursor(PgCursor& cursor, const std::string& condition, const PgParams& params)
{
    PostgresStorage& storage = *cursor.storage;
    const PgRelation& relation = *cursor.relation;
    storage.beginRead(readingWhat(relation));
    cursor.cursorName = storage.nextCursorName();
    cursor.serverCursor = true;
    storage.run("DECLARE " + cursor.cursorName + " NO SCROLL CURSOR FOR " + selectOf(relation) + condition, &params,
                readingWhat(relation));
    fetchBatch(cursor);
}

// The rowid of the row the cursor stands on (see KeyKind).
std::int64_t rowIdOf(const PgCursor& cursor)
{
    const PgRelation& relation = *cursor.relation;
    switch (relation.keyKind) {
    case KeyKind::Integer: {
        const int column = static_cast<int>(relation.key[0]);
        const char* text = PQgetvalue(cursor.batch.get(), cursor.row, column);
        std::int64_t value = 0;
        std::from_chars(text, text + PQgetlength(cursor.batch.get(), cursor.row, column), value);
        return value;
    }
    case KeyKind::Mapped:
        return cursor.storage->numberForKey(relation, keyText(relation, cursor.batch.get(), cursor.row));
    case KeyKind::None:
        return cursor.sequence + 1;
    }
    return 0;
}

int pgFilter(sqlite3_vtab_cursor* base, int idxNum, const char* idxStr, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<PgCursor*>(base);
    PostgresStorage& storage = *cursor->storage;
    const PgRelation& relation = *cursor->relation;
    try {
        closeServerCursor(*cursor);
        cursor->batch.reset();
        cursor->rows = cursor->row = 0;
        cursor->sequence = 0;
        cursor->exhausted = true;
        if (idxNum == 1) {
            if (argc < 1 || sqlite3_value_type(argv[0]) != SQLITE_INTEGER)
                return SQLITE_OK;
            PgParams params;
            std::string condition;
            if (!keyCondition(storage, relation, sqlite3_value_int64(argv[0]), params, condition))
                return SQLITE_OK;
            cursor->batch = storage.run(selectOf(relation) + condition, &params, readingWhat(relation), true);
            cursor->rows = PQntuples(cursor->batch.get());
            return SQLITE_OK;
        }
        PgParams params;
        std::string condition;
        if (idxNum == 2 && idxStr) {
            std::string_view list(idxStr);
            for (int i = 0; i < argc && !list.empty(); ++i) {
                const std::size_t comma = list.find(',');
                std::size_t column = 0;
                std::from_chars(list.data(), list.data() + std::min(comma, list.size()), column);
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
                if (column >= relation.columns.size() || !comparableOnServer(relation.columns[column], argv[i]))
                    continue;
                addParameter(params, relation.columns[column], argv[i]);
                condition += (condition.empty() ? " WHERE " : " AND ") + relation.quotedColumns[column] + " = $" +
                             std::to_string(params.count());
            }
        }
        openServerCursor(*cursor, condition, params);
        return SQLITE_OK;
    } catch (const PlatformError& error) {
        return fail(base->pVtab, error.what());
    }
}

// Every few rows read, what has come of the next batch is taken in.
void pullNow(const PgCursor& cursor)
{
    if ((cursor.row & 255) == 0)
        cursor.storage->pullFetch(cursor);
}

int pgNext(sqlite3_vtab_cursor* base)
{
    auto* cursor = reinterpret_cast<PgCursor*>(base);
    ++cursor->sequence;
    if (++cursor->row < cursor->rows || cursor->exhausted || !cursor->serverCursor) {
        pullNow(*cursor);
        return SQLITE_OK;
    }
    try {
        fetchBatch(*cursor);
    } catch (const PlatformError& error) {
        cursor->rows = cursor->row = 0;
        cursor->exhausted = true;
        return fail(base->pVtab, error.what());
    }
    return SQLITE_OK;
}

int pgEof(sqlite3_vtab_cursor* base)
{
    const auto* cursor = reinterpret_cast<PgCursor*>(base);
    return cursor->row >= cursor->rows;
}

int pgColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    const auto* cursor = reinterpret_cast<PgCursor*>(base);
    // An UPDATE that leaves the column as it is asks for no value, and so never writes it.
    if (sqlite3_vtab_nochange(context))
        return SQLITE_OK;
    const PGresult* batch = cursor->batch.get();
    if (PQgetisnull(batch, cursor->row, column)) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    setColumnResult(context, cursor->relation->columns[static_cast<std::size_t>(column)],
                    PQgetvalue(batch, cursor->row, column), PQgetlength(batch, cursor->row, column));
    return SQLITE_OK;
}

int pgRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowId)
{
    *rowId = rowIdOf(*reinterpret_cast<const PgCursor*>(base));
    return SQLITE_OK;
}

std::string changingWhat(const PgRelation& relation) { return "the change to the table '" + relation.localName + "'"; }

int pgUpdate(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* rowId)
{
    auto* vtab = reinterpret_cast<PgVtab*>(base);
    PostgresStorage& storage = *vtab->storage;
    const PgRelation& relation = *vtab->relation;
    if (!storage.writable(relation)) {
        const char* why = relation.kind != "TABLE"          ? "it is a view"
                          : relation.keyKind == KeyKind::None ? "it has no primary key"
                                                              : "the connection or the login may only read it";
        return fail(base, "The table '" + relation.localName + "' of " + storage.where() + " cannot be changed: " +
                              why + ".");
    }
    try {
        PgParams params;
        if (argc == 1 || sqlite3_value_type(argv[0]) != SQLITE_NULL) {
            const std::int64_t old = sqlite3_value_int64(argv[0]);
            std::string sql;
            if (argc == 1) {
                sql = "DELETE FROM " + relation.qualified;
            } else {
                if (sqlite3_value_int64(argv[1]) != old)
                    return fail(base, "The rowid of a row of the table '" + relation.localName +
                                          "' cannot be changed; change its key instead.");
                std::string assignments;
                for (std::size_t i = 0; i < relation.columns.size(); ++i) {
                    sqlite3_value* value = argv[i + 2];
                    if (sqlite3_value_nochange(value) || relation.columns[i].neverWritten)
                        continue;
                    addParameter(params, relation.columns[i], value);
                    assignments += (assignments.empty() ? "" : ", ") + relation.quotedColumns[i] + " = $" +
                                   std::to_string(params.count());
                }
                if (assignments.empty())
                    return SQLITE_OK;
                sql = "UPDATE " + relation.qualified + " SET " + assignments;
            }
            std::string condition;
            if (!keyCondition(storage, relation, old, params, condition))
                return fail(base, "The row is not in the table '" + relation.localName + "'.");
            Result result = storage.change(sql + condition, &params, changingWhat(relation));
            if (std::strcmp(PQcmdTuples(result.get()), "0") == 0)
                return fail(base, "The row was not found in the table '" + relation.localName + "' of " +
                                      storage.where() + "; another user may have changed its key or deleted it.");
            return SQLITE_OK;
        }
        std::string names, placeholders;
        for (std::size_t i = 0; i < relation.columns.size(); ++i) {
            sqlite3_value* value = argv[i + 2];
            const PgColumn& column = relation.columns[i];
            if (column.neverWritten && sqlite3_value_type(value) == SQLITE_NULL)
                continue;
            if (column.hasDefault && sqlite3_value_type(value) == SQLITE_NULL)
                continue;  // the server's default, as a new record of a form gets it
            addParameter(params, column, value);
            names += (names.empty() ? "" : ", ") + relation.quotedColumns[i];
            placeholders += (placeholders.empty() ? "$" : ", $") + std::to_string(params.count());
        }
        std::string returning;
        for (const std::size_t k : relation.key)
            returning += (returning.empty() ? "" : ", ") + relation.quotedColumns[k];
        const std::string sql = "INSERT INTO " + relation.qualified +
                                (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + placeholders + ")") +
                                " RETURNING " + returning;
        Result result = storage.change(sql, &params, "adding a row to the table '" + relation.localName + "'");
        if (PQntuples(result.get()) != 1)
            return fail(base, "The server added no row to the table '" + relation.localName + "'.");
        if (relation.keyKind == KeyKind::Integer) {
            const char* text = PQgetvalue(result.get(), 0, 0);
            std::int64_t value = 0;
            std::from_chars(text, text + std::strlen(text), value);
            *rowId = value;
        } else {
            std::string key;
            for (std::size_t i = 0; i < relation.key.size(); ++i) {
                const int length = PQgetlength(result.get(), 0, static_cast<int>(i));
                key += std::to_string(length) + ":";
                key.append(PQgetvalue(result.get(), 0, static_cast<int>(i)), static_cast<std::size_t>(length));
            }
            *rowId = storage.numberForKey(relation, key);
        }
        return SQLITE_OK;
    } catch (const PlatformError& error) {
        return fail(base, error.what());
    }
}

int pgBegin(sqlite3_vtab* base)
{
    auto* vtab = reinterpret_cast<PgVtab*>(base);
    if (vtab->writing)
        return SQLITE_OK;
    try {
        vtab->storage->beginWrite(changingWhat(*vtab->relation));
        vtab->writing = true;
        return SQLITE_OK;
    } catch (const PlatformError& error) {
        return fail(base, error.what());
    }
}

// The server's commit comes in xSync, where a failure still makes the statement fail.
int pgSync(sqlite3_vtab* base)
{
    auto* vtab = reinterpret_cast<PgVtab*>(base);
    if (!vtab->writing)
        return SQLITE_OK;
    vtab->writing = false;
    try {
        vtab->storage->endWrite(true, changingWhat(*vtab->relation));
        return SQLITE_OK;
    } catch (const PlatformError& error) {
        return fail(base, error.what());
    }
}

int pgCommit(sqlite3_vtab* base) { return pgSync(base); }

int pgRollback(sqlite3_vtab* base)
{
    auto* vtab = reinterpret_cast<PgVtab*>(base);
    if (!vtab->writing)
        return SQLITE_OK;  // committed already, or never begun
    vtab->writing = false;
    vtab->storage->endWrite(false, changingWhat(*vtab->relation));
    return SQLITE_OK;
}

// Rows of a batch decoded into the storage seam's values, one run of bytes: per row its rowid
// item (an Integer, or for a key numbered by the storage the key's Text), then per column a
// kind byte and the value (8 bytes for numbers, a 4-byte length and the bytes for texts), or
// for a date or timestamp of the binary form that has a day number, kServerTimeItem, the
// server's value (8 bytes) and the day number (8 bytes).
// Rows asked for in the snapshot's encoding come as such instead: per row its length (4
// bytes), its rowid (8 bytes) and the encoded row.
struct DecodedRows {
    std::unique_ptr<char[]> bytes;  // not cleared first: what is not written is never touched
    std::size_t size = 0;
    int rows = 0;
    bool encoded = false;

    const char* begin() const { return bytes.get(); }
    const char* end() const { return bytes.get() + size; }
};

void putItem(char*& out, const StorageValue& value)
{
    *out++ = static_cast<char>(value.kind);
    switch (value.kind) {
    case StorageValue::Kind::Null: return;
    case StorageValue::Kind::Integer:
        std::memcpy(out, &value.integer, 8);
        out += 8;
        return;
    case StorageValue::Kind::Real:
        std::memcpy(out, &value.real, 8);
        out += 8;
        return;
    case StorageValue::Kind::Text:
    case StorageValue::Kind::Blob: {
        const auto size = static_cast<std::uint32_t>(value.bytes.size());
        std::memcpy(out, &size, 4);
        if (size)
            std::memcpy(out + 4, value.bytes.data(), size);
        out += 4 + size;
        return;
    }
    }
}

constexpr char kServerTimeItem = 5;  // after the kinds of StorageValue

void putServerTimeItem(char*& out, std::int64_t value, double dayNumber)
{
    *out++ = kServerTimeItem;
    std::memcpy(out, &value, 8);
    std::memcpy(out + 8, &dayNumber, 8);
    out += 16;
}

// The item after the one at `at`.
const char* skipItem(const char* at)
{
    switch (*at++) {
    case static_cast<char>(StorageValue::Kind::Null): return at;
    case static_cast<char>(StorageValue::Kind::Integer):
    case static_cast<char>(StorageValue::Kind::Real): return at + 8;
    case kServerTimeItem: return at + 16;
    default: {
        std::uint32_t size = 0;
        std::memcpy(&size, at, 4);
        return at + 4 + size;
    }
    }
}

StorageValue readItem(const char*& at)
{
    StorageValue value;
    value.kind = static_cast<StorageValue::Kind>(*at++);
    switch (value.kind) {
    case StorageValue::Kind::Null: break;
    case StorageValue::Kind::Integer:
        std::memcpy(&value.integer, at, 8);
        at += 8;
        break;
    case StorageValue::Kind::Real:
        std::memcpy(&value.real, at, 8);
        at += 8;
        break;
    case StorageValue::Kind::Text:
    case StorageValue::Kind::Blob: {
        std::uint32_t size = 0;
        std::memcpy(&size, at, 4);
        value.bytes = std::string_view(at + 4, size);
        at += 4 + size;
        break;
    }
    }
    return value;
}

// What a reader of the rows asks them to be encoded for (see TableRows::encodeRowsFor).
struct RowEncoding {
    std::vector<AdoType> types;
    bool withRowId = false;
};

// Decodes a fetched batch of the relation's rows (binary: in the server's binary form, from
// the binary select list); sequence counts the rows read, the rowids of a table without a key.
// With an encoding (binary reads only), each row is encoded for it.
void decodeBatch(const PGresult* batch, const PgRelation& relation, bool binary, std::int64_t& sequence,
                 DecodedRows& out, const RowEncoding* encoding = nullptr)
{
    const int rows = PQntuples(batch);
    const int columns = static_cast<int>(relation.columns.size());
    // Room for the longest each value can become: its bytes and at most 9 more, or in the binary
    // form 12 for a number (an encoded one), 40 for a date (its text) and 45 for a uuid (its
    // text); a key's text takes its values again with their lengths. An encoded row takes at
    // most 23 bytes more than its values.
    std::vector<std::size_t> extra(static_cast<std::size_t>(columns), 9);
    if (binary)
        for (std::size_t c = 0; c < extra.size(); ++c)
            switch (relation.columns[c].binary) {
            case BinaryForm::Text:
            case BinaryForm::Bytea: break;
            case BinaryForm::Date:
            case BinaryForm::Timestamp: extra[c] = 40; break;
            case BinaryForm::Uuid: extra[c] = 45; break;
            default: extra[c] = 12; break;
            }
    std::size_t room = 0;
    for (int r = 0; r < rows; ++r) {
        room += 9 + (encoding ? 23 : 0);
        for (const std::size_t c : relation.key)
            if (relation.keyKind == KeyKind::Mapped)
                room += 24 + static_cast<std::size_t>(PQgetlength(batch, r, static_cast<int>(c)));
        for (int c = 0; c < columns; ++c)
            room += extra[static_cast<std::size_t>(c)] + static_cast<std::size_t>(PQgetlength(batch, r, c));
    }
    out.bytes = std::make_unique_for_overwrite<char[]>(room);
    out.rows = rows;
    out.encoded = encoding != nullptr;
    char* at = out.bytes.get();
    std::string scratch;
    std::string key;
    std::vector<std::string> scratches(encoding ? static_cast<std::size_t>(columns) : 0);
    std::vector<StorageValue> values(scratches.size());
    RowEncoder encoder;
    for (int r = 0; r < rows; ++r) {
        ++sequence;
        char* const rowStart = at;
        StorageValue rowId;
        rowId.kind = StorageValue::Kind::Integer;
        rowId.integer = sequence;
        if (relation.keyKind == KeyKind::Mapped) {
            key = keyText(relation, batch, r);
            rowId.kind = StorageValue::Kind::Text;
            rowId.bytes = key;
        }
        if (!encoding)
            putItem(at, rowId);
        for (int c = 0; c < columns; ++c) {
            const int length = PQgetlength(batch, r, c);
            const auto f = static_cast<std::size_t>(c);
            if (length == 0 && PQgetisnull(batch, r, c)) {
                if (encoding)
                    values[f] = {};
                else
                    *at++ = static_cast<char>(StorageValue::Kind::Null);
                continue;
            }
            const PgColumn& column = relation.columns[f];
            const std::string_view bytes(PQgetvalue(batch, r, c), static_cast<std::size_t>(length));
            // A date's day number is worked out here, off the thread that takes the rows in.
            if (binary)
                if (const auto time = serverTimeOf(column.binary, bytes)) {
                    if (encoding)
                        values[f] = StorageValue{StorageValue::Kind::Real, 0, time->dayNumber, {}};
                    else
                        putServerTimeItem(at, time->value, time->dayNumber);
                    continue;
                }
            std::string& valueScratch = encoding ? scratches[f] : scratch;
            const StorageValue value = binary ? binaryServerValue(column.binary, column.form, bytes, valueScratch)
                                              : serverValue(column.form, bytes, valueScratch);
            if (relation.keyKind == KeyKind::Integer && f == relation.key[0] && value.kind == StorageValue::Kind::Integer) {
                rowId.integer = value.integer;
                if (!encoding)
                    std::memcpy(rowStart + 1, &value.integer, 8);
            }
            if (encoding)
                values[f] = value;
            else
                putItem(at, value);
        }
        if (encoding) {
            encoder.clear(encoding->withRowId ? rowId.integer : 0);
            for (std::size_t f = 0; f < values.size(); ++f)
                encoder.add(typedValueOf(values[f], encoding->types[f]));
            const std::string_view row = encoder.bytes();
            const auto size = static_cast<std::uint32_t>(row.size());
            std::memcpy(at, &size, 4);
            std::memcpy(at + 4, &rowId.integer, 8);
            std::memcpy(at + 12, row.data(), row.size());
            at += 12 + row.size();
        }
    }
    out.size = static_cast<std::size_t>(at - out.bytes.get());
}

// The rows of a relation read whole by a server cursor of their own, in the binary form when
// their rowids need no key texts. After the first batch a thread of the read's own fetches and
// decodes the next ones while the reader takes in those before, some batches ahead: the
// server's rows are held once, as fetched, until decoded.
class ServerTableRows final : public TableRows, private ConnectionBorrower {
public:
    ServerTableRows(PostgresStorage& storage, std::shared_ptr<const PgRelation> relation)
        : binary_(relation->keyKind != KeyKind::Mapped)
    {
        cursor_.storage = &storage;
        cursor_.relation = std::move(relation);
        items_.resize(cursor_.relation->columns.size());
    }
    ~ServerTableRows() override
    {
        stopReading();
        cursor_.storage->connectionReturned(*this);
        closeServerCursor(cursor_);
    }
    ServerTableRows(const ServerTableRows&) = delete;
    ServerTableRows& operator=(const ServerTableRows&) = delete;

    void open()
    {
        PostgresStorage& storage = *cursor_.storage;
        const PgRelation& relation = *cursor_.relation;
        const std::string doing = readingWhat(relation);
        storage.beginRead(doing);
        cursor_.cursorName = storage.nextCursorName();
        cursor_.serverCursor = true;
        storage.run("DECLARE " + cursor_.cursorName + " NO SCROLL CURSOR FOR SELECT " +
                        (binary_ ? relation.binarySelectList : relation.selectList) + " FROM " + relation.qualified,
                    nullptr, doing);
        // A small first batch (two screens of the largest display) shows the first rows at once.
        const int first = std::min(500, storage.fetchSize());
        Result batch = storage.run("FETCH FORWARD " + std::to_string(first) + " FROM " + cursor_.cursorName, nullptr,
                                   doing, false, nullptr, binary_);
        decodeBatch(batch.get(), relation, binary_, sequence_, current_);
        more_ = current_.rows == first;
        if (more_)
            startReading();
    }

    int columnCount() const override { return static_cast<int>(items_.size()); }

    bool next() override
    {
        // The items of the row before are not read again once the batch is let go.
        std::fill(items_.begin(), items_.end(), nullptr);
        encodedRow_ = {};
        while (at_ == nullptr || at_ == current_.end()) {
            if (!takeBatch())
                return false;
        }
        if (current_.encoded) {
            std::uint32_t size = 0;
            std::memcpy(&size, at_, 4);
            std::memcpy(&rowId_, at_ + 4, 8);
            encodedRow_ = std::string_view(at_ + 12, size);
            at_ += 12 + size;
            return true;
        }
        const StorageValue rowId = readItem(at_);
        rowId_ = rowId.kind == StorageValue::Kind::Text
                     ? cursor_.storage->numberForKey(*cursor_.relation, std::string(rowId.bytes))
                     : rowId.integer;
        for (const char*& item : items_) {
            item = at_;
            at_ = skipItem(at_);
        }
        return true;
    }

    std::int64_t rowId() const override { return rowId_; }

    bool encodeRowsFor(const std::vector<AdoType>& types, bool withRowId) override
    {
        if (!binary_ || types.size() != items_.size())
            return false;  // a key numbered by the storage is numbered on the reader's thread
        const std::lock_guard lock(mutex_);
        encoding_ = std::make_shared<const RowEncoding>(RowEncoding{types, withRowId});
        return true;
    }

    std::string_view encodedRow() const override { return encodedRow_; }

    StorageValue value(int column) override
    {
        const char* item = items_[static_cast<std::size_t>(column)];
        if (!item)
            return {};
        if (*item != kServerTimeItem)
            return readItem(item);
        std::int64_t time = 0;
        std::memcpy(&time, item + 1, 8);
        timeText_.clear();
        if (cursor_.relation->columns[static_cast<std::size_t>(column)].binary == BinaryForm::Date)
            appendServerDateText(timeText_, static_cast<std::int32_t>(time));
        else
            appendServerTimestampText(timeText_, time);
        return StorageValue{StorageValue::Kind::Text, 0, 0, timeText_};
    }

    StorageValue valueWithDayNumbers(int column) override
    {
        const char* item = items_[static_cast<std::size_t>(column)];
        if (!item || *item != kServerTimeItem)
            return value(column);
        StorageValue dayNumber{StorageValue::Kind::Real, 0, 0, {}};
        std::memcpy(&dayNumber.real, item + 9, 8);
        return dayNumber;
    }

private:
    // The next decoded batch into current_; false when the rows are all read.
    bool takeBatch()
    {
        if (!started_) {
            started_ = true;
            at_ = current_.begin();
            return true;
        }
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!ready_.empty()) {
                current_ = std::move(ready_.front());
                ready_.pop_front();
                readyBytes_ -= current_.size;
                at_ = current_.begin();
                changed_.notify_all();
                return true;
            }
            if (working_) {
                changed_.wait(lock);
                continue;
            }
            if (failed_) {
                failed_ = false;
                more_ = false;
                Result batch = std::move(failedBatch_);
                const std::string failure = failure_;
                lock.unlock();  // the storage takes the session back, stopping the thread first
                current_ = {};
                at_ = nullptr;
                if (!failure.empty())
                    throw PlatformError("Reading the table '" + cursor_.relation->localName + "' failed: " + failure +
                                        ".");
                throw PlatformError(cursor_.storage->readFailure(batch.get(), readingWhat(*cursor_.relation)));
            }
            if (!more_)
                return false;
            lock.unlock();
            startReading();  // it had lent the session back meanwhile
            lock.lock();
        }
    }

    void startReading()
    {
        PGconn* conn = cursor_.storage->lendConnection(*this);
        {
            const std::lock_guard lock(mutex_);
            stopAsked_ = false;
            working_ = true;
        }
        try {
            worker_ = std::thread([this, conn] { fetchAhead(conn, true); });
        } catch (const std::system_error&) {
            fetchAhead(conn, false);  // no thread to be had: the batches ahead are read now
        }
    }

    void stopReading()
    {
        {
            const std::lock_guard lock(mutex_);
            stopAsked_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }

    void giveBack() override { stopReading(); }

    // On the read's thread (without one, on the reader's until the room ahead is full): fetches
    // and decodes batches while there is room ahead, the next batch asked for before the last
    // one is decoded, so that the server makes it meanwhile.
    void fetchAhead(PGconn* conn, bool onItsOwnThread)
    {
        const int size = cursor_.storage->fetchSize();
        const std::string sql = "FETCH FORWARD " + std::to_string(size) + " FROM " + cursor_.cursorName;
        const auto ask = [&] {
            return PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, binary_ ? 1 : 0) == 1;
        };
        bool asked = false;  // a batch is on its way: taken in before the thread stops
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!asked) {
                if (onItsOwnThread)
                    changed_.wait(lock, [&] { return stopAsked_ || roomAhead(); });
                if (stopAsked_ || !roomAhead())
                    break;
            }
            lock.unlock();
            Result batch;
            if (asked || ask()) {
                batch.reset(PQgetResult(conn));
                while (PGresult* extra = PQgetResult(conn))
                    PQclear(extra);
            }
            asked = false;
            const bool fetched = batch && PQresultStatus(batch.get()) == PGRES_TUPLES_OK;
            const bool last = !fetched || PQntuples(batch.get()) < size;
            if (!last) {
                lock.lock();
                const bool room = !stopAsked_ && roomAhead();
                lock.unlock();
                asked = room && ask();
            }
            DecodedRows rows;
            std::string failure;
            if (fetched) {
                lock.lock();
                const std::shared_ptr<const RowEncoding> encoding = encoding_;
                lock.unlock();
                try {
                    decodeBatch(batch.get(), *cursor_.relation, binary_, sequence_, rows, encoding.get());
                } catch (const std::exception& error) {
                    failure = error.what();
                }
                batch.reset();  // decoded: the server's rows are not held twice
            }
            lock.lock();
            if (!fetched || !failure.empty()) {
                failed_ = true;
                failedBatch_ = std::move(batch);
                failure_ = failure;
                if (asked) {
                    lock.unlock();
                    while (PGresult* extra = PQgetResult(conn))
                        PQclear(extra);
                    lock.lock();
                }
                break;
            }
            readyBytes_ += rows.size;
            ready_.push_back(std::move(rows));
            changed_.notify_all();
            if (last) {
                more_ = false;
                break;
            }
        }
        working_ = false;
        changed_.notify_all();
    }

    // Decoded rows waiting to be read: at most about this many bytes and batches (and the batch
    // on its way), enough for the server to go on while the reader takes in a block of rows.
    static constexpr std::size_t kAheadBytes = std::size_t{2} << 20;
    static constexpr std::size_t kAheadBatches = 8;
    bool roomAhead() const { return readyBytes_ < kAheadBytes && ready_.size() < kAheadBatches; }

    PgCursor cursor_;  // the server cursor's name and the read's place in the storage
    const bool binary_;
    std::vector<const char*> items_;  // the current row's value of each column, in current_
    std::string_view encodedRow_;     // or the current row, encoded
    std::string timeText_;            // the text of the last date value gave
    std::int64_t rowId_ = 0;
    DecodedRows current_;
    const char* at_ = nullptr;  // the next row in current_
    bool started_ = false;
    std::int64_t sequence_ = 0;  // rows decoded; only the read's thread changes it while it runs

    std::thread worker_;
    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    std::deque<DecodedRows> ready_;
    std::size_t readyBytes_ = 0;
    bool working_ = false;    // the thread runs and will bring a batch or stop
    bool stopAsked_ = false;
    bool more_ = false;       // the server cursor has rows not fetched yet
    bool failed_ = false;
    Result failedBatch_;      // the failed fetch's result (may be null)
    std::shared_ptr<const RowEncoding> encoding_;  // what batches decoded from now on are encoded for
    std::string failure_;     // a failure of the decoding
};

} // namespace

std::unique_ptr<TableRows> PostgresStorage::scanTable(const std::string& table)
{
    const auto found = std::find_if(relations_.begin(), relations_.end(),
                                    [&](const auto& relation) { return equalsNoCase(relation->localName, table); });
    if (found == relations_.end())
        return nullptr;
    auto rows = std::make_unique<ServerTableRows>(*this, *found);
    rows->open();
    return rows;
}

const sqlite3_module& PostgresStorage::module()
{
    static const sqlite3_module pgModule = [] {
        sqlite3_module m{};
        m.iVersion = 1;
        m.xCreate = pgConnect;
        m.xConnect = pgConnect;
        m.xBestIndex = pgBestIndex;
        m.xDisconnect = pgDisconnect;
        m.xDestroy = pgDisconnect;  // dropping the presentation leaves the server's table alone
        m.xOpen = pgOpen;
        m.xClose = pgClose;
        m.xFilter = pgFilter;
        m.xNext = pgNext;
        m.xEof = pgEof;
        m.xColumn = pgColumn;
        m.xRowid = pgRowid;
        m.xUpdate = pgUpdate;
        m.xBegin = pgBegin;
        m.xSync = pgSync;
        m.xCommit = pgCommit;
        m.xRollback = pgRollback;
        return m;
    }();
    return pgModule;
}

bool isPostgresStorage(const Storage& storage) { return dynamic_cast<const PostgresStorage*>(&storage) != nullptr; }

std::int64_t copyIntoPostgres(Storage& target, const CopiedTable& table, TableRows& rows)
{
    auto* server = dynamic_cast<PostgresStorage*>(&target);
    if (!server)
        throw PlatformError("The table '" + table.name + "' can be copied this way only into a PostgreSQL database.");
    return server->copyTable(table, rows);
}

// ---- connection strings ---------------------------------------------------------------

namespace {

// What the message of a failed connection says, from libpq's own text.
std::string connectFailure(PGconn* conn, const std::string& where, const std::string& user)
{
    const std::string message = firstLine(conn ? PQerrorMessage(conn) : "out of memory");
    std::string why;
    if (message.find("password authentication failed") != std::string::npos ||
        message.find("no password supplied") != std::string::npos ||
        message.find("authentication failed") != std::string::npos)
        why = "the server refused the login" + (user.empty() ? std::string() : " of the user '" + user + "'") +
              " (wrong user name or password)";
    else if (message.find("does not exist") != std::string::npos)
        why = "the server has no such database or user";
    else if (message.find("Connection refused") != std::string::npos ||
             message.find("No such file or directory") != std::string::npos)
        why = "no server answers there (is it running, and are the host and port right?)";
    else if (message.find("timeout expired") != std::string::npos)
        why = "the server did not answer in time";
    else
        why = "the connection failed";
    return "Cannot connect to " + where + ": " + why + " (" + message + ").";
}

std::unique_ptr<Storage> connect(const std::vector<std::pair<std::string, std::string>>& keywords, bool expand,
                                 const std::string& where, const std::string& user, bool readOnly, int fetchSize,
                                 const std::string& timeout)
{
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : keywords) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back("fallback_application_name");
    values.push_back("tamsel");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), expand ? 1 : 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const std::string message = connectFailure(conn, where, user);
        PQfinish(conn);
        throw PlatformError(message);
    }
    // Made first and prepared after, so that a failure while preparing closes the connection.
    auto storage = std::make_unique<PostgresStorage>(conn, keywords, expand, readOnly, fetchSize, timeout);
    storage->prepare();
    return storage;
}

} // namespace

std::unique_ptr<Storage> openPostgresStorage(const ConnectionSettings& settings, bool readOnly)
{
    const ServerSettings server = serverSettingsOf(settings, readOnly);
    return connect(server.keywords, false, server.where, server.user, server.readOnly, server.fetchSize,
                   server.statementTimeout);
}

std::unique_ptr<Storage> openPostgresStorage(const std::string& uri, bool readOnly)
{
    const std::string text(trim(uri));
    // The URI's own settings override the default timeout given before it.
    return connect({{"connect_timeout", "10"}, {"dbname", text}}, true,
                   "the PostgreSQL server of '" + uriWithoutPassword(text) + "'", std::string(), readOnly, 5000,
                   std::string());
}

} // namespace tamsel::data
