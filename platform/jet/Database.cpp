/*
 * Opens a Jet database, checks its password, loads its catalog and steps through the rows of its
 * tables. Opening builds a PageReader, and the constructor then reads the catalog with the same
 * TableScan that serves other tables. Table definitions are parsed on first request and cached by
 * page number under cacheMutex_. A scan lists the table's pages, walks their rows and decodes a
 * column only when its value is asked for. After a write, rereadAfterWrite drops whatever the
 * changed pages made stale.
 */
#include "platform/jet/Database.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/PageReader.h"
#include "platform/jet/Queries.h"
#include "platform/jet/RowReader.h"
#include "platform/jet/TableDefinitionReader.h"
#include "platform/jet/writer/PageFile.h"
#include "platform/jet/Text.h"

#include <algorithm>

namespace tamsel::jet {

namespace {

std::int64_t integerOr(const Value& value, std::int64_t fallback)
{
    // Null and a value of another type both give the fallback.
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return *number;
    return fallback;
}

std::string textOr(const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return {};
}

} // namespace

std::unique_ptr<Database> Database::open(const std::string& path, const OpenOptions& options)
{
    // A change a killed writer left half done is undone before anything is read.
    writer::rollBackInterruptedWrite(path);
    auto pages = std::make_unique<PageReader>(FileImage::open(path), path);
    return std::unique_ptr<Database>(new Database(std::move(pages), options));
}

std::unique_ptr<Database> Database::openImage(std::vector<std::uint8_t> image, const std::string& name,
                                              const OpenOptions& options)
{
    // The bytes are moved in, and name stands where a path would: path() returns it and the error
    // messages quote it. There is no interrupted write to roll back here.
    auto pages = std::make_unique<PageReader>(FileImage::fromBytes(std::move(image)), name);
    return std::unique_ptr<Database>(new Database(std::move(pages), options));
}

Database::Database(std::unique_ptr<PageReader> pages, const OpenOptions& options) : pages_(std::move(pages))
{
    const std::u16string& password = pages_->header().password;
    // A file without a password opens whatever password the options give. Otherwise the UTF-16
    // texts must be equal, including case. This comes before the catalog is read.
    if (!password.empty() && toUtf16(options.password) != password) {
        if (options.password.empty())
            throw PlatformError("The database file '" + pages_->fileName()
                                + "' is protected by a password; open it with its password (Jet OLEDB:Database "
                                  "Password).");
        throw PlatformError("The password given for the database file '" + pages_->fileName() + "' is not correct.");
    }
    readCatalog();
}

Database::~Database() = default;

const std::string& Database::path() const { return pages_->fileName(); }
const Header& Database::header() const { return pages_->header(); }

void Database::readCatalog()
{
    // The catalog is itself a table with its definition on a fixed page, so it can be read before
    // any name can be looked up. Entries are appended to catalog_, so a caller that reloads must
    // clear it first.
    auto definition = tableAtPage(format::catalog::kCatalogTdefPage, format::catalog::kTableName);
    const int idColumn = definition->findColumn("Id");
    const int parentColumn = definition->findColumn("ParentId");
    const int nameColumn = definition->findColumn("Name");
    const int typeColumn = definition->findColumn("Type");
    const int flagsColumn = definition->findColumn("Flags");
    const int databaseColumn = definition->findColumn("Database");
    const int foreignColumn = definition->findColumn("ForeignName");
    const int connectColumn = definition->findColumn("Connect");
    if (idColumn < 0 || nameColumn < 0 || typeColumn < 0)
        pages_->damaged(format::catalog::kCatalogTdefPage, "the catalog table lacks its Id, Name or Type column");
    TableScan scan(*this, definition);
    // A column the catalog lacks gives an empty value, which becomes 0 or an empty string below.
    // Only Id, Name and Type are required.
    auto get = [&](int column) { return column < 0 ? Value{} : scan.value(std::size_t(column)); };
    while (scan.next()) {
        CatalogEntry entry;
        entry.id = std::int32_t(integerOr(get(idColumn), 0));
        entry.parentId = std::int32_t(integerOr(get(parentColumn), 0));
        entry.name = textOr(get(nameColumn));
        entry.type = int(integerOr(get(typeColumn), 0));
        entry.flags = std::uint32_t(integerOr(get(flagsColumn), 0));
        entry.linkedDatabase = textOr(get(databaseColumn));
        entry.foreignName = textOr(get(foreignColumn));
        entry.connect = textOr(get(connectColumn));
        catalog_.push_back(std::move(entry));
    }
}

std::vector<const CatalogEntry*> Database::tableEntries() const
{
    // The pointers lead into catalog_ and hold only until rereadAfterWrite rebuilds it.
    std::vector<const CatalogEntry*> result;
    for (const CatalogEntry& entry : catalog_)
        if (entry.type == format::catalog::kTypeTable)
            result.push_back(&entry);
    return result;
}

const CatalogEntry* Database::findTable(const std::string& name) const
{
    // An exact match wins even when a caseless one comes earlier. With tables "Orders" and
    // "ORDERS" in that order, "ORDERS" finds the second and "orders" the first. The result is null
    // when neither kind of match exists, and it points into catalog_.
    const CatalogEntry* caseless = nullptr;
    for (const CatalogEntry& entry : catalog_) {
        if (entry.type != format::catalog::kTypeTable)
            continue;
        if (entry.name == name)
            return &entry;
        if (!caseless && equalsIgnoreCase(entry.name, name))
            caseless = &entry;
    }
    return caseless;
}

std::shared_ptr<const TableDefinition> Database::table(const std::string& name) const
{
    const CatalogEntry* entry = findTable(name);
    if (!entry)
        throw PlatformError("The database file '" + path() + "' has no table named '" + name + "'.");
    // A table's catalog id is the page number of its definition, so zero or a negative id cannot
    // lead to one.
    if (entry->id <= 0)
        pages_->damaged(0, "table '" + entry->name + "' has no definition page");
    return tableAtPage(std::uint32_t(entry->id), entry->name);
}

std::shared_ptr<const TableDefinition> Database::tableAtPage(std::uint32_t tdefPage, const std::string& name) const
{
    // The lock is held while the definition is read, so two threads asking for the same table do
    // not both parse it.
    std::lock_guard lock(cacheMutex_);
    auto found = definitions_.find(tdefPage);
    // On a hit the name argument is ignored; the definition keeps the name it was first read with.
    if (found != definitions_.end())
        return found->second;
    auto definition = std::make_shared<const TableDefinition>(readTableDefinition(*pages_, tdefPage, name));
    // The cache shares ownership with its callers: a scan keeps its definition alive after
    // rereadAfterWrite removes it from the cache.
    definitions_.emplace(tdefPage, definition);
    return definition;
}

std::vector<SavedQuery> Database::savedQueries() const { return readSavedQueries(*this); }

bool Database::rereadAfterWrite(const std::vector<std::uint32_t>& pages)
{
    // On false neither the cached definitions nor the catalog have been touched.
    if (!pages_->rereadPages(pages))
        return false;
    bool catalogChanged = false;
    bool definitionsChanged = false;
    {
        std::lock_guard lock(cacheMutex_);
        for (const std::uint32_t number : pages) {
            // The number was the first page of a cached definition. Dropping that one entry is
            // enough, as the next tableAtPage reads it afresh.
            if (definitions_.erase(number)) {
                catalogChanged = catalogChanged || number == format::catalog::kCatalogTdefPage;
                continue;
            }
            // The page was no cached definition's first page, so its new content decides what is
            // stale. A data page owned by an ordinary table changes nothing here.
            const Page page = pages_->page(number);
            if (page.u8(0) == std::uint8_t(format::PageType::TableDefinition))
                definitionsChanged = true;  // a definition's continuation, or a new table's
            else if (page.u8(0) == std::uint8_t(format::PageType::Data)
                     && page.u32(format::data::kOwnerOffset) == format::catalog::kCatalogTdefPage)
                catalogChanged = true;
        }
        // A continuation page does not tell here which cached definition runs through it, so all
        // are dropped.
        if (definitionsChanged)
            definitions_.clear();
    }
    // This runs after the lock is released, because readCatalog takes the same mutex through
    // tableAtPage. Pointers from findTable and tableEntries end here.
    if (catalogChanged || definitionsChanged) {
        catalog_.clear();
        readCatalog();
    }
    return true;
}

// ---- TableScan ----------------------------------------------------------------------------

TableScan::TableScan(const Database& database, std::shared_ptr<const TableDefinition> table)
    : database_(&database), table_(std::move(table))
{
}

TableScan::~TableScan() = default;
TableScan::TableScan(TableScan&&) noexcept = default;

// Each turn of the loop tries one row, opens the next page or, when the pages run out, works off
// the deferred rows. An empty page simply leads to the next turn.
bool TableScan::next()
{
    const PageReader& pages = database_->pages();
    // The table's pages are listed at the first step of a scan (a seek needs none of them).
    if (!pagesListed_) {
        pagesToVisit_ = readUsageMap(pages, table_->ownedPagesMap);
        pagesListed_ = true;
    }
    for (;;) {
        if (nextRow_ < rowsOnPage_) {
            // False means only that this row gives nothing now: it is deleted, not live or
            // deferred to a later page.
            if (nextOnPage())
                return true;
            continue;
        }
        if (pageCursor_ >= pagesToVisit_.size()) {
            // Moved rows whose pages the scan never met.
            while (!deferred_.empty()) {
                // The map's value is the address of the pointer row, and the row is loaded through
                // it. The entry is erased first, so each is tried once even when it turns out not
                // to be live.
                const RowAddress pointer = deferred_.begin()->second;
                deferred_.erase(deferred_.begin());
                if (loadRow(pointer.page, pointer.row))
                    return true;
            }
            // With no row bytes, value() and valueInto() give an empty value after the end.
            rowBytes_ = nullptr;
            return false;
        }
        const Page page = pages.page(pagesToVisit_[pageCursor_++]);
        // The usage map and the page must agree on whose rows it holds; skipping the page would
        // make its rows vanish without a word.
        if (page.u8(0) != std::uint8_t(format::PageType::Data))
            page.damaged("the usage map of table '" + table_->name + "' lists it among the table's pages, but it is "
                         "not a data page (its kind is " + std::to_string(page.u8(0)) + ")");
        if (const std::uint32_t owner = page.u32(format::data::kOwnerOffset); owner != table_->tdefPage)
            page.damaged("the usage map of table '" + table_->name + "' lists it among the table's pages, but it "
                         "holds rows of the table defined on page " + std::to_string(owner));
        currentPage_ = page.number();
        rowsOnPage_ = int(rowCountOf(page));
        nextRow_ = 0;
    }
}

// Looks at one row of the current page and moves on, whatever the outcome. deferred_ maps the
// place of a moved row to the pointer row that leads there. Rows above kPointerRowMask are not
// looked up, since the cast to one byte would make row 256 pass for row 0.
bool TableScan::nextOnPage()
{
    namespace data = format::data;
    const PageReader& pages = database_->pages();
    const Page page = pages.page(currentPage_);
    const unsigned row = unsigned(nextRow_++);
    const std::uint16_t flags = rowFlags(page, row);
    RowBytes bytes;
    // A moved row carries the deleted flag (some writers leave it off); it is live when a
    // pointer met earlier leads here, and is met once, under the pointer's address.
    const auto found = deferred_.empty() || row > format::kPointerRowMask
        ? deferred_.end()
        : deferred_.find(RowAddress{currentPage_, std::uint8_t(row)}.toPointer());
    if ((flags & data::kRowDeletedFlag) || found != deferred_.end()) {
        // Deleted, and no deferred pointer leads here: either the row is gone, or its pointer row
        // delivers it by itself.
        if (found == deferred_.end())
            return false;
        const RowAddress pointer = found->second;
        deferred_.erase(found);
        if (locatePointedRow(pages, page, row, bytes) != RowState::Live)
            return false;
        rowBytes_ = bytes.data;
        rowSize_ = bytes.size;
        rowPage_ = bytes.page;
        // The row is known by its pointer's address, while rowPage_ names the page its bytes were
        // found on.
        address_ = pointer;
        return true;
    }
    if (flags & data::kRowOverflowFlag) {
        const RowAddress target = overflowTarget(page, row);
        // Defers only when the target's page is still to come; pageCursor_ already stands past the
        // current page. The binary search needs pagesToVisit_ in ascending order. A pointer on
        // page 5 to a row on page 9 waits until page 9 is read; one back to page 3 is followed at
        // once by loadRow.
        const bool later = target.page > currentPage_
            && std::binary_search(pagesToVisit_.begin() + std::ptrdiff_t(pageCursor_), pagesToVisit_.end(), target.page);
        if (later) {
            // The key is where the moved row lies, the value where its pointer lies. If two
            // pointers name one target, emplace keeps the first.
            deferred_.emplace(target.toPointer(), RowAddress{currentPage_, std::uint8_t(row)});
            return false;
        }
    }
    return loadRow(currentPage_, std::uint16_t(row));
}

bool TableScan::loadRow(std::uint32_t pageNumber, std::uint16_t row)
{
    const PageReader& pages = database_->pages();
    const Page page = pages.page(pageNumber);
    RowBytes bytes;
    // On false the previously loaded row stays in place, so callers must go by the result before
    // reading values.
    if (locateRow(pages, page, row, bytes) != RowState::Live)
        return false;
    rowBytes_ = bytes.data;
    rowSize_ = bytes.size;
    rowPage_ = bytes.page;
    // Keeps the address that was asked for, even when the bytes were found on another page.
    address_ = RowAddress{pageNumber, std::uint8_t(row)};
    return true;
}

// Loads one row by address without touching the scan's page list or cursor, so a later next()
// carries on where it was.
bool TableScan::seek(RowAddress address)
{
    const PageReader& pages = database_->pages();
    if (address.page >= pages.pageCount())
        return false;
    const Page page = pages.page(address.page);
    // An address that leads to another table's page or to a page of another kind means no such
    // row. In next() the same mismatch is damage, because there the table's own usage map named
    // the page.
    if (page.u8(0) != std::uint8_t(format::PageType::Data) || page.u32(format::data::kOwnerOffset) != table_->tdefPage)
        return false;
    return loadRow(address.page, address.row);
}

Value TableScan::value(std::size_t columnIndex) const
{
    // No current row and a column index out of range both give an empty value instead of an error.
    if (!rowBytes_ || columnIndex >= table_->columns.size())
        return std::monostate{};
    return readColumn(database_->pages(), *table_, table_->columns[columnIndex], RowBytes{rowBytes_, rowSize_, rowPage_});
}

void TableScan::valueInto(std::size_t columnIndex, Value& out) const
{
    // The caller's value is overwritten in this case too, so nothing from an earlier row remains
    // in it.
    if (!rowBytes_ || columnIndex >= table_->columns.size()) {
        out = std::monostate{};
        return;
    }
    readColumnInto(database_->pages(), *table_, table_->columns[columnIndex], RowBytes{rowBytes_, rowSize_, rowPage_},
                   out);
}

std::vector<Value> TableScan::values() const
{
    std::vector<Value> result;
    // There is one value for each column, in the definition's order, so an index into the result
    // is also an index into table_->columns.
    result.reserve(table_->columns.size());
    for (std::size_t i = 0; i < table_->columns.size(); ++i)
        result.push_back(value(i));
    return result;
}

} // namespace tamsel::jet
