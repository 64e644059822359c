#pragma once
// How the jet module answers SQLite's planner and runs the plan it chose: full scans, rowid
// lookups, walks over one of the table's indexes (equality on leading columns, a range on the
// next, ORDER BY in the index's order) and, on columns without an index, lookups through a
// table of the column's values built while the statement runs (so that a join's inner loop
// does not read the whole table once per outer row).
//
// Index walks and value lookups may return rows that do not match (keys compare text without
// regard to case, a value SQLite's conversions could match is looked up in its widest form):
// SQLite always checks the constraints itself again.

#include "platform/data/Storage.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexReader.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tamsel::data::jetplan {

enum PlanKind : int {
    kFullScan = 0,
    kRowidLookup = 1,
    kIndexWalk = 2,
    kValueLookup = 3,
};

// Fills info with the cheapest plan for the usable constraints and ORDER BY.
void choosePlan(const jet::TableDefinition& table, sqlite3_index_info* info);

// The parameters of an index walk or value lookup, as choosePlan wrote them into idxStr.
struct IndexWalkPlan {
    int index = -1;          // position in table.indexes
    int equalColumns = 0;    // leading index columns given by equality (argv 0..n-1)
    bool lower = false;      // a lower bound on the next column follows in argv
    bool upper = false;      // then an upper bound
    bool ordered = false;    // SQLite takes the rows to come in the index's order
};
std::optional<IndexWalkPlan> parseIndexWalk(const char* idxStr);
int parseLookupColumn(const char* idxStr);

// The rows of an index walk, in index order.
class IndexWalk {
public:
    // nullptr with scanInstead set: the values cannot be turned into keys (the caller then
    // scans the whole table, SQLite filtering; for an ordered plan the walk covers the whole
    // index instead); nullptr alone: no row can match.
    static std::unique_ptr<IndexWalk> open(const jet::Database& database, const jet::TableDefinition& table,
                                           const IndexWalkPlan& plan, int argc, sqlite3_value** argv,
                                           bool& scanInstead);
    // The next row's address; false after the last.
    bool next(jet::RowAddress& row);

private:
    IndexWalk(const jet::Database& database, const jet::IndexDefinition& index);
    jet::IndexCursor cursor_;
    jet::Bytes prefix_;              // every entry of the walk starts with it
    std::optional<jet::Bytes> upper_; // entries compare at most this over its length
    bool started_ = false;
};

// The lookup form of a value: equal forms for the values SQLite's "=" may find equal in the
// column, under the column's declared type and collation. nullopt: no such form (null), or
// the comparison would need SQLite's own conversions (the caller then scans).
std::optional<std::string> lookupFormOfRow(const StorageValue& value);
std::optional<std::string> lookupFormOfArgument(sqlite3_value* value, bool textColumn, bool& scanInstead);

// Whether the column is presented to SQL as text (its lookups fold ASCII case).
bool presentedAsText(const jet::ColumnDefinition& column);

// The table of one column's values, built the second time a cursor looks a value up (one
// lookup costs a scan either way).
struct ValueTable {
    int column = -1;
    int lookups = 0;
    bool built = false;
    std::unordered_map<std::string, std::vector<std::int64_t>> rows;
};

} // namespace tamsel::data::jetplan
