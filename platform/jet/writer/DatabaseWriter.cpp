/*
 * Writes Jet database files: it creates them, keeps a state in memory for each table (definition,
 * usage maps, indexes, long-value maps), and adds, changes and deletes tables and rows inside
 * transactions. A change goes from values to prepared cells, index keys and row bytes, then into
 * cached pages, which the outermost commit writes to the file in phases. Nested transactions and
 * savepoints undo a part by putting back page copies and table marks noted before the first
 * change; a full rollback drops the cache and reads the catalog again. Between transactions the
 * file can be let go and taken back, and the states survive only if the pages they came from are
 * unchanged. Pages appended by the open transaction start at newPagesFrom_ and may reach the disk
 * early, while older pages wait for commit and have their original images preserved first.
 */
#include "platform/jet/writer/DatabaseWriter.h"

#include "platform/common/PlatformError.h"
#include "platform/common/DebugAssert.h"
#include "platform/jet/DataPage.h"
#include "platform/jet/Database.h"
#include "platform/jet/Properties.h"
#include "platform/jet/TableDefinitionReader.h"
#include "platform/jet/Text.h"
#include "platform/jet/writer/DefinitionPage.h"
#include "platform/jet/writer/Encoding.h"
#include "platform/jet/writer/IndexEditor.h"

#include <algorithm>
#include <tuple>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tamsel::jet::writer {
namespace {

namespace dp = format::data;
using format::ColumnType;

constexpr std::uint32_t kGlobalMapRow = format::usagemap::kGlobalMapPage << format::kPointerPageShift;
// How Access marks a deleted row in the row-offset table (both high bits), which every reader
// of the format skips.
constexpr std::uint16_t kDeletedRowFlags = dp::kRowDeletedFlag | dp::kRowOverflowFlag;
// Long values up to this size stay inside their row (when the row has room for them).
constexpr std::size_t kInlineLongValueLimit = 256;
// The data one piece of a chained long value can carry: the largest row less the link to the next
// piece that stands in front of it.
constexpr std::size_t kLongValueChunk = kMaxRowSize - format::longvalue::kChainLinkSize;

// Catalog facts of a new database, as the Jet 4 catalog component writes them.
constexpr std::int32_t kTablesContainerId = 0x0F000001;
constexpr std::int32_t kDatabasesContainerId = 0x0F000002;
constexpr std::int32_t kRelationshipsContainerId = 0x0F000003;
constexpr std::int32_t kContainersParentId = 0x0F000000;
constexpr std::int32_t kDatabaseObjectId = 0x10000000;
// Goes through 32 bits first, so a flag in the top bit becomes the negative number that a Long
// column holds, not a positive one beyond its range.
constexpr std::int64_t kSystemObjectFlags = std::int32_t(format::catalog::kFlagSystem);
const Bytes kOwnerAdmins = {0x65, 0x89};
const Bytes kOwnerEngine = {0x64, 0x8B};

// Makes the keys of tablePages_, so each lookup there must go through it too. It works byte by
// byte; the cast to unsigned char is needed because tolower is undefined for negative values.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Now as an OLE date in local time, the way Access stamps its objects.
double nowAsOleDate()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Adding the zone's offset turns the UTC count into local wall-clock time. For example, 12:00
    // UTC on 1970-01-02 in a zone one hour ahead is 129600 + 3600 = 133200 seconds, or 1.5417
    // days, giving 25570.5417.
    const auto epochSeconds = static_cast<double>(seconds + local.tm_gmtoff);
    return epochSeconds / format::datetime::kSecondsPerDay + 25569.0; // 25569 = 1970-01-01
}

Page emptyDataPage(const std::uint8_t owner[4])
{
    Page page;
    DataPageEditor(page.data(), 0, nullptr).initialise(owner);
    return page;
}

Page emptyDataPage(std::uint32_t owner)
{
    std::uint8_t bytes[4];
    putU32(bytes, owner);
    return emptyDataPage(bytes);
}

} // namespace


namespace {

// Size stays 0 for the types whose width follows from the type, and for the long values; text and
// binary columns pass their largest size in bytes or characters as the table lists below give it.
NewColumn column(const char* name, ColumnType type, std::uint16_t size = 0, std::uint8_t extraFlags = 0)
{
    NewColumn c;
    c.name = name;
    c.type = type;
    c.size = size;
    c.extraFlags = extraFlags;
    return c;
}

} // namespace

// ---- opening and creating ------------------------------------------------------------------

DatabaseWriter::DatabaseWriter(PageFile file)
    : path_(file.path()), file_(std::move(file)), indexPages_(std::make_unique<IndexPageCache>())
{
}

// Undoes a transaction left open, however deeply nested. The rollback reads the catalog again and
// may throw, which a destructor must not pass on.
DatabaseWriter::~DatabaseWriter()
{
    if (transactionDepth_ > 0) {
        try {
            transactionDepth_ = 1;
            rollback();
        } catch (...) {
            // Closing must not throw; the pages of the open transaction are unreachable anyway.
        }
    }
}

