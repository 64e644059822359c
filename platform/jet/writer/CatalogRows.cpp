// DatabaseWriter: the catalog's rows around a table added or dropped. Access gives a new table
// the owner and the access rights its other tables have (its SIDs are the file's own), and
// Access 2007 and later list objects in navigation-pane tables by their catalog id: a table
// that goes takes those rows with it.
#include "platform/jet/writer/DatabaseWriter.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/Text.h"

#include <algorithm>

namespace tamsel::jet::writer {

namespace {

constexpr std::int32_t kTablesContainerId = 0x0F000001;
constexpr const char* kAccessRightsTable = "MSysACEs";
constexpr const char* kRelationshipsTable = "MSysRelationships";

// Access's tables that name objects by catalog id: the table and its column.
constexpr std::pair<const char*, const char*> kObjectLists[] = {
    {kAccessRightsTable, "ObjectId"},
    {"MSysNavPaneObjectIDs", "Id"},
    {"MSysNavPaneGroupToObjects", "ObjectID"},
};

std::optional<std::int64_t> integer(const Value& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return *number;
    return std::nullopt;
}

// Calls visit(row values, address) for each row of a table, when the file has it.
template <typename Visit>
void eachRow(const Database& database, const std::string& table, Visit visit)
{
    if (!database.findTable(table))
        return;
    const auto definition = database.table(table);
    TableScan scan(database, definition);
    while (scan.next())
        visit(*definition, scan.values(), scan.address());
}

Value field(const TableDefinition& table, const std::vector<Value>& row, const char* column)
{
    const int at = table.findColumn(column);
    return at >= 0 ? row[std::size_t(at)] : Value();
}

} // namespace

DatabaseWriter::NewTableRights DatabaseWriter::newTableRights()
{
    NewTableRights out;
    const auto database = Database::open(file_.path());
    // The table added last (the catalog's order) shows what Access gives a new one.
    std::int64_t model = 0;
    Bytes databaseOwner;
    eachRow(*database, format::catalog::kTableName, [&](const TableDefinition& t, const std::vector<Value>& row, RowAddress) {
        const auto type = integer(field(t, row, "Type"));
        const auto flags = integer(field(t, row, "Flags"));
        const auto id = integer(field(t, row, "Id"));
        const Value owner = field(t, row, "Owner");
        if (type == format::catalog::kTypeDatabase)
            if (const auto* bytes = std::get_if<Bytes>(&owner))
                databaseOwner = *bytes;
        if (type != format::catalog::kTypeTable || !id || *id <= 0 || (flags && *flags != 0))
            return;
        model = *id;
        if (const auto* bytes = std::get_if<Bytes>(&owner))
            out.owner = *bytes;
    });
    const bool accessMade = !state(format::catalog::kTableName).definition.indexes.empty();
    if (model == 0 && accessMade)
        out.owner = databaseOwner;
    // Without a table to follow, Access's files give what the tables' container passes on.
    const std::int64_t from = model != 0 ? model : (accessMade ? kTablesContainerId : 0);
    if (from == 0)
        return out;
    eachRow(*database, kAccessRightsTable, [&](const TableDefinition& t, const std::vector<Value>& row, RowAddress) {
        if (integer(field(t, row, "ObjectId")) != from)
            return;
        const Value inheritable = field(t, row, "FInheritable");
        const auto* passedOn = std::get_if<bool>(&inheritable);
        if (model == 0 && !(passedOn && *passedOn))
            return;
        const Value sid = field(t, row, "SID");
        const auto mask = integer(field(t, row, "ACM"));
        if (const auto* bytes = std::get_if<Bytes>(&sid); bytes && mask)
            out.rights.emplace_back(*bytes, *mask);
    });
    return out;
}

void DatabaseWriter::grantRights(std::uint32_t tdefPage, const NewTableRights& rights)
{
    if (rights.rights.empty() || !hasTable(kAccessRightsTable))
        return;
    TableState& aces = state(kAccessRightsTable);
    for (const auto& [sid, mask] : rights.rights) {
        std::vector<Value> row(aces.definition.columns.size());
        const auto set = [&](const char* column, Value value) {
            if (const int at = aces.definition.findColumn(column); at >= 0)
                row[std::size_t(at)] = std::move(value);
        };
        set("ObjectId", std::int64_t(tdefPage));
        set("SID", sid);
        set("ACM", mask);
        set("FInheritable", false);
        insertPrepared(aces, prepareRow(aces, row, false));
    }
}

void DatabaseWriter::dropTable(const std::string& name)
{
    hold();
    if (inTransaction())
        throw PlatformError("The table '" + name + "' of '" + file_.path() + "' is dropped outside a transaction.");
    TableState& table = state(name);
    const std::uint32_t tdefPage = table.definition.tdefPage;
    const auto user = std::find_if(userTables_.begin(), userTables_.end(),
                                   [&](const std::string& t) { return equalsIgnoreCase(t, name); });
    if (user == userTables_.end())
        throw PlatformError("The table '" + name + "' of '" + file_.path() + "' is a system table; it cannot be dropped.");
    const std::string shown = *user;
    const std::string refusal = "Cannot drop the table '" + shown + "' of '" + file_.path() + "': ";
    for (const Relationship& relationship : table.relationships)
        throw PlatformError(refusal + "it is part of the relationship '" + relationshipName(table, relationship)
                            + "'; delete the relationship first.");

    const auto database = Database::open(file_.path());
    // Relationships that do not enforce integrity have no index, only their row.
    eachRow(*database, kRelationshipsTable, [&](const TableDefinition& t, const std::vector<Value>& row, RowAddress) {
        for (const char* side : {"szObject", "szReferencedObject"})
            if (const Value object = field(t, row, side);
                std::get_if<std::string>(&object) && equalsIgnoreCase(std::get<std::string>(object), shown)) {
                const Value relationship = field(t, row, "szRelationship");
                const auto* relationshipName = std::get_if<std::string>(&relationship);
                throw PlatformError(refusal + "it is part of the relationship '"
                                    + (relationshipName ? *relationshipName : std::string()) + "'; delete the relationship first.");
            }
    });
    // The rows that name the table: its catalog row and its entries in Access's lists.
    std::vector<std::pair<std::string, RowAddress>> rows;
    eachRow(*database, format::catalog::kTableName, [&](const TableDefinition& t, const std::vector<Value>& row, RowAddress at) {
        if (integer(field(t, row, "Id")) == std::int64_t(tdefPage) && integer(field(t, row, "Type")) == format::catalog::kTypeTable)
            rows.emplace_back(format::catalog::kTableName, at);
    });
    for (const auto& [list, column] : kObjectLists)
        eachRow(*database, list, [&, list = list, column = column](const TableDefinition& t, const std::vector<Value>& row,
                                                                    RowAddress at) {
            if (integer(field(t, row, column)) == std::int64_t(tdefPage))
                rows.emplace_back(list, at);
        });
    runInTransaction([&] {
        for (const auto& [list, at] : rows)
            deleteRow(list, at);
    });
    // The table is gone from the catalog; its state goes too.
    tables_.erase(tdefPage);
    rules_.erase(tdefPage);
    for (auto entry = tablePages_.begin(); entry != tablePages_.end();)
        entry = entry->second == tdefPage ? tablePages_.erase(entry) : std::next(entry);
    userTables_.erase(std::find(userTables_.begin(), userTables_.end(), shown));
}

} // namespace tamsel::jet::writer
