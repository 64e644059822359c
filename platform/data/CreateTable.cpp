#include "platform/data/CreateTable.h"

#include "platform/common/PlatformError.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteStorage.h"
#include "platform/data/SqliteSupport.h"

#include <sqlite3.h>

#include <cctype>
#include <memory>

namespace tamsel::data {

bool isPlainCreateTable(const std::string& sql)
{
    if (!startsWithWords(sql, {"CREATE", "TABLE"}))
        return false;
    for (const std::string& word : topLevelWords(sql))
        if (word == "AS" || word == "SELECT")
            return false;
    return true;
}

ParsedCreateTable parseCreateTable(const std::string& sql)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(raw);
        throw PlatformError("The CREATE TABLE statement could not be read (out of memory).");
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    ParsedCreateTable result;
    result.ifNotExists = startsWithWords(sql, {"CREATE", "TABLE", "IF", "NOT", "EXISTS"});
    try {
        Statement create(db.get(), sql, "");
        create.step();
    } catch (const PlatformError&) {
        throw PlatformError("The CREATE TABLE statement is not correct: " + std::string(sqlite3_errmsg(db.get())) + ".");
    }
    Statement names(db.get(), "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", "");
    if (!names.step())
        throw PlatformError("The CREATE TABLE statement makes no table.");
    result.table.name = reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0));
    Statement columns(db.get(), "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", "");
    columns.bind(1, result.table.name);
    int keys = 0;
    std::vector<bool> numberedByKey;
    while (columns.step()) {
        ColumnDefinition column;
        column.name = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0));
        const auto* declared = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 1));
        const DeclaredType type = adoTypeFromDeclaredType(declared ? declared : "");
        column.type = type.type;
        column.size = type.size;
        column.autoIncrement = type.autoIncrement;
        column.nullable = sqlite3_column_int(columns.get(), 2) == 0;
        bool byKey = false;
        if (sqlite3_column_int(columns.get(), 3) > 0) {
            ++keys;
            byKey = !column.autoIncrement && upperAscii(trim(declared ? declared : "")) == "INTEGER";
        }
        numberedByKey.push_back(byKey);
        result.table.columns.push_back(std::move(column));
    }
    // INTEGER PRIMARY KEY alone is the row's own number; in a key of several columns it is not.
    for (std::size_t i = 0; i < result.table.columns.size(); ++i) {
        ColumnDefinition& column = result.table.columns[i];
        if (numberedByKey[i] && keys == 1)
            column.autoIncrement = true;
        if (column.autoIncrement)
            column.nullable = false;
    }
    return result;
}

std::optional<ParsedDropTable> parseDropTable(const std::string& sql)
{
    std::string_view rest = sql;
    const auto takeWords = [&](std::initializer_list<std::string_view> words) {
        if (!startsWithWords(rest, words))
            return false;
        for (std::string_view word : words)
            rest = skipLeadingSpaceAndComments(rest).substr(word.size());
        return true;
    };
    if (!takeWords({"DROP", "TABLE"}))
        return std::nullopt;
    ParsedDropTable result;
    result.ifExists = takeWords({"IF", "EXISTS"});
    rest = skipLeadingSpaceAndComments(rest);
    if (!rest.empty() && rest.front() == '"') {
        // A double quote inside the name is written twice.
        std::size_t i = 1;
        for (; i < rest.size(); ++i) {
            if (rest[i] != '"')
                result.name += rest[i];
            else if (i + 1 < rest.size() && rest[i + 1] == '"')
                result.name += rest[++i];
            else
                break;
        }
        if (i >= rest.size())
            return std::nullopt;
        rest.remove_prefix(i + 1);
    } else {
        if (!rest.empty() && rest.front() == '[' && rest.find(']') == std::string_view::npos)
            return std::nullopt;
        result.name = takeName(rest, rest);
    }
    if (result.name.empty())
        return std::nullopt;
    for (const char c : rest)
        if (c != ';' && !std::isspace(static_cast<unsigned char>(c)))
            return std::nullopt;
    return result;
}

} // namespace tamsel::data
