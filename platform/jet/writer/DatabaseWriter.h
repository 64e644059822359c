#pragma once
// The writing half of the Jet engine: new database files, new tables, and rows added, changed
// and deleted, in files the engine made and in files Access made, every index of a table kept
// right as its rows change.
//
// States of a DatabaseWriter and what moves it (the functions are below):
//
//      open / createDatabase
//              │
//              ▼
//   ┌──────▶ Idle ───────── begin ─────────▶ InTransaction ──┐ insertRow, updateRow,
//   │          ▲                                  │   ▲      │ deleteRow, createTable
//   │          └────────── commit / rollback ─────┘   └──────┘
//   │
//   └─ an I/O failure while writing moves the page file to Failed: every later call refuses
//      with an error saying an earlier write failed (the file must be closed and reopened).
//
// A change made outside begin/commit runs in a transaction of its own.
//
// Invariants (what makes the file safe at every moment, also after the writing process is
// killed or the power fails at any point):
//  1. The file is locked exclusively (flock) while the writer holds it (from open until
//     release, and again from the next begin), and the writer then holds an entry of its ".ldb"
//     lock file as Access does (see LockFile.h). Between transactions a writer may let go of the
//     file (release) so that other writers can use it; begin takes it back and reads the
//     catalog again only when the pages the writer's table states come from changed meanwhile.
//  2. A transaction is all or nothing: the page file keeps the original image of every page
//     it overwrites in a journal beside the file until commit has flushed the file (see
//     PageFile.h), and an interrupted transaction is rolled back when the engine next opens
//     the file. A commit that has returned is on the disk.
//  3. A page allocated in the open transaction is reachable from nothing already on disk, so
//     it may be written at any time; new pages are written in allocation order as soon as
//     they are allocated (the file only grows by whole, initialised pages).
//  4. For readers that do not know the journal (and look at the file while a commit runs or
//     before the engine has opened it again), commit writes the pages it changed in phases,
//     each phase making reachable only what earlier phases wrote: (0) pages new in this
//     transaction, (1) data and long-value pages that were already part of a table, (2) usage
//     maps (map rows, map pages, the global map), (3) the deletion marks of rows that moved to
//     another page (a page that also has changes of phase 1 is written twice: first without
//     these marks), (4) table definitions (row counts, autonumbers), (5) catalog rows (a new
//     table becomes visible last). Within a phase, pages go in ascending order. Such a reader
//     sees the old state plus, at most, some complete rows of the running transaction (a moved
//     row may be seen twice, never not at all).
//  5. New database files are written under a temporary name in the target's folder, flushed,
//     and only then given their name (never replacing an existing file); they need no journal.
//  6. Every change of a row changes the entries of every index of its table in the same
//     transaction; a row that would give a unique index (or primary key) a key it holds already,
//     or a primary key a null, is refused before anything of it is written. A table whose
//     indexes or columns the writer cannot keep right (see writeProblem) takes no change, with
//     an error naming what and where.
//  7. The definition of a table read from the file is changed in place (row count, the
//     autonumber given last, index statistics); everything else Access wrote there stays.

#include "platform/jet/DataPage.h"
#include "platform/jet/IndexReader.h"
#include "platform/jet/PageReader.h"
#include "platform/jet/Types.h"
#include "platform/jet/writer/LockFile.h"
#include "platform/jet/writer/PageFile.h"
#include "platform/jet/writer/RowEncoder.h"
#include "platform/jet/writer/TableLayout.h"
#include "platform/jet/writer/UsageMap.h"
#include "platform/jet/writer/Validation.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <tuple>
#include <vector>

namespace tamsel::jet::writer {

class IndexPageCache;

class DatabaseWriter {
public:
    // Makes a new, empty Jet 4 database at path, which must not exist yet.
    static void createDatabase(const std::string& path);
    // Opens a file for writing (exclusive lock, an entry in its .ldb lock file); PlatformError
    // when it is locked, open in another program, damaged or not a file this engine can write.
    static std::unique_ptr<DatabaseWriter> open(const std::string& path);
    // Writes a new, empty database straight at path (which must not exist) and keeps it open;
    // for files that get their final name later (compaction).
    static std::unique_ptr<DatabaseWriter> createAt(const std::string& path, mode_t mode = 0644);
    // Compaction's start: like createAt, but the system tables hold no rows (the copy brings
    // the original's catalog rows and access rights).
    static std::unique_ptr<DatabaseWriter> createBareAt(const std::string& path, mode_t mode, double creationDate);

