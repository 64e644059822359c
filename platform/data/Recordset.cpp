/*
 * Holds the result of a statement or table as records that a caller walks, edits, sorts and
 * searches, and writes the edits back through SQLite. load prepares the source, describes its
 * fields, checks whether each row can carry the rowid of one writable table, and reads the rows
 * into snapshot_. order_ lists the snapshot's rows as the caller sees them, and position_ is an
 * index into order_. A Field asks its owning Recordset, which answers from the open edit or from
 * the decoded row. With an asynchronous fetch pending_ holds the rest of the source, and whatever
 * needs the full set reads it first.
 */
#include "platform/data/Recordset.h"

#include "platform/common/DebugAssert.h"
#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/FieldValues.h"
#include "platform/data/FindCriteria.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteStorage.h"
#include "platform/data/SqliteSupport.h"
#include "platform/data/ValueText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace tamsel::data {

namespace {

using Kind = TypedValue::Kind;

// The table a statement reads whole, when it is "SELECT * FROM name" and nothing more.
std::optional<std::string> wholeTableRead(std::string_view sql)
{
    // take consumes one expected word and the blanks after it, so three calls in a row walk over
    // SELECT, the star and FROM. "SELECT * FROM Orders" leaves "Orders" in rest, while a list of
    // columns fails at the star and gives nullopt.
    std::string_view rest = skipLeadingSpaceAndComments(sql);
    const auto take = [&](std::string_view word, bool blankAfter) {
        // The <= also refuses a text that ends right at the word, so after holds at least one
        // character and after.front() below is valid.
        if (rest.size() <= word.size() || !equalsNoCase(rest.substr(0, word.size()), word))
            return false;
        const std::string_view after = rest.substr(word.size());
        // SELECT and FROM must end at a blank, so that a longer word starting with the same
        // letters is not taken for them. The star needs none: "*FROM T" passes.
        if (blankAfter && !std::isspace(static_cast<unsigned char>(after.front())))
            return false;
        rest = trim(after);
        return true;
    };
    if (!take("SELECT", true) || !take("*", false) || !take("FROM", true))
        return std::nullopt;
    std::string_view after;
    std::string name = takeName(rest, after);
    // Text left after the name, such as a WHERE clause, means that the statement does more than
    // read one table whole.
    if (name.empty() || !trim(after).empty())
        return std::nullopt;
    return name;
}

// The statement with the base table's rowid added as its first column, when the
// statement reads rows of one table in a way where a row of the result is a row of it.
std::string withRowId(const std::string& sql)
{
    // An empty result tells probeWritable that no rowid can be carried along, which leaves the
    // recordset read-only.
    const std::vector<std::string> words = topLevelWords(sql);
    if (words.size() < 2 || words[0] != "SELECT" || words[1] == "DISTINCT" || words[1] == "ALL")
        return {};
    for (const std::string& word : words)
        if (word == "UNION" || word == "INTERSECT" || word == "EXCEPT" || word == "GROUP" || word == "HAVING" ||
            word == "WINDOW" || word == "VALUES" || word == "DISTINCT")
            return {};
    const std::string_view start = skipLeadingSpaceAndComments(sql);
    // The difference of the sizes is the length of the leading blanks and comments, and 6 is the
    // length of SELECT. "  SELECT Name FROM T" has 20 characters and start has 18, so at is 8 and
    // the rest " Name FROM T" follows the added column.
    const std::size_t at = sql.size() - start.size() + 6;  // just after SELECT
    return "SELECT rowid AS [~rowid], " + sql.substr(at);
}

// Translated Access SQL, once it is sure there is one value for each parameter it asks for.
std::string sqlForValues(AccessSqlStatement statement, const Parameters& values)
{
    // The first parameter without a value has the index values.size(): with three asked for and
    // one given, parameters[1], the second, is named.
    if (values.size() < statement.parameters.size())
        throw PlatformError("The statement asks for the parameter '" + statement.parameters[values.size()]
                            + "', and no value was given for it.");
    if (values.size() > statement.parameters.size())
        throw PlatformError("The statement asks for " + std::to_string(statement.parameters.size())
                            + " parameter value(s), not " + std::to_string(values.size()) + ".");
    return std::move(statement.sql);
}

} // namespace

// ---- Field / Fields -----------------------------------------------------------------

std::string Field::Value() const { return owner_->fieldText(index_); }
std::string_view Field::Text() const { return owner_->fieldTextView(index_); }
TypedValue Field::Typed() const { return owner_->readableValue(index_); }
// A null pointer stands for Null in writeField, so an empty text and Null stay apart: SetValue("")
// passes a pointer to an empty text, SetNull passes none.
void Field::SetValue(const std::string& text) { owner_->writeField(index_, &text); }
bool Field::IsNull() const { return owner_->fieldIsNull(index_); }
void Field::SetNull() { owner_->writeField(index_, nullptr); }

void Fields::throwNoField(int index) const
{
    throw PlatformError("The recordset has no field number " + std::to_string(index) + " (it has " +
                        std::to_string(Count()) + " fields, numbered from 0).");
}

// The lookup is written once, in the const overload. The cast only gives back the write access
// that this non-const call already had.
Field& Fields::Item(const std::string& name) { return const_cast<Field&>(std::as_const(*this).Item(name)); }

const Field& Fields::Item(const std::string& name) const
{
    const int index = indexOf(name);
    if (index < 0)
        throw PlatformError("The recordset has no field named '" + name + "'.");
    return fields_[static_cast<std::size_t>(index)];
}

// Names compare without regard to case and the first match wins, so of two columns with the same
// name the name finds the earlier one. -1 means that no field has the name.
int Fields::indexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (equalsNoCase(fields_[i].name_, name))
            return static_cast<int>(i);
    return -1;
}

// ---- Recordset: opening and closing ---------------------------------------------------

struct Recordset::TextWriters {
    // One date writer serves the writers of all fields. They are built from the locale and the
    // field types, so SetLocale, load and Close drop the whole set, and textWriters() builds it
    // anew at the next read.
    explicit TextWriters(const Recordset& recordset) : dates(recordset.locale_)
    {
        for (const Field& field : recordset.fields_.fields_)
            fields.emplace_back(field.type_, recordset.locale_, dates);
    }
    // Declared before fields, so that it is destroyed after the writers it was handed to.
    DateTextWriter dates;
    std::vector<FieldTextWriter> fields;
};

// The statements of the recordset's changes, one per text (its table and shape: the columns
// written), prepared once on the storage they were made on. SQLite prepares one again by itself
// when the schema changed since. The storage stays alive while they exist: they are finalized
// before it closes.
struct Recordset::ChangeStatements {
    // Shapes beyond this many are not kept (a caller writing ever other sets of columns).
    static constexpr std::size_t kMostKept = 64;
    // Declared before bySql, so that on destruction the statements go first and the storage they
    // were prepared on is let go after them.
    std::shared_ptr<Storage> storage;
    std::unordered_map<std::string, Statement> bySql;
};

namespace {

// One use of a kept statement: reset and unbound when the use ends, also by an error, so that
// a kept statement holds no read open and no value between two changes.
class ChangeStatementUse {
public:
    explicit ChangeStatementUse(Statement& statement) : statement_(statement) {}
    ~ChangeStatementUse()
    {
        // sqlite3_reset ends the run of the statement but leaves its bound values in place, so
        // clearing them takes a call of its own. Neither call throws, which matters because this
        // may run while an error is on its way up.
        sqlite3_reset(statement_.get());
        sqlite3_clear_bindings(statement_.get());
    }
    ChangeStatementUse(const ChangeStatementUse&) = delete;
    ChangeStatementUse& operator=(const ChangeStatementUse&) = delete;
    Statement& operator*() const { return statement_; }
    Statement* operator->() const { return &statement_; }

private:
    Statement& statement_;
};

} // namespace

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

// Update and Delete call this once, before they take a statement. Kept statements are dropped here
// when the storage is another one or their number has reached the limit, and not while the change
// runs, because the change holds references to them. One change can therefore take the number
// somewhat past the limit.
void Recordset::startChange()
{
    std::shared_ptr<Storage> storage = connection_ ? connection_->sharedStorage() : nullptr;
    if (!changeStatements_)
        changeStatements_ = std::make_unique<ChangeStatements>();
    ChangeStatements& kept = *changeStatements_;
    if (kept.storage != storage || kept.bySql.size() >= ChangeStatements::kMostKept) {
        kept.bySql.clear();  // before the storage they were prepared on may go
        kept.storage = std::move(storage);
    }
}

// Gives the kept statement for exactly this text and prepares it at its first use. An
// unordered_map leaves its elements in place when it grows, so a reference from an earlier call in
// the same change stays valid; Transaction counts on that. Two overlapping uses of one text would
// be the same statement, so one ChangeStatementUse must end before the next begins.
Statement& Recordset::changeStatement(const std::string& sql)
{
    TAMSEL_DEBUG_ASSERT(changeStatements_);
    ChangeStatements& kept = *changeStatements_;
    if (!kept.storage)
        throw PlatformError("The recordset is not connected to its database.");
    // Kept statements stay where they are while a change runs: more are added, none dropped.
    const auto found = kept.bySql.find(sql);
    if (found != kept.bySql.end())
        return found->second;
    Statement prepared(kept.storage->connection(), sql, kept.storage->path());
    return kept.bySql.emplace(sql, std::move(prepared)).first->second;
}

void Recordset::dropChangeStatements() { changeStatements_.reset(); }

int Recordset::CursorLocation() const { return cursorLocation_; }

void Recordset::SetCursorLocation(int location)
{
    if (location != adUseServer && location != adUseClient)
        throw PlatformError("The cursor location " + std::to_string(location) +
                            " is not known; use 2 (server) or 3 (client).");
    if (open_)
        throw PlatformError("The cursor location of an open recordset cannot be changed; close it first.");
    cursorLocation_ = location;
    // Marks the location as the caller's choice: openOnConnection takes the connection's location
    // only while this is false.
    cursorLocationSet_ = true;
}

void Recordset::SetLocale(const LocaleFacts& locale)
{
    locale_ = locale;
    // The writers were built for the former locale and would go on giving texts in its form.
    dropTextWriters();
    localeSet_ = true;
}

