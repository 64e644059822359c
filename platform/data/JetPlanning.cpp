/*
 * Turns the WHERE and ORDER BY terms SQLite offers for a virtual table into an access plan, and
 * later turns that plan's values into index keys or lookup forms. choosePlan runs during planning,
 * costs the candidates and leaves the winner in idxNum, idxStr and the argv numbering. When the
 * statement runs, parseIndexWalk or parseLookupColumn reads idxStr back, and IndexWalk::open or
 * lookupFormOfArgument takes argv in the order choosePlan numbered it. These two halves share
 * nothing but those fields, so text format and argument order must change on both sides together.
 * A key or form may match too many rows, because SQLite checks again, but must not miss one; a
 * value that gives no usable key leads to a scan.
 */
#include "platform/data/JetPlanning.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/IndexKey.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

namespace tamsel::data::jetplan {

namespace {

using jet::format::ColumnType;

// Planner costs are in units of one row read by a scan.
constexpr double kRowCost = 10.0;
// Rows an equality on a column without statistics is taken to leave (SQLite's own guess).
constexpr double kRowsPerEquality = 10.0;
// Share of rows each bound of a range leaves.
constexpr double kRangeShare = 0.25;
// Share of rows any other usable constraint leaves.
constexpr double kOtherShare = 0.5;

bool isEquality(unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_EQ; }
// Strict and inclusive bounds are treated alike: keys include the bound itself, and SQLite's own
// check drops the equal rows of a strict one.
bool isLowerBound(unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_GT || op == SQLITE_INDEX_CONSTRAINT_GE; }
bool isUpperBound(unsigned char op) { return op == SQLITE_INDEX_CONSTRAINT_LT || op == SQLITE_INDEX_CONSTRAINT_LE; }

// A type added here also needs its range in minimumOf and maximumOf, whose default is the 32-bit
// range.
bool isWholeNumber(ColumnType type)
{
    return type == ColumnType::Byte || type == ColumnType::Integer || type == ColumnType::Long;
}

// Columns whose index order is the order SQLite gives their values.
bool keyOrderIsValueOrder(ColumnType type)
{
    // Text and Memo stay out because their keys ignore case, so neither a range nor an ORDER BY on
    // them may be answered from the index.
    return isWholeNumber(type) || type == ColumnType::Double || type == ColumnType::Single
        || type == ColumnType::Currency;
}

// Columns an index is looked up on by equality.
bool keyedForLookup(ColumnType type)
{
    // Text qualifies for equality only: a key that ignores case finds too many rows at worst, and
    // SQLite drops the extra ones.
    return keyOrderIsValueOrder(type) || type == ColumnType::Text || type == ColumnType::Memo;
}

// One candidate way to read the table; choosePlan keeps the cheapest and copies it into
// sqlite3_index_info at the end.
struct Plan {
    int kind = kFullScan;
    double cost = 0;
    double rows = 0;
    bool unique = false;
    bool orderConsumed = false;
    // Entry a becomes argv[a] at run time. An index walk lists its equalities in index column
    // order, then the lower bound, then the upper, which is how IndexWalk::open reads them.
    std::vector<int> arguments;   // constraint numbers, in argv order
    std::string idxStr;
};

std::int64_t minimumOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Byte: return 0;
    case ColumnType::Integer: return std::numeric_limits<std::int16_t>::min();
    default: return std::numeric_limits<std::int32_t>::min();
    }
}

std::int64_t maximumOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Byte: return 255;
    case ColumnType::Integer: return std::numeric_limits<std::int16_t>::max();
    default: return std::numeric_limits<std::int32_t>::max();
    }
}

// The role decides which way a value is rounded and what a value outside the column's range means.
enum class Role { Equal, Lower, Upper };

// What a bound or value becomes as a key of the column: a key, no row (an equality or bound
// nothing meets), the bound left out (it excludes no value of the type), or a scan instead.
struct ColumnKey {
    // Starts as Scan, so every early return in keyOfArgument that sets nothing else falls back to
    // a scan.
    enum class Outcome { Key, NoRow, Unbounded, Scan } outcome = Outcome::Scan;
    jet::Bytes key;
};

