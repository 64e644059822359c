/*
 * Runs changing SQL statements against a database so that either all of them take effect or none
 * does. A server connection string leads to one transaction on the server; a file leads to a
 * locked copy that replaces the original by rename once every statement has succeeded. Both paths
 * run statements through the same helper, which binds the named values and marks the ones used,
 * and both check at the end that no given value was left over. Failures travel as exceptions, and
 * the row counts are printed only after the commit or rename.
 */
#include "tools/tamsel-mdb/SqlWrite.h"

#include "platform/common/PlatformError.h"
#include "platform/data/CreateTable.h"
#include "platform/data/JetStorage.h"
#include "platform/data/PostgresStorage.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteSupport.h"
#include "platform/data/StorageFactory.h"
#include "tools/tamsel-mdb/CopyCommand.h"
#include "platform/jet/writer/DatabaseWriter.h"
#include "platform/jet/writer/LockFile.h"
#include "platform/jet/writer/PageFile.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace tamsel::tools {

namespace {

// An exclusive lock on the file for the command's life, as the engine's writer takes it.
class FileLock {
public:
    // Without O_CREAT a missing file fails here instead of being created, and O_RDWR makes a file
    // that cannot be written fail before any work is done.
    explicit FileLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC))
    {
        if (fd_ < 0)
            throw PlatformError("Cannot open the database file '" + path + "' for writing.");
        // LOCK_NB reports a held lock at once instead of waiting for it. The descriptor is closed
        // by hand because the destructor does not run when the constructor throws.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            throw PlatformError("The database file '" + path + "' is being written by another program.");
        }
    }
    // Closing the descriptor also releases the flock.
    ~FileLock() { ::close(fd_); }
    // A copy would close the same descriptor twice and drop the lock early.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

void flushFile(const std::string& path)
{
    // fsync works on the file, not on the descriptor that wrote it, so a fresh read-only
    // descriptor is enough.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw PlatformError("Cannot flush the changed copy of the database file '" + path + "'.");
}

// Runs one statement to its end, its parameters bound from given; the number of rows it changed.
long long runStatement(sqlite3* db, const std::string& sql, std::size_t number, const NamedValues& given,
                       std::vector<bool>& used)
{
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // Only the first statement in the text is compiled; tail then points at whatever follows it.
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement, &tail) != SQLITE_OK)
        throw PlatformError("statement " + std::to_string(number) + ": " + sqlite3_errmsg(db));
    // SQLite succeeds with a null statement when the text holds only blanks or comments.
    if (!statement)
        throw PlatformError("statement " + std::to_string(number) + " is empty.");
    try {
        bindNamedValues(statement, given, used);
    } catch (const PlatformError& failure) {
        sqlite3_finalize(statement);
        throw PlatformError("statement " + std::to_string(number) + ": " + failure.what());
    }
    int rc;
    // Rows the statement returns are discarded; stepping on to SQLITE_DONE is what completes it.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    // The message is copied before sqlite3_finalize, since it belongs to the connection and later
    // calls may overwrite it.
    const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    if (!error.empty())
        throw PlatformError("statement " + std::to_string(number) + ": " + error);
    // Blanks and semicolons may follow, so "DELETE FROM a; " passes and "DELETE FROM a; DELETE
    // FROM b" throws. The first statement has already run by then; the caller's rollback or
    // discarded copy undoes it.
    for (; tail && *tail; ++tail)
        if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';')
            throw PlatformError("statement " + std::to_string(number)
                                + " holds more than one statement; give each as an argument of its own.");
    return sqlite3_changes64(db);
}

} // namespace