int Recordset::State() const { return open_ ? adStateOpen : adStateClosed; }

namespace {

// True when options say the source names a table; other known options say it is a statement
// (or a bare table name); unknown options are refused before anything opens.
// adAsyncFetch is a flag added to a command kind (adCmdUnspecified, -1, takes none).
bool asyncFetchAsked(int options) { return options >= 0 && (options & adAsyncFetch) != 0; }

bool sourceNamesTable(int options)
{
    // -1 has every bit set, so masking the flag out of it would turn it into another number;
    // negative options are therefore compared as they are. A table option with the flag added
    // loses the flag here and reaches the table case.
    switch (options >= 0 ? options & ~adAsyncFetch : options) {
    case adCmdTable:
    case adCmdTableDirect: return true;
    case adCmdUnspecified:
    case adCmdText:
    case adCmdUnknown: return false;
    default:
        throw PlatformError("The recordset cannot be opened with the options " + std::to_string(options) +
                            "; use -1 or 1 for an SQL statement, 2 for a table's name.");
    }
}

} // namespace

void Recordset::Open(const std::string& source, std::shared_ptr<Connection> connection, int, int lockType, int options,
                     const Parameters& parameters)
{
    if (open_)
        throw PlatformError("The recordset is already open; close it before opening it again.");
    // Called for its refusal of unknown options alone; openOnConnection asks again for the answer.
    sourceNamesTable(options);
    // Close leaves connection_ in place, so a recordset opened before, or given a connection by
    // SetActiveConnection, can be opened without naming one.
    if (!connection)
        connection = connection_;
    if (!connection)
        throw PlatformError("The recordset cannot be opened on '" + source + "': no connection was given.");
    if (connection->State() != adStateOpen)
        throw PlatformError("The recordset cannot be opened: its connection is not open.");
    openOnConnection(source, std::move(connection), lockType, parameters, options);
}

void Recordset::Open(const std::string& source, const std::string& connectionString, int, int lockType, int options,
                     const Parameters& parameters)
{
    if (open_)
        throw PlatformError("The recordset is already open; close it before opening it again.");
    // Checked before the connection is made, so that a wrong option opens nothing.
    sourceNamesTable(options);
    auto connection = std::make_shared<Connection>();
    // What the caller chose on the recordset is handed to the new connection before it opens. What
    // was not chosen goes the other way, from the connection to the recordset, in
    // openOnConnection.
    if (localeSet_)
        connection->SetLocale(locale_);
    if (cursorLocationSet_)
        connection->SetCursorLocation(cursorLocation_);
    connection->Open(connectionString);
    openOnConnection(source, std::move(connection), lockType, parameters, options);
}

// Both Open calls end here once they know that the recordset is closed and the connection open.
// load reads the source and its kind from the members, so these are put in place first and
// exchanged back when load throws. open_ is set last, so a failed opening leaves the recordset
// closed.
void Recordset::openOnConnection(const std::string& source, std::shared_ptr<Connection> connection, int lockType,
                                 const Parameters& parameters, int options, bool accessSql)
{
    TAMSEL_DEBUG_ASSERT(connection && connection->State() == adStateOpen);
    const bool namesTable = sourceNamesTable(options);
    if (trim(source).empty())
        throw PlatformError(namesTable ? "The recordset cannot be opened: no table name was given."
                                       : "The recordset cannot be opened: no SQL statement or table name was given.");
    if (!cursorLocationSet_)
        cursorLocation_ = connection->CursorLocation();
    if (!localeSet_) {
        locale_ = connection->Locale();
        dropTextWriters();
    }
    std::shared_ptr<Connection> previous = std::exchange(connection_, std::move(connection));
    const std::string previousSource = std::exchange(source_, source);
    const bool previousIsTable = std::exchange(sourceIsTable_, namesTable);
    const bool previousIsAccessSql = std::exchange(sourceIsAccessSql_, accessSql);
    // Kept because Requery runs the source again with the same values.
    parameters_ = parameters;
    lockType_ = lockType;
    const bool previousAsync = std::exchange(asyncFetch_, asyncFetchAsked(options));
    // load applies sort_ when it is not empty, and the new source may not have the fields that an
    // older sort names.
    sort_.clear();
    try {
        load(parameters_);
    } catch (...) {
        connection_ = std::move(previous);
        source_ = previousSource;
        sourceIsTable_ = previousIsTable;
        sourceIsAccessSql_ = previousIsAccessSql;
        asyncFetch_ = previousAsync;
        throw;
    }
    open_ = true;
}

// The rows of the source not read yet: the table read past SQL, or the statement run.
struct Recordset::PendingRows {
    // Declared first, so that the statement and the scan are destroyed before the storage they
    // read from is let go.
    std::shared_ptr<Storage> storage;  // keeps the file open while its rows are read
    Statement statement;
    std::unique_ptr<TableRows> scan;
    int first = 0;                     // statement columns before the fields (the rowid)
    bool withRowId = false;
    bool onUnreadRow = false;          // the source stands on a row not read yet
    RowEncoder encoder;

    bool advance() { return scan ? scan->next() : statement.step(); }

    // Reads up to `limit` rows into `snapshot`, showing each value to `seen` first; false
    // once the source has no more rows. It looks one row ahead, so that a source read to its
    // last row says so at once.
    template <typename SeenValue>
    bool read(std::uint64_t limit, Snapshot& snapshot, const std::vector<AdoType>& types, SeenValue&& seen)
    {
        const int columnCount = static_cast<int>(types.size());
        for (std::uint64_t n = 0; n < limit; ++n) {
            // A row found by the look ahead of the previous call is used before the source is
            // advanced; advancing first would lose it.
            if (!std::exchange(onUnreadRow, false) && !advance())
                return false;
            if (scan) {
                // An encoded row goes into the snapshot without its values being shown to seen.
                // fill asks for such rows only when no field takes its type from the values. An
                // empty result means that this row has to be put together value by value.
                if (const std::string_view encoded = scan->encodedRow(); !encoded.empty()) {
                    snapshot.append(encoded);
                    continue;
                }
                encoder.clear(withRowId ? scan->rowId() : 0);
                for (int i = 0; i < columnCount; ++i) {
                    const auto f = static_cast<std::size_t>(i);
                    const TypedValue value = typedValueOf(scan->valueWithDayNumbers(i), types[f]);
                    seen(f, value);
                    encoder.add(value);
                }
            } else {
                sqlite3_stmt* stmt = statement.get();
                encoder.clear(withRowId ? sqlite3_column_int64(stmt, 0) : 0);
                for (int i = 0; i < columnCount; ++i) {
                    const auto f = static_cast<std::size_t>(i);
                    // With the rowid as column 0, field i is column i + first, where first is 1;
                    // without it first is 0. A scan needs no shift, as it gives the rowid apart
                    // from the columns.
                    const TypedValue value = valueOfColumn(stmt, i + first, types[f]);
                    seen(f, value);
                    encoder.add(value);
                }
            }
            snapshot.append(encoder);
        }
        // With three rows and a limit of 2, the first call reads two rows, finds the third here
        // and returns true; the second call takes the third and returns false. With exactly two
        // rows the first call already returns false. So a source for which read returned true has
        // at least one more row.
        onUnreadRow = advance();
        return onUnreadRow;
    }
};

// What load learns from the statement before it reads a row.
struct Recordset::LoadPlan {
    std::string sql;                 // the statement that describes the fields
    std::string wholeTable;          // the table read whole, when the source is one; else empty
    std::vector<Field> fields;
    std::vector<bool> typeFromValues;  // no declared type: typed by the values read
    std::vector<bool> autoIncrement;   // numbered by the file, so never written
    // Each table stands here once, compared without regard to case. probeWritable needs exactly
    // one entry.
    std::vector<std::string> baseTables;
};

// Used by openOnConnection and again by Requery. It settles the statement and, where the source is
// one whole table, that table's name; describe then gives the fields, probeWritable picks the
// statement to run and fill reads the rows. The fields, the snapshot and the pending rows are
// replaced only after fill has returned. The edit, the row cache, the order and the position then
// start afresh at the first record.
void Recordset::load(const Parameters& parameters)
{
    Storage& storage = *connection_->storage();
    LoadPlan plan;
    if (sourceIsTable_) {
        plan.wholeTable = std::string(trim(source_));
    } else {
        // A bare name of a table reads the table; anything else is a statement.
        plan.sql = source_;
        const std::string_view bare = trim(source_);
        // A text without blanks may be a name, and brackets at both ends let a name with blanks
        // through, such as [Order Details]. It counts as a table only if the whole text is one
        // name and the storage lists that table; otherwise it stays a statement.
        if (bare.find_first_of(" \t\r\n") == std::string_view::npos || (bare.starts_with("[") && bare.ends_with("]"))) {
            std::string_view rest;
            const std::string name = takeName(bare, rest);
            if (trim(rest).empty())
                for (const TableInfo& table : storage.tables())
                    if (equalsNoCase(table.name, name))
                        plan.wholeTable = table.name;
        }
        // The first case that fits wins: a table's bare name, a statement that reads one table
        // whole, then Access SQL that the storage translates. When the storage gives no
        // translation, plan.sql stays as the caller wrote it.
        if (!plan.wholeTable.empty())
            plan.sql = "SELECT * FROM " + bracketName(plan.wholeTable, "table");
        else if (auto table = wholeTableRead(plan.sql))
            plan.wholeTable = std::move(*table);  // a statement that reads one table whole
        else if (auto translated = sourceIsAccessSql_ ? storage.accessSqlStatement(source_, &parameters) : std::nullopt)
            plan.sql = sqlForValues(std::move(*translated), parameters);  // an Access file speaks Access SQL
    }
    if (sourceIsTable_)
        plan.sql = "SELECT * FROM " + bracketName(plan.wholeTable, "table");

    Statement statement(storage.connection(), plan.sql, storage.path());
    LoadPlan described = describe(statement, storage);
    plan.fields = std::move(described.fields);
    plan.typeFromValues = std::move(described.typeFromValues);
    plan.autoIncrement = std::move(described.autoIncrement);
    plan.baseTables = std::move(described.baseTables);
    Statement withId = probeWritable(plan, storage);
    // probeWritable may hand back a statement that it prepared and then found unfit, so hasRowId_
    // decides which one runs, not whether withId holds something.
    Statement& run = hasRowId_ ? withId : statement;
    std::unique_ptr<PendingRows> rest;
    auto snapshot = fill(plan, run, storage, parameters, rest);

    // Field references a caller holds stay valid through Requery when the fields keep their number.
    if (fields_.fields_.size() == plan.fields.size())
        std::move(plan.fields.begin(), plan.fields.end(), fields_.fields_.begin());
    else
        fields_.fields_ = std::move(plan.fields);
    dropTextWriters();  // the fields' types may have changed
    // The base table may be another one now, so fieldsKeeping has to ask the storage again.
    keepingKnown_ = false;
    snapshot_ = std::move(snapshot);
    pending_ = std::move(rest);
    fetchedRows_ = snapshot_->rowCount();
    editMode_ = adEditNone;
    editBuffer_.clear();
    editTouched_.clear();
    currentDeleted_ = false;
    cachedRow_ = -1;
    rebuildOrder();
    // Openings arrive with an empty sort_, but Requery keeps the caller's. Sorting needs every
    // row, so the pending ones are read first.
    if (!sort_.empty() && cursorLocation_ == adUseClient) {
        fetchAll();
        applySort();
    }
    position_ = 0;
}