    ~DatabaseWriter();
    DatabaseWriter(const DatabaseWriter&) = delete;
    DatabaseWriter& operator=(const DatabaseWriter&) = delete;

    const std::string& path() const { return path_; }
    // User tables, in the order they were created.
    std::vector<std::string> tableNames() const;
    bool hasTable(const std::string& name) const;
    // The definition of a table as it is now (row count included).
    const TableDefinition& table(const std::string& name);
    // Why the rows of a table cannot be changed by this engine (an index on a column whose keys
    // it cannot build, a relationship it cannot enforce): a sentence naming the feature and the
    // table; empty when they can.
    static std::string writeProblem(const TableDefinition& table);

    // A new user table: its definition, its indexes (NewTable::indexes, empty), and, in the
    // catalog, its row and the access rights a new table of this file gets (those of the file's
    // other tables, as Access gives them). All in one transaction (or savepoint).
    void createTable(const NewTable& table);
    // Removes a user table: its catalog row, its access rights and its entries in Access's
    // navigation-pane tables (CatalogRows.cpp). Refused, naming it, while a relationship names
    // the table. Outside a transaction only; the table's pages stay unused until the file is
    // compacted.
    void dropTable(const std::string& table);
    // Adds a table laid out as original, a definition read from another file (column numbers,
    // slots, offsets, flags and sort orders kept), with no rows, no indexes and no catalog row:
    // compaction copies those. Returns its TDEF page.
    std::uint32_t createTableLike(const std::string& name, const TableDefinition& original);
    // Gives a table without indexes the indexes of original (the same physical and logical
    // indexes, flags and relationships; columns matched by name), their entries built from the
    // rows it holds. relatedTable gives this file's TDEF page for one of original's file. Where
    // the engine cannot build a key (a type or character it has no code for), the index takes
    // accessEntries(index): the entries Access built for the original, pointing at this file's rows.
    void copyIndexes(const std::string& table, const TableDefinition& original,
                     const std::function<std::uint32_t(std::uint32_t)>& relatedTable,
                     const std::function<std::vector<IndexEntry>(const IndexDefinition&)>& accessEntries);
    // values: one per column of table(name).columns, in that order. A null autonumber gets
    // the next number. Returns where the row went.
    RowAddress insertRow(const std::string& table, const std::vector<Value>& values);
    // insertRow for loading many rows inside the caller's transaction (an import), without the
    // savepoint insertRow sets for each row: a row refused (its values, rules or keys) or failing
    // to be written rolls the whole transaction back before the failure is passed on. Outside a
    // transaction it is insertRow.
    RowAddress appendRow(const std::string& table, const std::vector<Value>& values);
    // Replaces every column of the row. The row keeps its address while the changed row fits
    // its page; otherwise it moves, and the new address is returned.
    RowAddress updateRow(const std::string& table, RowAddress row, const std::vector<Value>& values);
    void deleteRow(const std::string& table, RowAddress row);
    // Gives a table without indexes its indexes, made over the rows it holds, in a transaction
    // of its own (none may be open): each index's entries on new index pages, their usage map,
    // and the index's blocks in the table's definition. The writer does not keep indexes up to
    // right from then on. PlatformError, with nothing
    // written, for a unique index meeting a value twice (naming index and value), a null in a
    // primary key, or a column whose values cannot be keyed.
    void createIndexes(const std::string& table, const std::vector<NewIndex>& indexes);

    // Indexes given to a table that has none (createIndexes, copyIndexes; IndexCreation.cpp).
    struct IndexPlan;

