/*
 * Compiles a Jet validation rule into an SQLite query and runs it against one row at a time.
 * Compiling tries several readings of the rule's text, translates them from Access SQL and keeps
 * the first that both translates and prepares. The compiled check owns an in-memory database with
 * a one-row table: a prepared UPDATE overwrites that row, then a prepared SELECT gives the rule's
 * value. Both steps share the row and the statements, so two callers must not use one check at the
 * same time.
 */
#include "platform/data/ValidationRules.h"

#include "platform/common/PlatformError.h"
#include "platform/data/AccessSqlFunctions.h"
#include "platform/jet/AccessSql.h"
#include "platform/jet/Text.h"
#include "platform/jet/ValueCodec.h"

#include <sqlite3.h>

#include <cctype>

namespace tamsel::data {

namespace {

// This name ties three places together: the schema the translator asks, the SELECT that compile
// writes and the table SqliteRuleCheck creates.
constexpr const char* kRowTable = "Row";

// The one table a rule sees: the row's columns.
class RowSchema : public jet::AccessSqlSchema {
public:
    explicit RowSchema(const jet::TableDefinition& table)
    {
        for (const jet::ColumnDefinition& column : table.columns)
            columns_.push_back(jet::SourceColumn{column.name, jet::sqlTypeOfColumn(column.type)});
    }
    std::optional<std::vector<jet::SourceColumn>> tableColumns(const std::string& name) const override
    {
        if (jet::equalsIgnoreCase(name, kRowTable))
            return columns_;
        return std::nullopt;
    }
    const jet::SavedQuery* savedQuery(const std::string&) const override { return nullptr; }
    std::vector<jet::PivotValue> pivotValues(const std::string&) const override
    {
        throw PlatformError("A validation rule holds no crosstab.");
    }

private:
    std::vector<jet::SourceColumn> columns_;
};

// The word must be given in capitals, since only the text is raised to upper case. No letter or
// digit may follow it, so "IN (1, 2)" starts with IN but "Integer" does not.
bool startsWithWord(const std::string& text, const char* word)
{
    std::size_t i = 0;
    for (; word[i]; ++i)
        if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return i == text.size() || !std::isalnum(static_cast<unsigned char>(text[i]));
}

// Whether a part of a column rule starts with an operator, so that the field is its left side.
bool leftSideMissing(const std::string& part)
{
    const std::size_t at = part.find_first_not_of(" \t\r\n");
    if (at == std::string::npos)
        return false;
    const std::string rest = part.substr(at);
    if (rest[0] == '=' || rest[0] == '<' || rest[0] == '>')
        return true;
    // The NOT forms are listed with their operator because a bare Not can open a complete
    // expression, as in "Not [x] = 1", which has its left side already.
    for (const char* word : {"BETWEEN", "IN", "LIKE", "IS", "NOT BETWEEN", "NOT IN", "NOT LIKE"})
        if (startsWithWord(rest, word))
            return true;
    return false;
}

// A column rule's parts joined by And/Or at the outer level, each missing its left side given
// the field ("> 0 And < 10" means "[x] > 0 And [x] < 10"); the And of a Between stays inside.
std::string withField(const std::string& rule, const std::string& field)
{
    // parts ends up one longer than joins: joins[i - 1] stood between parts[i - 1] and parts[i].
    std::vector<std::string> parts;
    std::vector<std::string> joins;
    std::string current;
    int depth = 0;
    char quote = 0;
    bool betweenOpen = false;
    for (std::size_t i = 0; i < rule.size(); ++i) {
        const char c = rule[i];
        // Inside a quoted text, a #date# or a [name] characters are copied unread, so an And in
        // there joins nothing. A doubled quote closes and reopens at once, which comes to the
        // same.
        if (quote) {
            current += c;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'' || c == '#') {
            quote = c == '[' ? ']' : c;
            current += c;
            continue;
        }
        if (c == '[') {
            quote = ']';
            current += c;
            continue;
        }
        if (c == '(')
            ++depth;
        if (c == ')')
            --depth;
        // A word may start only where no letter or digit stands before it, so the "or" inside
        // "for" is passed over.
        const bool boundary = i == 0 || !std::isalnum(static_cast<unsigned char>(rule[i - 1]));
        if (depth == 0 && boundary) {
            const std::string rest = rule.substr(i);
            if (startsWithWord(rest, "BETWEEN"))
                betweenOpen = true;
            for (const char* join : {"AND", "OR"}) {
                if (!startsWithWord(rest, join))
                    continue;
                // The first And after a Between separates its two bounds and stays in the part:
                // "Between 1 And 5 Or > 9" splits at the Or alone.
                if (std::string(join) == "AND" && betweenOpen) {
                    betweenOpen = false;
                    break;
                }
                parts.push_back(current);
                joins.push_back(join);
                current.clear();
                // The loop's own ++i makes the last step, so scanning resumes right after the join
                // word.
                i += std::string(join).size() - 1;
                goto next;
            }
        }
        current += c;
    next:;
    }
    parts.push_back(current);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += " " + joins[i - 1] + " ";
        // A part that has its own left side stays as written: "> 0 And [y] < 10" gets the field in
        // its first part only.
        out += leftSideMissing(parts[i]) ? field + " " + parts[i] : parts[i];
    }
    return out;
}

class SqliteRuleCheck : public jet::writer::RuleCheck {
public:
    SqliteRuleCheck(const jet::TableDefinition& table, const std::string& sql) : columns_(table.columns.size())
    {
        if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            fail("cannot open the evaluator");
        // Must come before the rule is prepared, because SQLite looks up function names while
        // preparing and refuses unknown ones.
        registerAccessFunctions(db_);
        std::string create = "CREATE TABLE " + jet::sqliteName(kRowTable) + "(";
        std::string update = "UPDATE " + jet::sqliteName(kRowTable) + " SET ";
        // The columns get no type, so SQLite applies no affinity and values stay in the form they
        // are bound in. Parameter ?n stands for the n-th column, the order in which holds binds a
        // row.
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            create += (i ? ", " : "") + jet::sqliteName(table.columns[i].name);
            update += (i ? ", " : "") + jet::sqliteName(table.columns[i].name) + " = ?" + std::to_string(i + 1);
        }
        run(create + ")");
        // The UPDATE adds no row, so the one it overwrites has to exist beforehand.
        run("INSERT INTO " + jet::sqliteName(kRowTable) + " DEFAULT VALUES");
        // A rule that translates but is not valid SQL fails here, and compile takes that exception
        // as the sign to try its next reading.
        if (sqlite3_prepare_v2(db_, update.c_str(), -1, &update_, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, sql.c_str(), -1, &select_, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db_));
    }
    ~SqliteRuleCheck() override
    {
        // Statements are finalized first, since sqlite3_close refuses a connection that still has
        // some.
        sqlite3_finalize(update_);
        sqlite3_finalize(select_);
        sqlite3_close(db_);
    }