// The fields, from what SQLite knows of each result column and the storage's catalogue.
Recordset::LoadPlan Recordset::describe(Statement& statement, Storage& storage) const
{
    const int columnCount = sqlite3_column_count(statement.get());
    // SQLite reports no columns for a statement without a result set, such as an INSERT.
    if (columnCount == 0)
        throw PlatformError("The statement returns no records, so no recordset can be opened on it (file '" +
                            storage.path() + "'); run it with the connection's Execute.");
    LoadPlan plan;
    plan.fields.resize(static_cast<std::size_t>(columnCount));
    plan.typeFromValues.assign(plan.fields.size(), false);
    plan.autoIncrement.assign(plan.fields.size(), false);
    std::map<std::string, std::vector<ColumnInfo>> catalogue;
    for (int i = 0; i < columnCount; ++i) {
        Field& field = plan.fields[static_cast<std::size_t>(i)];
        field.owner_ = const_cast<Recordset*>(this);
        field.index_ = i;
        const char* name = sqlite3_column_name(statement.get(), i);
        field.name_ = name ? name : "";
        // SQLite names a table and an origin only for a result column that is a plain reference to
        // a table's column. For an expression such as Price * 2 both are null, and the field keeps
        // an empty baseTable_, which requireWritable reports as computed by the query.
        const char* table = sqlite3_column_table_name(statement.get(), i);
        const char* origin = sqlite3_column_origin_name(statement.get(), i);
        const char* declared = sqlite3_column_decltype(statement.get(), i);
        bool nullable = true;
        bool typed = false;
        if (table && origin) {
            field.baseTable_ = table;
            field.baseColumn_ = origin;
            // The storage is asked once for each table, however many of its columns the statement
            // shows. A table that it cannot describe is entered with no columns, so the next field
            // of that table does not ask again.
            auto found = catalogue.find(field.baseTable_);
            if (found == catalogue.end()) {
                std::vector<ColumnInfo> columns;
                try {
                    columns = storage.columns(field.baseTable_);
                } catch (const PlatformError&) {
                    // A table the catalogue cannot describe: its fields take their types
                    // from SQLite's declared types.
                }
                found = catalogue.emplace(field.baseTable_, std::move(columns)).first;
            }
            for (const ColumnInfo& info : found->second)
                if (equalsNoCase(info.name, field.baseColumn_)) {
                    field.type_ = info.type;
                    field.definedSize_ = sizeOfType(info.type, info.maxLength);
                    nullable = info.nullable;
                    plan.autoIncrement[static_cast<std::size_t>(i)] = info.autoIncrement;
                    typed = true;
                    break;
                }
            if (std::none_of(plan.baseTables.begin(), plan.baseTables.end(),
                             [&](const std::string& t) { return equalsNoCase(t, field.baseTable_); }))
                plan.baseTables.push_back(field.baseTable_);
        }
        // The type comes from the storage's catalogue if it knows the column, else from SQLite's
        // declared type, else from the values. In the last case the text type and the size 255 set
        // below only hold the place until fill has seen the rows.
        if (!typed && declared) {
            const DeclaredType type = adoTypeFromDeclaredType(declared);
            field.type_ = type.type;
            field.definedSize_ = sizeOfType(type.type, type.size);
            typed = true;
        }
        if (!typed) {
            plan.typeFromValues[static_cast<std::size_t>(i)] = true;
            field.type_ = AdoType::VarWChar;
            field.definedSize_ = 255;
        }
        // adFldUpdatable is left out here, as it depends on the base table that probeWritable
        // finds.
        field.attributes_ = adFldMayBeNull | (nullable ? adFldIsNullable : 0) |
                            (isFixedType(field.type_) ? adFldFixed : 0) |
                            (field.type_ == AdoType::LongVarWChar || field.type_ == AdoType::LongVarBinary ? adFldLong : 0);
    }
    return plan;
}

// Rows can be changed when every field that reads a table reads the same writable table and
// the statement can carry that table's rowid along: then the statement with the rowid is
// returned (the one to run), the recordset knows its base table, and the fields of that
// table's columns that the file does not number are updatable.
Statement Recordset::probeWritable(LoadPlan& plan, Storage& storage)
{
    // Cleared first, so that whichever condition below fails, the recordset is left read-only and
    // not with the base table of its previous source.
    baseTable_.clear();
    hasRowId_ = false;
    Statement withId;
    const int columnCount = static_cast<int>(plan.fields.size());
    // With two base tables, as in a join, one rowid could not stand for the whole row; with none,
    // there is no column to write to.
    if (plan.baseTables.size() == 1 && lockType_ != adLockReadOnly && storage.canWrite(plan.baseTables[0])) {
        const std::string augmented = withRowId(plan.sql);
        if (!augmented.empty()) {
            std::string error;
            withId = tryPrepare(storage.connection(), augmented, error);
            // One column more than the fields, and a first column that comes from the base table,
            // show that the added rowid is that table's and that the other columns only moved up
            // by one. A statement that cannot be prepared with the rowid leaves the recordset
            // read-only instead of failing the opening.
            if (withId && sqlite3_column_count(withId.get()) == columnCount + 1) {
                const char* table = sqlite3_column_table_name(withId.get(), 0);
                if (table && equalsNoCase(table, plan.baseTables[0])) {
                    hasRowId_ = true;
                    baseTable_ = plan.baseTables[0];
                }
            }
        }
    }
    for (std::size_t f = 0; f < plan.fields.size(); ++f) {
        Field& field = plan.fields[f];
        if (hasRowId_ && !plan.autoIncrement[f] && equalsNoCase(field.baseTable_, baseTable_))
            field.attributes_ |= adFldUpdatable;
    }
    return withId;
}

// The rows, read into a snapshot: a whole table past SQL when the storage can read it so (the
// fields and the rowid plan come from the statement all the same), else by running the
// statement. Fields without a declared type take the type of the values they read. With
// adAsyncFetch only the first records are read; the source is left in `rest` for the others.
std::unique_ptr<Snapshot> Recordset::fill(LoadPlan& plan, Statement& run, Storage& storage,
                                          const Parameters& parameters, std::unique_ptr<PendingRows>& rest) const
{
    std::vector<Field>& fields = plan.fields;
    const int columnCount = static_cast<int>(fields.size());
    // Bound while run still holds the statement, which may be moved into source further down.
    run.bindAll(parameters);

    auto source = std::make_unique<PendingRows>();
    source->storage = connection_->sharedStorage();
    source->withRowId = hasRowId_;
    source->first = hasRowId_ ? 1 : 0;
    // A scan reads the table without the statement and so has no use for bound values; with
    // parameters the statement is run.
    if (parameters.empty() && !plan.wholeTable.empty())
        source->scan = storage.scanTable(plan.wholeTable);
    // The values of a scan are matched to the fields by number alone, so with another number of
    // columns the statement is used instead.
    if (source->scan && source->scan->columnCount() != columnCount)
        source->scan.reset();
    if (!source->scan)
        source->statement = std::move(run);

    auto snapshot = std::make_unique<Snapshot>(columnCount);
    std::vector<AdoType> types;
    for (const Field& field : fields)
        types.push_back(field.type_);
    const bool typesFromValues = std::find(plan.typeFromValues.begin(), plan.typeFromValues.end(), true)
        != plan.typeFromValues.end();
    // Rows the storage encodes ahead skip the values: nothing here needs to see them then.
    if (source->scan && !typesFromValues)
        source->scan->encodeRowsFor(types, source->withRowId);
    // A type taken from the values can depend on the last row, so such a source is read whole even
    // when an asynchronous fetch was asked for. When read returns false the first batch held every
    // row, and rest stays empty.
    if (asyncFetch_ && !typesFromValues) {
        if (source->read(static_cast<std::uint64_t>(initialFetch_), *snapshot, types, [](std::size_t, const TypedValue&) {}))
            rest = std::move(source);
        else
            snapshot->shrink();
        return snapshot;
    }

    std::vector<Kind> seenKind(fields.size(), Kind::Null);
    std::vector<bool> wide(fields.size(), false);
    // The first value that is not Null decides the kind, and whole numbers are also held against
    // the 32-bit range. Null, 5 and 3000000000 give Integer with wide set and so the type BigInt;
    // Null and 5 give Integer; a column of nothing but Nulls becomes text.
    source->read(UINT64_MAX, *snapshot, types, [&](std::size_t f, const TypedValue& value) {
        if (plan.typeFromValues[f] && value.kind != Kind::Null) {
            if (seenKind[f] == Kind::Null)
                seenKind[f] = value.kind;
            if (value.kind == Kind::Integer && (value.integer < INT32_MIN || value.integer > INT32_MAX))
                wide[f] = true;
        }
    });
    snapshot->shrink();

    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (!plan.typeFromValues[f])
            continue;
        switch (seenKind[f]) {
        case Kind::Integer: fields[f].type_ = wide[f] ? AdoType::BigInt : AdoType::Integer; break;
        case Kind::Real: fields[f].type_ = AdoType::Double; break;
        case Kind::Blob: fields[f].type_ = AdoType::LongVarBinary; break;
        case Kind::Null:
        case Kind::Text:
        case Kind::Date: fields[f].type_ = AdoType::VarWChar; break;
        }
        // Replaces the size and the attributes that describe worked out for the placeholder type.
        fields[f].definedSize_ = sizeOfType(fields[f].type_, 255);
        fields[f].attributes_ = adFldMayBeNull | adFldIsNullable | (isFixedType(fields[f].type_) ? adFldFixed : 0);
    }
    return snapshot;
}

