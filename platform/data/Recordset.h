#pragma once
// Recordset: a static snapshot of the rows of a query, in query order.
//
//   Recordset rs;
//   rs.SetCursorLocation(3);                                   // client cursor: sortable
//   rs.Open("SELECT * FROM [Sales]", conn, 3, 3, -1);          // or a connection string
//   for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
//       show(rs.Fields().Item(0).Value());
//   rs.SetSort("[Qty] Desc, [Name] Asc");
//   rs.SetActiveConnection(nullptr);                           // disconnect, keep the rows
//
// On an Access file a statement is Access SQL (& joins texts, Like takes * and ?, #1/2/2020#
// is a date, Access's functions work), with one value in parameters for each parameter it
// asks for; a statement that is not Access SQL runs as SQLite SQL.
//
// EOF and BOF are C macros, so the two end flags are IsEOF() and IsBOF().
//
// Positions: AbsolutePosition is 1-based; it reads adPosBOF (-2) before the first record,
// adPosEOF (-3) after the last, adPosUnknown (-1) while the recordset is empty.
// Bookmarks are numbers greater than 0 that stay with their record through sorts and
// moves until Requery; writing Bookmark back makes that record current.
//
// Changes: fields that map to a writable column of a base table (attribute
// adFldUpdatable) can be written. Writing a field starts an edit of the current record;
// Update sends it to the file (UPDATE ... WHERE rowid = ?, values bound as parameters),
// CancelUpdate drops it; moving to another record updates first, as ADO does. When the
// record in the file is no longer what the recordset read (another program or connection
// saved it since), Update writes nothing, takes the file's values for the record and throws
// RecordChangedError; the same write done again then replaces the other change knowingly.
// AddNew starts a new record; Update inserts it, appends it to the snapshot and leaves it
// current; CancelUpdate returns to the record that was current before AddNew.
// Delete(1) removes the current record from the file at once; it stays the current
// (deleted) record until the next move, and MoveNext then goes to the record after it.
// Requery(-1) runs the source again on the connection and goes to the first record.
//
// Reading in steps: with adAsyncFetch added to Open's options, Open reads the first
// InitialFetchSize records only and the rest stay in the file until they are asked for:
// FetchMore reads a block, and every member that needs the records beyond those read (a move
// past them, RecordCount, MoveLast, Find, a sort, a change, disconnecting) reads them all first,
// so the recordset behaves as if it had read everything at Open. A source whose fields take
// their types from the values read is read whole at Open all the same.
//
// Every failure throws tamsel::PlatformError.

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/Fields.h"
#include "platform/data/LocaleFacts.h"
#include "platform/data/Snapshot.h"
#include "platform/data/SqlValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::data {

// Update refuses to write over a record that someone else saved after the recordset read it.
class RecordChangedError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

class Connection;
class DateTextWriter;
class FieldTextWriter;
class Statement;
class Storage;

using Bookmark = std::int64_t;