// Builds the whole file under a temporary name and then gives it the real one with a hard link.
// Unlike a rename, link fails when the name is already taken, so a file that appears after the
// first check is not overwritten. On success and on failure alike the temporary name is removed.
void DatabaseWriter::createDatabase(const std::string& path)
{
    if (::access(path.c_str(), F_OK) == 0)
        throw PlatformError("Cannot create the database file '" + path + "': a file of that name exists.");
    removeStaleTemporaries(path);
    const std::string temporary = temporaryNameBeside(path);
    try {
        // The writer lives only to the end of this statement, so the file is flushed and closed
        // before it gets its final name.
        createAt(temporary)->flush();
        if (::link(temporary.c_str(), path.c_str()) != 0) {
            // Saved at once, since building the message may itself change errno.
            const int error = errno;
            throw PlatformError("Cannot create the database file '" + path + "': " +
                                (error == EEXIST ? std::string("a file of that name exists") : std::strerror(error)) + ".");
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    ::unlink(temporary.c_str());
    syncParentFolder(path);
}

// Creates a complete new file with the system tables and their catalog rows, and returns its open
// writer. A failure of createNew itself comes before the try block, so nothing is unlinked in that
// case.
std::unique_ptr<DatabaseWriter> DatabaseWriter::createAt(const std::string& path, mode_t mode)
{
    std::unique_ptr<DatabaseWriter> writer(new DatabaseWriter(PageFile::createNew(path, mode)));
    try {
        writer->bootstrapNewFile(nowAsOleDate(), true);
    } catch (...) {
        // The writer is destroyed first so that its file is closed before the name is removed.
        writer.reset();
        ::unlink(path.c_str());
        throw;
    }
    return writer;
}

// Like createAt, but the system tables are left without rows and the creation date is the
// caller's. It suits a copy, which brings the catalog's rows from the original; system rows made
// here as well would then stand there twice.
std::unique_ptr<DatabaseWriter> DatabaseWriter::createBareAt(const std::string& path, mode_t mode, double creationDate)
{
    std::unique_ptr<DatabaseWriter> writer(new DatabaseWriter(PageFile::createNew(path, mode)));
    try {
        writer->bootstrapNewFile(creationDate, false);
    } catch (...) {
        writer.reset();
        ::unlink(path.c_str());
        throw;
    }
    return writer;
}

// The order matters: the page file is opened for writing first, then the lock file is made, and
// only then is the catalog read, so the states are taken from a file this writer already holds.
std::unique_ptr<DatabaseWriter> DatabaseWriter::open(const std::string& path)
{
    std::unique_ptr<DatabaseWriter> writer(new DatabaseWriter(PageFile::openExisting(path)));
    writer->lockFile_ = std::make_unique<LockFile>(path);
    writer->loadCatalog();
    return writer;
}

// Lays out a new file in one transaction. The order of allocation fixes the page numbers: page 0
// is the database definition, page 1 the global map, and the catalog's own table must come next,
// since placeTable recognises it by its page number. With catalogRows false it stops once the four
// system tables exist.
void DatabaseWriter::bootstrapNewFile(double creationDate, bool catalogRows)
{
    begin();
    allocatePage(newDefinitionPage(creationDate));
    // Page 1: the global map of free pages (every page past the ones in use) and a second,
    // empty map row, as a new file has them.
    Page global = emptyDataPage(format::usagemap::kGlobalMapPage);
    MapRow freePages{};
    for (std::size_t i = format::usagemap::kInlineBitmapOffset; i < freePages.size(); ++i)
        freePages[i] = 0xFF;
    // 0xFC is 11111100 in binary, so the two low bits, pages 0 and 1, are cleared. This is done by
    // hand because globalMapBit gives no bit for these two pages and markPageFree therefore leaves
    // them alone.
    freePages[format::usagemap::kInlineBitmapOffset] = 0xFC; // pages 0 and 1 are in use
    DataPageEditor globalRows = edit(format::usagemap::kGlobalMapPage, global);
    globalRows.appendRow(freePages.data(), freePages.size(), 0);
    const MapRow empty{};
    globalRows.appendRow(empty.data(), empty.size(), 0);
    // Both rows are already in the page, so the image written here is complete; from now on each
    // further allocation finds the map and clears its own bit in it.
    allocatePage(global);

    const std::uint8_t sid = format::ColumnFlag::SecurityId;
    NewTable objects{format::catalog::kTableName,
                     {column("Id", ColumnType::Long), column("ParentId", ColumnType::Long),
                      column("Name", ColumnType::Text, 255), column("Type", ColumnType::Integer),
                      column("DateCreate", ColumnType::DateTime), column("DateUpdate", ColumnType::DateTime),
                      column("Owner", ColumnType::Binary, 510, sid), column("Flags", ColumnType::Long),
                      column("Database", ColumnType::Memo), column("Connect", ColumnType::Memo),
                      column("ForeignName", ColumnType::Text, 255), column("RmtInfoShort", ColumnType::Binary, 510),
                      column("RmtInfoLong", ColumnType::Ole), column("Lv", ColumnType::Ole),
                      column("LvProp", ColumnType::Ole), column("LvModule", ColumnType::Ole),
                      column("LvExtra", ColumnType::Ole)}};
    NewTable aces{"MSysACEs",
                  {column("ObjectId", ColumnType::Long), column("SID", ColumnType::Binary, 510, sid),
                   column("ACM", ColumnType::Long), column("FInheritable", ColumnType::Boolean)}};
    NewTable queries{format::catalog::kQueriesTableName,
                     {column("ObjectId", ColumnType::Long), column("Attribute", ColumnType::Byte),
                      column("Order", ColumnType::Binary, 510), column("Name1", ColumnType::Text, 255),
                      column("Name2", ColumnType::Text, 255), column("Expression", ColumnType::Memo),
                      column("Flag", ColumnType::Integer), column("LvExtra", ColumnType::Long)}};
    NewTable relationships{"MSysRelationships",
                           {column("szRelationship", ColumnType::Text, 255), column("grbit", ColumnType::Long),
                            column("ccolumn", ColumnType::Long), column("icolumn", ColumnType::Long),
                            column("szObject", ColumnType::Text, 255), column("szColumn", ColumnType::Text, 255),
                            column("szReferencedObject", ColumnType::Text, 255),
                            column("szReferencedColumn", ColumnType::Text, 255)}};
    // The catalog's table goes first to get its fixed page. As system tables they get no catalog
    // row from createTableInternal, which could not write one before the catalog exists; their
    // rows follow below.
    for (NewTable* t : {&objects, &aces, &queries, &relationships})
        createTableInternal(*t, true, 0, {});
    if (!catalogRows) {
        commit();
        return;
    }

    const DateTime created{creationDate};
    // Fills a catalog row by position, so the indexes must follow the column list of objects
    // above: 0 is Id, 6 is Owner, 7 is Flags. The columns after that stay Null.
    auto object = [&](std::int32_t id, std::int32_t parent, const char* name, int type, const Bytes& owner) {
        std::vector<Value> row(objects.columns.size());
        row[0] = std::int64_t(id);
        row[1] = std::int64_t(parent);
        row[2] = std::string(name);
        row[3] = std::int64_t(type);
        row[4] = created;
        row[5] = created;
        row[6] = owner;
        row[7] = kSystemObjectFlags;
        insertPrepared(state(format::catalog::kTableName), prepareRow(state(format::catalog::kTableName), row, false));
    };
    object(kTablesContainerId, kContainersParentId, "Tables", format::catalog::kTypeContainer, kOwnerAdmins);
    object(kDatabasesContainerId, kContainersParentId, "Databases", format::catalog::kTypeContainer, kOwnerAdmins);
    object(kRelationshipsContainerId, kContainersParentId, "Relationships", format::catalog::kTypeContainer, kOwnerAdmins);
    object(kDatabaseObjectId, kDatabasesContainerId, "MSysDb", format::catalog::kTypeDatabase, kOwnerEngine);
    // A table's catalog id is the page of its definition, known only after the tables have been
    // placed, so it is looked up here and not written as a constant.
    for (const NewTable* t : {&objects, &aces, &queries, &relationships})
        object(std::int32_t(tablePages_.at(lower(t->name))), kTablesContainerId, t->name.c_str(),
               format::catalog::kTypeTable, kOwnerAdmins);

    // Access rights of the system objects: object, SID, access mask, inherited.
    struct Ace {
        std::int32_t object;
        std::uint8_t sid[2];
        std::int32_t mask;
        bool inheritable;
    };
    // The four tables' pages are the object ids in the rights below, which join the rows of
    // MSysACEs to the catalog's Id column.
    const std::int32_t objectsPage = std::int32_t(tablePages_.at(lower(objects.name)));
    const std::int32_t acesPage = std::int32_t(tablePages_.at(lower(aces.name)));
    const std::int32_t queriesPage = std::int32_t(tablePages_.at(lower(queries.name)));
    const std::int32_t relationshipsPage = std::int32_t(tablePages_.at(lower(relationships.name)));
    const Ace rights[] = {
        {objectsPage, {0x64, 0x8B}, 393216, false},       {acesPage, {0x64, 0x8B}, 393216, false},
        {queriesPage, {0x64, 0x8B}, 393216, false},       {relationshipsPage, {0x64, 0x8B}, 917504, false},
        {kTablesContainerId, {0x65, 0x8E}, 983294, true}, {kTablesContainerId, {0x64, 0x8B}, 393217, false},
        {kRelationshipsContainerId, {0x65, 0x8E}, 983294, true},
        {kRelationshipsContainerId, {0x64, 0x8B}, 393217, false},
        {kDatabasesContainerId, {0x64, 0x8B}, 393216, false}, {kDatabaseObjectId, {0x64, 0x8B}, 393230, false},
        {kDatabaseObjectId, {0x65, 0x8B}, 14, false},     {queriesPage, {0x65, 0x8B}, 20, false},
        {relationshipsPage, {0x65, 0x8B}, 20, false},     {objectsPage, {0x65, 0x8B}, 20, false},
        {kTablesContainerId, {0x65, 0x8B}, 1048319, true},
        {kRelationshipsContainerId, {0x65, 0x8B}, 1048575, true},
    };
    TableState& aceTable = state(aces.name);
    for (const Ace& ace : rights) {
        std::vector<Value> row(4);
        row[0] = std::int64_t(ace.object);
        row[1] = Bytes(ace.sid, ace.sid + 2);
        row[2] = std::int64_t(ace.mask);
        row[3] = ace.inheritable;
        insertPrepared(aceTable, prepareRow(aceTable, row, false));
    }
    commit();
}

// Throws away the states of all tables and builds them again from the file on disk. It runs on
// opening, after a rollback, and when the file changed while it was let go. References to a
// table's state or definition obtained before the call are no longer valid after it.
void DatabaseWriter::loadCatalog()
{
    tablePages_.clear();
    userTables_.clear();
    tables_.clear();
    mapRowsPage_ = 0;
    cascades_ = false;
    std::unique_ptr<Database> database;
    try {
        database = Database::open(file_.path());
    } catch (const PlatformError& error) {
        throw PlatformError("Cannot write to '" + file_.path() + "': " + error.description());
    }
    std::map<std::uint32_t, std::string> shownNames;   // as the catalog spells them
    for (const CatalogEntry* entry : database->tableEntries()) {
        // The id of a table is used as a page number, so an entry without a positive one has no
        // definition page here and is passed over.
        if (entry->id <= 0)
            continue;
        // Names are kept in lower case for lookup, while shownNames keeps the catalog's spelling
        // for definitions and messages.
        tablePages_[lower(entry->name)] = std::uint32_t(entry->id);
        shownNames[std::uint32_t(entry->id)] = entry->name;
        if (!entry->isSystem())
            userTables_.push_back(entry->name);
    }
    if (tablePages_.count(lower(format::catalog::kTableName)) == 0)
        throw PlatformError("Cannot write to '" + file_.path() + "': it has no catalog table.");

    // Every table is described now, through the reader's checks, from the file as it is on disk
    // (no transaction is open): later changes go through the states made here.
    for (const auto& [name, page] : tablePages_) {
        try {
            const auto shown = shownNames.find(page);
            TableState& table = loadState(database->pages(), page, shown != shownNames.end() ? shown->second : name,
                                          page == format::catalog::kCatalogTdefPage);
            // Ends up as the highest page that holds a table's owned-pages map. appendMapRow tries
            // this page first for the maps of new tables, so they share a page while it has room.
            mapRowsPage_ = std::max(mapRowsPage_, table.definition.ownedPagesMap >> format::kPointerPageShift);
        } catch (const PlatformError& error) {
            // One table that cannot be read makes the whole file unusable for writing; the states
            // loaded so far are dropped so that none is used without the rest.
            tables_.clear();
            throw PlatformError("Cannot write to '" + file_.path() + "': " + error.description());
        }
    }
    // What the tables' properties ask of their rows.
    rules_.clear();
    // Rules are stored by definition page, and only for tables that have some, so a missing entry
    // means the table asks nothing of its rows.
    for (auto& [page, properties] : readTableProperties(*database))
        if (const auto table = tables_.find(page); table != tables_.end())
            if (TableRules rules = tableRules(table->second->definition, properties); !rules.empty())
                rules_[page] = std::move(rules);
}

// Reads one table through the given pages and puts its state into tables_ under its definition
// page. The states are held by pointer, so the returned reference stays good while other tables
// are added, until this entry is erased.
DatabaseWriter::TableState& DatabaseWriter::loadState(const PageReader& pages, std::uint32_t tdefPage,
                                                      const std::string& name, bool isCatalog)
{
    DefinitionLayout layout;
    TableDefinition definition = readTableDefinition(pages, tdefPage, name, &layout);
    auto state = std::make_unique<TableState>();
    state->definition = std::move(definition);
    state->continuationPages = std::move(layout.continuationPages);
    state->isCatalog = isCatalog;
    // Tells commit to patch the definition found in the file instead of encoding it anew, as it
    // does for tables this writer made.
    state->readFromFile = true;
    loadIndexes(*state, pages);
    loadRelationships(*state);
    // The row layout is checked only when nothing so far speaks against writing the table; one
    // with a write problem already noted is loaded as it is.
    if (state->writeProblem.empty())
        if (const std::string problem = rowLayoutProblem(state->definition); !problem.empty())
            pages.damaged(tdefPage, "the definition of table '" + name + "': " + problem);
    const auto mapPage = [&](std::uint32_t number, Page& page) {
        const jet::Page source = pages.page(number);
        std::memcpy(page.data(), source.bytes(), page.size());
    };
    // Follows a pointer from a definition to the row that holds a usage map and decodes it. The
    // pointer comes from the file, so the page type and the row number are checked before the
    // row's bytes are used.
    auto mapAt = [&](std::uint32_t pointer) {
        const RowAddress at = RowAddress::fromPointer(pointer);
        const jet::Page page = pages.page(at.page, format::PageType::Data, "a usage map");
        const unsigned rows = rowCountOf(page);
        if (at.row >= rows)
            page.damaged("a usage map of table '" + name + "' is missing");
        const RowExtent extent = rowExtent(page, at.row, rows);
        return UsageMap::decode(page.range(extent.start, extent.size()), extent.size(), mapPage);
    };
    // The highest owned page becomes the one that new rows are tried on. A map may name pages past
    // the end of the file, and these are ignored: with owned pages 12, 40 and 900 in a file of 500
    // pages, lastDataPage is 40. It stays 0 for a table without pages, and the first row then gets
    // a new one.
    state->owned = mapAt(state->definition.ownedPagesMap);
    for (std::uint32_t page : state->owned.pages())
        if (page < file_.pageCount())
            state->lastDataPage = std::max(state->lastDataPage, page);
    // Each long-value column has its own pair of maps and its own page in use, found the same way
    // as the table's last data page.
    for (const LongValueMaps& maps : layout.longValueMaps) {
        LongValueColumn column;
        column.number = maps.columnNumber;
        column.ownedMapRow = maps.ownedPagesMap;
        column.freeMapRow = maps.freePagesMap;
        column.owned = mapAt(maps.ownedPagesMap);
        for (std::uint32_t page : column.owned.pages())
            if (page < file_.pageCount())
                column.currentPage = std::max(column.currentPage, page);
        state->longValues.push_back(std::move(column));
    }
    TableState& ref = *state;
    tables_[tdefPage] = std::move(state);
    return ref;
}

// Finds a table's state by name, whatever the case of its letters, and throws when there is none.
// It also notes the table for the innermost savepoint, so code that changes counts or flags should
// fetch the state after the savepoint is set and before its first change.
DatabaseWriter::TableState& DatabaseWriter::state(const std::string& name)
{
    const auto found = tablePages_.find(lower(name));
    if (found == tablePages_.end())
        throw PlatformError("The database '" + file_.path() + "' has no table named '" + name + "'.");
    const auto loaded = tables_.find(found->second);
    // Opening loads every table and creating one adds its state: a name without one is a slip.
    TAMSEL_DEBUG_ASSERT(loaded != tables_.end());
    if (loaded == tables_.end())
        throw PlatformError("Internal error: the table '" + name + "' of '" + file_.path() + "' was not loaded.");
    // Must come before the caller gets the state: the marks have to show the values before the
    // change.
    noteTable(*loaded->second);
    return *loaded->second;
}

jet::Page DatabaseWriter::view(std::uint32_t number, const Page& page) const
{
    return jet::Page(page.data(), number, &file_.path());
}

// The editor works on the page it is given, not on the cache. Callers use this to try a change on
// a copy first and take it over through changePage only if it fits.
DataPageEditor DatabaseWriter::edit(std::uint32_t number, Page& page) const
{
    return DataPageEditor(page.data(), number, &file_.path());
}

std::vector<std::string> DatabaseWriter::tableNames() const { return userTables_; }

bool DatabaseWriter::hasTable(const std::string& name) const { return tablePages_.count(lower(name)) != 0; }

// Takes the file back first, so that the definition is current when another writer was at work
// meanwhile. The reference lasts until the catalog is next loaded or the table is dropped.
const TableDefinition& DatabaseWriter::table(const std::string& name)
{
    hold();
    return state(name).definition;
}

// ---- letting go of the file between transactions -------------------------------------------

std::vector<std::uint32_t> DatabaseWriter::statePages() const
{
    // Collects the pages whose bytes the loaded states depend on; release keeps copies of them and
    // hold compares them. A page left out here would let another writer's change to it go
    // unnoticed.
    std::vector<std::uint32_t> pages;
    const auto rowPage = [&](std::uint32_t pointer) { pages.push_back(RowAddress::fromPointer(pointer).page); };
    const auto mapPages = [&](const UsageMap& map) {
        for (std::uint32_t page : map.mapPages())
            if (page != 0)
                pages.push_back(page);
    };
    // For each table these are its definition with its continuation pages, the rows holding its
    // maps, and the separate map pages, for the table itself, its long-value columns and its
    // indexes.
    for (const auto& [tdefPage, table] : tables_) {
        pages.push_back(tdefPage);
        pages.insert(pages.end(), table->continuationPages.begin(), table->continuationPages.end());
        rowPage(table->definition.ownedPagesMap);
        rowPage(table->definition.freePagesMap);
        mapPages(table->owned);
        for (const LongValueColumn& column : table->longValues) {
            rowPage(column.ownedMapRow);
            rowPage(column.freeMapRow);
            mapPages(column.owned);
        }
        for (const IndexState& index : table->indexes) {
            rowPage(index.index.usageMap);
            mapPages(index.pages);
        }
        // The catalog's rows give the tables' names and the rules their properties hold.
        if (table->isCatalog) {
            pages.insert(pages.end(), table->owned.pages().begin(), table->owned.pages().end());
            for (const LongValueColumn& column : table->longValues)
                pages.insert(pages.end(), column.owned.pages().begin(), column.owned.pages().end());
        }
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    // The list is sorted, so one cut removes the pages at or past the file's end, which cannot be
    // read. For example, 5, 3, 5 and 900 in a file of 500 pages become 3, 5. release also relies
    // on the order for its binary search.
    pages.erase(std::lower_bound(pages.begin(), pages.end(), file_.pageCount()), pages.end());
    return pages;
}

// Closes the file so that other writers can work, keeping copies of the pages the states came
// from. It does nothing when the file is already let go or a transaction is open. If the copies
// cannot be made, or the file failed earlier, the writer is still released, but the next hold
// reads the catalog again.
void DatabaseWriter::release()
{
    if (released_ || transactionDepth_ > 0)
        return;
    ReleasedFile kept;
    bool trusted = !reloadOnHold_ && file_.state() != PageFile::State::Failed;
    if (trusted) {
        try {
            struct stat info {};
            trusted = ::stat(path_.c_str(), &info) == 0;
            kept.device = info.st_dev;
            kept.inode = info.st_ino;
            kept.pageCount = file_.pageCount();
            kept.numbers = statePages();
            kept.pages.resize(kept.numbers.size());
            // A page taking the file back found as it was, and no write of this writer changed
            // since, is the same now (the lock was held throughout): it is not read again.
            const std::vector<std::uint32_t>& held = heldPages_.numbers;
            // Both lists are sorted by page number, so the binary search finds whether a copy from
            // the last hold can be used in place of a read.
            for (std::size_t i = 0; i < kept.numbers.size(); ++i) {
                const std::uint32_t number = kept.numbers[i];
                const auto at = std::lower_bound(held.begin(), held.end(), number);
                if (at != held.end() && *at == number && !file_.changedSinceOpen(number))
                    kept.pages[i] = heldPages_.pages[static_cast<std::size_t>(at - held.begin())];
                else
                    file_.readPage(number, kept.pages[i]);
            }
        } catch (const std::exception&) {
            trusted = false;
        }
    }
    if (!trusted)
        kept = {};
    // The lock file goes while the page file still holds its lock; the block below then closes the
    // page file at its brace, through the destructor of a local it was moved into.
    lockFile_.reset();
    {
        const PageFile closing = std::move(file_);  // closing it gives up the lock
    }
    releasedFile_ = std::move(kept);
    heldPages_ = {};
    reloadOnHold_ = !trusted;
    released_ = true;
}

// Takes the file back after release, and returns at once if it was not let go. The states are kept
// if the file has the same device, inode and page count and each remembered page reads the same;
// otherwise the catalog is loaded again.
void DatabaseWriter::hold()
{
    if (!released_)
        return;
    // The file and its lock are taken into locals. If either step throws, the writer still counts
    // as released and a later call can try again.
    PageFile file = PageFile::reopenExisting(path_);
    auto lockFile = std::make_unique<LockFile>(path_);
    // Another writer may have changed the file meanwhile: the states stay only when every page
    // they came from reads as it did (the file's times are too coarse to tell).
    bool current = !reloadOnHold_ && file.pageCount() == releasedFile_.pageCount;
    struct stat info {};
    // A file put in place by a rename, as compaction in place does, has the same path but another
    // inode, and the states then belong to the old file.
    if (current)
        current = ::stat(path_.c_str(), &info) == 0 && info.st_dev == releasedFile_.device
                  && info.st_ino == releasedFile_.inode;
    Page page;
    for (std::size_t i = 0; current && i < releasedFile_.numbers.size(); ++i) {
        file.readPage(releasedFile_.numbers[i], page);
        current = page == releasedFile_.pages[i];
    }
    file_ = std::move(file);
    lockFile_ = std::move(lockFile);
    released_ = false;
    heldPages_ = current ? std::move(releasedFile_) : ReleasedFile{};
    releasedFile_ = {};
    // What was known of free index pages comes from before the release and is not among the
    // compared pages, so it is dropped and marked as not known.
    freeIndexPages_.clear();
    freeIndexPagesKnown_ = false;
    transactionReader_.reset();
    if (!current) {
        // Should loadCatalog throw, the flag stays set while the file counts as held; release then
        // keeps no copies, and the hold after it reads the catalog again.
        reloadOnHold_ = true;  // until the catalog is read
        loadCatalog();
    }
    reloadOnHold_ = false;
}

// ---- transactions and the page cache --------------------------------------------------------

void DatabaseWriter::begin()
{
    if (transactionDepth_ == 0)
        hold();
    // After a failed write nothing more is taken, not even into an open transaction.
    if (file_.state() == PageFile::State::Failed)
        throw PlatformError("Cannot change '" + file_.path() + "': an earlier write to it failed; close and reopen it.");
    if (transactionDepth_ > 0) {
        // An inner begin only counts. Its commit lowers the count again, and the pages are written
        // by the outermost commit.
        ++transactionDepth_;
        return;
    }
    file_.beginWrite();
    transactionDepth_ = 1;
    // Page numbers from here on are new in this transaction. They have no earlier content to
    // preserve, so they are treated apart from existing pages throughout: written early if need
    // be, and cut off again when a savepoint is undone.
    pagesAtBegin_ = file_.pageCount();
    newPagesFrom_ = pagesAtBegin_;
}

// Ends one level of the transaction; the outermost level writes. Decoded index pages are flushed
// first, then the usage maps are encoded, then the definitions, and last the dirty pages are
// written in their phases. Each step can dirty further pages, which is why the write comes after
// them all. A failure on the way rolls the whole transaction back.
void DatabaseWriter::commit()
{
    if (transactionDepth_ == 0)
        throw PlatformError("Internal error: commit without a transaction on '" + file_.path() + "'.");
    if (transactionDepth_ > 1) {
        --transactionDepth_;
        return;
    }
    try {
        const auto allocateMapPage = [this] {
            // A new map page begins with its type and the byte 1, and its bits are all clear, so
            // it lists no page until it is filled.
            Page initial{};
            initial[0] = static_cast<std::uint8_t>(format::PageType::UsageMap);
            initial[1] = 1;
            return allocatePage(initial);
        };
        flushIndexPages();
        for (auto& [page, table] : tables_) {
            writeIndexMaps(*table, allocateMapPage);
            if (table->mapsDirty) {
                auto encoded = table->owned.encode(allocateMapPage);
                for (auto& [number, content] : encoded.changedMapPages)
                    changePage(number, number >= newPagesFrom_ ? kNewPage : kMapPage) = content;
                writeMapRow(table->definition.ownedPagesMap, encoded.row);
                // The map of pages with room names just the page placeRow would try next, or
                // nothing when the table has no data page.
                UsageMap withRoom;
                if (table->lastDataPage != 0)
                    withRoom.add(table->lastDataPage);
                writeMapRow(table->definition.freePagesMap, withRoom.encode(allocateMapPage).row);
                for (LongValueColumn& column : table->longValues) {
                    // These maps are looked at only when the table's own mapsDirty is set, so code
                    // that gives a column a new page must set both flags, as storeLongValue does.
                    if (!column.mapDirty)
                        continue;
                    auto lv = column.owned.encode(allocateMapPage);
                    for (auto& [number, content] : lv.changedMapPages)
                        changePage(number, number >= newPagesFrom_ ? kNewPage : kMapPage) = content;
                    writeMapRow(column.ownedMapRow, lv.row);
                    UsageMap lvRoom;
                    if (column.currentPage != 0)
                        lvRoom.add(column.currentPage);
                    writeMapRow(column.freeMapRow, lvRoom.encode(allocateMapPage).row);
                    column.mapDirty = false;
                }
                table->mapsDirty = false;
            }
            // A table read from the file has its definition patched where it stands; clearing the
            // flag here keeps the full encoding below from running for it as well.
            if (table->definitionDirty && table->readFromFile) {
                patchDefinition(*table);
                table->definitionDirty = false;
            }
            if (table->definitionDirty) {
                std::vector<LongValueMaps> maps;
                for (const LongValueColumn& column : table->longValues)
                    maps.push_back(LongValueMaps{column.number, column.ownedMapRow, column.freeMapRow});
                const auto bytes = encodeDefinition(table->definition, maps);
                // The encoded definition is spread over the first page and the continuation pages
                // reserved by placeTable, in that order. No page is added here; a definition
                // needing more than were reserved makes at() throw, and the transaction is rolled
                // back.
                const auto pages = definitionPages(bytes, table->continuationPages);
                for (std::size_t i = 0; i < pages.size(); ++i) {
                    const std::uint32_t number = i == 0 ? page : table->continuationPages.at(i - 1);
                    changePage(number, number >= newPagesFrom_ ? kNewPage : kDefinitionPage) = pages[i];
                }
                table->definitionDirty = false;
            }
        }
        committedPages_.clear();
        for (const auto& [number, cached] : cache_)
            if (number < newPagesFrom_ && (cached.phase >= 0 || !cached.movedAway.empty()))
                committedPages_.push_back(number);
        writeDirtyPages();
    } catch (...) {
        committedPages_.clear();
        // The level is set to the outermost and everything is undone. An error of the rollback
        // itself is swallowed, so that the rethrow reports the one that stopped the commit.
        transactionDepth_ = 1;
        try {
            rollback();
        } catch (...) {
        }
        throw;
    }
    cache_.clear();
    indexPages_->clear();
    savepoints_.clear();
    transactionDepth_ = 0;
    file_.endWrite();
}

// Ends the transaction as a whole, whatever its depth, unlike commit, which ends one level.
// Nothing is undone step by step: cached pages and savepoints are dropped, the file gives up its
// changes, and the states are read again from disk.
void DatabaseWriter::rollback()
{
    if (transactionDepth_ == 0)
        return;
    transactionDepth_ = 0;
    cache_.clear();
    indexPages_->clear();
    savepoints_.clear();
    // Pages given up in the transaction are in use again.
    freeIndexPages_.clear();
    freeIndexPagesKnown_ = false;
    // After a failed write the file is not read again here. The old states remain, but begin
    // refuses further changes to a file in that state.
    if (file_.state() != PageFile::State::Failed) {
        file_.abandonWrite();
        loadCatalog();
    }
}

void DatabaseWriter::flush()
{
    if (transactionDepth_ > 0)
        throw PlatformError("Internal error: flush inside a transaction on '" + file_.path() + "'.");
    if (released_)
        return;  // every commit was flushed before the file was let go
    file_.sync();
}

// Runs work as one change: committed if it returns, undone if it throws, with the exception passed
// on. As the outermost level it rolls everything back; inside another transaction it goes back to
// its savepoint and gives up only its own level.
void DatabaseWriter::runInTransaction(const std::function<void()>& work)
{
    // Inside a transaction of the caller's, the change gets a savepoint: refused half way, it
    // leaves nothing of itself, and the caller's transaction goes on.
    const bool nested = transactionDepth_ > 0;
    begin();
    bool underSavepoint = false;
    try {
        if (nested) {
            // A change may fail after its index entries are written only when it cascades to
            // other rows: only then are the decoded index pages kept.
            openSavepoint(cascades_);
            underSavepoint = true;
        }
        work();
        if (underSavepoint) {
            underSavepoint = false;
            releaseSavepoint();
        }
    } catch (...) {
        if (transactionDepth_ == 1) {
            try {
                rollback();
            } catch (...) {
                // The original failure is the one to report.
            }
        } else {
            // If the savepoint could not even be opened, work has not run and there is nothing to
            // undo. Otherwise the change counts as undone only after both the way back and the
            // release have succeeded.
            bool undone = !underSavepoint;
            if (underSavepoint) {
                try {
                    rollbackToSavepoint();
                    releaseSavepoint();
                    undone = true;
                } catch (...) {
                }
            }
            if (!undone) {
                // What the change did cannot be taken back alone: nothing of the transaction stays.
                std::string reason = "the change failed";
                // Inside a handler, a bare throw raises the exception in hand again, and catching
                // it here gives access to its text for the message below.
                try {
                    throw;
                } catch (const std::exception& failure) {
                    reason = failure.what();
                } catch (...) {
                }
                transactionDepth_ = 1;
                try {
                    rollback();
                } catch (...) {
                }
                throw PlatformError(reason + " The transaction on '" + file_.path()
                                    + "' was rolled back as a whole, since the change could not be undone alone.");
            }
            // Gives back the level that begin added. The caller's transaction stays open, as it
            // was before this change.
            --transactionDepth_;
        }
        throw;
    }
    // Stands outside the try block because commit cleans up after itself: the handler above would
    // otherwise act on a transaction that commit has already rolled back.
    commit();
}

// A savepoint set from outside may be followed by changes of many kinds, index changes among them,
// so it takes the form that can undo those too.
void DatabaseWriter::savepoint() { openSavepoint(true); }

void DatabaseWriter::openSavepoint(bool keepIndexPages)
{
    if (transactionDepth_ == 0)
        throw PlatformError("Internal error: a savepoint outside a transaction on '" + file_.path() + "'.");
    if (file_.state() == PageFile::State::Failed)
        throw PlatformError("Cannot change '" + file_.path() + "': an earlier write to it failed; close and reopen it.");
    // Decoded index pages hold their changes until flushed: what came before the savepoint goes
    // into the page cache, where the savepoint keeps it.
    if (keepIndexPages)
        flushIndexPages();
    // Records only counters and sizes. Page contents and table marks are added later, each just
    // before its first change, so a savepoint costs little when little changes. For the user
    // tables a count is enough, since new names go to the end of the list.
    Savepoint point;
    point.indexPagesKept = keepIndexPages;
    point.indexChanges = indexChanges_;
    point.pageCount = file_.pageCount();
    point.freeIndexPagesKnown = freeIndexPagesKnown_;
    point.mapRowsPage = mapRowsPage_;
    point.userTables = userTables_.size();
    point.tailsTaken = indexPages_->takenTails();
    savepoints_.push_back(std::move(point));
}

// Ends the innermost savepoint and keeps its changes. What it noted passes to the enclosing
// savepoint, which may still have to undo them; without one, the changes simply belong to the
// transaction.
void DatabaseWriter::releaseSavepoint()
{
    if (savepoints_.empty())
        throw PlatformError("Internal error: no savepoint to release on '" + file_.path() + "'.");
    Savepoint inner = std::move(savepoints_.back());
    savepoints_.pop_back();
    if (savepoints_.empty())
        return;
    // The enclosing savepoint takes over what it has not noted itself; pages and tables new
    // since it was set go wholesale when it rolls back.
    Savepoint& outer = savepoints_.back();
    // try_emplace leaves a copy the outer savepoint already has, since that one is older. For
    // example, with an outer page count of 100, the inner copy of page 40 is passed on if the
    // outer has none, while that of page 110 is dropped: going back to the outer savepoint cuts
    // that page off anyway.
    for (auto& [number, page] : inner.pages)
        if (number < outer.pageCount)
            outer.pages.try_emplace(number, std::move(page));
    for (auto& [tdef, marks] : inner.tables)
        if (tdef < outer.pageCount)
            outer.tables.try_emplace(tdef, std::move(marks));
    // These are logs in order of time, so the later inner entries go at the end; going back reads
    // them from the end.
    outer.indexPages.insert(outer.indexPages.end(), inner.indexPages.begin(), inner.indexPages.end());
    outer.freeIndexPages.insert(outer.freeIndexPages.end(), inner.freeIndexPages.begin(), inner.freeIndexPages.end());
}

// Puts pages, maps, counters and lists back to where the innermost savepoint was set. The
// savepoint itself stays open and can be rolled back to again; releasing it is a separate step.
void DatabaseWriter::rollbackToSavepoint()
{
    if (savepoints_.empty())
        throw PlatformError("Internal error: no savepoint to roll back to on '" + file_.path() + "'.");
    if (file_.state() == PageFile::State::Failed)
        throw PlatformError("Cannot undo changes to '" + file_.path() + "': an earlier write to it failed.");
    Savepoint& point = savepoints_.back();
    // A savepoint without kept index pages cannot take back index changes. The counter shows
    // whether there were any, and the call is refused before anything has been touched.
    if (!point.indexPagesKept && point.indexChanges != indexChanges_)
        throw PlatformError("Internal error: the index changes since the savepoint on '" + file_.path()
                            + "' cannot be undone.");
    // Kept: the decoded pages go, their bytes come back below. Not kept (and unchanged since):
    // the decoded pages are as they were, and bytes flushed from them meanwhile stay.
    if (point.indexPagesKept) {
        indexPages_->clear();
        indexPages_->restoreTakenTails(point.tailsTaken);
    }
    transactionReader_.reset();

    // Undone from the last entry to the first, because a page can appear more than once. If an
    // index took page 57 and gave it up again, going backwards adds it and then removes it, which
    // leaves the index without it, as before; going forwards would leave it in.
    for (auto it = point.indexPages.rbegin(); it != point.indexPages.rend(); ++it) {
        auto& [index, number, taken] = *it;
        if (taken)
            index->pages.remove(number);
        else
            index->pages.add(number);
    }
    // An entry of true means the page was put on the free list and now comes off; false means it
    // was taken from the list and goes back.
    for (auto it = point.freeIndexPages.rbegin(); it != point.freeIndexPages.rend(); ++it) {
        if (it->second)
            freeIndexPages_.erase(it->first);
        else
            freeIndexPages_.insert(it->first);
    }
    freeIndexPagesKnown_ = point.freeIndexPagesKnown;
    mapRowsPage_ = point.mapRowsPage;

    // Tables added since: gone. Pages appended since: cut off the file, out of every map.
    for (auto it = tables_.lower_bound(point.pageCount); it != tables_.end();)
        it = tables_.erase(it);
    // This map is ordered by name, not by page, so it is searched from end to end, while tables_
    // above can be cut at the first new page.
    for (auto it = tablePages_.begin(); it != tablePages_.end();)
        it = it->second >= point.pageCount ? tablePages_.erase(it) : std::next(it);
    userTables_.resize(std::min(userTables_.size(), point.userTables));
    const auto dropNewPages = [&](UsageMap& map) {
        // The pages are copied out first, because removing them from the map while walking through
        // it would invalidate the iterator.
        std::vector<std::uint32_t> added(map.pages().lower_bound(point.pageCount), map.pages().end());
        for (const std::uint32_t number : added)
            map.remove(number);
    };
    for (auto& [tdef, table] : tables_) {
        dropNewPages(table->owned);
        for (LongValueColumn& column : table->longValues)
            dropNewPages(column.owned);
        for (IndexState& index : table->indexes)
            dropNewPages(index.pages);
    }
    // Only tables whose state was fetched since the savepoint have marks. One that is no longer
    // loaded is passed over.
    for (auto& [tdef, marks] : point.tables) {
        const auto found = tables_.find(tdef);
        if (found == tables_.end())
            continue;
        TableState& table = *found->second;
        table.definition.rowCount = marks.rowCount;
        table.definition.lastAutoNumber = marks.lastAutoNumber;
        table.lastDataPage = marks.lastDataPage;
        table.definitionDirty = marks.definitionDirty;
        table.mapsDirty = marks.mapsDirty;
        // Marks and columns are matched by position, and the indexes below likewise; the double
        // bound keeps to the entries both sides have.
        for (std::size_t i = 0; i < table.longValues.size() && i < marks.longValues.size(); ++i)
            std::tie(table.longValues[i].currentPage, table.longValues[i].mapDirty) = marks.longValues[i];
        for (std::size_t i = 0; i < table.indexes.size() && i < marks.indexes.size(); ++i)
            std::tie(table.indexes[i].entryCount, table.indexes[i].countDirty, table.indexes[i].mapDirty)
                = marks.indexes[i];
    }

    for (auto it = cache_.lower_bound(point.pageCount); it != cache_.end();)
        it = cache_.erase(it);
    for (auto& [number, page] : point.pages) {
        // Without kept index pages, a page still held in decoded form did not change since the
        // savepoint. Its current bytes may come from a later flush of that form, so the older copy
        // must not replace them.
        if (!point.indexPagesKept && indexPages_->holds(number))
            continue;
        // The copy carries the phase it had when it was noted. If that was -1, already written,
        // and the page was changed and written early afterwards, the disk holds the undone bytes;
        // raising the phase makes commit write the restored copy.
        CachedPage& cached = cache_[number] = std::move(page);
        // A page new in the transaction may have gone to the disk early with the undone changes.
        if (number >= newPagesFrom_)
            cached.phase = std::max(cached.phase, int(kNewPage));
    }
    // The file is shortened only after the new pages have left the cache, the maps and the tables,
    // so nothing refers to a page that is gone.
    file_.cutBack(point.pageCount);

    // The savepoint starts afresh from the restored state: later changes are noted again, and the
    // index counter is compared with today's value.
    point.pages.clear();
    point.tables.clear();
    point.indexPages.clear();
    point.freeIndexPages.clear();
    point.indexChanges = indexChanges_;
}

// Keeps a copy of a page for the innermost savepoint. It has to be called before the change and
// with the page already in the cache, since a page that is not cached is not noted.
void DatabaseWriter::notePageChange(std::uint32_t number)
{
    if (savepoints_.empty())
        return;
    Savepoint& point = savepoints_.back();
    // Pages newer than the savepoint need no copy, as going back cuts them off. For the others the
    // first copy counts; a later one would already contain changes.
    if (number >= point.pageCount || point.pages.count(number) != 0)
        return;
    const auto found = cache_.find(number);
    if (found != cache_.end())
        point.pages.emplace(number, found->second);
}

// The counterpart of notePageChange for a table's counters and flags. It copies just the fields
// that rollbackToSavepoint sets back; the page sets of the maps are put right there from the page
// numbers and the logs.
void DatabaseWriter::noteTable(TableState& table)
{
    if (savepoints_.empty())
        return;
    Savepoint& point = savepoints_.back();
    const std::uint32_t tdef = table.definition.tdefPage;
    if (tdef >= point.pageCount || point.tables.count(tdef) != 0)
        return;
    TableMarks marks;
    marks.rowCount = table.definition.rowCount;
    marks.lastAutoNumber = table.definition.lastAutoNumber;
    marks.lastDataPage = table.lastDataPage;
    marks.definitionDirty = table.definitionDirty;
    marks.mapsDirty = table.mapsDirty;
    for (const LongValueColumn& column : table.longValues)
        marks.longValues.emplace_back(column.currentPage, column.mapDirty);
    for (const IndexState& index : table.indexes)
        marks.indexes.emplace_back(index.entryCount, index.countDirty, index.mapDirty);
    point.tables.emplace(tdef, std::move(marks));
}

// Returns the page as the open transaction sees it. Changes still held in a decoded index page are
// first turned into bytes. The reference points into the cache and ends when the page leaves it,
// as at commit or in writeNewPageEarly.
const Page& DatabaseWriter::readPage(std::uint32_t number)
{
    if (indexPages_->holdsChangeOf(number))
        flushIndexPage(number);
    auto found = cache_.find(number);
    if (found != cache_.end())
        return found->second.page;
    // The entry is made before the read so the page is read straight into it; if the read fails it
    // is removed again, or a later call would take the unfilled page for the file's content.
    CachedPage& cached = cache_[number];
    try {
        file_.readPage(number, cached.page);
    } catch (...) {
        cache_.erase(number);
        throw;
    }
    return cached.page;
}

// The way to change a page: it is read into the cache, noted for the savepoint while still
// unchanged, and given a phase for the write at commit. The phase is only ever raised, so a page
// changed for two reasons is written in the later of their phases. The caller then writes through
// the reference.
Page& DatabaseWriter::changePage(std::uint32_t number, Phase phase)
{
    readPage(number);
    notePageChange(number);
    CachedPage& cached = cache_[number];
    cached.phase = std::max(cached.phase, static_cast<int>(number >= newPagesFrom_ ? kNewPage : phase));
    return cached.page;
}

// Appends a page to the file and returns its number. The page is written at once, so the file
// really has that length, and it needs no further write at commit unless it is changed again.
std::uint32_t DatabaseWriter::allocatePage(const Page& initial)
{
    const std::uint32_t number = file_.appendPageNumber();
    file_.writePage(number, initial);
    CachedPage& cached = cache_[number];
    cached.page = initial;
    cached.phase = -1;
    // The global map lists free pages; a page in use is taken off it.
    growGlobalMap(number);
    // Comes after the map has grown, since before that there may be no bit for this page. Growing
    // may itself append map pages, so the returned number need not be the file's last page.
    markPageFree(number, false);
    return number;
}

// Finds the global map and checks that it has one of the two forms handled here, inline or by
// reference. In any other case the answer is nothing, and the callers then leave the map untouched
// and treat no page as free.
std::optional<DatabaseWriter::GlobalMapRow> DatabaseWriter::globalMapRow()
{
    namespace um = format::usagemap;
    if (file_.pageCount() <= um::kGlobalMapPage)
        return std::nullopt;
    const jet::Page global = view(um::kGlobalMapPage, readPage(um::kGlobalMapPage));
    if (global.u8(0) != static_cast<std::uint8_t>(format::PageType::Data) || rowCountOf(global) == 0)
        return std::nullopt;
    const RowExtent extent = rowExtent(global, 0);
    GlobalMapRow row{false, extent.start, extent.size()};
    // Access keeps the global map inline from page 0, its row as long as the file needs (a
    // file of 743 pages has a bitmap of 96 bytes).
    if (row.size > um::kInlineBitmapOffset && global.u8(row.start) == um::kInline
        && global.u32(row.start + um::kInlineStartOffset) == 0)
        return row;
    // A reference map is kept when every slot is empty or names a usage-map page of the file.
    if (row.size < um::kReferencePagesOffset + 4 || global.u8(row.start) != um::kReference)
        return std::nullopt;
    row.reference = true;
    // A single slot that names a page outside the file, or one of another type, rules out the
    // whole map; changing bits through it could damage an unrelated page.
    for (std::size_t at = um::kReferencePagesOffset; at + 4 <= row.size; at += 4) {
        const std::uint32_t mapPage = global.u32(row.start + at);
        if (mapPage == 0)
            continue;
        if (mapPage <= um::kGlobalMapPage || mapPage >= file_.pageCount()
            || readPage(mapPage)[0] != static_cast<std::uint8_t>(format::PageType::UsageMap))
            return std::nullopt;
    }
    return row;
}

// Finds the byte and the bit that stand for a page, together with the byte's present value. There
// is none for pages 0 and 1, for a map in an unknown form, or for a page the map does not reach.
std::optional<DatabaseWriter::GlobalMapBit> DatabaseWriter::globalMapBit(std::uint32_t number)
{
    namespace um = format::usagemap;
    if (number <= um::kGlobalMapPage)
        return std::nullopt;
    const auto row = globalMapRow();
    if (!row)
        return std::nullopt;
    const jet::Page global = view(um::kGlobalMapPage, readPage(um::kGlobalMapPage));
    // In an inline map page 743 has byte 743 / 8 = 92 of the bitmap and bit 743 % 8 = 7, so the
    // mask is 0x80. The same mask serves a reference map, as each map page covers a whole number
    // of bytes.
    const std::uint8_t mask = std::uint8_t(1u << (number % 8));
    if (!row->reference) {
        const std::size_t inRow = um::kInlineBitmapOffset + number / 8;
        if (inRow >= row->size)
            return std::nullopt;
        return GlobalMapBit{um::kGlobalMapPage, row->start + inRow, global.u8(row->start + inRow), mask};
    }
    // The slot names the map page, and the remainder gives the place within it: page
    // kPagesPerMapPage + 10 belongs to slot 1, byte 1 of that page's bitmap, bit 2.
    const std::size_t slotAt = um::kReferencePagesOffset + 4 * (number / um::kPagesPerMapPage);
    if (slotAt + 4 > row->size)
        return std::nullopt;
    const std::uint32_t mapPage = global.u32(row->start + slotAt);
    if (mapPage == 0)
        return std::nullopt;
    const std::size_t offset = um::kMapPageBitmapOffset + (number % um::kPagesPerMapPage) / 8;
    return GlobalMapBit{mapPage, offset, readPage(mapPage)[offset], mask};
}

// Gives the number of pages, counted from 0, that the map has bits for, or 0 when there is no
// usable map. An inline bitmap of 96 bytes covers 768 pages, so page 767 has a bit and page 768
// makes the map grow.
std::uint32_t DatabaseWriter::globalMapCoverage()
{
    namespace um = format::usagemap;
    const auto row = globalMapRow();
    if (!row)
        return 0;
    if (!row->reference)
        return std::uint32_t((row->size - um::kInlineBitmapOffset) * 8);
    // The slots in use from the first on.
    const jet::Page global = view(um::kGlobalMapPage, readPage(um::kGlobalMapPage));
    std::uint32_t covered = 0;
    // Counting ends at the first empty slot, even if later ones are in use, so that growGlobalMap
    // is led to fill the gap.
    for (std::size_t at = um::kReferencePagesOffset; at + 4 <= row->size && global.u32(row->start + at) != 0; at += 4)
        covered += std::uint32_t(um::kPagesPerMapPage);
    return covered;
}

// Adds one usage-map page covering the pages from firstPage on. It does not go through
// allocatePage, which would call growGlobalMap again while the map is half changed; the caller
// enters the new page's number in the map row afterwards.
std::uint32_t DatabaseWriter::appendGlobalMapPage(std::uint32_t firstPage,
                                                  const std::function<bool(std::uint32_t)>& markedFree)
{
    namespace um = format::usagemap;
    const std::uint32_t number = file_.appendPageNumber();
    Page page{};
    page[0] = static_cast<std::uint8_t>(format::PageType::UsageMap);
    page[1] = 1;
    for (std::uint32_t i = 0; i < um::kPagesPerMapPage; ++i) {
        const std::uint32_t covered = firstPage + i;
        // The page itself counts as in use, pages after it do not exist yet and are free, and
        // earlier ones are decided by markedFree. If this becomes page 1000, page 999 is asked
        // about, 1000 is in use and 1001 is free.
        const bool free = covered > number || (covered < number && markedFree(covered));
        if (free)
            page[um::kMapPageBitmapOffset + i / 8] |= std::uint8_t(1u << (i % 8));
    }
    file_.writePage(number, page);
    CachedPage& cached = cache_[number];
    cached.page = page;
    cached.phase = -1;
    return number;
}

// Makes sure the global map has a bit for page number, and is called for each page allocated.
// Usually it returns at once. Otherwise an inline map gets a longer row, or becomes a reference
// map when page 1 has no room, and a reference map gets further map pages.
void DatabaseWriter::growGlobalMap(std::uint32_t number)
{
    namespace um = format::usagemap;
    const std::uint32_t covered = globalMapCoverage();
    if (covered == 0 || number < covered)
        return;
    const auto current = globalMapRow();
    const jet::Page global = view(um::kGlobalMapPage, readPage(um::kGlobalMapPage));
    std::vector<std::uint8_t> row(global.range(current->start, current->size),
                                  global.range(current->start, current->size) + current->size);
    // Keeps the upper three bits of the row's entry, its flags, and drops the lower thirteen, its
    // offset, which may change when the row is replaced.
    const std::uint16_t flags = std::uint16_t(rowEntry(global, 0) & ~0x1FFF);
    const auto replaceRow = [&](const std::vector<std::uint8_t>& bytes) {
        // The longer row is tried on a copy, so that page 1 stays as it is, and is not marked as
        // changed, when the row does not fit.
        Page copy = readPage(um::kGlobalMapPage);
        if (!edit(um::kGlobalMapPage, copy).replaceRow(0, bytes.data(), bytes.size(), flags))
            return false;
        changePage(um::kGlobalMapPage, kMapPage) = copy;
        return true;
    };
    if (!current->reference) {
        // As Access does: the row grows by whole steps of 256 pages, the pages past the file's
        // end marked free.
        constexpr std::size_t kStepBytes = 32;
        // Rounds up to the next full step. Page 768 gives 768 / 8 = 96, then 96 / 32 + 1 = 4
        // steps, or 128 bytes for 1024 pages. The bytes added are 0xFF, all free, and allocatePage
        // then clears the bit of the page in use.
        const std::size_t bitmapBytes = (std::size_t(number) / 8 / kStepBytes + 1) * kStepBytes;
        std::vector<std::uint8_t> longer = row;
        longer.resize(um::kInlineBitmapOffset + bitmapBytes, 0xFF);
        if (replaceRow(longer))
            return;
        // Page 1 has no room for a longer row: the map becomes a reference map. Its pages take
        // over the inline bits; a page past them that the file already holds counts as in use.
        const auto inlineFree = [&](std::uint32_t page) {
            const std::size_t at = um::kInlineBitmapOffset + page / 8;
            return page < covered && at < row.size() && (row[at] >> (page % 8)) & 1;
        };
        std::vector<std::uint8_t> reference(um::kMapRowSize, 0);
        reference[0] = um::kReference;
        std::vector<std::uint32_t> mapPages;
        for (std::uint32_t first = 0, slot = 0; first <= number && slot < um::kReferencePageSlots;
             first += std::uint32_t(um::kPagesPerMapPage), ++slot) {
            mapPages.push_back(appendGlobalMapPage(first, inlineFree));
            putU32(reference.data() + um::kReferencePagesOffset + 4 * slot, mapPages.back());
        }
        if (!replaceRow(reference))
            return;   // cannot happen (the row only shrinks); the map stays as it was
        // Each map page is in use in the others' bits too, and the last ones may lie past the
        // slots made so far.
        for (const std::uint32_t mapPage : mapPages)
            markPageFree(mapPage, false);
        // The map pages just appended may have pushed the file beyond the last slot filled. The
        // second call finds a reference map and takes the branch below, so this does not go round
        // again.
        growGlobalMap(file_.pageCount() - 1);
        return;
    }
    // A reference map gains usage-map pages for the slots up to the file's last page.
    const auto inUse = [](std::uint32_t) { return false; };
    std::vector<std::uint32_t> mapPages;
    for (std::size_t at = um::kReferencePagesOffset, slot = 0; at + 4 <= row.size(); at += 4, ++slot) {
        std::uint32_t mapPage = getU32(row.data() + at);
        const std::uint64_t first = std::uint64_t(slot) * um::kPagesPerMapPage;
        // The page count is read again on each round, because a map page appended here can itself
        // be the first page of the next slot's range, which then needs a map page too.
        if (first >= file_.pageCount())
            break;
        if (mapPage != 0)
            continue;
        // Nothing is known about the older pages this slot covers, so they are entered as in use;
        // a page wrongly called free could be handed out while it still holds data.
        mapPage = appendGlobalMapPage(std::uint32_t(first), inUse);
        putU32(row.data() + at, mapPage);
        mapPages.push_back(mapPage);
    }
    // A file past the slots' reach (over 2 GB) keeps its map: the pages past it stay out of reuse.
    if (mapPages.empty() || !replaceRow(row))
        return;
    for (const std::uint32_t mapPage : mapPages)
        markPageFree(mapPage, false);
}

// A page the map has no bit for is reported as in use.
bool DatabaseWriter::pageMarkedFree(std::uint32_t number)
{
    const auto bit = globalMapBit(number);
    return bit && (bit->byte & bit->mask);
}

void DatabaseWriter::markPageFree(std::uint32_t number, bool free)
{
    const auto bit = globalMapBit(number);
    if (!bit)
        return;
    const std::uint8_t bits = free ? std::uint8_t(bit->byte | bit->mask) : std::uint8_t(bit->byte & ~bit->mask);
    // When the bit already has the wanted value the page is not touched, so it is neither noted
    // nor written at commit.
    if (bits == bit->byte)
        return;
    changePage(bit->page, kMapPage)[bit->offset] = bits;
}

// Writes a finished page of this transaction and drops it from the cache, so that a long run of
// inserts does not keep all its pages in memory. Existing pages are left alone: they must wait for
// commit, where their original images are preserved first. A later readPage fetches the page from
// the file again.
void DatabaseWriter::writeNewPageEarly(std::uint32_t number)
{
    if (number < newPagesFrom_)
        return;
    const auto found = cache_.find(number);
    if (found == cache_.end())
        return;
    // The copy for the savepoint is made while the page is still cached; after the erase below
    // there would be nothing to note.
    notePageChange(number);
    if (found->second.phase >= 0)
        file_.writePage(number, found->second.page);
    cache_.erase(found);
}

// Marks the old place of a row that was written elsewhere. On an existing page the row is also
// listed in movedAway, and writeDirtyPages holds the mark back until the new copy is on disk. A
// page new in this transaction needs no such care, so it is simply marked.
void DatabaseWriter::markMovedAway(RowAddress address)
{
    readPage(address.page);
    notePageChange(address.page);
    CachedPage& cached = cache_[address.page];
    edit(address.page, cached.page).addRowFlags(address.row, kDeletedRowFlags);
    if (address.page >= newPagesFrom_)
        cached.phase = std::max(cached.phase, int(kNewPage));
    else
        cached.movedAway.push_back(address.row);
}

// Writes the changed pages in order of phase, and within a phase in order of page number. A page
// with rows moved away may be written twice: if page 20 has other changes and its row 3 moved, it
// first goes out in its own phase with row 3 still live, and later in kMovedRowOrigin with the
// mark set.
void DatabaseWriter::writeDirtyPages()
{
    // (phase, page, whether this is the write that carries the page's moved-away marks)
    std::vector<std::tuple<int, std::uint32_t, bool>> order;
    std::vector<std::uint32_t> existing;
    for (const auto& [number, cached] : cache_) {
        if (cached.phase >= 0)
            order.emplace_back(cached.phase, number, false);
        if (!cached.movedAway.empty())
            order.emplace_back(int(kMovedRowOrigin), number, true);
        if (number < newPagesFrom_ && (cached.phase >= 0 || !cached.movedAway.empty()))
            existing.push_back(number);
    }
    std::sort(order.begin(), order.end());
    // Every original image in the journal with one flush, before the first page is overwritten.
    file_.preserve(existing);
    for (const auto& [phase, number, withMarks] : order) {
        const CachedPage& cached = cache_[number];
        if (withMarks || cached.movedAway.empty()) {
            file_.writePage(number, cached.page);
            continue;
        }
        // The page's own changes go in their phase; the rows that moved away from it stay live
        // until their new copies are reachable.
        Page early = cached.page;
        // Done on a copy; the cached page keeps its marks for the second write.
        for (const std::uint8_t row : cached.movedAway)
            edit(number, early).removeRowFlags(row, kDeletedRowFlags);
        file_.writePage(number, early);
    }
}

// Stores a usage map as a row and returns the pointer that a definition keeps. Maps of several
// tables share a page, recognised by type and by owner 0; when the last one used is of another
// kind or full, a new page takes its place.
std::uint32_t DatabaseWriter::appendMapRow(const MapRow& row)
{
    if (mapRowsPage_ != 0) {
        const jet::Page page = view(mapRowsPage_, readPage(mapRowsPage_));
        if (page.u8(0) == static_cast<std::uint8_t>(format::PageType::Data) && page.u32(dp::kOwnerOffset) == 0 &&
            hasRoomFor(page, row.size())) {
            Page& target = changePage(mapRowsPage_, kMapPage);
            const unsigned r = edit(mapRowsPage_, target).appendRow(row.data(), row.size(), 0);
            return RowAddress{mapRowsPage_, std::uint8_t(r)}.toPointer();
        }
    }
    mapRowsPage_ = allocatePage(emptyDataPage(std::uint32_t(0)));
    Page& target = changePage(mapRowsPage_, kNewPage);
    const unsigned r = edit(mapRowsPage_, target).appendRow(row.data(), row.size(), 0);
    return RowAddress{mapRowsPage_, std::uint8_t(r)}.toPointer();
}

// Overwrites a map row where it stands. The size must be the same, so the row does not move and
// the pointer in the table's definition stays right; a row that is missing or of another size is
// an error. An unchanged map leaves its page clean.
void DatabaseWriter::writeMapRow(std::uint32_t pointer, const MapRow& row)
{
    const RowAddress at = RowAddress::fromPointer(pointer);
    const jet::Page current = view(at.page, readPage(at.page));
    const unsigned rows = current.u8(0) == static_cast<std::uint8_t>(format::PageType::Data) ? rowCountOf(current) : 0;
    if (at.row >= rows || rowExtent(current, at.row, rows).size() != row.size())
        throw PlatformError("A usage map of '" + file_.path() + "' (page " + std::to_string(at.page) +
                            ") is not where its table definition says.");
    const std::size_t start = rowExtent(current, at.row, rows).start;
    if (std::equal(row.begin(), row.end(), current.range(start, row.size())))
        return;
    edit(at.page, changePage(at.page, kMapPage)).overwriteInRow(at.row, 0, row.data(), row.size());
}

// ---- tables ---------------------------------------------------------------------------------

void DatabaseWriter::createTable(const NewTable& table)
{
    // The file is taken back before newTableRights, which opens it by path and reads the rights
    // from what is on disk, ahead of the transaction started below.
    hold();
    NewTableRights rights = newTableRights();
    // Without an owner to follow, the table gets the one this writer gives its own system tables.
    if (rights.owner.empty())
        rights.owner = kOwnerAdmins;
    try {
        runInTransaction([&] {
            // The order is fixed: placing the table gives the definition page, which is the object
            // id in the rights and the key of the state that the indexes are added to. A failure
            // in any step undoes them all.
            createTableInternal(table, false, 0, rights.owner);
            const std::uint32_t tdefPage = tablePages_.at(lower(table.name));
            grantRights(tdefPage, rights);
            if (!table.indexes.empty())
                createNewTableIndexes(*tables_.at(tdefPage), table.indexes);
        });
    } catch (const PlatformError& error) {
        throw PlatformError("Cannot add the table '" + table.name + "' to '" + file_.path() + "': " + error.description());
    }
}

// Reserves the pages and map rows for a table and registers its state, but writes no catalog row.
// The definition itself is encoded at commit, when the row count, the maps and any indexes are
// settled. Returns the definition page.
std::uint32_t DatabaseWriter::placeTable(TableDefinition definition, const std::string& name)
{
    if (hasTable(name))
        throw PlatformError("The table '" + name + "' already exists in '" + file_.path() + "'.");
    // Validate the whole definition before reserving any page.
    std::vector<LongValueMaps> lvMaps;
    for (const ColumnDefinition& c : definition.columns)
        if (c.isLongValue())
            lvMaps.push_back(LongValueMaps{c.number, 0, 0});
    // Encoded once with map pointers of 0, to have the definition checked and its length measured;
    // the real pointers take the same space, so the number of pages holds.
    const auto probe = encodeDefinition(definition, lvMaps);
    const std::size_t pageCount = definitionPageCount(probe.size());

    // The reserved pages already have the type of a definition page; commit replaces their
    // content.
    Page placeholder{};
    placeholder[0] = static_cast<std::uint8_t>(format::PageType::TableDefinition);
    placeholder[1] = 1;
    const std::uint32_t tdefPage = allocatePage(placeholder);
    std::vector<std::uint32_t> continuation;
    for (std::size_t i = 1; i < pageCount; ++i)
        continuation.push_back(allocatePage(placeholder));

    const MapRow emptyMap{};
    // From here the definition names real pages. The table gets two maps, and each long-value
    // column two of its own, all empty until rows are added.
    definition.tdefPage = tdefPage;
    definition.ownedPagesMap = appendMapRow(emptyMap);
    definition.freePagesMap = appendMapRow(emptyMap);
    auto state = std::make_unique<TableState>();
    for (LongValueMaps& maps : lvMaps) {
        maps.ownedPagesMap = appendMapRow(emptyMap);
        maps.freePagesMap = appendMapRow(emptyMap);
        LongValueColumn column;
        column.number = maps.columnNumber;
        column.ownedMapRow = maps.ownedPagesMap;
        column.freeMapRow = maps.freePagesMap;
        state->longValues.push_back(std::move(column));
    }
    state->definition = definition;
    state->continuationPages = continuation;
    // Together with readFromFile left unset, this makes commit encode the whole definition into
    // the reserved pages.
    state->definitionDirty = true;
    state->isCatalog = tdefPage == format::catalog::kCatalogTdefPage;
    tables_[tdefPage] = std::move(state);
    tablePages_[lower(name)] = tdefPage;

    return tdefPage;
}

// Makes an empty table with the columns of another, under a new definition page that is returned.
// It writes no catalog row: in a compaction that row comes over with the catalog's other rows, and
// copyIndexes adds the indexes once the rows are in.
std::uint32_t DatabaseWriter::createTableLike(const std::string& name, const TableDefinition& original)
{
    TableDefinition definition = layOutCopy(original);
    definition.name = name;
    std::uint32_t page = 0;
    runInTransaction([&] { page = placeTable(std::move(definition), name); });
    return page;
}

// Places the table and, unless it is a system table, enters it in the catalog and in the list of
// user tables. The owner and flags are used only for that catalog row.
void DatabaseWriter::createTableInternal(const NewTable& newTable, bool systemTable, std::uint32_t flags, const Bytes& owner)
{
    const std::uint32_t tdefPage = placeTable(layOutTable(newTable, systemTable), newTable.name);
    if (!systemTable) {
        TableState& catalog = this->state(format::catalog::kTableName);
        const DateTime now{nowAsOleDate()};
        std::vector<Value> row(catalog.definition.columns.size());
        // Columns are found by name, since the catalog of an existing file need not have the order
        // used for new ones. One the catalog lacks is skipped, and those not set stay Null.
        auto set = [&](const char* name, Value value) {
            const int index = catalog.definition.findColumn(name);
            if (index >= 0)
                row[std::size_t(index)] = std::move(value);
        };
        set("Id", std::int64_t(tdefPage));
        set("ParentId", std::int64_t(kTablesContainerId));
        set("Name", newTable.name);
        set("Type", std::int64_t(format::catalog::kTypeTable));
        set("DateCreate", now);
        set("DateUpdate", now);
        set("Owner", owner);
        set("Flags", std::int64_t(std::int32_t(flags)));
        insertPrepared(catalog, prepareRow(catalog, row, false));
        userTables_.push_back(newTable.name);
    }
}

// ---- rows -----------------------------------------------------------------------------------

std::vector<PreparedCell> DatabaseWriter::prepareRow(TableState& table, const std::vector<Value>& values, bool assignAutoNumber)
{
    std::vector<PreparedCell> cells;
    prepareRowInto(table, values, assignAutoNumber, cells);
    return cells;
}

// Checks a row's values and turns them into cells, one for each column in the definition's order.
// The caller's vector is reused, which saves allocations over many rows. The table's autonumber
// moves only after each value has been accepted, so a refused row uses up no number.
void DatabaseWriter::prepareRowInto(TableState& table, const std::vector<Value>& values, bool assignAutoNumber,
                                    std::vector<PreparedCell>& cells)
{
    const TableDefinition& definition = table.definition;
    if (values.size() != definition.columns.size())
        throw PlatformError("A row of table '" + definition.name + "' needs " + std::to_string(definition.columns.size()) +
                            " values; " + std::to_string(values.size()) + " were given.");
    cells.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const ColumnDefinition& column = definition.columns[i];
        if (column.isAutoNumber() && column.type == ColumnType::Long) {
            if (isNull(values[i])) {
                if (!assignAutoNumber)
                    throw PlatformError("The field '" + column.name + "' of table '" + definition.name +
                                        "' cannot be empty (Null).");
                // The definition holds the number given last, as Access keeps it.
                const std::int64_t last = std::max<std::int64_t>(0, std::int32_t(table.definition.lastAutoNumber));
                // Checked in 64 bits before one is added, so the number cannot wrap round. With 41
                // as the last number the row gets 42; a last number below zero counts as 0 and the
                // row gets 1.
                if (last >= std::numeric_limits<std::int32_t>::max())
                    throw PlatformError("The AutoNumber field '" + column.name + "' of table '" + definition.name +
                                        "' has given its last number; no row can be added.");
                prepareCellInto(column, Value(last + 1), definition.name, cells[i]);
                continue;
            }
        }
        prepareCellInto(column, values[i], definition.name, cells[i]);
    }
    // Only now, with every value accepted, move the autonumber on.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const ColumnDefinition& column = definition.columns[i];
        if (!column.isAutoNumber() || column.type != ColumnType::Long || cells[i].isNull)
            continue;
        const auto used = static_cast<std::int32_t>(getU32(cells[i].bytes.data()));
        // A value given explicitly also moves the counter, but only upwards. With a last number of
        // 10, a row given 25 makes the next automatic one 26, while a row given 7 leaves the
        // counter at 10.
        if (used > std::int32_t(table.definition.lastAutoNumber)) {
            table.definition.lastAutoNumber = std::uint32_t(used);
            table.definitionDirty = true;
        }
    }
}

bool DatabaseWriter::holdsLongValues(const TableState& table, const std::vector<PreparedCell>& cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (!cells[i].isNull && table.definition.columns[i].isLongValue())
            return true;
    return false;
}

// Replaces the bytes of each long value by the field its row stores: the data itself when inline,
// otherwise a pointer to where it was put. The cells hold no plain values afterwards, so index
// keys and checks must be made from them before this call.
void DatabaseWriter::storeLongValues(TableState& table, std::vector<PreparedCell>& cells)
{
    if (!holdsLongValues(table, cells))
        return;
    const auto& columns = table.definition.columns;
    // Decide which long values stay inline, and check that the row fits, before writing any
    // long-value page.
    std::vector<bool> inlineValue(cells.size(), false);
    // Builds the field for a long value: a header with length and kind, a pointer, and behind them
    // the data if it stays in the row.
    auto fieldFor = [](std::uint32_t header, std::uint32_t pointer, const std::vector<std::uint8_t>* data) {
        std::vector<std::uint8_t> field(format::longvalue::kFieldSize + (data ? data->size() : 0), 0);
        putU32(field.data(), header);
        putU32(field.data() + format::longvalue::kPointerOffset, pointer);
        if (data)
            std::copy(data->begin(), data->end(), field.begin() + format::longvalue::kFieldSize);
        return field;
    };
    std::vector<PreparedCell> probe = cells;
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (!columns[i].isLongValue() || cells[i].isNull)
                continue;
            // The first attempt keeps short values in the row; the second moves them all out.
            // Three values of 200 bytes stay inline if the whole row fits, and otherwise each
            // leaves just its fixed-size field in the row.
            inlineValue[i] = attempt == 0 && cells[i].bytes.size() <= kInlineLongValueLimit;
            probe[i].bytes = fieldFor(0, 0, inlineValue[i] ? &cells[i].bytes : nullptr);
        }
        std::size_t size = 0;
        try {
            size = encodeRow(table.definition, probe).size();
        } catch (const PlatformError&) {
            // If the row cannot be encoded even with all long values outside, the error goes to
            // the caller before any long-value page has been written.
            if (attempt == 1)
                throw;
            continue;
        }
        if (size <= kMaxRowSize)
            break;
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!columns[i].isLongValue() || cells[i].isNull)
            continue;
        const auto length = static_cast<std::uint32_t>(cells[i].bytes.size());
        if (inlineValue[i]) {
            cells[i].bytes = fieldFor(length | format::longvalue::kKindInline, 0, &cells[i].bytes);
            continue;
        }
        // Matched by column number, because longValues lists only the long-value columns and its
        // positions differ from those of the cells.
        LongValueColumn* lv = nullptr;
        for (LongValueColumn& candidate : table.longValues)
            if (candidate.number == columns[i].number)
                lv = &candidate;
        if (!lv)
            throw PlatformError("The table '" + table.definition.name + "' has no long-value map for its field '" +
                                columns[i].name + "'.");
        cells[i].bytes = storeLongValue(table, *lv, cells[i].bytes);
    }
}

