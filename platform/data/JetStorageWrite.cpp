// Creating, writing and compacting Jet 4 files through the storage seam.
#include "platform/data/JetStorageWrite.h"

#include "platform/common/PlatformError.h"
#include "platform/data/JetStorage.h"
#include "platform/data/ValidationRules.h"
#include "platform/jet/Text.h"
#include "platform/jet/writer/Compaction.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tamsel::data {
namespace {

using jet::format::ColumnType;

// The engine type comes from the switch, and size is carried over only for text and fixed binary
// columns. Refusals throw a PlatformError naming column and table, before the caller has opened a
// writer.
jet::writer::NewColumn engineColumn(const ColumnDefinition& column, const std::string& table)
{
    jet::writer::NewColumn out;
    out.name = column.name;
    out.nullable = column.nullable;
    auto refuse = [&](const std::string& why) -> PlatformError {
        return PlatformError("The column '" + column.name + "' of table '" + table + "' cannot be made: " + why + ".");
    };
    // This has to come before the narrowing cast: 65536 would become 0 as a 16-bit value and slip
    // past the 255 limits below.
    if (column.size < 0 || column.size > 65535)
        throw refuse("its size is out of range");
    const auto size = static_cast<std::uint16_t>(column.size);
    switch (column.type) {
    case AdoType::Boolean: out.type = ColumnType::Boolean; break;
    case AdoType::TinyInt:
    case AdoType::UnsignedTinyInt: out.type = ColumnType::Byte; break;
    case AdoType::SmallInt: out.type = ColumnType::Integer; break;
    case AdoType::Integer: out.type = ColumnType::Long; break;
    case AdoType::Single: out.type = ColumnType::Single; break;
    case AdoType::Double: out.type = ColumnType::Double; break;
    case AdoType::Currency: out.type = ColumnType::Currency; break;
    case AdoType::Date: out.type = ColumnType::DateTime; break;
    case AdoType::Guid: out.type = ColumnType::Guid; break;
    case AdoType::Decimal:
    case AdoType::Numeric: out.type = ColumnType::Numeric; break;
    case AdoType::WChar:
    case AdoType::VarWChar:
        out.type = ColumnType::Text;
        if (size > jet::format::kMaxTextCharacters)
            throw refuse("a text column holds at most 255 characters (use a memo column)");
        out.size = size;
        break;
    case AdoType::LongVarWChar: out.type = ColumnType::Memo; break;
    case AdoType::Binary:
        out.type = ColumnType::Binary;
        if (size > jet::format::kMaxBinaryBytes)
            throw refuse("a binary column holds at most 255 bytes (use an OLE column)");
        out.size = size;
        break;
    case AdoType::LongVarBinary: out.type = ColumnType::Ole; break;
    case AdoType::Empty:
    case AdoType::Variant:
    case AdoType::BigInt:
        throw refuse("Jet 4 tables have no column of this type");
    }
    // Tested after the switch because the rule is about the engine's type: AdoType::Integer is the
    // one case that yields Long. An autonumber is made non-nullable whatever the definition says.
    if (column.autoIncrement) {
        if (out.type != ColumnType::Long)
            throw refuse("only Long columns can be autonumbers");
        out.autoNumber = true;
        out.nullable = false;
    }
    return out;
}

// Throws on the first name or column it refuses. Callers run it before they open the file's
// writer, so a refused definition leaves the file untouched.
jet::writer::NewTable engineTable(const TableDefinition& table)
{
    jet::writer::NewTable newTable;
    newTable.name = table.name;
    // Access SQL quotes names in square brackets, so a ']' inside one would end it early.
    if (table.name.find(']') != std::string::npos)
        throw PlatformError("The table name '" + table.name + "' contains ']', which Access does not allow.");
    for (const ColumnDefinition& column : table.columns)
        newTable.columns.push_back(engineColumn(column, table.name));
    // Keys become the table's indexes: the primary key is named as Access names it, an unnamed
    // unique constraint after its columns.
    const auto taken = [&](const std::string& name) {
        // Looks at the indexes already added to newTable and ignores case, so "a_b" counts as a
        // clash with "A_B".
        return std::any_of(newTable.indexes.begin(), newTable.indexes.end(),
                           [&](const jet::writer::NewIndex& index) { return jet::equalsIgnoreCase(index.name, name); });
    };
    for (const KeyDefinition& key : table.keys) {
        jet::writer::NewIndex index;
        index.primaryKey = key.primaryKey;
        index.unique = true;
        // The flag stored with each column means ascending, the reverse of the definition's. The
        // descending list may be shorter than the columns: with columns A, B and descending
        // {true}, A is descending and B ascending.
        for (std::size_t i = 0; i < key.columns.size(); ++i)
            index.columns.emplace_back(key.columns[i], !(i < key.descending.size() && key.descending[i]));
        if (!key.name.empty()) {
            index.name = key.name;
        } else {
            std::string base = key.primaryKey ? "PrimaryKey" : "";
            // Skipped for a primary key; a unique key on A and B gets the base "A_B".
            for (std::size_t i = 0; !key.primaryKey && i < key.columns.size(); ++i)
                base += (i ? "_" : "") + key.columns[i];
            // Access names hold at most 64 characters; a long list of columns is cut short.
            if (base.size() > 60) {
                // Sixty bytes are at most sixty characters, which leaves room under 64 for a
                // number added below.
                std::size_t cut = 60;
                // base[cut] is the first byte dropped. If it is a UTF-8 continuation byte
                // (10xxxxxx), the cut backs up to the character's lead byte: a two-byte character
                // at 59 and 60 moves the cut to 59, dropping it whole.
                while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
                    --cut;   // not inside a character
                base.resize(cut);
            }
            index.name = base;
            // Numbers are added to base, not to the last attempt: "A_B", then "A_B1", then "A_B2".
            for (int n = 1; taken(index.name); ++n)
                index.name = base + std::to_string(n);
        }
        newTable.indexes.push_back(std::move(index));
    }
    return newTable;
}

// Text and blobs are copied, so the result does not depend on the row source's buffers once the
// next row is read. Null becomes monostate.
jet::Value valueOf(const StorageValue& value)
{
    switch (value.kind) {
    case StorageValue::Kind::Integer: return value.integer;
    case StorageValue::Kind::Real: return value.real;
    case StorageValue::Kind::Text: return std::string(value.bytes);
    case StorageValue::Kind::Blob: {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.bytes.data());
        return jet::Bytes(bytes, bytes + value.bytes.size());
    }
    case StorageValue::Kind::Null: break;
    }
    return std::monostate{};
}