enum : int {
    adOpenStatic = 3,
    adLockReadOnly = 1,
    adLockOptimistic = 3,
    adAffectCurrent = 1,
    adPosUnknown = -1,
    adPosBOF = -2,
    adPosEOF = -3,
    adSearchForward = 1,
    adSearchBackward = -1,
    adEditNone = 0,
    adEditInProgress = 1,
    adEditAdd = 2,
    adEditDelete = 4,
    // What Open's source is (ADO's CommandTypeEnum; adCmdText, 1, is a statement).
    adCmdUnspecified = -1,  // a statement, or the bare name of a table
    adCmdTable = 2,         // the name of a table (or view), read whole
    adCmdUnknown = 8,       // as adCmdUnspecified
    adCmdTableDirect = 512, // as adCmdTable
    // Added to Open's options: read the first records at Open and the rest when asked for.
    adAsyncFetch = 0x20,
};

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // 2 server, 3 client. Set before Open; unset, the connection's location is taken.
    int CursorLocation() const;
    void SetCursorLocation(int location);

    // Used when the recordset opens its own connection from a connection string.
    void SetLocale(const LocaleFacts& locale);
    const LocaleFacts& Locale() const { return locale_; }

    // source: an SQL statement, or a table's name. cursorType 3 (static; others are taken as
    // static), lockType 3 (optimistic) or 1 (read only). options says what source is:
    // adCmdTable (2) a table's name, whose rows are read directly where the storage can;
    // adCmdUnspecified (-1) or adCmdText (1) a statement, or the bare name of a table.
    // Other options are an error. Parameters fill the statement's "?" marks, in order.
    void Open(const std::string& source, std::shared_ptr<Connection> connection, int cursorType = adOpenStatic,
              int lockType = adLockOptimistic, int options = -1, const Parameters& parameters = {});
    void Open(const std::string& source, const std::string& connectionString, int cursorType = adOpenStatic,
              int lockType = adLockOptimistic, int options = -1, const Parameters& parameters = {});
    void Close();
    int State() const;

    // The source as Open was given it: the statement, or the table's name.
    const std::string& Source() const { return source_; }

    // The full connection string of the connection, or empty when disconnected.
    std::string ActiveConnection() const;
    std::shared_ptr<Connection> activeConnectionObject() const { return connection_; }
    // nullptr disconnects (client cursor only): the rows stay and can be moved through and
    // sorted, but no longer changed or requeried. A connection reconnects for Requery.
    void SetActiveConnection(std::shared_ptr<Connection> connection);

    tamsel::data::Fields& Fields() { return fields_; }
    const tamsel::data::Fields& Fields() const { return fields_; }

    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    bool IsBOF() const;
    bool IsEOF() const;
    long long RecordCount() const;
    long long AbsolutePosition() const;
    void SetAbsolutePosition(long long position);
    Bookmark GetBookmark() const;
    void SetBookmark(Bookmark bookmark);

    // criteria "Field op value" with op one of = <> < > <= >= LIKE; value a number, a
    // 'quoted text' or a #date#. Searches from the current record (skipping skipRecords)
    // in the given direction; no match leaves the recordset at EOF (or BOF backwards).
    void Find(const std::string& criteria, long long skipRecords = 0, int searchDirection = adSearchForward);

    void AddNew();
    void Update();
    void CancelUpdate();
    void Delete(int affectRecords = adAffectCurrent);
    void Requery(int options = -1);
    int EditMode() const { return editMode_; }

    // Reading in steps (adAsyncFetch). Records read from the source so far: the first
    // FetchedCount() records of the source's order (records added later are not counted).
    long long FetchedCount() const { return static_cast<long long>(fetchedRows_); }
    bool FetchComplete() const { return !pending_; }
    // Reads up to `records` more records from the source; returns FetchedCount. A read that
    // fails keeps the records read before it, ends the reading and throws.
    long long FetchMore(long long records);
    void FetchAll();
    // Records Open reads at once with adAsyncFetch (at least 1; 1000 unless set).
    long long InitialFetchSize() const { return initialFetch_; }
    void SetInitialFetchSize(long long records);

    // Client cursor only: "[f] Asc", "[f] Desc", "f", several keys separated by ",".
    // Texts compare without regard to letter case, nulls first; the empty text restores
    // the order of the query. The first record becomes current.
    const std::string& Sort() const { return sort_; }
    void SetSort(const std::string& criteria);

    // Bytes the open snapshot holds (rows, order and lookup tables), for measurements.
    std::size_t snapshotBytes() const;

    // The texts of every field of the current record, as Field::Value gives them, appended
    // to out one after another; ends receives the end (in out) of each field's text. For
    // readers of many records: the record is decoded once and no text is allocated.
    void AppendCurrentTexts(std::string& out, std::vector<std::size_t>& ends) const;

    // For the provider's own schema recordsets: an open, read-only, client-side recordset
    // over rows made in memory. Each row holds one value per field.
    static std::unique_ptr<Recordset> fromRows(std::vector<Field> fields, const std::vector<std::vector<SqlValue>>& rows,
                                               std::shared_ptr<Connection> connection, const std::string& source);