// Converts the SQL value to the column's own type, rounding or range-checking it by role, and then
// encodes it as index key bytes. Key is the only outcome for which the bytes may be used.
ColumnKey keyOfArgument(const jet::ColumnDefinition& column, bool ascending, sqlite3_value* argument, Role role)
{
    ColumnKey result;
    using Outcome = ColumnKey::Outcome;
    if (sqlite3_value_type(argument) == SQLITE_NULL) {
        result.outcome = Outcome::NoRow; // "= NULL", "< NULL": never true
        return result;
    }
    jet::Value value;
    if (column.type == ColumnType::Text || column.type == ColumnType::Memo) {
        // A number compared with text depends on SQLite's conversions, and a text range does not
        // follow key order, so both are left to a scan.
        if (sqlite3_value_type(argument) != SQLITE_TEXT || role != Role::Equal)
            return result;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argument));
        // The byte count is taken after sqlite3_value_text, so it measures the UTF-8 form, and
        // zero bytes inside the text are kept.
        value = std::string(text ? text : "", std::size_t(sqlite3_value_bytes(argument)));
    } else {
        // sqlite3_value_numeric_type may convert the value it is given, so it works on a copy and
        // argv stays as SQLite passed it. The text '12' becomes the integer 12 this way.
        sqlite3_value* copy = sqlite3_value_dup(argument);
        if (!copy)
            return result;
        const int type = sqlite3_value_numeric_type(copy);
        const double real = sqlite3_value_double(copy);
        const sqlite3_int64 whole = sqlite3_value_int64(copy);
        sqlite3_value_free(copy);
        // Text such as 'abc' sorts after every number in SQLite, so "< 'abc'" holds for all
        // numbers; a scan leaves that comparison to SQLite.
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return result;
        if (isWholeNumber(column.type)) {
            double number = type == SQLITE_INTEGER ? double(whole) : real;
            if (std::isnan(number))
                return result;
            // No whole number equals 2.5, so such an equality is settled without reading the
            // index.
            if (role == Role::Equal && number != std::floor(number)) {
                result.outcome = Outcome::NoRow;
                return result;
            }
            // Bounds round inwards without losing a row: "> 2.5" starts at 3 and "< 2.5" ends at
            // 2.
            number = role == Role::Upper ? std::floor(number) : std::ceil(number);
            const double low = double(minimumOf(column.type));
            const double high = double(maximumOf(column.type));
            // For a Byte column (0 to 255), "= 300", "> 300" and "< -1" meet no row.
            if ((role != Role::Upper && number > high) || (role != Role::Lower && number < low)) {
                result.outcome = Outcome::NoRow;
                return result;
            }
            // For a Byte column, "> -5" and "< 300" exclude nothing. The bound is dropped, since
            // the type could not hold its key.
            if ((role == Role::Lower && number < low) || (role == Role::Upper && number > high)) {
                result.outcome = Outcome::Unbounded;
                return result;
            }
            value = type == SQLITE_INTEGER && role == Role::Equal ? std::int64_t(whole) : std::int64_t(number);
        } else if (column.type == ColumnType::Currency) {
            const double units = (type == SQLITE_INTEGER ? double(whole) : real) * double(jet::format::kCurrencyScale);
            // The limit lies just under 2^63 (about 9.22e18), which keeps the conversion to a
            // 64-bit integer below in range.
            if (!std::isfinite(units) || std::fabs(units) > 9.2e18)
                return result;
            // Bounds round outwards here, unlike those of whole numbers, so that inexact scaling
            // cannot cut off a stored amount: 12.3 units become 12 as a lower bound and 13 as an
            // upper one.
            const double rounded = role == Role::Lower ? std::floor(units) : role == Role::Upper ? std::ceil(units)
                                                                                                : std::round(units);
            value = jet::Currency{std::int64_t(rounded)};
        } else {
            value = type == SQLITE_INTEGER ? double(whole) : real;
            if (std::isnan(std::get<double>(value)))
                return result;
        }
    }
    try {
        // The outcome is still Scan at this point, so bytes left behind by a throw are not used.
        // Exceptions other than PlatformError pass through to the caller.
        jet::appendColumnKey(result.key, column, value, ascending);
    } catch (const PlatformError&) {
        return result; // a character the sort order does not cover: scan
    }
    result.outcome = Outcome::Key;
    return result;
}

} // namespace