// The same conversion for the arguments SQLite hands to update; SQL NULL takes the default branch.
jet::Value valueOf(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return std::int64_t(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return sqlite3_value_double(value);
    case SQLITE_TEXT: {
        // The text is fetched before its byte count, because this call may convert the value to
        // UTF-8 and the count must be that of the converted form. Using the count also keeps
        // embedded zero characters.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return std::string(text ? text : "", std::size_t(sqlite3_value_bytes(value)));
    }
    case SQLITE_BLOB: {
        // SQLite gives a null pointer for a zero-length blob; with a count of 0 the range is empty
        // and so is the result.
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
        return jet::Bytes(bytes, bytes + sqlite3_value_bytes(value));
    }
    default: return std::monostate{};
    }
}

} // namespace

JetWriteSession::JetWriteSession(std::string path) : path_(std::move(path)) {}
// Defined here, where DatabaseWriter is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to destroy it.
JetWriteSession::~JetWriteSession() = default;

// Opens the file on first use, so a session that never writes never opens a writer. Later calls
// return the same object, with the validation engine already attached.
jet::writer::DatabaseWriter& JetWriteSession::writer()
{
    if (!writer_) {
        writer_ = jet::writer::DatabaseWriter::open(path_);
        writer_->setValidationEngine(accessValidationEngine());
    }
    return *writer_;
}

std::string JetWriteSession::readOnlyReason(const jet::Database& database)
{
    try {
        if (!database.findTable(jet::format::catalog::kTableName))
            return "it has no catalog the engine can write to";
        // The definitions are read only to see whether reading throws; one unreadable table makes
        // the whole file read-only.
        for (const jet::CatalogEntry* entry : database.tableEntries())
            database.tableAtPage(std::uint32_t(entry->id), entry->name);
    } catch (const std::exception& failure) {
        return std::string("its table definitions cannot be read (") + failure.what() + ")";
    }
    return {};
}

bool JetWriteSession::fileIsWritable(const jet::Database& database) { return readOnlyReason(database).empty(); }

