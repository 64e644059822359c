#include "platform/data/CreateTable.h"

#include "platform/common/PlatformError.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteStorage.h"
#include "platform/data/SqliteSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tamsel::data {

namespace {

// The statement's tokens: names (brackets, double quotes and backticks taken off), words,
// string literals, single characters; comments dropped.
struct Token {
    std::string text;
    bool name = false;       // a word or a quoted name
    bool quoted = false;
};

// Splits without checking the syntax: an unclosed quote or comment simply runs to the end of the
// text. That is enough because parseCreateTable has SQLite accept the statement before the tokens
// are used.
std::vector<Token> tokenize(std::string_view sql)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == '[' || c == '"' || c == '`' || c == '\'') {
            const char close = c == '[' ? ']' : c;
            Token token;
            // A single-quoted literal is not a name, so it is never taken for a column in a key's
            // column list.
            token.name = c != '\'';
            token.quoted = true;
            ++i;
            while (i < sql.size()) {
                if (sql[i] == close) {
                    // A doubled closing mark stands for one, so "a""b" gives a"b. Brackets have no
                    // such form and end at the first "]".
                    if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
                        token.text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token.text += sql[i++];
            }
            tokens.push_back(std::move(token));
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
            // Bytes from 0x80 up count as letters, which keeps a UTF-8 name in one token. Numbers
            // become word tokens too.
            Token token;
            token.name = true;
            while (i < sql.size()
                   && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || sql[i] == '$'
                       || static_cast<unsigned char>(sql[i]) >= 0x80))
                token.text += sql[i++];
            tokens.push_back(std::move(token));
        } else {
            tokens.push_back(Token{std::string(1, c), false, false});
            ++i;
        }
    }
    return tokens;
}

// A quoted token never counts as a keyword, so a column called [PRIMARY] is not mistaken for the
// start of a constraint.
bool isWord(const Token& token, std::string_view word) { return !token.quoted && equalsNoCase(token.text, word); }

// A key written in the statement with its constraint name: primary or unique, its columns.
struct NamedKey {
    std::string name;
    bool primaryKey = false;
    std::vector<std::string> columns;
};

// The constraint names the statement gives its primary key and unique constraints, as a
// column's constraint ("id LONG CONSTRAINT pk PRIMARY KEY") or the table's ("CONSTRAINT pk
// PRIMARY KEY (a, b)"). SQLite checks the statement; this only finds the names it drops.
std::vector<NamedKey> namedKeys(const std::string& sql)
{
    const std::vector<Token> tokens = tokenize(sql);
    // Skips to the first unquoted parenthesis, which opens the column list; one inside a quoted
    // table name does not count.
    std::size_t open = 0;
    while (open < tokens.size() && !(tokens[open].text == "(" && !tokens[open].quoted))
        ++open;
    // The items of the column list, split at its top-level commas.
    std::vector<std::vector<Token>> items(1);
    int depth = 0;
    for (std::size_t i = open + 1; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (!token.quoted && token.text == "(")
            ++depth;
        // The parenthesis that closes the list is met at depth 0 and ends the loop; an inner one
        // only lowers the depth. In "(a DECIMAL(10,2), b INT)" the comma between 10 and 2 is at
        // depth 1, so the list splits into two items.
        if (!token.quoted && token.text == ")" && depth-- == 0)
            break;
        if (depth == 0 && !token.quoted && token.text == ",")
            items.emplace_back();
        else
            items.back().push_back(token);
    }
    // The names inside the parentheses from `from` on: the first name of each part.
    const auto columnList = [](const std::vector<Token>& item, std::size_t from) {
        std::vector<std::string> columns;
        while (from < item.size() && item[from].text != "(")
            ++from;
        bool expectName = true;
        // Words after a column's name, such as DESC or COLLATE NOCASE, are passed over until the
        // next comma: "(a DESC, b)" gives a and b.
        for (std::size_t i = from + 1; i < item.size() && item[i].text != ")"; ++i) {
            if (!item[i].quoted && item[i].text == ",")
                expectName = true;
            else if (expectName && item[i].name) {
                columns.push_back(item[i].text);
                expectName = false;
            }
        }
        return columns;
    };
    std::vector<NamedKey> keys;
    for (const std::vector<Token>& item : items) {
        if (item.empty())
            continue;
        const bool tableConstraint = isWord(item[0], "CONSTRAINT") || isWord(item[0], "PRIMARY")
                                     || isWord(item[0], "UNIQUE") || isWord(item[0], "CHECK")
                                     || isWord(item[0], "FOREIGN");
        if (tableConstraint) {
            // A table constraint without CONSTRAINT has no name to record, and one with it needs
            // at least the keyword, the name and the kind.
            if (!isWord(item[0], "CONSTRAINT") || item.size() < 3)
                continue;
            NamedKey key;
            key.name = item[1].text;
            key.primaryKey = isWord(item[2], "PRIMARY");
            if (!key.primaryKey && !isWord(item[2], "UNIQUE"))
                continue;
            // Token 3 is KEY for a primary key and normally "(" for a unique constraint;
            // columnList moves on to the parenthesis in both cases.
            key.columns = columnList(item, 3);
            keys.push_back(std::move(key));
            continue;
        }
        // A column: its constraints at the item's own level.
        std::string pending;
        int level = 0;
        // Starts at 1 because item[0] is the column's own name, which may look like a keyword.
        for (std::size_t i = 1; i < item.size(); ++i) {
            const Token& token = item[i];
            if (!token.quoted && token.text == "(")
                ++level;
            else if (!token.quoted && token.text == ")")
                --level;
            // Words inside parentheses belong to a type's size or an expression, not to the
            // column's constraints.
            if (level != 0 || token.quoted)
                continue;
            if (isWord(token, "CONSTRAINT") && i + 1 < item.size()) {
                // The extra step passes over the name, so the name itself is not examined as a
                // keyword.
                pending = item[++i].text;
            } else if (isWord(token, "PRIMARY") || isWord(token, "UNIQUE")) {
                if (!pending.empty())
                    keys.push_back(NamedKey{pending, isWord(token, "PRIMARY"), {item[0].text}});
                pending.clear();
            } else if (isWord(token, "NOT") || isWord(token, "NULL") || isWord(token, "CHECK")
                       || isWord(token, "DEFAULT") || isWord(token, "COLLATE") || isWord(token, "REFERENCES")
                       || isWord(token, "GENERATED") || isWord(token, "AS")) {
                // A name belongs only to the constraint right after it. In "a INT CONSTRAINT c NOT
                // NULL UNIQUE" the name c is dropped at NOT, and the unique key stays without a
                // name.
                pending.clear();
            }
        }
    }
    return keys;
}