// Stores one value outside its row and returns the field that points to it. A value that fits a
// single row is stored whole; a longer one becomes a chain of pieces, with the field pointing to
// the first.
std::vector<std::uint8_t> DatabaseWriter::storeLongValue(TableState& table, LongValueColumn& column,
                                                         const std::vector<std::uint8_t>& bytes)
{
    const auto onNewPage = [&](std::uint32_t page) {
        column.owned.add(page);
        column.mapDirty = true;
        table.mapsDirty = true;
    };
    std::vector<std::uint8_t> field(format::longvalue::kFieldSize, 0);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (bytes.size() <= kMaxRowSize) {
        const RowAddress at = placeRow(column.currentPage, 0, bytes.data(), bytes.size(), false, onNewPage);
        putU32(field.data(), length | format::longvalue::kKindSingle);
        putU32(field.data() + format::longvalue::kPointerOffset, at.toPointer());
        return field;
    }
    std::vector<RowAddress> chunks;
    std::vector<std::uint8_t> chunk;
    // Each piece starts with room for the link, still 0. A value of twice kLongValueChunk plus 10
    // bytes gives two full pieces and one of 10 bytes.
    for (std::size_t from = 0; from < bytes.size(); from += kLongValueChunk) {
        const std::size_t size = std::min(kLongValueChunk, bytes.size() - from);
        chunk.assign(format::longvalue::kChainLinkSize, 0);
        chunk.insert(chunk.end(), bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(from + size));
        chunks.push_back(placeRow(column.currentPage, 0, chunk.data(), chunk.size(), false, onNewPage));
    }
    // Link each piece to the next (the last keeps 0).
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
        // The address of the next piece is known only once it is placed, hence the second pass. A
        // piece's page may have been written early and dropped from the cache by then; changePage
        // reads it back.
        std::uint8_t next[4];
        putU32(next, chunks[i + 1].toPointer());
        edit(chunks[i].page, changePage(chunks[i].page, kDataPage)).overwriteInRow(chunks[i].row, 0, next, sizeof next);
    }
    putU32(field.data(), length | format::longvalue::kKindChained);
    putU32(field.data() + format::longvalue::kPointerOffset, chunks.front().toPointer());
    return field;
}