void Recordset::SetInitialFetchSize(long long records)
{
    // At least 1, because MoveNext reads batches of this size and must find a record at its new
    // position afterwards.
    if (records < 1)
        throw PlatformError("The initial fetch size " + std::to_string(records) + " is not a number of records (1 or more).");
    initialFetch_ = records;
}

// Needs pending_ to be set. New rows go to the end of both snapshot_ and order_, so as long as
// pending_ exists, order_ holds the rows 0 to fetchedRows_ - 1 just as they were read. When
// nothing is left pending_ is dropped, and with it this recordset's hold on the storage for
// reading.
void Recordset::readMore(std::uint64_t records)
{
    const std::uint32_t before = snapshot_->rowCount();
    std::vector<AdoType> types;
    for (const Field& field : fields_.fields_)
        types.push_back(field.type_);
    bool more = false;
    try {
        more = pending_->read(records, *snapshot_, types, [](std::size_t, const TypedValue&) {});
    } catch (...) {
        more = false;
        // Rows read before the error are in the snapshot already, so they enter the order too and
        // the count agrees with it. The source is given up: the records so far can be used, and
        // later calls find nothing pending.
        pending_.reset();
        for (std::uint32_t r = before; r < snapshot_->rowCount(); ++r)
            order_.push_back(r);
        fetchedRows_ = snapshot_->rowCount();
        positionsDirty_ = true;
        throw;
    }
    // While rows are still to be read the order is the source's: nothing sorted, added or
    // deleted yet (those read everything first).
    for (std::uint32_t r = before; r < snapshot_->rowCount(); ++r)
        order_.push_back(r);
    fetchedRows_ = snapshot_->rowCount();
    positionsDirty_ = true;
    if (!more) {
        pending_.reset();
        snapshot_->shrink();
    }
}

// Const so that readers such as RecordCount can call it; the cast lets the fetched part grow
// behind them. Sorting, finding, adding, saving and deleting call it before they touch the order,
// which keeps the rule that readMore relies on.
void Recordset::fetchAll() const
{
    if (pending_)
        const_cast<Recordset*>(this)->readMore(UINT64_MAX);
}

// Reads only what is short: with 100 rows fetched and 250 asked for, 150 more. The source may end
// sooner, so callers still check their range afterwards.
void Recordset::fetchUntil(long long records) const
{
    if (pending_ && records > static_cast<long long>(fetchedRows_))
        const_cast<Recordset*>(this)->readMore(static_cast<std::uint64_t>(records - static_cast<long long>(fetchedRows_)));
}

long long Recordset::FetchMore(long long records)
{
    requireOpen("Reading more records");
    // Zero or a negative number reads nothing and only reports the count.
    if (pending_ && records > 0)
        readMore(static_cast<std::uint64_t>(records));
    return FetchedCount();
}

void Recordset::FetchAll()
{
    requireOpen("Reading the remaining records");
    fetchAll();
}

// Closing a closed recordset does nothing. The connection, the locale and the cursor location stay
// for a later Open.
void Recordset::Close()
{
    if (!open_)
        return;
    // Like a form closing on an unsaved edit, closing drops a change not yet updated.
    editMode_ = adEditNone;
    editBuffer_.clear();
    editTouched_.clear();
    pending_.reset();  // stops reading the source and lets its file go
    dropChangeStatements();
    fetchedRows_ = 0;
    snapshot_.reset();
    fields_.fields_.clear();
    dropTextWriters();
    order_.clear();
    // clear alone would keep the memory that a large result needed.
    order_.shrink_to_fit();
    positionOfRow_.clear();
    positionOfRow_.shrink_to_fit();
    rowCache_.clear();
    cachedRow_ = -1;
    sort_.clear();
    open_ = false;
    position_ = -1;
    currentDeleted_ = false;
}

// Builds an open, read-only recordset from rows the caller already has, without running a
// statement. The source and the connection are kept beside them, and a later Requery would read
// from those.
std::unique_ptr<Recordset> Recordset::fromRows(std::vector<Field> fields, const std::vector<std::vector<SqlValue>>& rows,
                                               std::shared_ptr<Connection> connection, const std::string& source)
{
    auto rs = std::make_unique<Recordset>();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // A Field reaches its values through this pointer, so it must name the recordset that will
        // hold the fields from now on.
        fields[i].owner_ = rs.get();
        fields[i].index_ = static_cast<int>(i);
        fields[i].definedSize_ = sizeOfType(fields[i].type_, fields[i].definedSize_);
        fields[i].attributes_ |= adFldMayBeNull | adFldIsNullable | (isFixedType(fields[i].type_) ? adFldFixed : 0);
    }
    rs->snapshot_ = std::make_unique<Snapshot>(static_cast<int>(fields.size()));
    RowEncoder encoder;
    for (const auto& row : rows) {
        encoder.clear(0);
        // A row shorter than the list of fields is filled up with Null, and values beyond the list
        // are left out.
        for (std::size_t i = 0; i < fields.size(); ++i)
            encoder.add(i < row.size() ? valueOfSql(row[i], fields[i].type_) : TypedValue{});
        rs->snapshot_->append(encoder);
    }
    rs->fields_.fields_ = std::move(fields);
    rs->cursorLocation_ = adUseClient;
    rs->cursorLocationSet_ = true;
    rs->lockType_ = adLockReadOnly;
    if (connection)
        rs->locale_ = connection->Locale();
    rs->connection_ = std::move(connection);
    rs->source_ = source;
    rs->open_ = true;
    rs->rebuildOrder();
    rs->position_ = 0;
    return rs;
}

// ---- connection --------------------------------------------------------------------

std::string Recordset::ActiveConnection() const { return connection_ ? connection_->ConnectionString() : std::string(); }

void Recordset::SetActiveConnection(std::shared_ptr<Connection> connection)
{
    if (open_ && cursorLocation_ != adUseClient)
        throw PlatformError("The connection of an open recordset with a server-side cursor cannot be changed; only a "
                            "client-side cursor (CursorLocation 3) can be disconnected.");
    if (connection && connection->State() != adStateOpen)
        throw PlatformError("The recordset cannot be joined to a connection that is not open.");
    // Saving the edit and reading the remaining rows both need the former connection, so they come
    // before it is replaced; the kept statements belong to its storage and go as well. A null
    // connection is accepted: the records can then still be read, but requireConnected refuses
    // changes.
    if (open_) {
        finishPendingEdit();
        fetchAll();
    }
    dropChangeStatements();
    connection_ = std::move(connection);
}

void Recordset::requireOpen(const char* operation) const
{
    if (!open_)
        throw PlatformError(std::string("The recordset is closed; ") + operation + " needs an open recordset.");
}

void Recordset::requireConnected(const char* operation) const
{
    if (!connection_ || connection_->State() != adStateOpen)
        throw PlatformError(std::string(operation) + " is not possible: the recordset is not connected to its database.");
}

// ---- positions -----------------------------------------------------------------------