    // The evaluator of the validation rules of tables (Validation.h); without one, a table with
    // a validation rule takes no change.
    void setValidationEngine(std::shared_ptr<ValidationEngine> engine);

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return transactionDepth_ > 0; }
    // Lets go of the file between transactions (its lock and the .ldb entry), keeping what the
    // writer knows of its tables. The next change or begin takes the file again, refused as
    // open would be while another writer holds it; it reads the catalog again when another
    // writer changed a page the table states come from (definitions, usage maps, the catalog's
    // rows), or the file's size. A writer in a transaction is not released.
    void release();
    bool released() const { return released_; }
    // The pages the last commit wrote over (pages it added are not listed: they make the file
    // longer), in ascending order; emptied by the call.
    std::vector<std::uint32_t> takeCommittedPages() { return std::move(committedPages_); }
    // Savepoints inside the open transaction, innermost last: rollbackToSavepoint undoes every
    // change made since the innermost one was set (and keeps it set), releaseSavepoint keeps the
    // changes and drops it. Every change outside the transaction's own begin/commit (a row
    // inserted, changed or deleted, a table added) runs under a savepoint of its own, so that a
    // change refused half way leaves nothing of itself in the transaction. Where a change that
    // cannot fail once its index entries are written fails there all the same (a damaged index),
    // the whole transaction is rolled back, and the error says so.
    void savepoint();
    void releaseSavepoint();
    void rollbackToSavepoint();
    std::size_t savepointDepth() const { return savepoints_.size(); }
    // Forces everything committed so far to the disk.
    void flush();

private:
    struct LongValueColumn {
        std::uint16_t number = 0;
        std::uint32_t ownedMapRow = 0;    // data pointers of its map rows
        std::uint32_t freeMapRow = 0;
        UsageMap owned;
        std::uint32_t currentPage = 0;    // LVAL page new values go to (0 = none yet)
        bool mapDirty = false;
    };
    // One physical index of a table (the logical indexes sharing it are kept once).
    struct IndexState {
        IndexDefinition index;            // columns, flags, root page, usage map
        std::string name;                 // for messages: the primary key's name, else a unique one's
        std::size_t slot = 0;             // its place among the table's physical indexes
        UsageMap pages;
        bool mapDirty = false;
        std::uint32_t entryCount = 0;     // as the definition's statistics hold it
        bool countDirty = false;
    };
    // A row's entry in one index: none when the index leaves the row out (ignore-nulls).
    struct IndexKey {
        bool present = false;
        bool known = true;                // false: a key Access built that the engine cannot
        Bytes key;
        bool anyNull = false;
    };
    // A relationship that enforces referential integrity, as one of its two tables sees it.
    struct Relationship {
        std::string name;                 // as its referencing side names it
        bool referenced = false;          // this table holds the key the other one refers to
        std::size_t index = 0;            // this side's index (position in indexes)
        std::uint32_t otherTable = 0;     // TDEF page
        std::int32_t otherLogical = -1;   // the other side's logical index number
        bool cascadeUpdates = false;
        bool cascadeDeletes = false;
    };
    class IndexStore;
    struct TableState {
        TableDefinition definition;
        std::vector<IndexState> indexes;
        std::vector<Relationship> relationships;
        bool readFromFile = false;        // its definition is patched in place, never rewritten
        std::string writeProblem;
        std::vector<std::uint32_t> continuationPages;
        UsageMap owned;
        std::uint32_t lastDataPage = 0;
        std::vector<LongValueColumn> longValues;
        bool definitionDirty = false;
        bool mapsDirty = false;
        bool isCatalog = false;
    };
    struct CachedPage {
        Page page;
        int phase = -1;                   // -1: clean
        // Rows of this page (which existed before the transaction) that moved to another page:
        // their deletion marks go to the disk in the moved-row phase, after the new copies are
        // reachable, while the page's other changes go in their own, earlier phase.
        std::vector<std::uint8_t> movedAway;
    };
    enum Phase : int { kNewPage = 0, kDataPage = 1, kMapPage = 2, kMovedRowOrigin = 3, kDefinitionPage = 4, kCatalogPage = 5 };