// Puts a row on currentPage if it has room, or else on a new page, which becomes the current one.
// Earlier pages with free space are not searched. Owner 0 stands for a long-value page. onNewPage
// is told of a new page so that the caller can enter it in the right map.
RowAddress DatabaseWriter::placeRow(std::uint32_t& currentPage, std::uint32_t owner, const std::uint8_t* bytes,
                                    std::size_t size, bool markDeleted, const std::function<void(std::uint32_t)>& onNewPage)
{
    const bool longValuePage = owner == 0;
    const Phase phase = [&] {
        const auto found = tables_.find(owner);
        return found != tables_.end() && found->second->isCatalog ? kCatalogPage : kDataPage;
    }();
    const std::uint16_t flags = markDeleted ? dp::kRowDeletedFlag : 0;
    // A current page of 0 means there is none yet, as in a new table, and the first row opens one.
    if (currentPage != 0) {
        const jet::Page page = view(currentPage, readPage(currentPage));
        if (hasRoomFor(page, size)) {
            Page& target = changePage(currentPage, phase);
            const unsigned row = edit(currentPage, target).appendRow(bytes, size, flags);
            return RowAddress{currentPage, std::uint8_t(row)};
        }
        // A full page new in this transaction is done: write it now to keep memory flat.
        writeNewPageEarly(currentPage);
    }
    Page fresh = longValuePage ? emptyDataPage(dp::kLongValueOwner) : emptyDataPage(owner);
    // The row is laid into the page before the page is allocated, so the one write in allocatePage
    // already contains it.
    const unsigned row = edit(file_.appendPageNumber(), fresh).appendRow(bytes, size, flags);
    currentPage = allocatePage(fresh);
    onNewPage(currentPage);
    return RowAddress{currentPage, std::uint8_t(row)};
}