// The order counts, so a key on (a, b) is not the same as one on (b, a); letter case does not.
bool sameColumns(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!equalsNoCase(a[i], b[i]))
            return false;
    return true;
}

// The name the statement gives a key of these columns; empty when it names none.
std::string keyName(const std::vector<NamedKey>& named, const KeyDefinition& key)
{
    // When two named constraints have the same kind and columns, the first one in the statement
    // gives the name.
    for (const NamedKey& candidate : named)
        if (candidate.primaryKey == key.primaryKey && sameColumns(candidate.columns, key.columns))
            return candidate.name;
    return {};
}

// The key columns of an index SQLite made, in order, with their directions.
void readIndexColumns(sqlite3* db, const std::string& index, KeyDefinition& key)
{
    Statement columns(db, "SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno", "");
    columns.bind(1, index);
    while (columns.step()) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0));
        key.columns.emplace_back(name ? name : "");
        key.descending.push_back(sqlite3_column_int(columns.get(), 1) != 0);
    }
}

// The primary key and unique constraints of the table SQLite made from the statement.
std::vector<KeyDefinition> readKeys(sqlite3* db, const std::string& table, const std::string& sql)
{
    std::vector<KeyDefinition> keys;
    KeyDefinition primary;
    primary.primaryKey = true;
    {
        // The pk column holds the place within the key, counted from 1, and 0 outside it. Sorting
        // by it gives the key's order rather than the table's: PRIMARY KEY (b, a) gives b, then a.
        Statement columns(db, "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", "");
        columns.bind(1, table);
        while (columns.step()) {
            primary.columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0)));
            primary.descending.push_back(false);
        }
    }
    std::vector<std::pair<int, std::string>> uniques;   // SQLite's number of the index, its name
    {
        Statement indexes(db, "SELECT name, origin FROM pragma_index_list(?)", "");
        indexes.bind(1, table);
        while (indexes.step()) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(indexes.get(), 0));
            const std::string origin = reinterpret_cast<const char*>(sqlite3_column_text(indexes.get(), 1));
            if (origin == "pk") {
                KeyDefinition fromIndex;
                readIndexColumns(db, name, fromIndex);
                // The directions are taken over only when the index lists the same columns in the
                // same order, so they line up with primary.columns.
                if (sameColumns(fromIndex.columns, primary.columns))
                    primary.descending = fromIndex.descending;
            } else if (origin == "u") {
                // "sqlite_autoindex_TABLE_N": N counts the constraints as the statement lists them.
                const std::size_t underscore = name.rfind('_');
                // Reads the digits after the last underscore: "sqlite_autoindex_t_12" gives 12.
                // Kept as a number, 2 sorts before 10, which sorting the names as text would turn
                // round.
                int number = 0;
                if (underscore != std::string::npos)
                    for (const char digit : name.substr(underscore + 1))
                        number = std::isdigit(static_cast<unsigned char>(digit)) ? number * 10 + (digit - '0') : number;
                uniques.emplace_back(number, name);
            }
        }
    }
    std::sort(uniques.begin(), uniques.end());
    const std::vector<NamedKey> named = namedKeys(sql);
    // The primary key has to go in first, because the loop over the unique constraints looks for
    // it at keys.front().
    if (!primary.columns.empty()) {
        primary.name = keyName(named, primary);
        keys.push_back(std::move(primary));
    }
    for (const auto& [number, index] : uniques) {
        KeyDefinition unique;
        readIndexColumns(db, index, unique);
        unique.name = keyName(named, unique);
        // A unique constraint on the primary key's columns adds nothing to it.
        if (!keys.empty() && keys.front().primaryKey && sameColumns(keys.front().columns, unique.columns))
            continue;
        keys.push_back(std::move(unique));
    }
    return keys;
}

} // namespace