    std::optional<bool> holds(const std::vector<jet::Value>& row) override
    {
        // SQLite accepts new bindings only on a statement that has been reset since it last ran.
        sqlite3_reset(update_);
        for (std::size_t i = 0; i < row.size() && i < columns_; ++i)
            bind(int(i + 1), row[i]);
        if (sqlite3_step(update_) != SQLITE_DONE)
            fail(sqlite3_errmsg(db_));
        sqlite3_reset(select_);
        const int rc = sqlite3_step(select_);
        if (rc != SQLITE_ROW)
            fail(sqlite3_errmsg(db_));
        // Stays empty when the rule yields Null, so the caller can tell Null from false.
        std::optional<bool> result;
        switch (sqlite3_column_type(select_, 0)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: result = sqlite3_column_int64(select_, 0) != 0; break;
        case SQLITE_FLOAT: result = sqlite3_column_double(select_, 0) != 0.0; break;
        // A result that is neither a number nor Null is read as text: empty or exactly "0" is
        // false, anything else true.
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select_, 0));
            result = text && std::string(text) != "0" && !std::string(text).empty();
        }
        }
        // Ends the read, so the select holds nothing open when the next row is written.
        sqlite3_reset(select_);
        return result;
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        throw PlatformError("A validation rule could not be evaluated: " + why + ".");
    }
    void run(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // Copied before the message is freed, because fail throws and needs the text.
            const std::string why = error ? error : "unknown error";
            sqlite3_free(error);
            fail(why);
        }
    }
    // The value as the provider shows it to SQL (see JetStorage).
    void bind(int at, const jet::Value& value)
    {
        struct Visitor {
            sqlite3_stmt* statement;
            int at;
            void operator()(std::monostate) const { sqlite3_bind_null(statement, at); }
            void operator()(bool flag) const { sqlite3_bind_int64(statement, at, flag ? 1 : 0); }
            void operator()(std::int64_t number) const { sqlite3_bind_int64(statement, at, number); }
            void operator()(double number) const { sqlite3_bind_double(statement, at, number); }
            void operator()(const jet::Currency& money) const
            {
                // units counts fractions of the currency unit, kCurrencyScale of them to one, so
                // the division gives the plain amount.
                sqlite3_bind_double(statement, at, double(money.units) / double(jet::format::kCurrencyScale));
            }
            void operator()(const jet::DateTime& date) const
            {
                // A date that writeIsoDateTime cannot write goes in as its day number instead.
                // SQLITE_TRANSIENT makes SQLite copy the text, as iso is gone when this overload
                // returns and the UPDATE runs later.
                char iso[jet::kIsoDateTimeLength];
                if (jet::writeIsoDateTime(date, iso))
                    sqlite3_bind_text(statement, at, iso, int(sizeof iso), SQLITE_TRANSIENT);
                else
                    sqlite3_bind_double(statement, at, date.days);
            }
            void operator()(const jet::Decimal& decimal) const { sqlite3_bind_double(statement, at, decimal.toDouble()); }
            void operator()(const jet::Guid& guid) const
            {
                const std::string text = guid.toString();
                sqlite3_bind_text(statement, at, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
            }
            void operator()(const std::string& text) const
            {
                sqlite3_bind_text(statement, at, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
            }
            void operator()(const jet::Bytes& bytes) const
            {
                sqlite3_bind_blob(statement, at, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
            }
        };
        std::visit(Visitor{update_, at}, value);
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    std::size_t columns_;
};

class AccessValidationEngine : public jet::writer::ValidationEngine {
public:
    // Returns null when no reading works, with the reason in problem. On success problem is
    // cleared, even if earlier readings failed.
    std::unique_ptr<jet::writer::RuleCheck> compile(const jet::TableDefinition& table, const std::string& column,
                                                    const std::string& rule, std::string& problem) override
    {
        const RowSchema schema(table);
        // For column x and the rule "> 0 And < 10" the readings are "[x] > 0 And [x] < 10", "[x] >
        // 0 And < 10" and "(> 0 And < 10)", in that order, and the first that prepares wins. A
        // rule without a column has just the last form.
        std::vector<std::string> candidates;
        if (!column.empty()) {
            const std::string field = "[" + column + "]";
            candidates.push_back(withField(rule, field));
            candidates.push_back(field + " " + rule);
        }
        candidates.push_back("(" + rule + ")");
        for (const std::string& expression : candidates) {
            const jet::TranslatedSql translated =
                jet::accessSqlToSqlite("SELECT " + expression + " FROM [" + std::string(kRowTable) + "]", &schema);
            // A parameter in the translation means a name that is no column of the row, and
            // nothing could supply its value. Such a reason does not replace one already noted,
            // while a failure to prepare does.
            if (translated.sql.empty() || !translated.parameters.empty()) {
                if (problem.empty())
                    problem = translated.sql.empty() ? translated.problem : "it names something that is not a field";
                continue;
            }
            try {
                auto check = std::make_unique<SqliteRuleCheck>(table, translated.sql);
                problem.clear();
                return check;
            } catch (const PlatformError& error) {
                problem = error.description();
            }
        }
        return nullptr;
    }
};

} // namespace

std::shared_ptr<jet::writer::ValidationEngine> accessValidationEngine()
{
    return std::make_shared<AccessValidationEngine>();
}

} // namespace tamsel::data