// Adds a row from cells made by prepareRow and returns its address; it needs an open transaction.
// Duplicate keys and missing parent rows are refused before anything is written. After that come
// the long values, the row, its index entries and the row count.
RowAddress DatabaseWriter::insertPrepared(TableState& table, std::vector<PreparedCell>& cells)
{
    refuseIfUnwritable(table);
    // A row without long values is laid out once: the bytes its index keys are read from are the
    // bytes written.
    const bool longValues = holdsLongValues(table, cells);
    std::vector<std::uint8_t> bytes;
    if (!longValues)
        bytes = encodeRow(table.definition, cells);
    // Refusals of the indexes come before anything of the row is written.
    std::vector<IndexKey> keys;
    if (!table.indexes.empty()) {
        const auto pages = transactionPages();
        const std::vector<Value> values
            = longValues ? newRowValues(table, *pages, cells) : encodedRowValues(table, *pages, bytes);
        keys = indexKeys(table, values, true);
        refuseDuplicates(table, keys, values, nullptr, RowAddress{});
        refuseOrphans(table, nullptr, values);
    }
    if (longValues) {
        // Has to wait until the keys are made, since it replaces the values in the cells by fields
        // pointing to them; the row can be encoded only with those fields.
        storeLongValues(table, cells);
        bytes = encodeRow(table.definition, cells);
    }
    const RowAddress at = placeRow(table.lastDataPage, table.definition.tdefPage, bytes.data(), bytes.size(), false,
                                   [&](std::uint32_t page) {
                                       table.owned.add(page);
                                       table.mapsDirty = true;
                                   });
    // Index entries hold the row's address, so they are added once it is known.
    if (!table.indexes.empty())
        changeIndexEntries(table, nullptr, RowAddress{}, &keys, at);
    ++table.definition.rowCount;
    table.definitionDirty = true;
    return at;
}

