#pragma once
// SQLite helpers of the provider: a statement that finalizes itself, binding of values,
// and SQLite's failures turned into errors a user understands.

#include "platform/data/SqlValue.h"

#include <sqlite3.h>

#include <string>

namespace tamsel::data {

class Statement {
public:
    Statement() = default;
    // Prepares exactly one statement; what says what was being done, file names the file.
    Statement(sqlite3* db, const std::string& sql, const std::string& file);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }
    void bind(int index, const SqlValue& value);
    void bindAll(const Parameters& parameters);
    // True while a row is there; throws on failure.
    bool step();

private:
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_ = nullptr;
    std::string file_;
};

// Prepares; on failure returns an empty statement and sets error to SQLite's message.
Statement tryPrepare(sqlite3* db, const std::string& sql, std::string& error);

// Keeps the sentence an authorizer gives for the statement it refuses on db: the refusal SQLite
// then reports on this thread ("not authorized") is described by it.
void noteRefusal(sqlite3* db, std::string sentence);

// The noted sentence when db's last failure (code being what SQLite returned) is such a
// refusal; otherwise empty.
std::string refusalFor(sqlite3* db, int code);
// The sentence for db's last failure.
std::string sqliteFailureText(sqlite3* db, int code, const std::string& file);
[[noreturn]] void throwSqliteError(sqlite3* db, int code, const std::string& file);
// The sentence for one of SQLite's messages.
std::string describeSqliteError(int code, const std::string& message, const std::string& file);

// Runs statements that return nothing.
void execute(sqlite3* db, const std::string& sql, const std::string& file);

} // namespace tamsel::data
