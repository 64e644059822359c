// DatabaseWriter: every index of a table kept right as its rows are added, changed and deleted.
#include "platform/jet/writer/DatabaseWriter.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/IndexKey.h"
#include "platform/jet/RowReader.h"
#include "platform/jet/writer/IndexBuilder.h"
#include "platform/jet/writer/IndexEditor.h"
#include "platform/jet/writer/IndexStore.h"
#include "platform/jet/ValueCodec.h"

#include <cstring>

namespace tamsel::jet::writer {

namespace {

namespace td = format::tdef;

// Above this number of decoded index pages, changeIndexEntries hands them over and starts with an
// empty cache. The test is made once per call, so the cache can pass the mark while one row's
// indexes are changed.
constexpr std::size_t kHeldIndexPages = 4096;

// Stores the low byte first, whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
void putU32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(value >> (8 * i));
}

// The file as the open transaction sees it: the writer's page cache first, the file after.
class TransactionImage : public FileImage {
public:
    // The page count is fixed here, while page is asked anew for each access: changed contents
    // show through, a grown file does not. transactionPages makes a new image when the count
    // differs.
    TransactionImage(std::function<const Page&(std::uint32_t)> page, std::uint32_t pageCount)
        : page_(std::move(page)), pageCount_(pageCount)
    {
    }
    std::size_t size() const override { return std::size_t(pageCount_) * format::kPageSize; }
    // Points into the page the function returns, without a copy, so it is good only as long as
    // that page stays where it is.
    const std::uint8_t* page(std::uint32_t number) const override { return page_(number).data(); }
    std::size_t readStart(std::uint8_t* out, std::size_t length) const override
    {
        // Gives at most one page, however much is asked for; the result tells the caller how many
        // bytes were filled.
        const std::size_t count = std::min(length, format::kPageSize);
        std::memcpy(out, page_(0).data(), count);
        return count;
    }

private:
    std::function<const Page&(std::uint32_t)> page_;
    std::uint32_t pageCount_;
};

} // namespace

// Returns the first obstacle found, worded to follow the colon in refuseIfUnwritable's message, or
// an empty string. The methods below use the result of indexColumnPosition as an array index
// without testing it; they can, because a table whose index names a missing column gets no index
// states.
std::string DatabaseWriter::writeProblem(const TableDefinition& table)
{
    // Access stores the Binary column of some of its own tables as fixed-length, which the
    // engine does not write; the other tables stay writable.
    for (const ColumnDefinition& column : table.columns)
        if (column.isFixed() && column.type != format::ColumnType::Boolean && fixedStorageSize(column.type) == 0)
            return "the column '" + column.name + "' of table '" + table.name
                   + "' is stored with a fixed length its type does not have, which the engine cannot write";
    for (const IndexDefinition& index : table.indexes) {
        for (const IndexColumn& indexColumn : index.columns) {
            const int position = indexColumnPosition(table, indexColumn);
            if (position < 0)
                return "the index '" + index.name + "' of table '" + table.name + "' names a column the table does not have";
            const ColumnDefinition& column = table.columns[std::size_t(position)];
            if (const auto what = unsupportedKeyType(column))
                return "the index '" + index.name + "' of table '" + table.name + "' is on the " + *what + " column '"
                       + column.name + "', whose index keys the engine cannot build";
        }
    }
    return {};
}