// Adds a row as a change of its own. Inside a caller's transaction, a refused row is taken back
// alone and the caller may go on, which is the difference from appendRow.
RowAddress DatabaseWriter::insertRow(const std::string& name, const std::vector<Value>& values)
{
    RowAddress at;
    runInTransaction([&] {
        TableState& table = state(name);
        checkRules(table, values);
        at = insertPrepared(table, prepareRow(table, values, true));
    });
    return at;
}

// Adds a row without a savepoint, for long runs of rows in one transaction. The price is that any
// failure rolls back the whole transaction, outer levels included, since a row half written could
// not be undone alone. Outside a transaction it is the same as insertRow.
RowAddress DatabaseWriter::appendRow(const std::string& name, const std::vector<Value>& values)
{
    if (transactionDepth_ == 0)
        return insertRow(name, values);
    if (file_.state() == PageFile::State::Failed)
        throw PlatformError("Cannot change '" + file_.path() + "': an earlier write to it failed; close and reopen it.");
    try {
        TableState& table = state(name);
        checkRules(table, values);
        prepareRowInto(table, values, true, appendedCells_);
        return insertPrepared(table, appendedCells_);
    } catch (...) {
        transactionDepth_ = 1;
        try {
            rollback();
        } catch (...) {
            // The original failure is the one to report.
        }
        throw;
    }
}