void Recordset::rebuildOrder()
{
    // Puts back the order of the snapshot, which is that of the source with added records at the
    // end, and leaves deleted rows out.
    order_.clear();
    const std::uint32_t rows = snapshot_->rowCount();
    order_.reserve(rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        if (!snapshot_->isDeleted(r))
            order_.push_back(r);
    positionsDirty_ = true;
}

// The inverse of order_: from a snapshot row to its place, or -1 for a row that is not in the
// order. It is worked out at the first question after a change, so code that changes order_ must
// set positionsDirty_. With three rows and order_ {2, 0} the table is {1, -1, 0}.
long long Recordset::positionOf(std::uint32_t row) const
{
    if (positionsDirty_) {
        positionOfRow_.assign(snapshot_->rowCount(), -1);
        for (std::size_t i = 0; i < order_.size(); ++i)
            positionOfRow_[order_[i]] = static_cast<std::int32_t>(i);
        positionsDirty_ = false;
    }
    return row < positionOfRow_.size() ? positionOfRow_[row] : -1;
}

// An empty recordset is at BOF and at EOF at once. While a record is being added, and right after
// a delete, neither holds, whatever position_ says.
bool Recordset::IsBOF() const
{
    requireOpen("reading BOF");
    if (editMode_ == adEditAdd || currentDeleted_)
        return false;
    return order_.empty() || position_ < 0;
}

bool Recordset::IsEOF() const
{
    requireOpen("reading EOF");
    if (editMode_ == adEditAdd || currentDeleted_)
        return false;
    return order_.empty() || position_ >= static_cast<long long>(order_.size());
}

// Counting reads everything still pending. Deleted records are not counted, nor is a new one
// before its Update.
long long Recordset::RecordCount() const
{
    requireOpen("RecordCount");
    fetchAll();
    return static_cast<long long>(order_.size());
}

// The moves call this before they change position_, because Update writes to the record that
// position_ names. If Update throws, the move does not take place and the edit stays open.
void Recordset::finishPendingEdit()
{
    if (editMode_ != adEditNone)
        Update();
}

void Recordset::MoveFirst()
{
    requireOpen("MoveFirst");
    finishPendingEdit();
    currentDeleted_ = false;
    if (order_.empty())  // as ADO: moving to an end of an empty recordset is an error
        throw PlatformError("MoveFirst is not possible: the recordset holds no records.");
    position_ = 0;
}

void Recordset::MoveLast()
{
    requireOpen("MoveLast");
    finishPendingEdit();
    fetchAll();
    currentDeleted_ = false;
    if (order_.empty())  // as ADO: moving to an end of an empty recordset is an error
        throw PlatformError("MoveLast is not possible: the recordset holds no records.");
    position_ = static_cast<long long>(order_.size()) - 1;
}

void Recordset::MoveNext()
{
    requireOpen("MoveNext");
    finishPendingEdit();
    if (currentDeleted_) {
        // The record after the deleted one already sits at its position.
        currentDeleted_ = false;
        return;
    }
    if (IsEOF())
        throw PlatformError("MoveNext is not possible: the recordset is already past its last record (EOF).");
    ++position_;
    // pending_ means that the source has at least one more row, so this batch puts a record at
    // position_. EOF therefore shows only when the source is used up as well.
    if (pending_ && position_ >= static_cast<long long>(order_.size()))
        readMore(static_cast<std::uint64_t>(initialFetch_));
}

void Recordset::MovePrevious()
{
    requireOpen("MovePrevious");
    finishPendingEdit();
    if (currentDeleted_) {
        currentDeleted_ = false;
        // The position of the deleted record now belongs to the one after it, so the record before
        // it is one step down. After the first record was deleted this gives -1, which is BOF.
        --position_;
        return;
    }
    if (IsBOF())
        throw PlatformError("MovePrevious is not possible: the recordset is already before its first record (BOF).");
    --position_;
}

long long Recordset::AbsolutePosition() const
{
    requireOpen("AbsolutePosition");
    if (editMode_ == adEditAdd)
        return adPosUnknown;
    if (order_.empty())
        return adPosUnknown;
    // The number is that of the record that moved up, or of the new last one when the last was
    // deleted. Of five records, deleting the second gives min(1, 3) + 1 = 2, and deleting the
    // fifth gives min(4, 3) + 1 = 4.
    if (currentDeleted_)
        return std::min<long long>(position_, static_cast<long long>(order_.size()) - 1) + 1;
    if (position_ < 0)
        return adPosBOF;
    if (position_ >= static_cast<long long>(order_.size()))
        return adPosEOF;
    return position_ + 1;
}

void Recordset::SetAbsolutePosition(long long position)
{
    requireOpen("AbsolutePosition");
    // The range is checked after just enough rows are read and before the edit is saved, so a
    // wrong number leaves both the edit and the position alone.
    fetchUntil(position);
    if (position < 1 || position > static_cast<long long>(order_.size()))
        throw PlatformError("The position " + std::to_string(position) + " is outside the recordset, which holds " +
                            std::to_string(order_.size()) + " record(s) at positions 1 to " +
                            std::to_string(order_.size()) + ".");
    finishPendingEdit();
    currentDeleted_ = false;
    position_ = position - 1;
}

void Recordset::requireCurrent(const char* operation) const
{
    requireOpen(operation);
    if (currentDeleted_)
        throw PlatformError(std::string(operation) + " is not possible: the current record was deleted.");
    if (order_.empty() || position_ < 0 || position_ >= static_cast<long long>(order_.size()))
        throw PlatformError(std::string(operation) + " is not possible: there is no current record (BOF or EOF).");
}

// A bookmark is the snapshot row plus 1, not the position. Sorting and deleting do not renumber
// snapshot rows, so it stays with its record through both. load fills a new snapshot, so a
// bookmark from before a Requery may name another record.
Bookmark Recordset::GetBookmark() const
{
    if (editMode_ == adEditAdd)
        throw PlatformError("The new record has no bookmark until it is updated.");
    requireCurrent("Reading the bookmark");
    return static_cast<Bookmark>(order_[static_cast<std::size_t>(position_)]) + 1;
}

void Recordset::SetBookmark(Bookmark bookmark)
{
    requireOpen("Setting the bookmark");
    // Bookmark n is the nth row read, so n fetched rows are enough to find it. A deleted row has
    // the position -1 and is refused like a number out of range.
    fetchUntil(bookmark);
    const long long position =
        bookmark >= 1 && bookmark <= snapshot_->rowCount() ? positionOf(static_cast<std::uint32_t>(bookmark - 1)) : -1;
    if (position < 0)
        throw PlatformError("The bookmark " + std::to_string(bookmark) + " does not name a record of this recordset.");
    finishPendingEdit();
    currentDeleted_ = false;
    position_ = position;
}

std::uint32_t Recordset::currentRow() const
{
    return currentDeleted_ ? deletedRow_ : order_[static_cast<std::size_t>(position_)];
}

// Keeps one decoded row, so reading several fields of a record decodes it once. cachedRowId_ is
// set along with it, and Update and Delete take the rowid from there. The vector is refilled when
// another row is asked for, and code that changes a stored row must set cachedRow_ to -1, as
// storeRow does.
const std::vector<TypedValue>& Recordset::decodedRow(std::uint32_t row) const
{
    if (cachedRow_ != static_cast<std::int64_t>(row)) {
        snapshot_->decode(row, rowCache_, cachedRowId_);
        cachedRow_ = row;
    }
    return rowCache_;
}

// ---- values ------------------------------------------------------------------------

bool Recordset::onStoredRecord() const
{
    // The plain case, in which a value can come straight from the snapshot. A closed recordset has
    // an empty order, so the last test fails for it without a look at open_.
    return editMode_ == adEditNone && !currentDeleted_ && position_ >= 0 &&
           position_ < static_cast<long long>(order_.size());
}

// The value as the caller sees it now. During an edit the touched fields come from editBuffer_ and
// the others from the stored row; in a record being added the untouched ones are Null. When there
// is no record to read, requireCurrent throws the error that fits.
TypedValue Recordset::currentValue(int field) const
{
    const auto f = static_cast<std::size_t>(field);
    if (onStoredRecord()) [[likely]]
        return decodedRow(order_[static_cast<std::size_t>(position_)])[f];
    if (editMode_ != adEditNone && editTouched_[f])
        return valueOfSql(editBuffer_[f], fields_.fields_[f].type_);
    if (editMode_ == adEditAdd)
        return TypedValue{};
    if (currentDeleted_ || position_ < 0 || position_ >= static_cast<long long>(order_.size()))
        requireCurrent("Reading a field");
    return decodedRow(currentRow())[f];
}

TypedValue Recordset::readableValue(int field) const
{
    if (onStoredRecord()) [[likely]]  // the usual read, which needs no further check
        return decodedRow(order_[static_cast<std::size_t>(position_)])[static_cast<std::size_t>(field)];
    requireFieldReadable(field);
    return currentValue(field);
}

void Recordset::requireFieldReadable(int field) const
{
    // During an edit or an addition there are values to read wherever position_ stands, so only
    // the state without an edit is checked. The message, which needs a text built from the field's
    // name, is put together only after the check has failed.
    const bool current = currentDeleted_ || (position_ >= 0 && position_ < static_cast<long long>(order_.size()));
    if (editMode_ == adEditNone && (!open_ || !current || currentDeleted_))
        requireCurrent(("Reading the field '" + fields_.fields_[static_cast<std::size_t>(field)].name_ + "'").c_str());
}

const Recordset::TextWriters& Recordset::textWriters() const
{
    // Every change of locale_ or of the fields drops the writers, so a read compares nothing.
    if (!textWriters_) {
        textWriters_ = std::make_unique<TextWriters>(*this);
        fieldTexts_.resize(fields_.fields_.size());
    }
    return *textWriters_;
}

void Recordset::dropTextWriters() { textWriters_.reset(); }

std::string Recordset::fieldText(int field) const
{
    const TypedValue value = readableValue(field);
    std::string out;
    textWriters().fields[static_cast<std::size_t>(field)].append(out, value);
    return out;
}

std::string_view Recordset::fieldTextView(int field) const
{
    const TypedValue value = readableValue(field);
    const auto f = static_cast<std::size_t>(field);
    // Each field has its own buffer, so this leaves the texts of the other fields as they are;
    // a text's own bytes live in the snapshot or the edit, as long as the view may be used.
    return textWriters().fields[f].text(value, fieldTexts_[f]);
}

// Appends the texts of all fields with nothing between them; ends[i] is the size of out after
// field i, counted from the start of out and not of this record. With an empty out and the texts
// "ab", "" and "xyz", ends becomes {2, 2, 5}.
void Recordset::AppendCurrentTexts(std::string& out, std::vector<std::size_t>& ends) const
{
    const int count = static_cast<int>(fields_.fields_.size());
    ends.resize(fields_.fields_.size());
    if (count == 0)
        return;
    // One field stands for all, as it is the record and not the field that decides whether there
    // is something to read.
    requireFieldReadable(0);
    const TextWriters& writers = textWriters();
    for (int f = 0; f < count; ++f) {
        const auto i = static_cast<std::size_t>(f);
        writers.fields[i].append(out, currentValue(f));
        ends[i] = out.size();
    }
}

// Reads rows with writers and decoded values of its own, so it leaves the recordset's position,
// edit and row cache as they are. It sees stored rows only, not the values of an open edit.
RecordTextReader::RecordTextReader(const Recordset& recordset)
    : recordset_(recordset), dates_(std::make_unique<DateTextWriter>(recordset.locale_))
{
    recordset_.requireOpen("Reading records");
    for (int f = 0; f < recordset.Fields().Count(); ++f)
        writers_.emplace_back(recordset.Fields().Item(f).adoType(), recordset.locale_, *dates_);
}

RecordTextReader::~RecordTextReader() = default;

// Counts the records now in the order and, unlike the recordset's own RecordCount, reads nothing
// more from the source.
long long RecordTextReader::RecordCount() const { return static_cast<long long>(recordset_.order_.size()); }

// position counts from 0 in the order the caller sees, sorted and without deleted records.
// AppendFetched counts in the order in which the rows were read.
void RecordTextReader::Append(long long position, std::string& out, std::vector<std::size_t>& ends)
{
    if (position < 0 || position >= RecordCount())
        throw PlatformError("There is no record at position " + std::to_string(position + 1) + " of "
                            + std::to_string(RecordCount()) + ".");
    appendRow(recordset_.order_[static_cast<std::size_t>(position)], out, ends);
}

void RecordTextReader::requireFetched(long long fetched) const
{
    if (fetched < 0 || fetched >= recordset_.FetchedCount())
        throw PlatformError("The record " + std::to_string(fetched + 1) + " has not been read (" +
                            std::to_string(recordset_.FetchedCount()) + " records are).");
}

// fetched is a snapshot row, so a sort does not change what it names. For a deleted row the answer
// is false, and out and ends are left alone.
bool RecordTextReader::AppendFetched(long long fetched, std::string& out, std::vector<std::size_t>& ends)
{
    requireFetched(fetched);
    const auto row = static_cast<std::uint32_t>(fetched);
    if (recordset_.snapshot_->isDeleted(row))
        return false;
    appendRow(row, out, ends);
    return true;
}

std::string_view RecordTextReader::FetchedFieldText(long long fetched, int field, std::string& buffer)
{
    requireFetched(fetched);
    const auto row = static_cast<std::uint32_t>(fetched);
    // A field number out of range and a deleted row give an empty text and not an error; only a
    // row that has not been read is refused.
    if (field < 0 || static_cast<std::size_t>(field) >= writers_.size() || recordset_.snapshot_->isDeleted(row))
        return {};
    // A key names the row's bytes as they are now (a replaced row gets a new one).
    const std::uint64_t key = recordset_.snapshot_->keyOf(row);
    if (decodedKey_ != key) {
        std::int64_t rowId = 0;
        // Set to the mark for nothing decoded until decodeKey has finished, so that an error
        // halfway does not leave half-filled values passing for the row of the former key.
        decodedKey_ = UINT64_MAX;
        recordset_.snapshot_->decodeKey(key, values_, rowId);
        decodedKey_ = key;
    }
    const auto f = static_cast<std::size_t>(field);
    return writers_[f].text(values_[f], buffer);
}

bool RecordTextReader::IsDeleted(long long fetched) const
{
    return fetched >= 0 && fetched < recordset_.FetchedCount() &&
           recordset_.snapshot_->isDeleted(static_cast<std::uint32_t>(fetched));
}

void RecordTextReader::appendRow(std::uint32_t row, std::string& out, std::vector<std::size_t>& ends)
{
    std::int64_t rowId = 0;
    decodedKey_ = UINT64_MAX;
    recordset_.snapshot_->decode(row, values_, rowId);
    // Leaves the row's key behind, so that FetchedFieldText finds the values ready when it is
    // asked for the same row next.
    decodedKey_ = recordset_.snapshot_->keyOf(row);
    ends.resize(writers_.size());
    for (std::size_t f = 0; f < writers_.size(); ++f) {
        writers_[f].append(out, values_[f]);
        ends[f] = out.size();
    }
}

bool Recordset::fieldIsNull(int field) const { return currentValue(field).kind == Kind::Null; }

void Recordset::requireWritable(const Field& field) const
{
    // probeWritable sets this flag when the recordset is loaded. The connection is looked at
    // separately below, because a client-side recordset can be disconnected after it was opened.
    if ((field.attributes_ & adFldUpdatable) == 0) {
        if (field.baseTable_.empty())
            throw PlatformError("The field '" + field.name_ + "' cannot be changed: it is computed by the query, not a column of a table.");
        throw PlatformError("The field '" + field.name_ + "' cannot be changed: the recordset is read-only for it.");
    }
    if (!connection_ || connection_->State() != adStateOpen)
        throw PlatformError("The field '" + field.name_ + "' cannot be changed: the recordset is not connected to its database.");
}

// text is null for Null. The first write to a stored record opens an edit, and a record being
// added has one open already. Nothing reaches the file before Update.
void Recordset::writeField(int field, const std::string* text)
{
    const Field& target = fields_.fields_[static_cast<std::size_t>(field)];
    if (editMode_ != adEditAdd)
        requireCurrent(("Writing the field '" + target.name_ + "'").c_str());
    requireWritable(target);
    // Converted before the edit is opened, so a text that the field cannot take leaves no edit
    // behind and the values buffered earlier unchanged.
    SqlValue value = text ? convertText(target, *text, locale_) : SqlValue{};
    if (editMode_ == adEditNone) {
        editMode_ = adEditInProgress;
        editBuffer_.assign(fields_.fields_.size(), SqlValue{});
        // An untouched field and a field set to Null both hold an empty SqlValue; this list tells
        // them apart, and Update writes only the touched ones.
        editTouched_.assign(fields_.fields_.size(), false);
    }
    editBuffer_[static_cast<std::size_t>(field)] = std::move(value);
    editTouched_[static_cast<std::size_t>(field)] = true;
}

// ---- changes -------------------------------------------------------------------------

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF): a text a storage
// keeps as given reads back byte for byte only in this form.
bool isWellFormedUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // The lead byte gives the number of bytes to follow and the first bits of the code, and
        // each following byte adds six bits. E2 82 AC starts with 2, grows to 0x82 and then to
        // 0x20AC, the euro sign, and passes.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1, code = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2, code = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3, code = lead & 0x07;
        else
            return false;
        // i + extra is the index of the last byte of the sequence, so a text cut off inside one
        // stops here and no byte past the end is read.
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code that needs this many bytes catches overlong forms: E0 80 80 gives 0,
        // which is below 0x800. ED A0 80 gives 0xD800 and is refused as a surrogate.
        const char32_t smallest = extra == 1 ? 0x80 : (extra == 2 ? 0x800 : 0x10000);
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool isWholeNumberType(AdoType type)
{
    return type == AdoType::SmallInt || type == AdoType::Integer || type == AdoType::TinyInt ||
           type == AdoType::UnsignedTinyInt || type == AdoType::BigInt;
}