// Makes one IndexState for each physical index, though several logical indexes may share one.
// Logical indexes on the real indexes 0, 0 and 1 give two states, so a changed row edits each tree
// once and not once per name.
void DatabaseWriter::loadIndexes(TableState& table, const PageReader& pages)
{
    const TableDefinition& definition = table.definition;
    table.writeProblem = writeProblem(definition);
    table.indexes.clear();
    // The list of indexes stays empty then. Row changes have to be stopped by refuseIfUnwritable,
    // as changeIndexEntries would find no index to keep right.
    if (!table.writeProblem.empty())
        return;
    const jet::Page tdef = pages.page(definition.tdefPage);
    for (const IndexDefinition& logical : definition.indexes) {
        // Searched for again with each logical index, so that no pointer into the vector is used
        // after a push_back that may have moved its elements.
        IndexState* state = nullptr;
        for (IndexState& existing : table.indexes)
            if (existing.slot == logical.realIndex)
                state = &existing;
        if (!state) {
            IndexState added;
            added.index = logical;
            added.name = logical.name;
            added.slot = logical.realIndex;
            // The count lies 4 bytes into the statistics of the real index; patchDefinition writes
            // it back to the same place.
            added.entryCount = tdef.u32(td::kRealIndexStatsOffset + logical.realIndex * td::kRealIndexStatSize + 4);
            // Names the page and row that hold the index's usage map. writeIndexMaps later writes
            // the map back through the same pointer.
            const RowAddress at = RowAddress::fromPointer(logical.usageMap);
            const jet::Page mapPage = pages.page(at.page, format::PageType::Data, "a usage map");
            const unsigned rows = rowCountOf(mapPage);
            if (at.row >= rows)
                mapPage.damaged("the usage map of index '" + logical.name + "' of table '" + definition.name + "' is missing");
            const RowExtent extent = rowExtent(mapPage, at.row, rows);
            added.pages = UsageMap::decode(mapPage.range(extent.start, extent.size()), extent.size(),
                                           [&](std::uint32_t number, Page& page) {
                                               std::memcpy(page.data(), pages.page(number).bytes(), page.size());
                                           });
            table.indexes.push_back(std::move(added));
            state = &table.indexes.back();
        }
        // Messages name the primary key where one shares the physical index.
        if (logical.isPrimaryKey()) {
            // The checks for duplicates and missing values ask this state whether it is a primary
            // key, so the type is taken over along with the name, whichever logical index came
            // first. Columns and flags stay those of the first one.
            state->index.name = logical.name;
            state->index.type = logical.type;
            state->name = logical.name;
        }
    }
}

void DatabaseWriter::refuseIfUnwritable(const TableState& table) const
{
    if (!table.writeProblem.empty())
        throw PlatformError("The rows of table '" + table.definition.name + "' in '" + file_.path()
                            + "' cannot be changed: " + table.writeProblem + ".");
}

const PageReader* DatabaseWriter::transactionPages()
{
    // The reader reads the file's header once; it is kept while the file keeps its size.
    if (!transactionReader_ || transactionReader_->pageCount() != file_.pageCount()) {
        // The image calls back into this writer for its pages, so changes not yet in the file are
        // seen. The reader belongs to the writer and is replaced when the page count changes: a
        // pointer returned here should not be kept across the allocation of pages.
        auto image = std::make_unique<TransactionImage>(
            [this](std::uint32_t number) -> const Page& { return readPage(number); }, file_.pageCount());
        transactionReader_ = std::make_unique<PageReader>(std::move(image), file_.path());
    }
    return transactionReader_.get();
}

std::vector<Value> DatabaseWriter::rowValues(const TableState& table, const PageReader& pages, RowAddress at)
{
    const jet::Page page = pages.page(at.page, format::PageType::Data, "a data page");
    RowBytes bytes;
    if (locateRow(pages, page, at.row, bytes) != RowState::Live)
        throw PlatformError("The row at page " + std::to_string(at.page) + " row " + std::to_string(at.row)
                            + " of table '" + table.definition.name + "' no longer exists.");
    // Sized for the whole table so that positions match definition.columns, but filled just for
    // columns an index uses. The others keep a default Value: the result serves for building keys,
    // not as the full row.
    std::vector<Value> values(table.definition.columns.size());
    for (const IndexState& index : table.indexes)
        for (const IndexColumn& column : index.index.columns) {
            const int position = indexColumnPosition(table.definition, column);
            values[std::size_t(position)]
                = readColumn(pages, table.definition, table.definition.columns[std::size_t(position)], bytes);
        }
    return values;
}

