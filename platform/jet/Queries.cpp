#include "platform/jet/Queries.h"

#include "platform/jet/Database.h"
#include "platform/jet/Text.h"

#include <cctype>
#include <map>
#include <set>

namespace tamsel::jet {

namespace {

using format::query::Attribute;

QueryKind kindOf(int code)
{
    using format::query::QueryType;
    switch (static_cast<QueryType>(code)) {
    case QueryType::Select: return QueryKind::Select;
    case QueryType::MakeTable: return QueryKind::MakeTable;
    case QueryType::Append: return QueryKind::Append;
    case QueryType::Update: return QueryKind::Update;
    case QueryType::Delete: return QueryKind::Delete;
    case QueryType::CrossTab: return QueryKind::CrossTab;
    case QueryType::DataDefinition: return QueryKind::DataDefinition;
    case QueryType::PassThrough: return QueryKind::PassThrough;
    case QueryType::Union: return QueryKind::Union;
    }
    return QueryKind::Unknown;
}

bool isPlainIdentifier(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::string identifier(const std::string& name) { return isPlainIdentifier(name) ? name : "[" + name + "]"; }

// Flag bits and column flags of union and crosstab queries.
constexpr int kUnionDistinct = 0x02;
constexpr int kCrosstabValue = 0;
constexpr int kCrosstabColumnHeading = 1;

// A parameter's type (a column type code) as PARAMETERS declares it.
std::string parameterTypeName(int code)
{
    switch (code) {
    case 1: return "Bit";
    case 2: return "Byte";
    case 3: return "Short";
    case 4: return "Long";
    case 5: return "Currency";
    case 6: return "IEEESingle";
    case 7: return "IEEEDouble";
    case 8: return "DateTime";
    case 9: return "Binary";
    case 11: return "LongBinary";
    case 12: return "Memo";
    case 15: return "Guid";
    case 16: return "Decimal";
    default: return "Text";
    }
}

std::string joinKeyword(int flag)
{
    using format::query::JoinType;
    switch (static_cast<JoinType>(flag)) {
    case JoinType::Inner: return " INNER JOIN ";
    case JoinType::Left: return " LEFT JOIN ";
    case JoinType::Right: return " RIGHT JOIN ";
    }
    return " INNER JOIN ";
}

// The FROM clause: table references joined as the join rows say.
std::string fromClause(const std::vector<const QueryRow*>& tables, const std::vector<const QueryRow*>& joins,
                       const std::string& remoteDatabase, std::string& extraWhere)
{
    struct Group {
        std::string sql;
        std::set<std::string> names; // lower-case names and aliases it covers
    };
    std::vector<Group> groups;
    auto lower = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return text;
    };
    for (const QueryRow* table : tables) {
        Group group;
        group.sql = table->expression.empty() ? identifier(table->name1) : "(" + table->expression + ")";
        if (!remoteDatabase.empty() && table->expression.empty())
            group.sql += " IN '" + remoteDatabase + "'";
        if (!table->name2.empty())
            group.sql += " AS " + identifier(table->name2);
        group.names.insert(lower(table->name2.empty() ? table->name1 : table->name2));
        groups.push_back(std::move(group));
    }
    // Joins between the same two tables of the same kind are one join with several conditions.
    struct Join {
        std::string left, right, condition;
        int flag;
    };
    std::vector<Join> merged;
    for (const QueryRow* join : joins) {
        bool done = false;
        for (Join& existing : merged) {
            if (existing.flag == join->flag && lower(existing.left) == lower(join->name1)
                && lower(existing.right) == lower(join->name2)) {
                existing.condition += " AND " + join->expression;
                done = true;
                break;
            }
        }
        if (!done)
            merged.push_back(Join{join->name1, join->name2, join->expression, join->flag});
    }
    auto groupOf = [&](const std::string& name) -> int {
        const std::string key = lower(name);
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (groups[i].names.count(key))
                return int(i);
        return -1;
    };
    for (const Join& join : merged) {
        const int left = groupOf(join.left);
        const int right = groupOf(join.right);
        if (left < 0 || right < 0 || left == right) {
            // Already joined (or an unknown side): the condition still has to hold.
            extraWhere += (extraWhere.empty() ? "" : " AND ") + ("(" + join.condition + ")");
            continue;
        }
        Group combined;
        combined.sql = "(" + groups[std::size_t(left)].sql + joinKeyword(join.flag) + groups[std::size_t(right)].sql
                       + " ON " + join.condition + ")";
        combined.names = groups[std::size_t(left)].names;
        combined.names.insert(groups[std::size_t(right)].names.begin(), groups[std::size_t(right)].names.end());
        const int low = std::min(left, right);
        const int high = std::max(left, right);
        groups[std::size_t(low)] = std::move(combined);
        groups.erase(groups.begin() + high);
    }
    std::string sql;
    for (const Group& group : groups) {
        if (!sql.empty())
            sql += ", ";
        // The outermost parentheses of a lone join are not needed.
        if (group.sql.size() > 2 && group.sql.front() == '(' && groups.size() == 1 && group.names.size() > 1)
            sql += group.sql.substr(1, group.sql.size() - 2);
        else
            sql += group.sql;
    }
    return sql;
}

} // namespace

SavedQuery buildQuery(const std::string& name, const std::vector<QueryRow>& rows)
{
    SavedQuery query;
    query.name = name;
    int selectFlags = 0;
    std::string top, remoteDatabase;
    std::vector<const QueryRow*> parameters, columns, tables, joins, wheres, groupBys, havings, orderBys;
    const QueryRow* typeRow = nullptr;
    for (const QueryRow& row : rows) {
        switch (static_cast<Attribute>(row.attribute)) {
        case Attribute::Type:
            query.kind = kindOf(row.flag);
            typeRow = &row;
            break;
        case Attribute::Flag:
            selectFlags = row.flag;
            top = row.name1;
            break;
        case Attribute::Parameter: parameters.push_back(&row); break;
        case Attribute::Column: columns.push_back(&row); break;
        case Attribute::Table: tables.push_back(&row); break;
        case Attribute::Join: joins.push_back(&row); break;
        case Attribute::Where: wheres.push_back(&row); break;
        case Attribute::GroupBy: groupBys.push_back(&row); break;
        case Attribute::Having: havings.push_back(&row); break;
        case Attribute::OrderBy: orderBys.push_back(&row); break;
        case Attribute::RemoteDb: remoteDatabase = row.name1; break;
        case Attribute::Start:
        case Attribute::End:
            break;
        }
    }
    namespace flag = format::query::SelectFlag;
    auto orderList = [&] {
        std::string text;
        for (const QueryRow* item : orderBys) {
            text += (text.empty() ? "" : ", ") + item->expression;
            if (item->name1 == "D" || item->name1 == "d")
                text += " DESC";
        }
        return text;
    };
    // Pass-through and data-definition queries keep their whole SQL in the type row.
    if (query.kind == QueryKind::PassThrough || query.kind == QueryKind::DataDefinition) {
        query.sql = typeRow ? typeRow->expression : std::string();
        return query;
    }
    std::string sql;
    if (!parameters.empty()) {
        sql += "PARAMETERS ";
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const std::string& parameter = parameters[i]->name1;
            const bool written = parameter.find_first_of("[!") != std::string::npos;
            sql += (i ? ", " : "") + (written ? parameter : identifier(parameter)) + " "
                   + parameterTypeName(parameters[i]->flag);
        }
        sql += ";\n";
    }
    if (query.kind == QueryKind::Union) {
        // Each part of the union is kept whole as the expression of a table row.
        std::string parts;
        for (const QueryRow* table : tables) {
            std::string part = table->expression;
            while (!part.empty() && (part.back() == ';' || std::isspace(static_cast<unsigned char>(part.back()))))
                part.pop_back();
            if (!parts.empty())
                parts += (selectFlags & kUnionDistinct) ? "\nUNION\n" : "\nUNION ALL\n";
            parts += part;
        }
        sql += parts;
        if (!orderBys.empty())
            sql += "\nORDER BY " + orderList();
        query.sql = sql + ";";
        return query;
    }
    const bool crosstab = query.kind == QueryKind::CrossTab;
    std::string transform, pivot;
    if (crosstab) {
        // Columns: flag 0 the value, 1 the column heading, 2 the row headings.
        std::vector<const QueryRow*> rowHeadings;
        for (const QueryRow* column : columns) {
            std::string item = column->expression;
            if (!column->name1.empty())
                item += " AS " + identifier(column->name1);
            if (column->flag == kCrosstabValue)
                transform = item;
            else if (column->flag == kCrosstabColumnHeading)
                pivot = column->expression;
            else
                rowHeadings.push_back(column);
        }
        columns = rowHeadings;
        std::vector<const QueryRow*> rowGroups;
        for (const QueryRow* group : groupBys)
            if (group->flag != kCrosstabColumnHeading)
                rowGroups.push_back(group);
        groupBys = rowGroups;
        sql += "TRANSFORM " + transform + "\n";
    }
    sql += "SELECT ";
    if (selectFlags & flag::Distinct)
        sql += "DISTINCT ";
    else if (selectFlags & flag::DistinctRow)
        sql += "DISTINCTROW ";
    if ((selectFlags & flag::Top) && !top.empty())
        sql += "TOP " + top + ((selectFlags & flag::Percent) ? " PERCENT " : " ");
    std::string list;
    if ((selectFlags & flag::AllFields) || columns.empty())
        list = "*";
    for (const QueryRow* column : columns) {
        if (!list.empty())
            list += ", ";
        list += column->expression;
        if (!column->name1.empty())
            list += " AS " + identifier(column->name1);
    }
    sql += list;
    std::string extraWhere;
    const std::string from = fromClause(tables, joins, remoteDatabase, extraWhere);
    if (!from.empty())
        sql += "\nFROM " + from;
    std::string where;
    for (const QueryRow* row : wheres)
        where += (where.empty() ? "" : " AND ") + row->expression;
    if (!extraWhere.empty())
        where = where.empty() ? extraWhere : "(" + where + ") AND " + extraWhere;
    if (!where.empty())
        sql += "\nWHERE " + where;
    auto plainList = [](const std::vector<const QueryRow*>& items) {
        std::string text;
        for (const QueryRow* item : items)
            text += (text.empty() ? "" : ", ") + item->expression;
        return text;
    };
    if (!groupBys.empty())
        sql += "\nGROUP BY " + plainList(groupBys);
    if (!havings.empty())
        sql += "\nHAVING " + plainList(havings);
    if (!orderBys.empty())
        sql += "\nORDER BY " + orderList();
    if (crosstab)
        sql += "\nPIVOT " + pivot;
    sql += ";";
    query.sql = std::move(sql);
    return query;
}