bool isTextType(AdoType type)
{
    return type == AdoType::WChar || type == AdoType::VarWChar || type == AdoType::LongVarWChar;
}

} // namespace

// For each field, what the storage says about values written to its column; asked once and kept
// until load clears keepingKnown_. A field outside the base table, or one whose column the storage
// does not list, stays at Nothing and is read back after each write.
const std::vector<Recordset::Keeping>& Recordset::fieldsKeeping()
{
    if (keepingKnown_)
        return keeping_;
    keeping_.assign(fields_.fields_.size(), Keeping::Nothing);
    const std::vector<WrittenColumn> kept = connection_->storage()->columnsKeptAsWritten(baseTable_);
    for (std::size_t i = 0; i < fields_.fields_.size(); ++i) {
        const Field& field = fields_.fields_[i];
        if (field.baseColumn_.empty() || !equalsNoCase(field.baseTable_, baseTable_))
            continue;
        for (const WrittenColumn& column : kept)
            if (equalsNoCase(column.name, field.baseColumn_))
                keeping_[i] = column.keepsValues ? Keeping::Values : Keeping::Null;
    }
    keepingKnown_ = true;
    return keeping_;
}

// Whether field `field` of a row just written holds what the recordset knows without reading
// it back. given: the value written; null for a field the write left out, which holds
// `before` (Null for a new record). Only for columns the storage keeps as written, and there
// only for Null (a Yes/No field may hold No for it) or, where the storage keeps values too,
// for values of the seam's plain forms, which read back unchanged.
bool Recordset::knownAfterWrite(int field, const SqlValue* given, const TypedValue& before)
{
    const Keeping keeping = fieldsKeeping()[static_cast<std::size_t>(field)];
    const AdoType type = fields_.fields_[static_cast<std::size_t>(field)].type_;
    if (keeping == Keeping::Nothing)
        return false;
    // A field that the write left out: a former Null counts as known except in a Yes/No field, and
    // any other value only where the storage keeps values as written.
    if (!given)
        return before.kind == Kind::Null ? type != AdoType::Boolean : keeping == Keeping::Values;
    if (std::holds_alternative<std::monostate>(*given))
        return type != AdoType::Boolean;
    if (keeping != Keeping::Values)
        return false;
    // The value must also fit the field's type. A 7 written to an Integer field is known, in a
    // Boolean field only 0 and 1 are, and a whole number given to a Double field is read back from
    // the file.
    if (const auto* whole = std::get_if<std::int64_t>(given))
        return isWholeNumberType(type) || (type == AdoType::Boolean && (*whole == 0 || *whole == 1));
    if (const auto* real = std::get_if<double>(given))
        return type == AdoType::Double && std::isfinite(*real);
    if (const auto* text = std::get_if<std::string>(given))
        return isTextType(type) && isWellFormedUtf8(*text);
    return false;
}

// Brings the snapshot up to date with a row of the file and returns its snapshot row. replaceRow
// is the row to replace, or -1 to append a new one. StoreFrom::File has every base column read
// again, while StoreFrom::WrittenValues reads only those that knownAfterWrite is not sure of.
std::uint32_t Recordset::storeRow(std::int64_t rowId, std::int64_t replaceRow, StoreFrom from)
{
    // What the recordset wrote stands where the storage keeps the column as written; the rest
    // is read back from the file, so that numbering, defaults, triggers and the file's own
    // conversions show as the file holds them.
    std::vector<TypedValue> values(fields_.fields_.size());
    // A replaced row starts from its former values and a new one from Nulls; knownAfterWrite takes
    // these as the state before the write.
    if (replaceRow >= 0)
        values = decodedRow(static_cast<std::uint32_t>(replaceRow));
    const auto written = [&](std::size_t i) { return !editTouched_.empty() && editTouched_[i]; };
    std::vector<int> fromTable;
    baseColumns(fromTable);
    std::vector<int> toRead;
    for (int f : fromTable) {
        const auto i = static_cast<std::size_t>(f);
        if (from == StoreFrom::File || !knownAfterWrite(f, written(i) ? &editBuffer_[i] : nullptr, values[i]))
            toRead.push_back(f);
        else if (written(i))
            values[i] = valueOfSql(editBuffer_[i], fields_.fields_[i].type_);
        // else: an update left the column as the check before it found it; an insert, Null.
    }
    RowEncoder encoder;
    encoder.clear(rowId);
    if (!toRead.empty()) {
        std::string columns;
        for (int f : toRead)
            columns += (columns.empty() ? "" : ", ") +
                       bracketName(fields_.fields_[static_cast<std::size_t>(f)].baseColumn_, "column");
        // The text lists just the columns to be read, so each set of them is a kept statement of
        // its own. Column k of the result belongs to the field toRead[k].
        const ChangeStatementUse reread(
            changeStatement("SELECT " + columns + " FROM " + bracketName(baseTable_, "table") + " WHERE rowid = ?"));
        reread->bind(1, rowId);
        if (reread->step())
            for (std::size_t k = 0; k < toRead.size(); ++k) {
                const auto f = static_cast<std::size_t>(toRead[k]);
                values[f] = valueOfColumn(reread->get(), static_cast<int>(k), fields_.fields_[f].type_);
            }
        for (const TypedValue& value : values)
            encoder.add(value);  // while the statement still holds the values read
    } else {
        for (const TypedValue& value : values)
            encoder.add(value);
    }
    // The decoded copy may be of the very row that is replaced here.
    cachedRow_ = -1;
    if (replaceRow >= 0) {
        snapshot_->replace(static_cast<std::uint32_t>(replaceRow), encoder);
        return static_cast<std::uint32_t>(replaceRow);
    }
    return snapshot_->append(encoder);
}

