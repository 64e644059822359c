#pragma once
// The index checker: for every index of every table, walking the index gives exactly the
// table's rows in key order, each entry holds the key the row's values make, and every page
// of the index is well formed (kind, owner, level, chains, free space, order, usage map).

#include "platform/jet/Database.h"

#include <string>
#include <vector>

namespace tamsel::jet {

struct IndexCheckReport {
    std::vector<std::string> problems;   // one sentence each, naming table, index and page
    std::size_t indexesChecked = 0;
    std::size_t entriesChecked = 0;
    // Entries whose key the engine cannot build (a character or type it cannot key): their
    // place and row were checked, their bytes were not.
    std::size_t keysNotBuilt = 0;
    bool ok() const { return problems.empty(); }
};

IndexCheckReport checkIndexes(const Database& database);
void checkTableIndexes(const Database& database, const TableDefinition& table, IndexCheckReport& report);
// The pages of one index alone (structure and order, not the rows they point to).
void checkIndexPages(const Database& database, const TableDefinition& table, const IndexDefinition& index,
                     IndexCheckReport& report);

} // namespace tamsel::jet