std::vector<Value> DatabaseWriter::encodedRowValues(const TableState& table, const PageReader& pages, const Bytes& row)
{
    RowBytes bytes;
    // Points into row without copying it, so row has to outlive the reading below. The bytes do
    // not come from a data page; the table's definition page is given as their page instead.
    bytes.data = row.data();
    bytes.size = row.size();
    bytes.page = table.definition.tdefPage;
    std::vector<Value> values(table.definition.columns.size());
    for (const IndexState& index : table.indexes)
        for (const IndexColumn& column : index.index.columns) {
            const int position = indexColumnPosition(table.definition, column);
            values[std::size_t(position)]
                = readColumn(pages, table.definition, table.definition.columns[std::size_t(position)], bytes);
        }
    return values;
}

std::vector<Value> DatabaseWriter::newRowValues(const TableState& table, const PageReader& pages,
                                               const std::vector<PreparedCell>& cells)
{
    // A probe of the row: long values of index columns inline (whatever their size), other long
    // values left out; only the index columns are read back from it.
    std::vector<PreparedCell> probe = cells;
    // Cells and table columns run in parallel, so i serves for both.
    for (std::size_t i = 0; i < probe.size(); ++i) {
        const ColumnDefinition& column = table.definition.columns[i];
        if (!column.isLongValue() || probe[i].isNull)
            continue;
        bool indexed = false;
        for (const IndexState& index : table.indexes)
            for (const IndexColumn& indexColumn : index.index.columns)
                indexed = indexed || indexColumn.columnNumber == column.number;
        if (!indexed) {
            // An empty cell keeps the long value out of the probe. Its column is not read back, as
            // it belongs to no index.
            probe[i] = PreparedCell{};
            continue;
        }
        // Builds a header of kFieldSize bytes with the value behind it. The first four bytes
        // combine the length with the inline kind and the rest of the header stays 0; a value of 5
        // bytes makes a field of kFieldSize + 5 bytes.
        Bytes field(format::longvalue::kFieldSize, 0);
        putU32(field.data(), std::uint32_t(cells[i].bytes.size()) | format::longvalue::kKindInline);
        field.insert(field.end(), cells[i].bytes.begin(), cells[i].bytes.end());
        probe[i].bytes = std::move(field);
    }
    // Encoding the row and reading it back brings new values into the form rowValues gives for
    // stored ones, which lets changedKeys compare the two directly.
    return encodedRowValues(table, pages, encodeRow(table.definition, probe));
}

DatabaseWriter::IndexKey DatabaseWriter::indexKey(const TableState& table, const IndexState& index,
                                                  const std::vector<Value>& values, bool refuseMissing, bool oldRow)
{
    // present is false when the index has no entry for the row; known is false when it has one
    // whose bytes the engine cannot build. refuseMissing is meant for values about to be written,
    // oldRow for values already stored.
    IndexKey key;
    bool allNull = true;
    for (const IndexColumn& column : index.index.columns) {
        const int position = indexColumnPosition(table.definition, column);
        const bool null = isNull(values[std::size_t(position)]);
        allNull = allNull && null;
        key.anyNull = key.anyNull || null;
        // Tested column by column, so a single Null is enough to refuse a key of several columns.
        if (refuseMissing && null && (index.index.isPrimaryKey() || (index.index.flags & format::IndexFlag::Required)))
            throw PlatformError("The field '" + table.definition.columns[std::size_t(position)].name + "' of table '"
                                + table.definition.name + "' cannot be empty (Null): it is part of the "
                                + (index.index.isPrimaryKey() ? "primary key '" : "index '") + index.name + "'.");
    }
    // A row is left out only when its index columns are all Null and the index ignores Nulls. With
    // the values Null and 5, anyNull is true but allNull is false, and the row still gets an
    // entry.
    key.present = !(allNull && (index.index.flags & format::IndexFlag::IgnoreNulls));
    if (key.present) {
        try {
            key.key = buildIndexKey(table.definition, index.index, values);
        } catch (const PlatformError&) {
            // A new key that cannot be built fails the write. For a stored row the failure is just
            // noted, and changeIndexEntries then looks for the entry by its row address.
            if (!oldRow)
                throw;
            key.known = false;
        }
    }
    return key;
}