// Dates and GUIDs belong here because storageFormOf hands them to SQL as text, so their lookup
// arguments must be compared as text too.
bool presentedAsText(const jet::ColumnDefinition& column)
{
    switch (column.type) {
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::DateTime:
    case ColumnType::ExtDateTime:
    case ColumnType::Guid:
        return true;
    default:
        return false;
    }
}

namespace {

// choosePlan offers no value lookup on these columns.
bool presentedAsBytes(const jet::ColumnDefinition& column)
{
    switch (column.type) {
    case ColumnType::Binary:
    case ColumnType::Ole:
    case ColumnType::BigBinary:
    case ColumnType::Unsupported:
        return true;
    default:
        return false;
    }
}

// Lookup forms: a letter for the kind of value, then the value ("n" whole numbers, "r" other
// numbers, "t" text, "b" bytes); built by appending (GCC 12 misreads "x" + string as overlapping).
std::string tagged(char kind, std::string_view value)
{
    // The leading letter keeps kinds apart: the number 12 becomes "n12" and the text '12' becomes
    // "t12".
    std::string form(1, kind);
    form.append(value);
    return form;
}

std::string wholeForm(std::int64_t number) { return tagged('n', std::to_string(number)); }

std::string numberForm(double number)
{
    // 5 and 5.0 are equal in SQL and must share the form "n5". The size limit keeps the cast in
    // range; infinities and larger numbers take the "r" form.
    if (number == std::floor(number) && std::fabs(number) < 9.2e18)
        return wholeForm(std::int64_t(number));
    // 17 significant digits tell any two doubles apart, so 2.5 and its nearest neighbours get
    // different forms. The longest result fits well within 40 characters.
    char text[40];
    std::snprintf(text, sizeof text, "r%.17g", number);
    return text;
}

// 'Abc' and 'ABC' both become "tabc". Only ASCII letters fold; the bytes of other UTF-8 characters
// pass unchanged.
std::string foldedText(std::string_view bytes)
{
    std::string out = "t";
    out.reserve(bytes.size() + 1);
    for (char c : bytes)
        out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    return out;
}

} // namespace

// These strings are hashed and compared with those of lookupFormOfArgument, so both must build a
// value's form through the same helpers. Nulls get no form and so never enter the value table.
std::optional<std::string> lookupFormOfRow(const StorageValue& value)
{
    switch (value.kind) {
    case StorageValue::Kind::Null: return std::nullopt;
    case StorageValue::Kind::Integer: return wholeForm(value.integer);
    case StorageValue::Kind::Real: return numberForm(value.real);
    case StorageValue::Kind::Text: return foldedText(value.bytes);
    case StorageValue::Kind::Blob: return tagged('b', value.bytes);
    }
    return std::nullopt;
}