private:
    friend class Field;
    friend class Connection;
    friend class RecordTextReader;
    friend class SnapshotTexts;

    struct LoadPlan;
    struct PendingRows;
    struct ChangeStatements;
    // accessSql false: a statement the provider made for SQLite, run as it stands.
    void openOnConnection(const std::string& source, std::shared_ptr<Connection> connection, int lockType,
                          const Parameters& parameters, int options = adCmdUnspecified, bool accessSql = true);
    void load(const Parameters& parameters);
    LoadPlan describe(Statement& statement, Storage& storage) const;
    Statement probeWritable(LoadPlan& plan, Storage& storage);
    std::unique_ptr<Snapshot> fill(LoadPlan& plan, Statement& run, Storage& storage, const Parameters& parameters,
                                   std::unique_ptr<PendingRows>& rest) const;
    void readMore(std::uint64_t records);
    // Reads everything not read yet; logically const: what the recordset holds does not change.
    void fetchAll() const;
    void fetchUntil(long long records) const;
    void requireOpen(const char* operation) const;
    void requireCurrent(const char* operation) const;
    void requireWritable(const Field& field) const;
    void finishPendingEdit();
    std::uint32_t currentRow() const;
    bool onStoredRecord() const;
    TypedValue currentValue(int field) const;
    TypedValue readableValue(int field) const;  // currentValue, or requireFieldReadable's error
    std::string fieldText(int field) const;
    void requireFieldReadable(int field) const;
    struct TextWriters;
    const TextWriters& textWriters() const;
    void dropTextWriters();
    std::string_view fieldTextView(int field) const;
    bool fieldIsNull(int field) const;
    void writeField(int field, const std::string* text);
    void rebuildOrder();
    void applySort();
    void requireConnected(const char* operation) const;
    const std::vector<TypedValue>& decodedRow(std::uint32_t row) const;
    // The row of rowId into the snapshot (replacing snapshot row replaceRow, or appended when
    // it is -1): read from the file, or, after the recordset's own write, from what it wrote
    // where that is what the file holds (knownAfterWrite) and from the file for the rest.
    enum class StoreFrom { File, WrittenValues };
    std::uint32_t storeRow(std::int64_t rowId, std::int64_t replaceRow, StoreFrom from);
    // By field, what the storage keeps of what is written into its column as written.
    enum class Keeping : std::uint8_t { Nothing, Null, Values };
    const std::vector<Keeping>& fieldsKeeping();
    bool knownAfterWrite(int field, const SqlValue* given, const TypedValue& before);
    std::string baseColumns(std::vector<int>& fields) const;
    // The prepared statements of changes, kept for the next change of the same shape:
    // startChange at the start of each change (it lets go of statements of another storage,
    // or of too many shapes), then changeStatement for each statement the change runs, which
    // stays valid until the next startChange.
    void startChange();
    Statement& changeStatement(const std::string& sql);
    void dropChangeStatements();
    void requireUnchangedInFile(std::uint32_t row, std::int64_t rowId);
    long long positionOf(std::uint32_t row) const;

    int cursorLocation_ = adUseServer;
    bool cursorLocationSet_ = false;
    int lockType_ = adLockOptimistic;
    LocaleFacts locale_;
    std::string source_;
    bool sourceIsTable_ = false;             // source_ names a table, told by Open's options
    bool sourceIsAccessSql_ = true;          // on an Access file, source_ is translated before it runs
    Parameters parameters_;
    std::shared_ptr<Connection> connection_;
    bool open_ = false;
    tamsel::data::Fields fields_;
    std::shared_ptr<Snapshot> snapshot_;     // shared with readers that outlive a Requery (SnapshotTexts)
    std::unique_ptr<PendingRows> pending_;   // the source's records not read yet (adAsyncFetch)
    std::uint32_t fetchedRows_ = 0;          // snapshot rows read from the source
    bool asyncFetch_ = false;
    long long initialFetch_ = 1000;
    std::vector<std::uint32_t> order_;       // visible records, as snapshot row numbers
    mutable std::vector<std::int32_t> positionOfRow_;  // row -> index in order_, -1 when hidden; lazily built
    mutable bool positionsDirty_ = true;
    mutable std::vector<TypedValue> rowCache_;         // the decoded current row
    mutable std::int64_t cachedRow_ = -1;
    mutable std::int64_t cachedRowId_ = 0;
    mutable std::unique_ptr<TextWriters> textWriters_;  // made for locale_ and the fields when first needed
    mutable std::vector<std::string> fieldTexts_;       // Field::Text's texts, one buffer per field
    bool localeSet_ = false;
    long long position_ = -1;                // index into order_; -1 BOF, order_.size() EOF
    bool currentDeleted_ = false;
    std::uint32_t deletedRow_ = 0;
    int editMode_ = adEditNone;
    long long positionBeforeAdd_ = -1;
    std::vector<SqlValue> editBuffer_;
    std::vector<bool> editTouched_;
    std::string sort_;
    std::string baseTable_;                  // the one base table writable fields map to
    bool hasRowId_ = false;
    std::unique_ptr<ChangeStatements> changeStatements_;  // made by the first change
    std::vector<Keeping> keeping_;           // asked of the storage at the first write after a load
    bool keepingKnown_ = false;
};

// Reads the texts of records by position without moving the recordset, for readers of many
// records. A reader has its own buffers, so readers on several threads may read one recordset
// at the same time, as long as nothing moves, changes or closes it meanwhile. The stored
// values are read: what an edit in progress holds is not seen.
class RecordTextReader {
public:
    explicit RecordTextReader(const Recordset& recordset);
    ~RecordTextReader();
    RecordTextReader(const RecordTextReader&) = delete;
    RecordTextReader& operator=(const RecordTextReader&) = delete;

    // The records of the recordset's order read so far (see Recordset::FetchedCount).
    long long RecordCount() const;
    // As Recordset::AppendCurrentTexts, for the record at `position` (0 is the first record of
    // the recordset's order).
    void Append(long long position, std::string& out, std::vector<std::size_t>& ends);
    // The same for the source's record `fetched` (0 .. FetchedCount - 1), whatever the order;
    // false, with nothing appended, when that record was deleted.
    bool AppendFetched(long long fetched, std::string& out, std::vector<std::size_t>& ends);
    // The text of one field of the source's record `fetched`, as AppendFetched writes it: a view
    // of the stored bytes or of a constant where it can, else of `buffer`. The record is decoded
    // once for reads of its fields one after another. Empty for a deleted record or a field out
    // of range.
    std::string_view FetchedFieldText(long long fetched, int field, std::string& buffer);
    bool IsDeleted(long long fetched) const;

private:
    void appendRow(std::uint32_t row, std::string& out, std::vector<std::size_t>& ends);
    void requireFetched(long long fetched) const;

    const Recordset& recordset_;
    std::unique_ptr<DateTextWriter> dates_;
    std::vector<FieldTextWriter> writers_;
    std::vector<TypedValue> values_;
    std::uint64_t decodedKey_ = UINT64_MAX;  // the snapshot key values_ holds (keys are below 2^63)
};

} // namespace tamsel::data
