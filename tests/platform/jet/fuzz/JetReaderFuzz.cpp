// libFuzzer target over the Jet reader: any bytes, opened as a database, read through its
// catalog, every table's rows and columns, every index (through the index checker), the
// tables' properties and its saved queries, may only ever end in a PlatformError. Crashes, sanitizer reports and other exceptions are findings.
#include "platform/common/PlatformError.h"
#include "platform/jet/AccessSql.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"
#include "platform/jet/Properties.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void readEverything(std::vector<std::uint8_t> bytes)
{
    using namespace tamsel::jet;
    try {
        auto database = Database::openImage(std::move(bytes), "fuzz.mdb");
        for (const CatalogEntry* entry : database->tableEntries()) {
            try {
                TableScan scan(*database, database->table(entry->name));
                for (int rows = 0; rows < 100000 && scan.next(); ++rows)
                    scan.values();
            } catch (const tamsel::PlatformError&) {
                // One damaged table leaves the others readable.
            }
        }
        checkIndexes(*database);
        readTableProperties(*database);
        for (const SavedQuery& query : database->savedQueries())
            accessSqlToSqlite(query.sql);
    } catch (const tamsel::PlatformError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // As given (the definition page's checks), and cut to whole pages so that mutations reach
    // the pages behind it.
    readEverything(std::vector<std::uint8_t>(data, data + size));
    // The bytes as the properties of an object, for the parser of those alone.
    try {
        tamsel::jet::parseProperties(tamsel::jet::Bytes(data, data + size));
    } catch (const tamsel::PlatformError&) {
    }
    const std::size_t whole = size - size % 4096;
    if (whole != size && whole > 0)
        readEverything(std::vector<std::uint8_t>(data, data + whole));
    return 0;
}