// An empty result has two meanings, told apart by scanInstead: false means no row can match (a
// null argument), true means the caller must scan.
std::optional<std::string> lookupFormOfArgument(sqlite3_value* value, bool textColumn, bool& scanInstead)
{
    scanInstead = false;
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return std::nullopt;
    if (textColumn) {
        // A number against a text column may meet it through SQLite's numeric conversions.
        if (type != SQLITE_TEXT) {
            scanInstead = true;
            return std::nullopt;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return foldedText(std::string_view(text ? text : "", std::size_t(sqlite3_value_bytes(value))));
    }
    sqlite3_value* copy = sqlite3_value_dup(value);
    if (!copy) {
        scanInstead = true;
        return std::nullopt;
    }
    // Against a column not presented as text, '5' becomes the integer 5 and finds "n5". Text that
    // is no number, or a blob, keeps its type and asks for a scan.
    const int numeric = sqlite3_value_numeric_type(copy);
    std::optional<std::string> form;
    if (numeric == SQLITE_INTEGER)
        form = wholeForm(sqlite3_value_int64(copy));
    else if (numeric == SQLITE_FLOAT)
        form = numberForm(sqlite3_value_double(copy));
    else
        scanInstead = true;
    sqlite3_value_free(copy);
    return form;
}

// Collects the usable constraints by column, then compares a full scan, a walk over each distinct
// index and, if the scan still leads, a value lookup. A rowid equality ends the search at once.
void choosePlan(const jet::TableDefinition& table, sqlite3_index_info* info)
{
    // An empty table counts as one row, so that costs and logarithms stay above zero.
    const double rowCount = std::max<double>(table.rowCount, 1.0);
    // Descending an index grows with the logarithm of the rows: with 1023 rows it costs 100, as
    // much as scanning ten rows.
    const double seekCost = kRowCost * std::log2(rowCount + 1.0);

    // The usable constraints by column.
    std::vector<int> equalityOn(table.columns.size(), -1);
    std::vector<int> lowerOn(table.columns.size(), -1);
    std::vector<int> upperOn(table.columns.size(), -1);
    // The estimate of rows left after all constraints, whichever plan reads them.
    double filteredRows = rowCount;
    bool anyEquality = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        // A constraint is unusable when its other side is not available at this point of a join;
        // it must not be given an argvIndex.
        if (!constraint.usable)
            continue;
        // Column -1 is the rowid.
        if (constraint.iColumn == -1 && isEquality(constraint.op)) {
            info->aConstraintUsage[i].argvIndex = 1;
            // SQLite is told it need not check again: jetFilter also finds a moved row under its
            // old rowid, while jetRowid reports the address the scan stands on, so a second check
            // would lose the row.
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = kRowidLookup;
            info->estimatedCost = 1.0;
            info->estimatedRows = 1;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            return;
        }
        if (constraint.iColumn < 0 || std::size_t(constraint.iColumn) >= table.columns.size())
            continue;
        const auto column = std::size_t(constraint.iColumn);
        if (isEquality(constraint.op)) {
            // The first constraint of each sort on a column is used; in "a = 1 AND a = 2" the
            // second is left to SQLite's check.
            if (equalityOn[column] < 0)
                equalityOn[column] = i;
            anyEquality = true;
        } else if (isLowerBound(constraint.op)) {
            if (lowerOn[column] < 0)
                lowerOn[column] = i;
            filteredRows *= kRangeShare;
        } else if (isUpperBound(constraint.op)) {
            if (upperOn[column] < 0)
                upperOn[column] = i;
            filteredRows *= kRangeShare;
        } else {
            filteredRows *= kOtherShare;
        }
    }
    // With 1000 rows, an equality and one bound, the estimate falls from 250 to 10.
    if (anyEquality)
        filteredRows = std::min(filteredRows, kRowsPerEquality);
    filteredRows = std::max(filteredRows, 1.0);

    // The full scan is the plan to beat; it takes no arguments and no idxStr.
    Plan best;
    best.kind = kFullScan;
    best.cost = kRowCost * rowCount;
    best.rows = filteredRows;

    // ORDER BY over columns [from, ...) of an index, in its directions and in an order SQLite
    // shares.
    const auto orderMatches = [&](const jet::IndexDefinition& index, std::size_t from) {
        // The caller's equality count is at most the index's column count, so the unsigned
        // subtraction cannot wrap. Columns held by equality do not vary along the walk, so the
        // order is matched from the next one on.
        if (info->nOrderBy == 0 || std::size_t(info->nOrderBy) > index.columns.size() - from)
            return false;
        for (int k = 0; k < info->nOrderBy; ++k) {
            const jet::IndexColumn& indexColumn = index.columns[from + std::size_t(k)];
            const int position = jet::indexColumnPosition(table, indexColumn);
            // desc and ascending agree when the directions differ. A walk only moves forward, so
            // an index running the other way cannot serve the ORDER BY.
            if (position < 0 || info->aOrderBy[k].iColumn != position
                || bool(info->aOrderBy[k].desc) == indexColumn.ascending
                || !keyOrderIsValueOrder(table.columns[std::size_t(position)].type))
                return false;
        }
        return true;
    };

    std::set<std::uint32_t> seenReal;
    for (std::size_t i = 0; i < table.indexes.size(); ++i) {
        const jet::IndexDefinition& index = table.indexes[i];
        // Several index definitions may share one real index; only the first of them is
        // considered.
        if (!seenReal.insert(index.realIndex).second || index.columns.empty())
            continue;
        Plan plan;
        plan.kind = kIndexWalk;
        std::size_t equal = 0;
        double rows = rowCount;
        for (; equal < index.columns.size(); ++equal) {
            const int position = jet::indexColumnPosition(table, index.columns[equal]);
            // Equalities must cover the leading columns without a gap, because the walk looks for
            // one unbroken key prefix.
            if (position < 0 || !keyedForLookup(table.columns[std::size_t(position)].type)
                || equalityOn[std::size_t(position)] < 0)
                break;
            plan.arguments.push_back(equalityOn[std::size_t(position)]);
            // The first equality leaves at most 10 rows and each further one half of those: 10, 5,
            // 2.5.
            rows = equal == 0 ? std::min(rows, kRowsPerEquality) : rows / 2.0;
        }
        bool lower = false;
        bool upper = false;
        if (equal < index.columns.size()) {
            const jet::IndexColumn& next = index.columns[equal];
            const int position = jet::indexColumnPosition(table, next);
            // Ranges need an ascending column because IndexWalk::open builds both bounds as
            // ascending keys.
            if (position >= 0 && next.ascending && keyOrderIsValueOrder(table.columns[std::size_t(position)].type)) {
                if (lowerOn[std::size_t(position)] >= 0) {
                    plan.arguments.push_back(lowerOn[std::size_t(position)]);
                    lower = true;
                    rows *= kRangeShare;
                }
                if (upperOn[std::size_t(position)] >= 0) {
                    plan.arguments.push_back(upperOn[std::size_t(position)]);
                    upper = true;
                    rows *= kRangeShare;
                }
            }
        }
        plan.orderConsumed = orderMatches(index, equal);
        // A walk that neither narrows the rows nor gives their order would read the whole index
        // for nothing.
        if (equal == 0 && !lower && !upper && !plan.orderConsumed)
            continue;
        // At most one row is promised only when equality covers every column of a unique index.
        plan.unique = (index.isUnique() || index.isPrimaryKey()) && equal == index.columns.size();
        if (plan.unique)
            rows = 1.0;
        rows = std::max(rows, 1.0);
        // SQLite is told the rows left after filtering, while the cost below counts those the walk
        // has to read.
        plan.rows = std::min(rows, filteredRows);
        // A walk reads each of its entries' rows by address.
        plan.cost = seekCost + kRowCost * rows * 1.2;
        char text[64];
        // For example, "0,1,1,0,1" is the table's first index with one equality, a lower bound, no
        // upper bound, and rows in ORDER BY order. parseIndexWalk must read the same five fields.
        std::snprintf(text, sizeof text, "%zu,%zu,%d,%d,%d", i, equal, lower ? 1 : 0, upper ? 1 : 0,
                      plan.orderConsumed ? 1 : 0);
        plan.idxStr = text;
        // Plans that leave sorting to SQLite are charged for it. For 1000 unfiltered rows an
        // ordered walk costs about 12100 and a scan 10000, but sorting adds some 9970 to the scan,
        // so the walk wins.
        const double costWithSort = plan.cost + (plan.orderConsumed || info->nOrderBy == 0 ? 0 : rows * std::log2(rows + 1));
        const double bestWithSort = best.cost
            + (best.orderConsumed || info->nOrderBy == 0 ? 0 : best.rows * std::log2(best.rows + 1));
        if (costWithSort < bestWithSort)
            best = plan;
    }

    // Equality on a column without an index, when the value is not known yet (a join's inner
    // loop): looked up in a table of the column's values built once per statement.
    if (best.kind == kFullScan) {
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& constraint = info->aConstraint[i];
            if (!constraint.usable || !isEquality(constraint.op) || constraint.iColumn < 0
                || std::size_t(constraint.iColumn) >= table.columns.size()
                || presentedAsBytes(table.columns[std::size_t(constraint.iColumn)]))
                continue;
            sqlite3_value* known = nullptr;
            if (sqlite3_vtab_rhs_value(info, i, &known) == SQLITE_OK)
                continue; // one lookup of a constant: a scan costs the same
            Plan plan;
            plan.kind = kValueLookup;
            plan.rows = filteredRows;
            // With 1000 rows this is about 300 against 10000 for a scan; with 20 rows it is about
            // 244 against 200, and the scan stays.
            plan.cost = seekCost + kRowCost * kRowsPerEquality * 2.0;
            plan.arguments.push_back(i);
            plan.idxStr = std::to_string(constraint.iColumn);
            if (plan.cost < best.cost)
                best = plan;
            // The cost does not depend on the constraint, so a later one could not be cheaper.
            break;
        }
    }

    info->idxNum = best.kind;
    info->estimatedCost = best.cost;
    info->estimatedRows = sqlite3_int64(std::ceil(best.rows));
    if (best.unique)
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    // SQLite then skips its sort, which binds the run to index order even when the values give no
    // key; the last field of idxStr carries that to IndexWalk::open.
    info->orderByConsumed = best.orderConsumed ? 1 : 0;
    for (std::size_t a = 0; a < best.arguments.size(); ++a) {
        // argvIndex counts from 1; 0 would mean the value is not passed.
        info->aConstraintUsage[best.arguments[a]].argvIndex = int(a) + 1;
        info->aConstraintUsage[best.arguments[a]].omit = 0; // SQLite checks every row again
    }
    if (!best.idxStr.empty()) {
        // SQLite releases this string with sqlite3_free, so it must come from SQLite's allocator.
        info->idxStr = sqlite3_mprintf("%s", best.idxStr.c_str());
        info->needToFreeIdxStr = 1;
    }
}