// Replaces a row with the given values, one for each column, and returns its address, which
// differs from the old one when the row had to move. Addresses the caller kept must be replaced by
// the result. A Null autonumber is refused here, not filled in.
RowAddress DatabaseWriter::updateRow(const std::string& name, RowAddress address, const std::vector<Value>& values)
{
    RowAddress result = address;
    runInTransaction([&] {
        TableState& table = state(name);
        refuseIfUnwritable(table);
        checkRules(table, values);
        // Checked before the row is read: an address from an earlier scan may point to a row that
        // has since been deleted or moved.
        const std::uint16_t entry = liveRowEntry(table, address, "change");
        (void)entry;
        std::vector<PreparedCell> cells = prepareRow(table, values, false);
        const bool longValues = holdsLongValues(table, cells);
        std::vector<std::uint8_t> bytes;
        if (!longValues)
            bytes = encodeRow(table.definition, cells);
        std::vector<IndexKey> oldKeys;
        std::vector<IndexKey> newKeys;
        std::vector<Value> newValues;
        std::vector<Cascade> cascades;
        if (!table.indexes.empty()) {
            const auto pages = transactionPages();
            // The old values are read while the row still stands. They give the entries to remove
            // from the indexes, and show which rows in other tables refer to the old key and must
            // follow it.
            const std::vector<Value> oldValues = rowValues(table, *pages, address);
            oldKeys = indexKeys(table, oldValues, false, true);
            newValues = longValues ? newRowValues(table, *pages, cells) : encodedRowValues(table, *pages, bytes);
            newKeys = changedKeys(table, oldValues, oldKeys, newValues);
            refuseDuplicates(table, newKeys, newValues, &oldKeys, address);
            refuseOrphans(table, &oldValues, newValues);
            cascades = dependentRows(table, oldValues, &newValues);
        }
        // The row's index entries, then the rows that follow its new key.
        const auto moveEntries = [&](RowAddress to) {
            if (table.indexes.empty())
                return;
            // Runs once the row's final address is known, whether it stayed or moved, because both
            // the old and the new address go into the index change.
            changeIndexEntries(table, &oldKeys, address, &newKeys, to);
            cascade(table, cascades, &newValues);
        };
        if (longValues) {
            storeLongValues(table, cells);
            bytes = encodeRow(table.definition, cells);
        }
        const Phase phase = table.isCatalog ? kCatalogPage : kDataPage;
        // Tried on a copy: if the new bytes do not fit, the cached page still has the old row as
        // it was, and that row is then marked as gone below.
        Page copy = readPage(address.page);
        if (edit(address.page, copy).replaceRow(address.row, bytes.data(), bytes.size(), 0)) {
            changePage(address.page, phase) = copy;
            moveEntries(address);
            return;
        }
        // No room on its page: the row moves. Readers do not agree on rows moved behind an
        // overflow pointer, so the old place is deleted and the row written anew.
        result = placeRow(table.lastDataPage, table.definition.tdefPage, bytes.data(), bytes.size(), false,
                          [&](std::uint32_t newPage) {
                              table.owned.add(newPage);
                              table.mapsDirty = true;
                          });
        moveEntries(result);
        // In the catalog the mark goes out with the page's other catalog changes. For other tables
        // markMovedAway holds it back until the new copy has been written. The row count stays the
        // same in both cases.
        if (table.isCatalog) {
            Page& old = changePage(address.page, kCatalogPage);
            edit(address.page, old).addRowFlags(address.row, kDeletedRowFlags);
            return;
        }
        markMovedAway(address);
    });
    return result;
}