// The file as a whole is checked first, then the table's own definition. An exception while
// reading it becomes a reason instead of reaching the caller.
std::string JetWriteSession::tableReadOnlyReason(const jet::Database& database, const std::string& table)
{
    if (std::string reason = readOnlyReason(database); !reason.empty())
        return "this Access file is open for reading only (" + reason + ")";
    try {
        const jet::CatalogEntry* entry = database.findTable(table);
        if (!entry)
            return "the file has no table named '" + table + "'";
        return jet::writer::DatabaseWriter::writeProblem(*database.tableAtPage(std::uint32_t(entry->id), entry->name));
    } catch (const std::exception& failure) {
        return std::string("its definition cannot be read (") + failure.what() + ")";
    }
}

// A missing table and a system table both give false, before the costlier check that reads the
// definitions.
bool JetWriteSession::canWrite(const jet::Database& database, const std::string& table) const
{
    const jet::CatalogEntry* entry = database.findTable(table);
    return entry && !entry->isSystem() && tableReadOnlyReason(database, table).empty();
}

std::uint32_t JetWriteSession::createTable(const TableDefinition& table)
{
    // The new table is presented to SQL from the file as committed: inside a transaction that
    // has changed rows it would be made but not seen, then kept or lost with the transaction.
    if (writer_ && writer_->inTransaction())
        throw PlatformError("Cannot add the table '" + table.name + "' to '" + path_
                            + "' inside a transaction that has changed rows; commit or roll back first.");
    // Translated before writer() is called, so a refused definition neither opens the file nor
    // marks a write as undone.
    const jet::writer::NewTable newTable = engineTable(table);
    jet::writer::DatabaseWriter& w = writer();
    std::uint32_t page = 0;
    try {
        w.createTable(newTable);
        page = w.table(table.name).tdefPage;
    } catch (...) {
        // Makes the next takeWrittenPages return nullopt, so the reader does not rely on a page
        // list after a failed write. The lock is let go before the exception travels on.
        writeUndone_ = true;
        releaseWhenIdle();
        throw;
    }
    changed_ = true;
    releaseWhenIdle();
    return page;
}

void JetWriteSession::dropTable(const std::string& table)
{
    if (writer_ && writer_->inTransaction())
        throw PlatformError("Cannot drop the table '" + table + "' of '" + path_
                            + "' inside a transaction; commit or roll back first.");
    jet::writer::DatabaseWriter& w = writer();
    try {
        w.dropTable(table);
    } catch (...) {
        releaseWhenIdle();
        throw;
    }
    changed_ = true;
    releaseWhenIdle();
}

// Works on a writer of its own, apart from any session. The definition and column count are
// checked before the file is opened; everything after begin() is undone together.
std::int64_t JetWriteSession::createTableWithRows(const std::string& path, const TableDefinition& table,
                                                  TableRows& rows)
{
    const jet::writer::NewTable newTable = engineTable(table);
    const int count = rows.columnCount();
    if (count != static_cast<int>(table.columns.size()))
        throw PlatformError("The rows for the table '" + table.name + "' do not match its columns.");
    const auto writer = jet::writer::DatabaseWriter::open(path);
    std::int64_t added = 0;
    writer->begin();
    try {
        writer->createTable(newTable);
        // One buffer serves every row; each pass overwrites all its elements, so nothing carries
        // over from the row before.
        std::vector<jet::Value> values(static_cast<std::size_t>(count));
        while (rows.next()) {
            for (int i = 0; i < count; ++i)
                values[static_cast<std::size_t>(i)] = valueOf(rows.value(i));
            writer->insertRow(table.name, values);
            ++added;
        }
        // Inside the try block, so a commit that throws is rolled back as well.
        writer->commit();
    } catch (...) {
        writer->rollback();
        throw;
    }
    return added;
}