// The base table's columns the fields show, as a select list, and those fields' numbers.
std::string Recordset::baseColumns(std::vector<int>& fields) const
{
    // The two results run in step: column k of the list belongs to fields[k]. Those who read the
    // statement's result use this to put each value to its field.
    std::string columns;
    for (std::size_t i = 0; i < fields_.fields_.size(); ++i) {
        const Field& field = fields_.fields_[i];
        if (!field.baseColumn_.empty() && equalsNoCase(field.baseTable_, baseTable_)) {
            columns += (columns.empty() ? "" : ", ") + bracketName(field.baseColumn_, "column");
            fields.push_back(static_cast<int>(i));
        }
    }
    return columns;
}

namespace {

// A savepoint around a few statements: kept by commit(), undone when left without it.
class Transaction {
public:
    Transaction(sqlite3* db, Statement& open, Statement& release) : db_(db), release_(release)
    {
        // If opening the savepoint throws, the destructor does not run, and there is nothing to
        // undo then.
        const ChangeStatementUse use(open);
        use->step();
    }
    ~Transaction()
    {
        if (!db_)
            return;
        // ROLLBACK TO undoes the work but leaves the savepoint open, so a RELEASE has to follow to
        // end it. Both results are dropped, since this runs while an error is being passed on.
        sqlite3_exec(db_, "ROLLBACK TO tamsel_record", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "RELEASE tamsel_record", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        const ChangeStatementUse use(release_);
        use->step();
        // Cleared only once the release has run, so that a release that throws still ends in the
        // rollback.
        db_ = nullptr;
    }

private:
    sqlite3* db_;
    Statement& release_;
};

bool sameStoredValue(const TypedValue& read, const TypedValue& now)
{
    using Kind = TypedValue::Kind;
    const auto numeric = [](const TypedValue& v) { return v.kind == Kind::Integer || v.kind == Kind::Real; };
    const auto number = [](const TypedValue& v) { return v.kind == Kind::Integer ? double(v.integer) : v.real; };
    // One number can be read as Integer once and as Real another time, so 3 and 3.0 count as
    // equal. Other pairs of different kinds, such as Null and an empty text, count as a change.
    if (read.kind != now.kind)
        return numeric(read) && numeric(now) && number(read) == number(now);
    switch (read.kind) {
    case Kind::Null: return true;
    case Kind::Integer:
    case Kind::Date: return read.integer == now.integer;
    // NaN is not equal to itself; without the second test a record that holds one would look
    // changed at every save.
    case Kind::Real: return read.real == now.real || (std::isnan(read.real) && std::isnan(now.real));
    case Kind::Text:
    case Kind::Blob: return read.bytes == now.bytes;
    }
    return false;
}

} // namespace

// The record as the file holds it now against the record as it was read: writing over a
// difference would silently undo someone else's saved change.
void Recordset::requireUnchangedInFile(std::uint32_t row, std::int64_t rowId)
{
    Storage* storage = connection_->storage();
    std::vector<int> fromTable;
    const std::string columns = baseColumns(fromTable);
    if (columns.empty())
        return;
    std::string changed;
    {
        // The block ends this use before storeRow runs. Reading all base columns again gives the
        // same statement text and so the same kept statement, which must be reset by then.
        const ChangeStatementUse reread(
            changeStatement("SELECT " + columns + " FROM " + bracketName(baseTable_, "table") + " WHERE rowid = ?"));
        reread->bind(1, rowId);
        if (!reread->step())
            throw PlatformError("The record can no longer be found in the table '" + baseTable_ + "' of '" +
                                storage->path() + "'; another user may have deleted it.");
        const std::vector<TypedValue>& read = decodedRow(row);
        for (std::size_t k = 0; k < fromTable.size() && changed.empty(); ++k) {
            const Field& field = fields_.fields_[static_cast<std::size_t>(fromTable[k])];
            if (!sameStoredValue(read[static_cast<std::size_t>(fromTable[k])],
                                 valueOfColumn(reread->get(), static_cast<int>(k), field.type_)))
                changed = field.name_;
        }
    }
    if (changed.empty())
        return;
    // The snapshot takes the file's values while the edit stays open. A second Update therefore
    // finds no difference, unless the file changed once more, and writes the buffered values.
    storeRow(rowId, row, StoreFrom::File);
    throw RecordChangedError("The record was changed by another user or program after it was read (its field '" +
                             changed + "' in the table '" + baseTable_ + "' of '" + storage->path() +
                             "'), so your change was not saved over theirs. The record now shows what the file "
                             "holds; save your change again to replace it.");
}

// Saves the open edit, and does nothing when there is none. The edit mode and the buffers are
// cleared at the very end, so an error from the write leaves the edit open, to be saved again or
// cancelled.
void Recordset::Update()
{
    requireOpen("Update");
    if (editMode_ == adEditNone)
        return;
    // A new record goes to the end of the snapshot and the order, so the source's own rows must
    // all be there before it.
    fetchAll();
    requireConnected("Saving the record");
    startChange();
    Storage* storage = connection_->storage();
    sqlite3* db = storage->connection();
    const std::string table = bracketName(baseTable_, "table");
    Parameters values;
    std::vector<std::string> columns;
    for (std::size_t i = 0; i < editTouched_.size(); ++i)
        if (editTouched_[i]) {
            columns.push_back(bracketName(fields_.fields_[i].baseColumn_, "column"));
            values.push_back(editBuffer_[i]);
        }

    if (editMode_ == adEditInProgress) {
        const std::uint32_t row = currentRow();
        // Called for cachedRowId_, which is copied because the check and storeRow use the same
        // cache.
        decodedRow(row);
        const std::int64_t rowId = cachedRowId_;
        if (!columns.empty()) {
            // The check and the write in one transaction, so that no other save comes between.
            Transaction transaction(db, changeStatement("SAVEPOINT tamsel_record"),
                                    changeStatement("RELEASE tamsel_record"));
            requireUnchangedInFile(row, rowId);
            // columns and values were filled in one loop, so the question marks match by place and
            // the rowid comes last. Touched fields A and B give "SET A = ?, B = ? WHERE rowid = ?"
            // with their two values and the rowid.
            std::string sql = "UPDATE " + table + " SET ";
            for (std::size_t i = 0; i < columns.size(); ++i)
                sql += (i ? ", " : "") + columns[i] + " = ?";
            sql += " WHERE rowid = ?";
            values.emplace_back(rowId);
            {
                // The inner block resets the UPDATE before the savepoint is released, so no write
                // is still in progress at that point.
                const ChangeStatementUse statement(changeStatement(sql));
                statement->bindAll(values);
                statement->step();
            }
            // Counts the rows that the UPDATE changed; the SELECT of the check does not affect it.
            // Throwing here leaves the transaction without its commit, so it is rolled back.
            if (sqlite3_changes(db) == 0)
                throw PlatformError("The record can no longer be found in the table '" + baseTable_ + "' of '" +
                                    storage->path() + "'; another user may have deleted it.");
            transaction.commit();
            storeRow(rowId, row, StoreFrom::WrittenValues);
        }
    } else {
        std::string sql = "INSERT INTO " + table;
        // A new record may be saved with no field written, and SQLite takes no empty list of
        // columns.
        if (columns.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            sql += " (";
            for (std::size_t i = 0; i < columns.size(); ++i)
                sql += (i ? ", " : "") + columns[i];
            sql += ") VALUES (";
            for (std::size_t i = 0; i < columns.size(); ++i)
                sql += i ? ", ?" : "?";
            sql += ")";
        }
        {
            const ChangeStatementUse statement(changeStatement(sql));
            statement->bindAll(values);
            statement->step();
        }
        // The new rowid is what lets storeRow read back the columns that the file fills in itself.
        const std::uint32_t row = storeRow(sqlite3_last_insert_rowid(db), -1, StoreFrom::WrittenValues);
        // The new record goes last, in a sorted recordset too, and takes its sorted place only
        // when a sort is applied again.
        order_.push_back(row);
        positionsDirty_ = true;
        position_ = static_cast<long long>(order_.size()) - 1;
        currentDeleted_ = false;
    }
    editMode_ = adEditNone;
    editBuffer_.clear();
    editTouched_.clear();
}

// The file has seen nothing of the edit before Update, so dropping the buffers undoes it. After
// AddNew the recordset stands again where it stood before.
void Recordset::CancelUpdate()
{
    requireOpen("CancelUpdate");
    if (editMode_ == adEditAdd)
        position_ = positionBeforeAdd_;
    editMode_ = adEditNone;
    editBuffer_.clear();
    editTouched_.clear();
}

// Only opens an edit: there is no snapshot row and no record in the file until Update. An edit
// still open is saved first, and position_ stays at the former place while the record is being
// added.
void Recordset::AddNew()
{
    requireOpen("AddNew");
    finishPendingEdit();
    fetchAll();
    if (!hasRowId_ || lockType_ == adLockReadOnly)
        throw PlatformError("No record can be added: the recordset is read-only (its rows are not those of one table "
                            "that can be written).");
    requireConnected("Adding a record");
    if (currentDeleted_) {
        currentDeleted_ = false;
    }
    positionBeforeAdd_ = position_;
    editMode_ = adEditAdd;
    editBuffer_.assign(fields_.fields_.size(), SqlValue{});
    editTouched_.assign(fields_.fields_.size(), false);
}

void Recordset::Delete(int affectRecords)
{
    requireOpen("Delete");
    if (affectRecords != adAffectCurrent)
        throw PlatformError("Delete removes the current record only (argument 1).");
    if (editMode_ == adEditAdd) {
        // The new record was never saved: dropping it is its deletion.
        CancelUpdate();
        return;
    }
    requireCurrent("Deleting the record");
    fetchAll();
    if (!hasRowId_ || lockType_ == adLockReadOnly)
        throw PlatformError("The record cannot be deleted: the recordset is read-only (its rows are not those of one "
                            "table that can be written).");
    requireConnected("Deleting the record");
    startChange();
    // Unsaved changes to the record are dropped along with it, not written first.
    editMode_ = adEditNone;
    editBuffer_.clear();
    editTouched_.clear();
    const std::uint32_t row = currentRow();
    // Called for cachedRowId_, which the statement below is bound to.
    decodedRow(row);
    Storage* storage = connection_->storage();
    {
        const ChangeStatementUse statement(changeStatement("DELETE FROM " + bracketName(baseTable_, "table") +
                                                           " WHERE rowid = ?"));
        statement->bind(1, cachedRowId_);
        statement->step();
    }
    if (sqlite3_changes(storage->connection()) == 0)
        throw PlatformError("The record can no longer be found in the table '" + baseTable_ + "' of '" +
                            storage->path() + "'; another user may have deleted it.");
    // The snapshot row is marked and keeps its number, so the bookmarks of the other records still
    // hold. In order_ the gap closes: position_ now names the record that followed, and
    // currentDeleted_ makes the moves allow for that.
    snapshot_->markDeleted(row);
    order_.erase(order_.begin() + position_);
    positionsDirty_ = true;
    currentDeleted_ = true;
    deletedRow_ = row;
}

// Saves an open edit first, so that its change is among the rows read again. The values given at
// the opening and the sort are used once more, and the position goes to the first record.
void Recordset::Requery(int)
{
    requireOpen("Requery");
    requireConnected("Requery");
    finishPendingEdit();
    load(parameters_);
}

// ---- sorting and finding -------------------------------------------------------------

namespace {

// A record's place in a sort with the leading part of its first key beside it, in the order
// compareValues gives: the value's rank (nulls, numbers, texts, bytes), then for a text its
// first 16 bytes in lower case and for a whole number or a date the number itself, packed into
// unsigned integers that compare the same way. Only entries whose packed parts are equal (or
// that hold a real number) need the values themselves.
struct SortEntry {
    static constexpr int undecided = 2;

    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::uint32_t row = 0;
    std::uint8_t rank = 0;
    bool packed = false;  // high/low hold the value's leading part