    explicit DatabaseWriter(PageFile file);
    // Takes the released file back (see release); the public calls that read or change the
    // tables' states call it first.
    void hold();
    // The pages the table states were read from, in ascending order (see release).
    std::vector<std::uint32_t> statePages() const;
    void bootstrapNewFile(double creationDate, bool catalogRows);
    std::uint32_t placeTable(TableDefinition definition, const std::string& name);
    void writeIndexes(TableState& table, const std::string& shownName, const IndexPlan& plan);
    // The index pages, usage maps and definition blocks of a plan, written in the open
    // transaction; data: the table's definition bytes without index blocks.
    void placeIndexes(TableState& table, std::vector<std::uint8_t> data,
                      const std::vector<std::vector<IndexEntry>>& entries, const IndexPlan& plan);
    // Indexes of a table created in the open transaction (no rows yet); its state is read
    // again from the pages so that later rows keep them.
    void createNewTableIndexes(TableState& table, const std::vector<NewIndex>& specs);
    void loadCatalog();
    TableState& state(const std::string& name);
    TableState& loadState(const PageReader& pages, std::uint32_t tdefPage, const std::string& name, bool isCatalog);
    // A page of the cache seen through the reader's checks (damage names the page), and
    // changed through the data-page codec.
    jet::Page view(std::uint32_t number, const Page& page) const;
    DataPageEditor edit(std::uint32_t number, Page& page) const;
    // The owner and access rights (SID, mask) a new table of this file gets (CatalogRows.cpp).
    struct NewTableRights {
        Bytes owner;
        std::vector<std::pair<Bytes, std::int64_t>> rights;
    };
    NewTableRights newTableRights();
    void grantRights(std::uint32_t tdefPage, const NewTableRights& rights);
    void createTableInternal(const NewTable& table, bool systemTable, std::uint32_t flags,
                             const std::vector<std::uint8_t>& owner);
    std::uint16_t liveRowEntry(TableState& table, RowAddress address, const char* what);
    RowAddress insertPrepared(TableState& table, std::vector<PreparedCell>& cells);
    RowAddress insertPrepared(TableState& table, std::vector<PreparedCell>&& cells) { return insertPrepared(table, cells); }
    std::vector<PreparedCell> prepareRow(TableState& table, const std::vector<Value>& values, bool assignAutoNumber);
    // The same into cells, whose memory is kept from one row to the next (appendRow).
    void prepareRowInto(TableState& table, const std::vector<Value>& values, bool assignAutoNumber,
                        std::vector<PreparedCell>& cells);
    std::vector<PreparedCell> appendedCells_;
    static bool holdsLongValues(const TableState& table, const std::vector<PreparedCell>& cells);
    void storeLongValues(TableState& table, std::vector<PreparedCell>& cells);
    // Index maintenance (IndexMaintenance.cpp).
    void loadIndexes(TableState& table, const PageReader& pages);
    void refuseIfUnwritable(const TableState& table) const;
    std::vector<Value> rowValues(const TableState& table, const PageReader& pages, RowAddress at);
    std::vector<Value> encodedRowValues(const TableState& table, const PageReader& pages, const Bytes& row);
    // The keys of a row in each index of its table; with refuseMissing, a null where an index
    // requires a value is a PlatformError.
    // The keys of a row already stored (oldRow): a key the engine cannot build is left unknown,
    // to be found by the row's address.
    std::vector<IndexKey> indexKeys(const TableState& table, const std::vector<Value>& values, bool refuseMissing,
                                    bool oldRow = false);
    IndexKey indexKey(const TableState& table, const IndexState& index, const std::vector<Value>& values,
                      bool refuseMissing, bool oldRow = false);
    // The keys of a changed row: an index whose columns kept their values keeps its key.
    std::vector<IndexKey> changedKeys(const TableState& table, const std::vector<Value>& oldValues,
                                      const std::vector<IndexKey>& oldKeys, const std::vector<Value>& newValues);
    // The values of the index columns of a row about to be written (its long values not stored yet).
    std::vector<Value> newRowValues(const TableState& table, const PageReader& pages, const std::vector<PreparedCell>& cells);
    void refuseDuplicates(TableState& table, const std::vector<IndexKey>& keys, const std::vector<Value>& values,
                          const std::vector<IndexKey>* oldKeys, RowAddress self);
    void changeIndexEntries(TableState& table, const std::vector<IndexKey>* oldKeys, RowAddress oldRow,
                            const std::vector<IndexKey>* newKeys, RowAddress newRow);
    void writeIndexMaps(TableState& table, const std::function<std::uint32_t()>& allocateMapPage);
    // Decoded index pages changed in the transaction go into the page cache: all of them, or
    // one about to be read as bytes.
    void flushIndexPages();
    void flushIndexPage(std::uint32_t number);
    // Pages for indexes: first the ones indexes gave up (in this writer, or marked free in the
    // file's global map), else a new one at the end of the file. A page given up is marked
    // free in the global map.
    std::uint32_t allocateIndexPage(IndexState& index);
    void releaseIndexPage(IndexState& index, std::uint32_t number);
    bool reusableIndexPage(std::uint32_t number);
    void patchDefinition(TableState& table);
    // The file as the open transaction sees it, through the reader's checks; valid until the
    // next call.
    const PageReader* transactionPages();
    // Relationships (Relationships.cpp).
    void loadRelationships(TableState& table);
    struct OtherSide {
        TableState* table = nullptr;
        IndexState* index = nullptr;
    };
    OtherSide otherSide(const TableState& table, const Relationship& relationship);
    std::string relationshipName(const TableState& table, const Relationship& relationship);
    // The other side's key for this side's values; empty when a key column is null.
    std::optional<Bytes> keyOnOtherSide(const TableState& table, const Relationship& relationship,
                                        const OtherSide& other, const std::vector<Value>& values);
    // A row written with these values needs its parent rows; oldValues: the row before an update.
    void refuseOrphans(TableState& table, const std::vector<Value>* oldValues, const std::vector<Value>& newValues);
    // A parent row about to lose its key (delete: newValues null): refused when a relationship
    // that does not cascade has rows referring to it; the rows to cascade to otherwise.
    struct Cascade {
        std::uint32_t table = 0;          // TDEF page of the referring table
        std::size_t relationship = 0;     // in this table's relationships
        std::vector<RowAddress> rows;
    };
    std::vector<Cascade> dependentRows(TableState& table, const std::vector<Value>& oldValues,
                                       const std::vector<Value>* newValues);
    void cascade(TableState& table, const std::vector<Cascade>& cascades, const std::vector<Value>* newValues);
    std::vector<Value> everyValue(const TableState& table, const PageReader& pages, RowAddress at);
    std::vector<std::uint8_t> storeLongValue(TableState& table, LongValueColumn& column, const std::vector<std::uint8_t>& bytes);
    RowAddress placeRow(std::uint32_t& currentPage, std::uint32_t owner, const std::uint8_t* bytes, std::size_t size,
                        bool markDeleted, const std::function<void(std::uint32_t)>& onNewPage);
    std::uint32_t appendMapRow(const MapRow& row);
    void writeMapRow(std::uint32_t pointer, const MapRow& row);