std::vector<DatabaseWriter::IndexKey> DatabaseWriter::indexKeys(const TableState& table, const std::vector<Value>& values,
                                                                 bool refuseMissing, bool oldRow)
{
    // keys[i] belongs to table.indexes[i]; changedKeys, refuseDuplicates and changeIndexEntries
    // depend on that order.
    std::vector<IndexKey> keys;
    keys.reserve(table.indexes.size());
    for (const IndexState& index : table.indexes)
        keys.push_back(indexKey(table, index, values, refuseMissing, oldRow));
    return keys;
}

std::vector<DatabaseWriter::IndexKey> DatabaseWriter::changedKeys(const TableState& table,
                                                                   const std::vector<Value>& oldValues,
                                                                   const std::vector<IndexKey>& oldKeys,
                                                                   const std::vector<Value>& newValues)
{
    std::vector<IndexKey> keys;
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        bool same = true;
        for (const IndexColumn& column : table.indexes[i].index.columns) {
            const auto position = std::size_t(indexColumnPosition(table.definition, column));
            same = same && oldValues[position] == newValues[position];
        }
        // When none of an index's columns changed, the old key is taken over as it is, known or
        // not. A key the engine cannot build thus does not block changes to other columns, and a
        // Null already stored in a required column is not refused again.
        keys.push_back(same ? oldKeys[i] : indexKey(table, table.indexes[i], newValues, true));
    }
    return keys;
}

void DatabaseWriter::refuseDuplicates(TableState& table, const std::vector<IndexKey>& keys,
                                      const std::vector<Value>& values, const std::vector<IndexKey>* oldKeys,
                                      RowAddress self)
{
    // Has to run before changeIndexEntries: afterwards the search would find the row's own new
    // entry and, for a new row, take it for a duplicate.
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        IndexState& index = table.indexes[i];
        const IndexKey& key = keys[i];
        // Rows with a Null in the key do not count as duplicates of each other, even in a unique
        // index.
        if (!(index.index.isUnique() || index.index.isPrimaryKey()) || !key.present || key.anyNull)
            continue;
        // A key that is not known cannot be searched for, and one equal to the old key was this
        // row's already.
        if (!key.known || (oldKeys && (*oldKeys)[i].present && (*oldKeys)[i].known && (*oldKeys)[i].key == key.key))
            continue;
        IndexStore store(*this, index);
        IndexEditor editor(store, *indexPages_, index.index.firstPage, table.definition.tdefPage);
        const std::optional<RowAddress> holder = editor.findKey(key.key);
        // For an updated row, an entry that points to the row itself is no duplicate. A new row
        // comes without oldKeys, and self is not looked at.
        if (!holder || (oldKeys && *holder == self))
            continue;
        std::vector<Value> shown;
        for (const IndexColumn& column : index.index.columns)
            shown.push_back(values[std::size_t(indexColumnPosition(table.definition, column))]);
        throw PlatformError("The " + std::string(index.index.isPrimaryKey() ? "primary key '" : "unique index '")
                            + index.name + "' of table '" + table.definition.name + "' already holds the value "
                            + describeKeyValues(shown) + "; the row was not written.");
    }
}