// One argument means delete; a NULL argv[0] means insert; otherwise argv[0] is the row to update.
// Exceptions stop here, turned into an error text and SQLITE_ERROR, since they must not pass
// through SQLite's C code.
int JetWriteSession::update(const jet::TableDefinition& table, int argc, sqlite3_value** argv, long long* rowid,
                            std::string& error)
{
    try {
        jet::writer::DatabaseWriter& w = writer();
        if (argc == 1) {
            // The caller may hold a rowid from before the row moved, so it is translated to the
            // row's present place first.
            w.deleteRow(table.name, jet::RowAddress::fromInteger(rowidInTransaction(sqlite3_value_int64(argv[0]))));
            changed_ = true;
            releaseWhenIdle();
            return SQLITE_OK;
        }
        std::vector<jet::Value> values;
        values.reserve(std::size_t(argc - 2));
        // Column values start at argv[2]; the first two arguments are the old and new rowids.
        for (int i = 2; i < argc; ++i)
            values.push_back(valueOf(argv[i]));
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
                error = "The rowid of a row of table '" + table.name + "' is its place in the file; it cannot be given.";
                return SQLITE_CONSTRAINT;
            }
            *rowid = w.insertRow(table.name, values).toInteger();
        } else {
            const sqlite3_int64 old = sqlite3_value_int64(argv[0]);
            // Compared with the rowid SQLite passed, not the translated one: a row that moved
            // earlier still goes by its old rowid here.
            if (sqlite3_value_int64(argv[1]) != old) {
                error = "The rowid of a row of table '" + table.name + "' is its place in the file; it cannot be changed.";
                return SQLITE_CONSTRAINT;
            }
            const long long current = rowidInTransaction(old);
            const long long now = w.updateRow(table.name, jet::RowAddress::fromInteger(current), values).toInteger();
            // The move is keyed by the place just left. If 100 already leads to 250 and the row
            // now goes to 300, 250 -> 300 is added and 100 is found through the chain. Inside a
            // transaction the move is kept apart, so that a rollback can forget it.
            if (now != current)
                (w.inTransaction() ? movedInTransaction_ : moved_)[current] = now;
        }
        changed_ = true;
        releaseWhenIdle();
        return SQLITE_OK;
    } catch (const std::exception& failure) {
        error = failure.what();
        writeUndone_ = true;
        releaseWhenIdle();
        return SQLITE_ERROR;
    }
}

int JetWriteSession::begin(std::string& error)
{
    try {
        writer().begin();
        // SQLite rolls back to the transaction's start, keeping it open, as savepoint -1 (a
        // SAVEPOINT that opened the transaction, rolled back to).
        savepoints_.clear();
        writer_->savepoint();
        // SQLite's own savepoint numbers start at 0, so -1 stays at the bottom of the list and
        // releaseSavepoint(0) leaves it in place.
        savepoints_.emplace_back(-1, movedInTransaction_);
        return SQLITE_OK;
    } catch (const std::exception& failure) {
        error = failure.what();
        return SQLITE_ERROR;
    }
}

// Without an open transaction there is nothing to mark, and that counts as success. With -1, 0, 1,
// 2 set, setting 1 releases 2 and 1, then adds 1 anew.
int JetWriteSession::savepoint(int number, std::string& error)
{
    if (!writer_ || !writer_->inTransaction())
        return SQLITE_OK;
    // Setting a number again sets it afresh, dropping any set after it.
    if (const int released = releaseSavepoint(number, error); released != SQLITE_OK)
        return released;
    try {
        writer_->savepoint();
        savepoints_.emplace_back(number, movedInTransaction_);
        return SQLITE_OK;
    } catch (const std::exception& failure) {
        error = failure.what();
        return SQLITE_ERROR;
    }
}

int JetWriteSession::releaseSavepoint(int number, std::string& error)
{
    if (!writer_ || !writer_->inTransaction())
        return SQLITE_OK;
    try {
        // The writer's savepoints carry no number, so they are released innermost first, one for
        // each entry popped. The two stacks must stay in step.
        while (!savepoints_.empty() && savepoints_.back().first >= number) {
            writer_->releaseSavepoint();
            savepoints_.pop_back();
        }
        return SQLITE_OK;
    } catch (const std::exception& failure) {
        error = failure.what();
        return SQLITE_ERROR;
    }
}

// Inner savepoints are released first so that the target becomes the innermost, the one the writer
// rolls back to. With -1, 0, 1, 2 set and number 1, 2 is dropped and 1 stays set, ready to be
// rolled back to again.
int JetWriteSession::rollbackToSavepoint(int number, std::string& error)
{
    if (!writer_ || !writer_->inTransaction())
        return SQLITE_OK;
    try {
        while (!savepoints_.empty() && savepoints_.back().first > number) {
            writer_->releaseSavepoint();
            savepoints_.pop_back();
        }
        if (!savepoints_.empty() && savepoints_.back().first == number) {
            writer_->rollbackToSavepoint();
            // Rows moved since the savepoint are back in their former places, so the moves
            // recorded after it must go too.
            movedInTransaction_ = savepoints_.back().second;
        }
        return SQLITE_OK;
    } catch (const std::exception& failure) {
        error = failure.what();
        return SQLITE_ERROR;
    }
}