    static SortEntry of(const TypedValue& value, std::uint32_t row)
    {
        SortEntry entry;
        entry.row = row;
        switch (value.kind) {
        case TypedValue::Kind::Null: entry.rank = 0; break;
        case TypedValue::Kind::Integer:
        case TypedValue::Kind::Date:
            entry.rank = 1;
            // Flipping the sign bit makes the unsigned order agree with the signed one: -1 becomes
            // 0x7FFFFFFFFFFFFFFF and 0 becomes 0x8000000000000000, so -1 still comes first.
            entry.high = static_cast<std::uint64_t>(value.integer) ^ (std::uint64_t{1} << 63);
            entry.packed = true;
            break;
        // Not packed, so that any comparison of a real number with another number goes to
        // compareValues.
        case TypedValue::Kind::Real: entry.rank = 1; break;
        case TypedValue::Kind::Text: {
            entry.rank = 2;
            entry.packed = true;
            const std::size_t size = std::min<std::size_t>(value.bytes.size(), 16);
            // The first byte lands in the top bits of high, so comparing the numbers compares the
            // texts from the left; shorter texts are filled up with zeros. "Apple" gives high
            // 0x6170706C65000000 and low 0.
            for (std::size_t i = 0; i < 16; ++i) {
                unsigned char c = i < size ? static_cast<unsigned char>(value.bytes[i]) : 0;
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<unsigned char>(c - 'A' + 'a');
                std::uint64_t& part = i < 8 ? entry.high : entry.low;
                part = part << 8 | c;
            }
            break;
        }
        case TypedValue::Kind::Blob: entry.rank = 3; break;
        }
        return entry;
    }

    // -1, 0 or 1 as compareValues would give, or undecided when the values must be compared.
    static int compare(const SortEntry& a, const SortEntry& b)
    {
        if (a.rank != b.rank)
            return a.rank < b.rank ? -1 : 1;
        if (a.rank == 0)
            return 0;
        if (!a.packed || !b.packed)
            return undecided;
        if (a.high != b.high)
            return a.high < b.high ? -1 : 1;
        // A whole number or date is held completely in high, so equal parts mean equal values. For
        // texts equal parts decide nothing, as they may differ after the 16th byte.
        if (a.rank == 1)
            return 0;
        if (a.low != b.low)
            return a.low < b.low ? -1 : 1;
        return undecided;
    }
};

} // namespace


void Recordset::SetSort(const std::string& criteria)
{
    requireOpen("Sort");
    if (cursorLocation_ != adUseClient)
        throw PlatformError("Sorting needs a client-side cursor (CursorLocation 3); this recordset uses a server-side "
                            "cursor.");
    finishPendingEdit();
    fetchAll();
    // applySort checks every name and direction before it touches the order, so a criterion that
    // it refuses leaves the former sort in force.
    const std::string previous = sort_;
    sort_ = std::string(trim(criteria));
    try {
        applySort();
    } catch (...) {
        sort_ = previous;
        throw;
    }
    currentDeleted_ = false;
    cachedRow_ = -1;
    position_ = 0;
}

void Recordset::applySort()
{
    struct Key {
        int field;
        bool descending;
    };
    std::vector<Key> keys;
    if (!sort_.empty())
        for (const std::string& part : splitTopLevel(sort_, ',')) {
            std::string_view rest;
            const std::string name = takeName(part, rest);
            // What follows the name is its direction, and none means ascending: "[Name] Desc,
            // City" gives Name descending and then City ascending.
            const std::string direction = upperAscii(trim(rest));
            if (name.empty() || (!direction.empty() && direction != "ASC" && direction != "DESC" &&
                                 direction != "ASCENDING" && direction != "DESCENDING"))
                throw PlatformError("The sort order '" + sort_ + "' is not understood; write \"[field] Asc\" or "
                                    "\"[field] Desc\", several separated by commas.");
            const int field = fields_.indexOf(name);
            if (field < 0)
                throw PlatformError("The sort order names the field '" + name + "', which the recordset does not have.");
            keys.push_back({field, direction.starts_with("DESC")});
        }
    // Starting from the snapshot's order makes records with equal keys fall back to the order they
    // were read in and not to that of an earlier sort. Without keys this step alone takes the sort
    // away.
    rebuildOrder();
    if (keys.empty())
        return;
    // Each record's sort values are decoded once. The records are sorted as entries that hold
    // the first key's leading part, so most comparisons read neither the snapshot nor the texts.
    std::vector<std::vector<TypedValue>> values(keys.size(), std::vector<TypedValue>(snapshot_->rowCount()));
    std::vector<SortEntry> entries;
    entries.reserve(order_.size());
    std::vector<TypedValue> row;
    std::int64_t rowId = 0;
    // values is indexed by snapshot row and not by place in the order, so an entry finds its
    // values through its row wherever the sort has moved it. Slots of deleted rows stay unused.
    for (std::uint32_t r : order_) {
        snapshot_->decode(r, row, rowId);
        for (std::size_t k = 0; k < keys.size(); ++k)
            values[k][r] = row[static_cast<std::size_t>(keys[k].field)];
        entries.push_back(SortEntry::of(values[0][r], r));
    }
    // Asks the packed parts first, then the first key's values, then the further keys in turn.
    // Equal records give false for both directions, ascending or descending, as std::stable_sort
    // requires.
    const auto before = [&](const SortEntry& a, const SortEntry& b) {
        int c = SortEntry::compare(a, b);
        if (c == SortEntry::undecided)
            c = compareValues(values[0][a.row], values[0][b.row]);
        if (c != 0)
            return keys[0].descending ? c > 0 : c < 0;
        for (std::size_t k = 1; k < keys.size(); ++k) {
            c = compareValues(values[k][a.row], values[k][b.row]);
            if (c != 0)
                return keys[k].descending ? c > 0 : c < 0;
        }
        return false;
    };
    std::stable_sort(entries.begin(), entries.end(), before);
    for (std::size_t i = 0; i < entries.size(); ++i)
        order_[i] = entries[i].row;
    positionsDirty_ = true;
}

void Recordset::Find(const std::string& criteria, long long skipRecords, int searchDirection)
{
    requireOpen("Find");
    finishPendingEdit();
    fetchAll();
    // Read before the position changes, so a criterion that cannot be understood leaves the caller
    // on the same record.
    FindCriterion criterion = FindCriterion::parse(criteria, fields_);
    const auto field = static_cast<std::size_t>(criterion.field());
    const AdoType type = fields_.fields_[field].type_;
    const DateTextWriter& dates = textWriters().dates;

    const auto count = static_cast<long long>(order_.size());
    const bool forward = searchDirection != adSearchBackward;
    // The search includes the record it starts on, so going on from a hit takes a skipRecords of
    // 1: from position 3 it then starts at 4 forward and at 2 backward. After a delete position_
    // already names the next record, so forward starts there and backward one before it.
    long long start = position_;
    if (currentDeleted_)
        start = forward ? position_ : position_ - 1;
    else if (start < 0)
        start = forward ? 0 : -1;
    start += forward ? skipRecords : -skipRecords;
    currentDeleted_ = false;
    std::vector<TypedValue> row;
    std::int64_t rowId = 0;
    for (long long p = start; p >= 0 && p < count; p += forward ? 1 : -1) {
        // Decoded into a local row, so the search leaves the cached current record alone.
        snapshot_->decode(order_[static_cast<std::size_t>(p)], row, rowId);
        if (criterion.matches(row[field], type, locale_, dates)) {
            position_ = p;
            return;
        }
    }
    // Without a match the recordset ends at EOF after a forward search and at BOF after a backward
    // one.
    position_ = forward ? count : -1;
}

std::size_t Recordset::snapshotBytes() const
{
    if (!snapshot_)
        return 0;
    // Counts the memory reserved for the two position tables, not just the entries in use. The
    // decoded row and the text buffers are left out.
    return snapshot_->bytes() + order_.capacity() * sizeof(std::uint32_t) +
           positionOfRow_.capacity() * sizeof(std::int32_t);
}

} // namespace tamsel::data