void DatabaseWriter::changeIndexEntries(TableState& table, const std::vector<IndexKey>* oldKeys, RowAddress oldRow,
                                        const std::vector<IndexKey>* newKeys, RowAddress newRow)
{
    // Without oldKeys the row is new, without newKeys it is deleted, and with both it is updated.
    // The indexes are changed one after the other, and a throw does not undo the earlier ones
    // here.
    ++indexChanges_;
    // Decoded pages take several times the room of their bytes: a long transaction hands them
    // over now and then.
    if (indexPages_->size() > kHeldIndexPages) {
        // Flushed before it is cleared, or the changes would be lost. No editor exists yet at this
        // point, so no reference to a held page is in use. Clearing also forgets which tail leaves
        // were adopted, and later editors look for them again.
        flushIndexPages();
        indexPages_->clear();
    }
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        IndexState& index = table.indexes[i];
        const IndexKey* before = oldKeys && (*oldKeys)[i].present ? &(*oldKeys)[i] : nullptr;
        const IndexKey* after = newKeys && (*newKeys)[i].present ? &(*newKeys)[i] : nullptr;
        // An entry holds the row's address, so a row that moved needs a new one even under the
        // same key. If it moves from page 12 row 3 to page 15 row 0, the entry for the first place
        // is removed, one for the second is inserted, and the count ends where it began.
        if (before && after && before->known == after->known && before->key == after->key && oldRow == newRow)
            continue;
        if (!before && !after)
            continue;
        IndexStore store(*this, index);
        IndexEditor editor(store, *indexPages_, index.index.firstPage, table.definition.tdefPage);
        Bytes storedKey;   // the key Access built, where the engine cannot build it
        if (before) {
            IndexEntry entry;
            entry.key = before->key;
            entry.row = oldRow;
            if (!before->known) {
                // Walks the leaves one by one, which is slow on a large index, and is therefore
                // kept for keys that cannot be built.
                const std::optional<IndexEntry> found = editor.findRow(oldRow);
                if (found)
                    entry.key = storedKey = found->key;
            }
            // Without any key remove is not even tried. Either way index and table disagree, and
            // the row cannot be changed consistently.
            if (!(before->known || !storedKey.empty()) || !editor.remove(entry))
                throw PlatformError("The index '" + index.name + "' of table '" + table.definition.name + "' in '"
                                    + file_.path() + "' has no entry for the row at page " + std::to_string(oldRow.page)
                                    + " row " + std::to_string(oldRow.row) + "; the file's indexes are damaged "
                                    + "(tamsel-mdb check names the problem).");
            // The count comes from the file and may be lower than the number of entries present;
            // it is held at 0.
            if (index.entryCount > 0)
                --index.entryCount;
        }
        if (after) {
            IndexEntry entry;
            // An unknown new key is the old one, copied by changedKeys, so the removal above has
            // already put the bytes found in the index into storedKey. This is one reason why
            // removal comes before insertion.
            entry.key = after->known ? after->key : storedKey;
            entry.row = newRow;
            editor.insert(entry);
            ++index.entryCount;
        }
        // patchDefinition skips an index without this mark, and its new count would not reach the
        // definition page.
        index.countDirty = true;
        table.definitionDirty = true;
    }
}

void DatabaseWriter::flushIndexPages()
{
    // The decoded pages stay held, now unmarked, and later edits go on from them.
    indexPages_->flush([this](std::uint32_t number, const Page& page) { changePage(number, kDataPage) = page; });
}

void DatabaseWriter::flushIndexPage(std::uint32_t number)
{
    indexPages_->flushPage(number, [this](std::uint32_t at, const Page& page) { changePage(at, kDataPage) = page; });
}

std::uint32_t DatabaseWriter::allocateIndexPage(IndexState& index)
{
    // The global map is searched once, at the first allocation; after that the set is kept current
    // as pages are taken and released. The search ends at the file's length or the map's reach,
    // whichever is lower.
    if (!freeIndexPagesKnown_) {
        freeIndexPagesKnown_ = true;
        const std::uint32_t covered = std::min<std::uint32_t>(file_.pageCount(), globalMapCoverage());
        for (std::uint32_t number = format::usagemap::kGlobalMapPage + 1; number < covered; ++number)
            if (pageMarkedFree(number) && freeIndexPages_.insert(number).second && !savepoints_.empty())
                savepoints_.back().freeIndexPages.emplace_back(number, true);
    }
    std::uint32_t number = 0;
    while (number == 0 && !freeIndexPages_.empty()) {
        const std::uint32_t candidate = *freeIndexPages_.begin();
        // The candidate leaves the set whether it proves usable or not, so the loop comes to an
        // end and a refused page is not tested again at the next call.
        freeIndexPages_.erase(freeIndexPages_.begin());
        // Changes of the free set are noted in the latest savepoint, with true for a page put in
        // and false for one taken out, so that they can be reversed.
        if (!savepoints_.empty())
            savepoints_.back().freeIndexPages.emplace_back(candidate, false);
        if (reusableIndexPage(candidate)) {
            number = candidate;
            markPageFree(number, false);
        }
    }
    // 0 means that none was found. It cannot be a candidate's number, as reusableIndexPage refuses
    // pages up to kGlobalMapPage.
    if (number == 0)
        number = allocatePage(Page{});
    // The usage map changes in memory for now; the mark makes writeIndexMaps store it.
    index.pages.add(number);
    index.mapDirty = true;
    if (!savepoints_.empty())
        savepoints_.back().indexPages.emplace_back(&index, number, true);
    return number;
}

