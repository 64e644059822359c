#pragma once
// A Jet 4 database file opened for reading: its header, catalog, table definitions, saved
// queries, and scans over the rows of a table. Every failure is a PlatformError whose text
// names the file (and, for damaged bytes, the page).

#include "platform/jet/Types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tamsel::jet {

class PageReader;

struct OpenOptions {
    std::string password;             // the database password, if the file has one
};

class Database {
public:
    // Opens a file; refuses Jet 3, ACE and encoded files, and a wrong or missing password.
    static std::unique_ptr<Database> open(const std::string& path, const OpenOptions& options = {});
    // Opens an image held in memory (tests, fuzzing); name stands for the file in messages.
    static std::unique_ptr<Database> openImage(std::vector<std::uint8_t> image, const std::string& name,
                                               const OpenOptions& options = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& path() const;
    const Header& header() const;
    const PageReader& pages() const { return *pages_; }

    // Every row of MSysObjects, in file order.
    const std::vector<CatalogEntry>& catalog() const { return catalog_; }
    // The catalog entries of local tables (type 1), user and system ones, in file order.
    std::vector<const CatalogEntry*> tableEntries() const;
    // A local table by name (case-insensitive); nullptr when there is none.
    const CatalogEntry* findTable(const std::string& name) const;

    // The definition of a table, read once and kept; PlatformError for an unknown name.
    std::shared_ptr<const TableDefinition> table(const std::string& name) const;
    std::shared_ptr<const TableDefinition> tableAtPage(std::uint32_t tdefPage, const std::string& name) const;

    // Saved queries, rebuilt from MSysQueries (empty when the file has none).
    std::vector<SavedQuery> savedQueries() const;

    // After this process wrote these pages of the file (and nothing else changed it): reads
    // them again in place, with the table definitions and the catalog they hold, so that a
    // commit costs no new open. Only while nothing else reads this database (no scan, no
    // definition being read). False when the pages cannot be read in place (see
    // FileImage::rereadPages): the file must be opened afresh.
    bool rereadAfterWrite(const std::vector<std::uint32_t>& pages);

private:
    Database(std::unique_ptr<PageReader> pages, const OpenOptions& options);
    void readCatalog();

    std::unique_ptr<PageReader> pages_;
    std::vector<CatalogEntry> catalog_;
    mutable std::mutex cacheMutex_;
    mutable std::map<std::uint32_t, std::shared_ptr<const TableDefinition>> definitions_;
};

// Walks the live rows of one table in the order their bytes lie in the file: deleted rows are
// skipped; a row moved to a later overflow page is met where its bytes are, an earlier one
// where its pointer is (either way once, its address being the pointer's). Columns are decoded
// on request only. A page the table's usage map lists that is not one of the table's data pages
// is damage (a PlatformError naming the file, table and page).
class TableScan {
public:
    TableScan(const Database& database, std::shared_ptr<const TableDefinition> table);
    ~TableScan();
    TableScan(TableScan&&) noexcept;

    // Moves to the next live row; false after the last one.
    bool next();
    // Positions on the row at address; false when it is not a live row of this table.
    bool seek(RowAddress address);

    RowAddress address() const { return address_; }
    const TableDefinition& table() const { return *table_; }
    // Decodes the column at position columnIndex of table().columns for the current row.
    Value value(std::size_t columnIndex) const;
    // The same into out, reusing the room of a text it already holds.
    void valueInto(std::size_t columnIndex, Value& out) const;
    // Every column of the current row.
    std::vector<Value> values() const;

private:
    bool loadRow(std::uint32_t page, std::uint16_t row);
    bool nextOnPage();

    const Database* database_;
    std::shared_ptr<const TableDefinition> table_;
    std::vector<std::uint32_t> pagesToVisit_;
    bool pagesListed_ = false;
    std::size_t pageCursor_ = 0;
    std::uint32_t currentPage_ = 0;
    int nextRow_ = 0;
    int rowsOnPage_ = 0;
    RowAddress address_{};
    // The current row's bytes (inside the page image) and where it was found.
    const std::uint8_t* rowBytes_ = nullptr;
    std::size_t rowSize_ = 0;
    std::uint32_t rowPage_ = 0;
    // Rows moved to pages the scan has still to reach: target pointer -> the pointer's address.
    std::map<std::uint32_t, RowAddress> deferred_;
};

} // namespace tamsel::jet