std::vector<SavedQuery> readSavedQueries(const Database& database)
{
    std::vector<SavedQuery> result;
    if (!database.findTable(format::catalog::kQueriesTableName))
        return result;
    std::map<std::int32_t, std::string> names;
    std::vector<std::int32_t> order;
    for (const CatalogEntry& entry : database.catalog()) {
        if (entry.type == format::catalog::kTypeQuery && !entry.isSystem()) {
            names[entry.id] = entry.name;
            order.push_back(entry.id);
        }
    }
    if (names.empty())
        return result;
    auto definition = database.table(format::catalog::kQueriesTableName);
    const int attributeColumn = definition->findColumn("Attribute");
    const int flagColumn = definition->findColumn("Flag");
    const int name1Column = definition->findColumn("Name1");
    const int name2Column = definition->findColumn("Name2");
    const int expressionColumn = definition->findColumn("Expression");
    const int objectColumn = definition->findColumn("ObjectId");
    if (attributeColumn < 0 || objectColumn < 0)
        return result;
    std::map<std::int32_t, std::vector<QueryRow>> rows;
    TableScan scan(database, definition);
    auto integer = [&](int column) -> std::int64_t {
        if (column < 0)
            return 0;
        const Value value = scan.value(std::size_t(column));
        const auto* number = std::get_if<std::int64_t>(&value);
        return number ? *number : 0;
    };
    auto text = [&](int column) -> std::string {
        if (column < 0)
            return {};
        const Value value = scan.value(std::size_t(column));
        const auto* string = std::get_if<std::string>(&value);
        std::string content = string ? *string : std::string();
        // Access ends some expressions with a NUL character.
        while (!content.empty() && content.back() == '\0')
            content.pop_back();
        return content;
    };
    while (scan.next()) {
        const auto object = std::int32_t(integer(objectColumn));
        if (!names.count(object))
            continue;
        rows[object].push_back(QueryRow{int(integer(attributeColumn)), int(integer(flagColumn)), text(name1Column),
                                        text(name2Column), text(expressionColumn)});
    }
    for (std::int32_t id : order) {
        SavedQuery query = buildQuery(names[id], rows[id]);
        query.objectId = id;
        result.push_back(std::move(query));
    }
    return result;
}

} // namespace tamsel::jet