// Anything short of five numbers gives nullopt, and jetFilter then scans. Whether the numbers fit
// the table is checked in IndexWalk::open.
std::optional<IndexWalkPlan> parseIndexWalk(const char* idxStr)
{
    IndexWalkPlan plan;
    int lower = 0;
    int upper = 0;
    int ordered = 0;
    if (!idxStr
        || std::sscanf(idxStr, "%d,%d,%d,%d,%d", &plan.index, &plan.equalColumns, &lower, &upper, &ordered) != 5)
        return std::nullopt;
    plan.lower = lower != 0;
    plan.upper = upper != 0;
    plan.ordered = ordered != 0;
    return plan;
}

// Returns -1 for a missing or unreadable number; jetFilter checks the result against the table's
// columns.
int parseLookupColumn(const char* idxStr)
{
    int column = -1;
    if (!idxStr || std::sscanf(idxStr, "%d", &column) != 1)
        return -1;
    return column;
}

IndexWalk::IndexWalk(const jet::Database& database, const jet::IndexDefinition& index)
    : cursor_(database.pages(), index)
{
}

// Joins the equality values into a key prefix, adds the bounds on the next column, and places the
// cursor at the start key; next() decides where the walk ends.
std::unique_ptr<IndexWalk> IndexWalk::open(const jet::Database& database, const jet::TableDefinition& table,
                                           const IndexWalkPlan& plan, int argc, sqlite3_value** argv,
                                           bool& scanInstead)
{
    // Set first, so that a plan that does not fit the table or its arguments ends in a scan
    // instead of an empty result.
    scanInstead = true;
    if (plan.index < 0 || std::size_t(plan.index) >= table.indexes.size())
        return nullptr;
    const jet::IndexDefinition& index = table.indexes[std::size_t(plan.index)];
    const int needed = plan.equalColumns + (plan.lower ? 1 : 0) + (plan.upper ? 1 : 0);
    // A bound applies to the column after the equal ones, so with every column held by equality
    // there would be none to read.
    if (argc != needed || std::size_t(plan.equalColumns) > index.columns.size()
        || (plan.equalColumns == int(index.columns.size()) && (plan.lower || plan.upper)))
        return nullptr;
    std::unique_ptr<IndexWalk> walk(new IndexWalk(database, index));
    // Values that cannot become keys: a scan, SQLite filtering; the whole index when SQLite
    // counts on the index's order.
    const auto scan = [&]() -> std::unique_ptr<IndexWalk> {
        if (!plan.ordered)
            return nullptr;
        // A new walk is needed because the one being built may already hold part of a prefix,
        // which would cut the rows short.
        std::unique_ptr<IndexWalk> whole(new IndexWalk(database, index));
        whole->cursor_.seekFirst();
        scanInstead = false;
        return whole;
    };
    using Outcome = ColumnKey::Outcome;
    // A key only a scan or no row at all can meet settles what open returns.
    const auto settles = [](const ColumnKey& key) { return key.outcome == Outcome::Scan || key.outcome == Outcome::NoRow; };
    const auto settled = [&](const ColumnKey& key) -> std::unique_ptr<IndexWalk> {
        if (key.outcome == Outcome::Scan)
            return scan();
        scanInstead = false;
        return nullptr;
    };
    int argument = 0;
    for (int c = 0; c < plan.equalColumns; ++c) {
        const jet::IndexColumn& indexColumn = index.columns[std::size_t(c)];
        const int position = jet::indexColumnPosition(table, indexColumn);
        if (position < 0)
            return nullptr;
        const ColumnKey key =
            keyOfArgument(table.columns[std::size_t(position)], indexColumn.ascending, argv[argument++], Role::Equal);
        if (settles(key))
            return settled(key);
        // Column keys are joined in index order, so one comparison of leading bytes tests all the
        // equalities.
        walk->prefix_.insert(walk->prefix_.end(), key.key.begin(), key.key.end());
    }
    jet::Bytes start = walk->prefix_;
    if (plan.lower || plan.upper) {
        const jet::IndexColumn& indexColumn = index.columns[std::size_t(plan.equalColumns)];
        const int position = jet::indexColumnPosition(table, indexColumn);
        if (position < 0)
            return nullptr;
        const jet::ColumnDefinition& column = table.columns[std::size_t(position)];
        // Without a lower bound the walk still starts after the nulls, which no bound meets.
        start.push_back(jet::indexkey::kAscendingFlag);
        // The bounds' arguments come lower first; a bound that bounds nothing leaves its end open.
        for (const Role role : {Role::Lower, Role::Upper}) {
            if (!(role == Role::Lower ? plan.lower : plan.upper))
                continue;
            const ColumnKey key = keyOfArgument(column, true, argv[argument++], role);
            if (settles(key))
                return settled(key);
            // Only Unbounded gets this far: an open lower end keeps the start after the nulls, and
            // an open upper end leaves upper_ unset.
            if (key.outcome != Outcome::Key)
                continue;
            // Entries are compared from their first byte, so a bound has to begin with the
            // equality prefix.
            jet::Bytes bound = walk->prefix_;
            bound.insert(bound.end(), key.key.begin(), key.key.end());
            if (role == Role::Lower)
                start = std::move(bound);
            else
                walk->upper_ = std::move(bound);
        }
    }
    scanInstead = false;
    walk->cursor_.seek(start);
    // The cursor already stands on the first entry, and next() must return it before stepping on.
    walk->started_ = false;
    return walk;
}

bool IndexWalk::next(jet::RowAddress& row)
{
    if (started_)
        cursor_.next();
    started_ = true;
    if (!cursor_.valid())
        return false;
    const jet::Bytes& key = cursor_.entry().key;
    // Entries are in key order, so the first one without the prefix ends the walk.
    if (jet::compareKeyPrefix(key, prefix_) != 0)
        return false;
    // Only the bound's own length is compared, so entries equal to it stay in the walk whatever
    // further columns follow in their keys.
    if (upper_ && jet::compareKeyPrefix(key, *upper_) > 0)
        return false;
    row = cursor_.entry().row;
    return true;
}

} // namespace tamsel::data::jetplan
