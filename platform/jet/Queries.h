#pragma once
// Saved queries: MSysQueries rows rebuilt into the Access SQL text of each query.

#include "platform/jet/Types.h"

#include <vector>

namespace tamsel::jet {

class Database;

// One row of MSysQueries.
struct QueryRow {
    int attribute = 0;
    int flag = 0;
    std::string name1;
    std::string name2;
    std::string expression;
};

std::vector<SavedQuery> readSavedQueries(const Database& database);

// The Access SQL of one query from its rows (in file order); the kind is set too.
SavedQuery buildQuery(const std::string& name, const std::vector<QueryRow>& rows);

} // namespace tamsel::jet