bool isPlainCreateTable(const std::string& sql)
{
    // "CREATE TEMP TABLE" fails here, as its second word is not TABLE.
    if (!startsWithWords(sql, {"CREATE", "TABLE"}))
        return false;
    // The comparison is exact, so it relies on topLevelWords giving its words in upper case.
    for (const std::string& word : topLevelWords(sql))
        if (word == "AS" || word == "SELECT")
            return false;
    return true;
}

ParsedCreateTable parseCreateTable(const std::string& sql)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
        // SQLite can hand back a connection even when opening fails, and it must still be closed;
        // closing a null one does nothing.
        sqlite3_close_v2(raw);
        throw PlatformError("The CREATE TABLE statement could not be read (out of memory).");
    }
    // Declared before the statements that use it, so the connection is released after they are.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
    ParsedCreateTable result;
    // Taken from the text, because the result cannot show it: in an empty database the table is
    // made with or without IF NOT EXISTS.
    result.ifNotExists = startsWithWords(sql, {"CREATE", "TABLE", "IF", "NOT", "EXISTS"});
    try {
        Statement create(db.get(), sql, "");
        create.step();
    } catch (const PlatformError&) {
        // The message is built from the connection's last error, so the caller gets SQLite's own
        // reason.
        throw PlatformError("The CREATE TABLE statement is not correct: " + std::string(sqlite3_errmsg(db.get())) + ".");
    }
    // Names beginning with sqlite_ are left out because SQLite makes tables of its own, such as
    // sqlite_sequence for AUTOINCREMENT.
    Statement names(db.get(), "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", "");
    if (!names.step())
        throw PlatformError("The CREATE TABLE statement makes no table.");
    result.table.name = reinterpret_cast<const char*>(sqlite3_column_text(names.get(), 0));
    Statement columns(db.get(), "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", "");
    columns.bind(1, result.table.name);
    // Whether the key has one column or several is known only after the last row, so each column's
    // candidate flag is kept in numberedByKey, at the same index as the column.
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
            // Only the exact type INTEGER makes a primary key the row's number in SQLite; "INT
            // PRIMARY KEY" does not.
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
    result.table.keys = readKeys(db.get(), result.table.name, sql);
    return result;
}

std::optional<ParsedDropTable> parseDropTable(const std::string& sql)
{
    std::string_view rest = sql;
    // Takes all the words or none: rest moves only once the whole sequence has matched, so a
    // missing IF EXISTS leaves the name in place to be read next.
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
        // The loop ran to the end without meeting a closing quote.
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
    // Blanks and semicolons may follow the name. Anything else refuses the statement, as in DROP
    // TABLE "a" b.
    for (const char c : rest)
        if (c != ';' && !std::isspace(static_cast<unsigned char>(c)))
            return std::nullopt;
    return result;
}

} // namespace tamsel::data