void DatabaseWriter::releaseIndexPage(IndexState& index, std::uint32_t number)
{
    index.pages.remove(number);
    index.mapDirty = true;
    if (!savepoints_.empty())
        savepoints_.back().indexPages.emplace_back(&index, number, false);
    // Noted only when the page was really added; otherwise reversing the note would take out a
    // page that was in the set before. Once in the set, the page can be taken by any index, within
    // the same transaction too.
    if (freeIndexPages_.insert(number).second && !savepoints_.empty())
        savepoints_.back().freeIndexPages.emplace_back(number, true);
    markPageFree(number, true);
}

// A page marked free is taken only when nothing this writer knows uses it: it is empty or a
// page an index gave up, of a table whose indexes the writer keeps, and in no usage map.
bool DatabaseWriter::reusableIndexPage(std::uint32_t number)
{
    // A page held decoded is in use or has changes still to be written, whatever its stored bytes
    // look like.
    if (number <= format::usagemap::kGlobalMapPage || number >= file_.pageCount() || indexPages_->holds(number))
        return false;
    const jet::Page page = view(number, readPage(number));
    const std::uint8_t type = page.u8(0);
    if (type != 0 && type != std::uint8_t(format::PageType::IndexNode) && type != std::uint8_t(format::PageType::IndexLeaf))
        return false;
    if (type != 0) {
        const auto owner = tables_.find(page.u32(format::indexpage::kOwnerOffset));
        // loadIndexes kept no index states for such a table, so the search below could not tell
        // that one of its indexes still uses the page.
        if (owner != tables_.end() && !owner->second->writeProblem.empty())
            return false;
    }
    // The free mark in the map is not relied on by itself: the page is compared with each known
    // table's definition page, data pages, long value pages and index pages.
    for (const auto& [tdef, table] : tables_) {
        if (tdef == number || table->owned.contains(number))
            return false;
        for (const LongValueColumn& column : table->longValues)
            if (column.owned.contains(number))
                return false;
        for (const IndexState& other : table->indexes)
            if (other.pages.contains(number) || other.index.firstPage == number)
                return false;
    }
    return true;
}

void DatabaseWriter::writeIndexMaps(TableState& table, const std::function<std::uint32_t()>& allocateMapPage)
{
    for (IndexState& index : table.indexes) {
        if (!index.mapDirty)
            continue;
        // encode may need further map pages and gets them from allocateMapPage. Changed map pages
        // are stored first, then the map's row, and the mark is cleared last, so that a throw on
        // the way leaves the index marked.
        auto encoded = index.pages.encode(allocateMapPage);
        for (auto& [number, content] : encoded.changedMapPages)
            changePage(number, number >= newPagesFrom_ ? kNewPage : kMapPage) = content;
        writeMapRow(index.index.usageMap, encoded.row);
        index.mapDirty = false;
    }
}

void DatabaseWriter::patchDefinition(TableState& table)
{
    // Every field changed here lies on the definition's first page.
    const std::uint32_t number = table.definition.tdefPage;
    Page& page = changePage(number, number >= newPagesFrom_ ? kNewPage : kDefinitionPage);
    // The row count and the last autonumber are written at each call, the index counts just where
    // they are marked.
    putU32(page.data() + td::kRowCountOffset, table.definition.rowCount);
    putU32(page.data() + td::kAutoNumberOffset, table.definition.lastAutoNumber);
    for (IndexState& index : table.indexes) {
        if (!index.countDirty)
            continue;
        // Placed by slot, the number of the real index, and not by the position in table.indexes.
        // For slot 2 the count lies 2 * kRealIndexStatSize + 4 bytes past the start of the
        // statistics, where loadIndexes read it.
        putU32(page.data() + td::kRealIndexStatsOffset + index.slot * td::kRealIndexStatSize + 4, index.entryCount);
        index.countDirty = false;
    }
}

} // namespace tamsel::jet::writer