    // Page cache: every page read or changed in the open transaction.
    const Page& readPage(std::uint32_t number);
    Page& changePage(std::uint32_t number, Phase phase);
    std::uint32_t allocatePage(const Page& initial);
    void writeNewPageEarly(std::uint32_t number);
    // The global map of free pages (page 1): a page's bit, where the map keeps one (an inline
    // map from page 0, of any length, or a reference map whose slots name usage-map pages),
    // and marking a page free or in use.
    struct GlobalMapBit {
        std::uint32_t page = 0;           // page 1, or a usage-map page
        std::size_t offset = 0;           // in that page
        std::uint8_t byte = 0;
        std::uint8_t mask = 0;
    };
    struct GlobalMapRow {
        bool reference = false;
        std::size_t start = 0;            // of row 0 on page 1
        std::size_t size = 0;
    };
    // Row 0 of page 1 when it is a map the writer keeps: an inline map from page 0, or a
    // reference map whose slots name usage-map pages of this file.
    std::optional<GlobalMapRow> globalMapRow();
    std::optional<GlobalMapBit> globalMapBit(std::uint32_t number);
    bool pageMarkedFree(std::uint32_t number);
    // The pages the global map covers (0 when it is not a map the writer keeps), and the map
    // grown to cover a page the file grows by: the inline row lengthened while page 1 has room,
    // else the map turned into a reference map, which gains a usage-map page per 32,736 pages.
    std::uint32_t globalMapCoverage();
    void growGlobalMap(std::uint32_t number);
    // A new usage-map page at the file's end for the global map's pages from firstPage on: a
    // page of the file free where markedFree says so, the pages past the file's end free.
    std::uint32_t appendGlobalMapPage(std::uint32_t firstPage, const std::function<bool(std::uint32_t)>& markedFree);
    void markPageFree(std::uint32_t number, bool free);
    void markMovedAway(RowAddress address);
    void runInTransaction(const std::function<void()>& work);
    void openSavepoint(bool keepIndexPages);
    // What a savepoint needs to put the writer back: the page count, the cache entries of the
    // pages it changed as they were, and the counters of the tables it touched.
    struct TableMarks {
        std::uint32_t rowCount = 0;
        std::uint32_t lastAutoNumber = 0;
        std::uint32_t lastDataPage = 0;
        bool definitionDirty = false;
        bool mapsDirty = false;
        std::vector<std::pair<std::uint32_t, bool>> longValues;                // current page, map dirty
        std::vector<std::tuple<std::uint32_t, bool, bool>> indexes;            // entry count, count dirty, map dirty
    };
    struct Savepoint {
        std::uint32_t pageCount = 0;
        std::map<std::uint32_t, CachedPage> pages;
        std::map<std::uint32_t, TableMarks> tables;
        std::vector<std::tuple<IndexState*, std::uint32_t, bool>> indexPages;  // index, page, taken (else given up)
        std::vector<std::pair<std::uint32_t, bool>> freeIndexPages;            // page, became free (else taken)
        bool freeIndexPagesKnown = false;
        // Decoded index pages changed since the savepoint was set can be put back only when it
        // started from none (they were flushed into the page cache).
        bool indexPagesKept = false;
        std::uint64_t indexChanges = 0;
        std::uint32_t mapRowsPage = 0;
        std::size_t userTables = 0;
        std::set<std::uint32_t> tailsTaken;
    };
    void notePageChange(std::uint32_t number);
    void noteTable(TableState& table);
    void writeDirtyPages();
    void discardChanges();