void bindNamedValues(sqlite3_stmt* statement, const NamedValues& given, std::vector<bool>& used)
{
    // Existing marks survive the resize, so one vector passed to several statements collects the
    // values used by any of them.
    used.resize(given.size());
    // SQLite numbers parameters from 1. A plain ? has a null name and ?5 has a name starting with
    // '?', so neither can be matched to a given name.
    for (int i = 1; i <= sqlite3_bind_parameter_count(statement); ++i) {
        const char* marked = sqlite3_bind_parameter_name(statement, i);
        if (!marked || marked[0] == '?')
            throw PlatformError("The statement's parameter " + std::to_string(i)
                                + " has no name; write it as :NAME and give it with --param NAME=VALUE.");
        // Skips the marker character: ":City" is looked up as "City".
        const std::string name = marked + 1;
        // The first match wins. With City=A and city=B given, only entry 0 is ever marked, and
        // requireEveryValueUsed then rejects entry 1.
        std::size_t k = 0;
        while (k < given.size() && !data::equalsNoCase(given[k].first, name))
            ++k;
        if (k == given.size())
            throw PlatformError("The parameter '" + name + "' has no value; give it with --param \"" + name
                                + "=VALUE\".");
        const std::string& value = given[k].second;
        sqlite3_bind_text64(statement, i, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        used[k] = true;
    }
}

void requireEveryValueUsed(const NamedValues& given, const std::vector<bool>& used)
{
    // A vector shorter than given counts its absent entries as unused.
    for (std::size_t k = 0; k < given.size(); ++k)
        if (k >= used.size() || !used[k])
            throw PlatformError("The statement asks for no parameter named '" + given[k].first + "'.");
}

std::string changesNeedWriteText()
{
    return "The statement would change the file; tamsel-mdb changes files only when asked with "
           "'tamsel-mdb sql --write FILE STATEMENT...'.";
}

bool refusedByTheProvider(const std::string& sql)
{
    // Compares the whole first word in upper case: "  vacuum;" yields VACUUM and matches. Blank
    // text, or text starting with a comment, yields an empty word and false.
    std::size_t at = sql.find_first_not_of(" \t\r\n");
    std::string keyword;
    for (; at < sql.size() && std::isalpha(static_cast<unsigned char>(sql[at])); ++at)
        keyword.push_back(char(std::toupper(static_cast<unsigned char>(sql[at]))));
    return keyword == "VACUUM" || keyword == "ATTACH" || keyword == "DETACH";
}

namespace {

// On a server: every statement in one transaction of the server.
int runServerSqlWrite(const std::string& connection, const std::vector<std::string>& statements,
                      const NamedValues& given)
{
    // Shared by all statements, so a value needed by just one of them still counts as used.
    std::vector<bool> used(given.size());
    auto storage = openDatabase(connection);
    sqlite3* db = storage->connection();
    std::string report;
    try {
        data::execute(db, "BEGIN", storage->path());
        for (std::size_t i = 0; i < statements.size(); ++i) {
            const long long changed = runStatement(db, statements[i], i + 1, given, used);
            report += std::to_string(changed) + (changed == 1 ? " row changed\n" : " rows changed\n");
        }
        // Checked before COMMIT, so a misspelt parameter name rolls everything back.
        requireEveryValueUsed(given, used);
        data::execute(db, "COMMIT", storage->path());
    } catch (const std::exception& failure) {
        // The result is ignored so that the first failure is the one reported, even when BEGIN
        // itself failed and no transaction is open.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw PlatformError(std::string(failure.what()) + " Nothing was changed.");
    }
    std::fputs(report.c_str(), stdout);
    return 0;
}

} // namespace

int runSqlWrite(const std::string& path, const std::vector<std::string>& statements, const NamedValues& given)
{
    if (data::namesDatabaseServer(path))
        return runServerSqlWrite(path, statements, given);
    namespace fs = std::filesystem;
    // Both locks are taken before the copy is made and, being declared outside the try block, last
    // until after the rename or the cleanup.
    const FileLock lock(path);
    const jet::writer::LockFile accessLock(path);
    // Lying beside the original keeps the copy on the same file system, which rename needs.
    const std::string copy = jet::writer::temporaryNameBeside(path);
    std::string report;
    try {
        fs::copy_file(path, copy);
        {
            // The inner block destroys the storage before the copy is flushed and renamed.
            auto storage = data::openJetStorage(copy, data::OpenOptions{});
            std::vector<bool> used(given.size());
            for (std::size_t i = 0; i < statements.size(); ++i) {
                // A table is removed by the storage: SQLite's own DROP TABLE knows nothing of the file.
                if (const auto drop = data::parseDropTable(statements[i])) {
                    try {
                        storage->dropTable(drop->name, drop->ifExists);
                    } catch (const std::exception& failure) {
                        throw PlatformError("statement " + std::to_string(i + 1) + ": " + failure.what());
                    }
                    report += "table " + drop->name + " dropped\n";
                    continue;
                }
                const long long changed = runStatement(storage->connection(), statements[i], i + 1, given, used);
                report += std::to_string(changed) + (changed == 1 ? " row changed\n" : " rows changed\n");
            }
            requireEveryValueUsed(given, used);
        }
        // Flushing before the rename keeps the original name from pointing at data that has not
        // reached the disk after a crash.
        flushFile(copy);
        fs::rename(copy, path);
        jet::writer::syncParentFolder(path);
    } catch (const std::exception& failure) {
        // The error_code form does not throw, so a failed removal cannot replace the original
        // failure.
        std::error_code ignored;
        fs::remove(copy, ignored);
        throw PlatformError(std::string(failure.what()) + " Nothing was changed.");
    }
    std::fputs(report.c_str(), stdout);
    return 0;
}

} // namespace tamsel::tools
