/*
 * Wraps SQLite's C interface in a Statement that owns one prepared statement, and turns result
 * codes into PlatformError sentences. A statement is prepared, bound and then stepped, and a
 * failure at any of these stages goes through throwSqliteError. That path first looks for a
 * refusal noted for the same connection on the same thread, and only then words SQLite's own code
 * and message. execute() runs SQL without a Statement but reports its failures by the same rules.
 */
#include "platform/data/SqliteSupport.h"

#include "platform/common/PlatformError.h"
#include "platform/data/SqlText.h"

#include <cctype>
#include <utility>

namespace tamsel::data {

Statement::Statement(sqlite3* db, const std::string& sql, const std::string& file) : db_(db), file_(file)
{
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK)
        throwSqliteError(db, rc, file);
    // SQLite reports success but gives no statement for text that holds only blanks or comments.
    if (!stmt_)
        throw PlatformError("The SQL text is empty; there is no statement to run on '" + file + "'.");
    // SQLite compiles only the first statement and points tail at the rest. "SELECT 1; -- done"
    // passes, since only a comment is left; "SELECT 1; SELECT 2" is refused, because its second
    // part would otherwise be dropped silently.
    if (tail && !skipLeadingSpaceAndComments(trim(std::string_view(tail))).empty() &&
        skipLeadingSpaceAndComments(trim(std::string_view(tail))) != ";") {
        // A destructor does not run for an object whose constructor throws, so the statement must
        // be finalized here.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw PlatformError("The SQL text holds more than one statement; run them one at a time (file '" + file +
                            "').");
    }
}

Statement::~Statement()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

// The source is left with a null handle, so only one of the two objects finalizes the statement.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_), file_(std::move(other.file_))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this test, assigning an object to itself would finalize the statement it is meant to
    // keep.
    if (this != &other) {
        if (stmt_)
            sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = other.db_;
        file_ = std::move(other.file_);
    }
    return *this;
}