    // Required fields, empty texts and validation rules (Validation.cpp), refused before a row
    // is written.
    void checkRules(const TableState& table, const std::vector<Value>& values);
    std::shared_ptr<ValidationEngine> validation_;
    std::map<std::uint32_t, TableRules> rules_;          // TDEF page -> what its properties ask

    std::string path_;
    PageFile file_;
    std::unique_ptr<LockFile> lockFile_;                 // files opened for writing: the .ldb entry
    // A released writer: the file's identity and size, and the pages its table states were
    // read from, as they were when it let go.
    bool released_ = false;
    bool reloadOnHold_ = false;                          // the states cannot be trusted
    struct ReleasedFile {
        dev_t device = 0;
        ino_t inode = 0;
        std::uint32_t pageCount = 0;
        std::vector<std::uint32_t> numbers;
        std::vector<Page> pages;
    };
    ReleasedFile releasedFile_;
    // While held after a release: the pages of the states as hold() found them, unchanged then.
    ReleasedFile heldPages_;
    std::vector<std::uint32_t> committedPages_;
    std::map<std::uint32_t, CachedPage> cache_;
    std::unique_ptr<IndexPageCache> indexPages_;          // index pages of the transaction, decoded
    std::unique_ptr<PageReader> transactionReader_;       // made again when the file grows
    std::set<std::uint32_t> freeIndexPages_;              // given up by indexes, to be used again
    bool freeIndexPagesKnown_ = false;                    // the global map's free pages are in it
    std::map<std::string, std::uint32_t> tablePages_;    // lower-case name -> TDEF page
    std::vector<std::string> userTables_;                // in creation order
    std::map<std::uint32_t, std::unique_ptr<TableState>> tables_;
    std::uint32_t mapRowsPage_ = 0;                       // page new map rows go to
    int transactionDepth_ = 0;
    std::uint32_t pagesAtBegin_ = 0;
    std::uint32_t newPagesFrom_ = 0;                      // pages >= this are new in the transaction
    std::vector<Savepoint> savepoints_;
    std::uint64_t indexChanges_ = 0;                      // calls changing index entries, for savepoints
    bool cascades_ = false;                               // a relationship of the file cascades
};

} // namespace tamsel::jet::writer
