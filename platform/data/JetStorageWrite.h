#pragma once
// The write side of a Jet storage: rows added, changed and deleted through the virtual tables,
// tables added. One JetWriteSession per open Jet storage; it opens
// the file's writer (and takes its exclusive lock) when a write transaction begins and closes
// it (releasing the lock) when the transaction ends.

#include "platform/data/Storage.h"
#include "platform/jet/Database.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3_value;

namespace tamsel::jet::writer {
class DatabaseWriter;
}

namespace tamsel::data {

class JetWriteSession {
public:
    explicit JetWriteSession(std::string path);
    ~JetWriteSession();
    JetWriteSession(const JetWriteSession&) = delete;
    JetWriteSession& operator=(const JetWriteSession&) = delete;

    // True when the engine can write to the file: its catalog and table definitions read.
    static bool fileIsWritable(const jet::Database& database);
    // Why the file is open for reading only; empty when it is writable.
    static std::string readOnlyReason(const jet::Database& database);
    // Why the rows of one table cannot be changed: a sentence naming what the engine cannot
    // keep right and where ("the index 'Flag' of table 'Orders' is on the Yes/No column ...");
    // empty when they can.
    static std::string tableReadOnlyReason(const jet::Database& database, const std::string& table);
    bool canWrite(const jet::Database& database, const std::string& table) const;
    // Adds a table in a transaction of its own; returns its TDEF page.
    std::uint32_t createTable(const TableDefinition& table);
    // Removes a user table, outside a transaction only (the engine refuses it while a
    // relationship names the table).
    void dropTable(const std::string& table);
    // Adds a table to the file at path and its rows (in the order of the definition's
    // columns), all in one transaction of the file's writer: on a failure the file is left as
    // it was. The number of rows added.
    static std::int64_t createTableWithRows(const std::string& path, const TableDefinition& table, TableRows& rows);
    // The body of xUpdate: argv as SQLite passes it. Returns an SQLite code; error says why.
    int update(const jet::TableDefinition& table, int argc, sqlite3_value** argv, long long* rowid, std::string& error);
    int begin(std::string& error);
    int commit(std::string& error);
    int rollback();
    // SQLite's savepoints inside the open transaction (numbered, the innermost highest) kept as the
    // writer's, so that ROLLBACK TO, and a statement that fails half way, undo the file's changes.
    int savepoint(int number, std::string& error);
    int releaseSavepoint(int number, std::string& error);
    int rollbackToSavepoint(int number, std::string& error);
    // True once after the file changed (the reader must read it again).
    bool takeChanged();
    // The pages of the file the session's commits wrote over since the last call (pages they
    // added make the file longer instead), in ascending order; none when a write since then
    // failed or was rolled back (the file is then to be read afresh: a journal may be left).
    std::optional<std::vector<std::uint32_t>> takeWrittenPages();
    // An update that outgrows its page moves the row to another page, which gives it another
    // rowid. The old rowids of rows this session moved stay valid for its whole life (the
    // provider's open recordsets hold them): this is where the row of rowid is now, as last
    // committed; rowid itself when the session did not move that row.
    long long currentRowid(long long rowid);

private:
    jet::writer::DatabaseWriter& writer();
    void releaseWhenIdle();
    // currentRowid, then the moves of the open transaction.
    long long rowidInTransaction(long long rowid);

    std::string path_;
    std::unique_ptr<jet::writer::DatabaseWriter> writer_;
    bool changed_ = false;
    std::vector<std::uint32_t> writtenPages_;
    bool writeUndone_ = false;  // since takeWrittenPages
    // Old rowid -> new rowid. Rowids are file-wide (a data page belongs to one table) and the
    // writer never gives a deleted row's place to another row, so an old rowid never returns.
    std::unordered_map<long long, long long> moved_;
    std::unordered_map<long long, long long> movedInTransaction_;  // until commit or rollback
    // The savepoints set, by SQLite's number, with the moves as they were at each.
    std::vector<std::pair<int, std::unordered_map<long long, long long>>> savepoints_;
};

} // namespace tamsel::data