void Statement::bind(int index, const SqlValue& value)
{
    // Parameter numbers start at 1. SQLITE_TRANSIENT makes SQLite copy text and bytes during the
    // call, so the value may be gone before step() runs.
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value))
        rc = sqlite3_bind_null(stmt_, index);
    else if (const auto* i = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(stmt_, index, *i);
    else if (const auto* d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(stmt_, index, *d);
    else if (const auto* s = std::get_if<std::string>(&value))
        rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else if (const auto* b = std::get_if<SqlBlob>(&value))
        rc = sqlite3_bind_blob64(stmt_, index, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throwSqliteError(db_, rc, file_);
}

void Statement::bindAll(const Parameters& parameters)
{
    // SQLite treats an unbound parameter as NULL without complaint, so a wrong number of values is
    // refused here.
    const int wanted = sqlite3_bind_parameter_count(stmt_);
    if (static_cast<int>(parameters.size()) != wanted)
        throw PlatformError("The SQL statement has " + std::to_string(wanted) + " parameter(s) but " +
                            std::to_string(parameters.size()) + " value(s) were given (file '" + file_ + "').");
    for (std::size_t i = 0; i < parameters.size(); ++i)
        bind(static_cast<int>(i + 1), parameters[i]);
}

bool Statement::step()
{
    // True means a row is ready to read and false means the statement has finished. Other codes
    // end in throwSqliteError, which does not return.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throwSqliteError(db_, rc, file_);
}

Statement tryPrepare(sqlite3* db, const std::string& sql, std::string& error)
{
    try {
        return Statement(db, sql, {});
    } catch (const PlatformError& failure) {
        // The caller gets SQLite's bare message, without the file wording added by
        // describeSqliteError, unless the failure was a noted refusal; then its sentence is passed
        // on.
        error = refusalFor(db, sqlite3_errcode(db)).empty() ? sqlite3_errmsg(db) : failure.what();
        return Statement();
    }
}

std::string describeSqliteError(int code, const std::string& message, const std::string& file)
{
    const std::string where = file.empty() ? std::string() : " (file '" + file + "')";
    const int primary = code & 0xff;
    // Gives what follows the prefix, or an empty string when the message starts differently: "no
    // such table: Orders" gives "Orders".
    auto after = [&](std::string_view prefix) -> std::string {
        return message.starts_with(prefix) ? message.substr(prefix.size()) : std::string();
    };
    // A storage's own virtual tables report whole sentences; they need no rewording.
    if (primary == SQLITE_ERROR && message.size() > 1 && message.back() == '.' &&
        std::isupper(static_cast<unsigned char>(message.front())))
        return message;
    // The tests on message text stand before those on codes because SQLite reports both missing
    // names under the general SQLITE_ERROR.
    if (std::string name = after("no such table: "); !name.empty())
        return "The table '" + name + "' does not exist in the file '" + file + "'.";
    if (std::string name = after("no such column: "); !name.empty())
        return "The field '" + name + "' does not exist" + where + ".";
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return "The file '" + file + "' is locked by another user or program; try again when it is free.";
    if (primary == SQLITE_READONLY)
        return "The file '" + file + "' can only be read; the change was not written.";
    if (primary == SQLITE_NOTADB)
        return "The file '" + file + "' is not a database file.";
    if (primary == SQLITE_CORRUPT)
        return "The database file '" + file + "' is damaged (" + message + ").";
    if (primary == SQLITE_CONSTRAINT)
        return "The change was refused by the file '" + file + "': " + message + ".";
    if (primary == SQLITE_FULL)
        return "The disk is full; the file '" + file + "' could not be written.";
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_AUTH)
        return "The file '" + file + "' cannot be opened (" + message + ").";
    if (primary == SQLITE_IOERR)
        return "The file '" + file + "' could not be read or written (" + message + ").";
    if (primary == SQLITE_ERROR && (message.find("syntax error") != std::string::npos ||
                                    message.find("incomplete input") != std::string::npos ||
                                    message.find("unrecognized token") != std::string::npos))
        return "The SQL statement is not correct: " + message + where + ".";
    return "The SQL statement failed: " + message + where + ".";
}

namespace {

// The last refusal noted on this thread; a newer one replaces it. db is only compared, never used
// to reach the connection.
struct Refusal {
    sqlite3* db = nullptr;
    std::string sentence;
};
thread_local Refusal lastRefusal;

} // namespace

void noteRefusal(sqlite3* db, std::string sentence)
{
    lastRefusal = Refusal{db, std::move(sentence)};
}

std::string refusalFor(sqlite3* db, int code)
{
    // A refused function call is reported as an ordinary error with SQLite's own words.
    const bool refused = (code & 0xff) == SQLITE_AUTH
        || ((code & 0xff) == SQLITE_ERROR && db && std::string_view(sqlite3_errmsg(db)).starts_with("not authorized"));
    // The sentence is not cleared after use. The tests on code and connection keep it from being
    // attached to an unrelated failure.
    return refused && db && lastRefusal.db == db ? lastRefusal.sentence : std::string();
}

std::string sqliteFailureText(sqlite3* db, int code, const std::string& file)
{
    if (std::string refusal = refusalFor(db, code); !refusal.empty())
        return refusal;
    // Without a connection there is only SQLite's general text for the code.
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return describeSqliteError(code, message, file);
}

void throwSqliteError(sqlite3* db, int code, const std::string& file)
{
    throw PlatformError(sqliteFailureText(db, code, file));
}

void execute(sqlite3* db, const std::string& sql, const std::string& file)
{
    char* error = nullptr;
    // sqlite3_exec runs each statement in the text in turn and stops at the first failure, so
    // unlike Statement this accepts several at once.
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // SQLite allocates this message, so it is copied and then freed before either throw below;
        // freeing it later would leak it.
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        if (!refusalFor(db, rc).empty())
            throwSqliteError(db, rc, file);
        // The extended code is read from the connection because rc holds only the general one when
        // extended codes are off.
        throw PlatformError(describeSqliteError(sqlite3_extended_errcode(db), message, file));
    }
}

} // namespace tamsel::data