int JetWriteSession::commit(std::string& error)
{
    try {
        if (writer_ && writer_->inTransaction())
            writer_->commit();
        // Reached only once the writer has committed, so moved_ holds no move that could still be
        // undone. merge keeps an existing entry on a clash, but none is expected: moves are keyed
        // by the end of a chain, which is not a key in moved_.
        moved_.merge(movedInTransaction_);
        movedInTransaction_.clear();
        savepoints_.clear();
        releaseWhenIdle();
        return SQLITE_OK;
    } catch (const std::exception& failure) {
        error = failure.what();
        movedInTransaction_.clear();
        writeUndone_ = true;
        releaseWhenIdle();
        return SQLITE_ERROR;
    }
}

// Reports success even if the writer throws, so the session's own state is reset first. moved_ is
// kept, because committed moves still hold.
int JetWriteSession::rollback()
{
    movedInTransaction_.clear();
    writeUndone_ = true;
    savepoints_.clear();
    try {
        if (writer_)
            writer_->rollback();
    } catch (...) {
    }
    releaseWhenIdle();
    return SQLITE_OK;
}

void JetWriteSession::releaseWhenIdle()
{
    // The lock is held while writing only: other connections (in this process or another) may
    // write between two transactions of this one. The writer itself stays, so that the next
    // transaction reads the catalog again only when someone else changed it.
    if (writer_ && !writer_->inTransaction()) {
        // Collected before the lock is released and added to earlier commits' pages, until
        // takeWrittenPages hands them over.
        std::vector<std::uint32_t> committed = writer_->takeCommittedPages();
        writtenPages_.insert(writtenPages_.end(), committed.begin(), committed.end());
        writer_->release();
    }
}

bool JetWriteSession::takeChanged()
{
    const bool was = changed_;
    changed_ = false;
    return was;
}

// An empty list means no page was overwritten; nullopt means the list cannot be relied on, and the
// pages gathered so far are dropped. Either way the next call starts afresh.
std::optional<std::vector<std::uint32_t>> JetWriteSession::takeWrittenPages()
{
    std::vector<std::uint32_t> pages = std::move(writtenPages_);
    writtenPages_.clear();
    if (std::exchange(writeUndone_, false))
        return std::nullopt;
    // unique removes only neighbouring duplicates, so the sort must come first: 7, 3, 7 becomes 3,
    // 7.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

long long JetWriteSession::currentRowid(long long rowid)
{
    // A record changed again and again moves along a chain a -> b -> c; the holder of a asks
    // each time, so every entry passed is pointed at the end.
    std::vector<std::unordered_map<long long, long long>::iterator> passed;
    // The bound on passed ends the loop even if the entries formed a circle. The stored iterators
    // stay valid because nothing is inserted or erased meanwhile.
    for (auto at = moved_.find(rowid); at != moved_.end() && passed.size() <= moved_.size(); at = moved_.find(rowid)) {
        passed.push_back(at);
        rowid = at->second;
    }
    // With 100 -> 250 and 250 -> 300, asking for 100 leaves both entries at 300, so the next
    // lookup takes one step.
    for (auto& entry : passed)
        entry->second = rowid;
    return rowid;
}

// With 100 -> 250 committed and 250 -> 300 still open, this gives 300 while currentRowid(100)
// gives 250. The chain is not shortened here, as that would write an uncommitted place into
// moved_.
long long JetWriteSession::rowidInTransaction(long long rowid)
{
    // Moves of the open transaction come after every committed one.
    rowid = currentRowid(rowid);
    for (std::size_t steps = 0; steps <= movedInTransaction_.size(); ++steps) {
        const auto at = movedInTransaction_.find(rowid);
        if (at == movedInTransaction_.end())
            break;
        rowid = at->second;
    }
    return rowid;
}

// ---- files ----------------------------------------------------------------------------------

bool jetCanCreate() { return true; }

void createJetDatabase(const std::string& path) { jet::writer::DatabaseWriter::createDatabase(path); }

void compactJetDatabase(const std::string& source, const std::string& target)
{
    jet::writer::compactDatabase(source, target, jet::writer::TargetPolicy::MustNotExist);
}

} // namespace tamsel::data