// Makes sure an address still names a live row of this table and returns its entry; the word in
// what goes into the message. Whether the page lies in the file and belongs to the table is
// settled before it is read, and then the page's own type, owner and row count are compared.
std::uint16_t DatabaseWriter::liveRowEntry(TableState& table, RowAddress address, const char* what)
{
    const std::string missing = std::string("The row to ") + what + " in table '" + table.definition.name +
                                "' no longer exists.";
    if (address.page >= file_.pageCount() || !table.owned.contains(address.page))
        throw PlatformError(missing);
    const jet::Page page = view(address.page, readPage(address.page));
    if (page.u8(0) != static_cast<std::uint8_t>(format::PageType::Data) ||
        page.u32(dp::kOwnerOffset) != table.definition.tdefPage || address.row >= rowCountOf(page))
        throw PlatformError(missing);
    rowExtent(page, address.row);  // damage when the row's own bounds make no sense
    const std::uint16_t entry = rowEntry(page, address.row);
    // Access marks a deleted row with both high bits; either one means the row is not live here.
    if (entry & (dp::kRowDeletedFlag | dp::kRowOverflowFlag))
        throw PlatformError(missing);
    return entry;
}

// Deletes a row by marking its entry; its bytes stay on the page. The rows depending on it and its
// index entries are worked out from its old values, so they are read before the mark is set. The
// dependent rows are dealt with last, in the same transaction, so a refusal there brings this row
// back too.
void DatabaseWriter::deleteRow(const std::string& name, RowAddress address)
{
    runInTransaction([&] {
        TableState& table = state(name);
        refuseIfUnwritable(table);
        liveRowEntry(table, address, "delete");
        std::vector<Cascade> cascades;
        if (!table.indexes.empty()) {
            const auto pages = transactionPages();
            const std::vector<Value> oldValues = rowValues(table, *pages, address);
            // The null new values tell dependentRows that the row goes away, where updateRow
            // passes the values that replace the old ones.
            cascades = dependentRows(table, oldValues, nullptr);
            const std::vector<IndexKey> oldKeys = indexKeys(table, oldValues, false, true);
            changeIndexEntries(table, &oldKeys, address, nullptr, RowAddress{});
        }
        Page& target = changePage(address.page, table.isCatalog ? kCatalogPage : kDataPage);
        edit(address.page, target).addRowFlags(address.row, kDeletedRowFlags);
        // A count already at 0 is left there, as the unsigned number would otherwise wrap round.
        if (table.definition.rowCount > 0)
            --table.definition.rowCount;
        table.definitionDirty = true;
        cascade(table, cascades, nullptr);
    });
}

} // namespace tamsel::jet::writer
