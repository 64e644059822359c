/*
 * Turns Access SQL into one SQLite SELECT, together with its result columns and the parameters it
 * needs. parseStatement builds a tree and Translator walks it: the FROM clause fills a Scope of
 * names, and the select list and then the other clauses are written out against it, each
 * expression with a type that decides between a plain operator and an acc_ function. Saved queries
 * go into the text as subqueries and share one parameter list with the query using them. Problems
 * are thrown from any depth and end up in TranslatedSql::problem. The connection that runs the
 * result must have the acc_ functions registered.
 */
#include "platform/jet/AccessSql.h"

#include "platform/jet/AccessSqlSyntax.h"
#include "platform/jet/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>

namespace tamsel::jet {

namespace {

using namespace sql;

// Carries a reason that Translator::run copies into TranslatedSql::problem. Many of the messages
// are clauses such as "it is an action query (...)", so new ones should keep that form.
class TranslationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes the keys under which parameters and saved queries are compared, since Access names ignore
// case. The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Writes an SQL string literal, doubling each quote inside: O'Brien becomes 'O''Brien'. Text from
// the query must pass through here, or a quote in it would end the literal early.
std::string quotedText(const std::string& content)
{
    std::string out = "'";
    for (char c : content) {
        if (c == '\'')
            out += "''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// How an Access function is written in SQLite.
enum class FunctionForm { Scalar, Aggregate, Special };

// One row of the function table: how an Access function is checked for its argument count, what it
// is called in SQLite and what type its result has.
struct FunctionInfo {
    // Also the spelling used in error messages, in column names such as SumOfPrice, and in the
    // name tests of call() and special(). Those tests are case-sensitive, so a change here has to
    // be made there too.
    const char* access;
    const char* sqlite;               // the registered function (or the built-in aggregate)
    int minArgs;
    int maxArgs;
    SqlType type;                     // Unknown: the type of the first argument
    FunctionForm form = FunctionForm::Scalar;
};

// The maximum for functions with an open argument list. call() recognises this value to word its
// message, and refuses a longer list.
constexpr int kAny = 64;

// Rows marked Special have no SQLite name, because special() writes them out by hand. A new
// Special row needs its own branch there; without one it would be written as Choose, which is what
// that method ends with.
const FunctionInfo kFunctions[] = {
    // conversion
    {"CBool", "acc_cbool", 1, 1, SqlType::Boolean},
    {"CByte", "acc_cbyte", 1, 1, SqlType::Integer},
    {"CInt", "acc_cint", 1, 1, SqlType::Integer},
    {"CLng", "acc_clng", 1, 1, SqlType::Integer},
    {"CSng", "acc_csng", 1, 1, SqlType::Double},
    {"CDbl", "acc_cdbl", 1, 1, SqlType::Double},
    {"CCur", "acc_ccur", 1, 1, SqlType::Currency},
    {"CDec", "acc_cdec", 1, 1, SqlType::Double},
    {"CStr", "acc_cstr", 1, 1, SqlType::Text},
    {"CDate", "acc_cdate", 1, 1, SqlType::Date},
    {"CVDate", "acc_cdate", 1, 1, SqlType::Date},
    {"CVar", "", 1, 1, SqlType::Unknown, FunctionForm::Special},
    {"Val", "acc_val", 1, 1, SqlType::Double},
    {"Str", "acc_str", 1, 1, SqlType::Text},
    // choices and tests
    {"IIf", "", 3, 3, SqlType::Unknown, FunctionForm::Special},
    {"Nz", "", 1, 2, SqlType::Unknown, FunctionForm::Special},
    {"Switch", "", 2, kAny, SqlType::Unknown, FunctionForm::Special},
    {"Choose", "", 2, kAny, SqlType::Unknown, FunctionForm::Special},
    {"IsNull", "", 1, 1, SqlType::Boolean, FunctionForm::Special},
    {"IsNumeric", "acc_isnumeric", 1, 1, SqlType::Boolean},
    {"IsDate", "acc_isdate", 1, 1, SqlType::Boolean},
    // text
    {"Left", "acc_left", 2, 2, SqlType::Text},
    {"Right", "acc_right", 2, 2, SqlType::Text},
    {"Mid", "acc_mid", 2, 3, SqlType::Text},
    {"Len", "acc_len", 1, 1, SqlType::Integer},
    {"InStr", "acc_instr", 2, 4, SqlType::Integer},
    {"InStrRev", "acc_instrrev", 2, 4, SqlType::Integer},
    {"UCase", "acc_ucase", 1, 1, SqlType::Text},
    {"LCase", "acc_lcase", 1, 1, SqlType::Text},
    {"Trim", "acc_trim", 1, 1, SqlType::Text},
    {"LTrim", "acc_ltrim", 1, 1, SqlType::Text},
    {"RTrim", "acc_rtrim", 1, 1, SqlType::Text},
    {"Space", "acc_space", 1, 1, SqlType::Text},
    {"String", "acc_string", 2, 2, SqlType::Text},
    {"Replace", "acc_replace", 3, 6, SqlType::Text},
    {"StrComp", "acc_strcomp", 2, 3, SqlType::Integer},
    {"StrConv", "acc_strconv", 2, 3, SqlType::Text},
    {"StrReverse", "acc_strreverse", 1, 1, SqlType::Text},
    {"Asc", "acc_asc", 1, 1, SqlType::Integer},
    {"AscW", "acc_asc", 1, 1, SqlType::Integer},
    {"Chr", "acc_chr", 1, 1, SqlType::Text},
    {"ChrW", "acc_chr", 1, 1, SqlType::Text},
    // math
    {"Int", "acc_int", 1, 1, SqlType::Unknown},
    {"Fix", "acc_fix", 1, 1, SqlType::Unknown},
    {"Round", "acc_round", 1, 2, SqlType::Unknown},
    {"Abs", "acc_abs", 1, 1, SqlType::Unknown},
    {"Sgn", "acc_sgn", 1, 1, SqlType::Integer},
    {"Sqr", "acc_sqr", 1, 1, SqlType::Double},
    {"Exp", "acc_exp", 1, 1, SqlType::Double},
    {"Log", "acc_log", 1, 1, SqlType::Double},
    // dates
    {"Now", "acc_now", 0, 0, SqlType::Date},
    {"Date", "acc_date", 0, 0, SqlType::Date},
    {"Time", "acc_time", 0, 0, SqlType::Date},
    {"Year", "acc_year", 1, 1, SqlType::Integer},
    {"Month", "acc_month", 1, 1, SqlType::Integer},
    {"Day", "acc_day", 1, 1, SqlType::Integer},
    {"Hour", "acc_hour", 1, 1, SqlType::Integer},
    {"Minute", "acc_minute", 1, 1, SqlType::Integer},
    {"Second", "acc_second", 1, 1, SqlType::Integer},
    {"Weekday", "acc_weekday", 1, 2, SqlType::Integer},
    {"DatePart", "acc_datepart", 2, 4, SqlType::Integer},
    {"DateAdd", "acc_dateadd", 3, 3, SqlType::Date},
    {"DateDiff", "acc_datediff", 3, 5, SqlType::Integer},
    {"DateSerial", "acc_dateserial", 3, 3, SqlType::Date},
    {"DateValue", "acc_datevalue", 1, 1, SqlType::Date},
    {"TimeSerial", "acc_timeserial", 3, 3, SqlType::Date},
    {"TimeValue", "acc_timevalue", 1, 1, SqlType::Date},
    {"MonthName", "acc_monthname", 1, 2, SqlType::Text},
    {"WeekdayName", "acc_weekdayname", 1, 3, SqlType::Text},
    // Format
    {"Format", "acc_format", 1, 4, SqlType::Text},
    // aggregates
    {"Sum", "sum", 1, 1, SqlType::Unknown, FunctionForm::Aggregate},
    {"Avg", "avg", 1, 1, SqlType::Double, FunctionForm::Aggregate},
    {"Count", "count", 1, 1, SqlType::Integer, FunctionForm::Aggregate},
    {"Min", "min", 1, 1, SqlType::Unknown, FunctionForm::Aggregate},
    {"Max", "max", 1, 1, SqlType::Unknown, FunctionForm::Aggregate},
    {"First", "acc_first", 1, 1, SqlType::Unknown, FunctionForm::Aggregate},
    {"Last", "acc_last", 1, 1, SqlType::Unknown, FunctionForm::Aggregate},
    {"StDev", "acc_stdev", 1, 1, SqlType::Double, FunctionForm::Aggregate},
    {"StDevP", "acc_stdevp", 1, 1, SqlType::Double, FunctionForm::Aggregate},
    {"Var", "acc_var", 1, 1, SqlType::Double, FunctionForm::Aggregate},
    {"VarP", "acc_varp", 1, 1, SqlType::Double, FunctionForm::Aggregate},
};

// Finds a row by name in any case, or returns null for a name Access SQL does not have.
// aggregateIn and columnName take null as "not an aggregate", while call() turns it into an error.
const FunctionInfo* findFunction(const std::string& name)
{
    for (const FunctionInfo& info : kFunctions)
        if (equalsIgnoreCase(info.access, name))
            return &info;
    return nullptr;
}

// An expression in SQLite's syntax with the type it is believed to have. The text is a single
// name, literal or call, or is wrapped in parentheses, so it can be put inside a larger expression
// without changing what binds to what.
struct Emitted {
    std::string sql;
    SqlType type = SqlType::Unknown;
};

// One table, saved query or subquery of a FROM clause, as names in the query see it.
struct ScopeSource {
    std::string name;                 // alias, or the table's name
    bool known = false;               // columns known (otherwise any name may be one of them)
    std::vector<SourceColumn> columns;
};

// The names one SELECT can use. A subquery's Scope points through outer to that of the query
// around it, and reference() follows this chain from the inside out. The outer Scope is only
// borrowed, so it must outlive the translation of the subquery.
struct Scope {
    std::vector<ScopeSource> sources;
    const Scope* outer = nullptr;
    // Aliases of the select list an expression may use, with their expressions.
    std::vector<std::pair<std::string, const Expr*>> aliases;
    // How many aliases, counted from the front of the list, may be used at the moment. It starts
    // at 0, which hides them from the ON conditions, grows as the select list is written, and
    // covers them all for the later clauses.
    std::size_t visibleAliases = 0;
    std::string pivotFilter;          // crosstab: the condition every aggregate is filtered by
};

// A slot's place in the list is its number in the SQL: the first is ?1, the second ?2. Slots may
// therefore be appended but not removed or reordered once a reference has been written.
struct ParameterSlot {
    std::vector<std::string> key;     // lower-case parts
    QueryParameter parameter;
};

// Does one translation. The parameters, the stack of open queries and the aliases being expanded
// build up while it runs, so each translation starts with a new object.
class Translator {
public:
    explicit Translator(const AccessSqlSchema* schema) : schema_(schema) {}

    TranslatedSql run(const std::string& accessSql)
    {
        TranslatedSql result;
        try {
            const Statement statement = parseStatement(accessSql);
            std::vector<SourceColumn> columns;
            result.sql = statementSql(statement, columns);
            // Columns and parameters are handed over only after the whole statement was
            // translated, so a failure leaves both lists empty.
            result.columns = std::move(columns);
            for (const ParameterSlot& slot : parameters_)
                result.parameters.push_back(slot.parameter);
        } catch (const std::exception& failure) {
            result.sql.clear();
            result.problem = failure.what();
        }
        return result;
    }

    // Marks a saved query as being translated before run() starts, so that a query which comes
    // back to itself through others is noticed.
    void enterQuery(const std::string& name) { stack_.push_back(lower(name)); }

private:
    // Used for the outermost statement and for every saved query inside it. Action statements are
    // refused here by their text, which holds even where the stored kind of a saved query says
    // something else.
    std::string statementSql(const Statement& statement, std::vector<SourceColumn>& columns)
    {
        if (!statement.action.empty())
            throw TranslationError("it is an action query (" + statement.action + "), which is never run here");
        // Declared parameters get their slots before the body is translated. The references then
        // find the declared type, and the outermost statement's numbers follow its declaration
        // order, not that of first use.
        for (const ParameterDeclaration& declaration : statement.parameters)
            declare(declaration);
        if (statement.transform)
            return crosstabSql(statement, columns);
        return querySql(*statement.query, nullptr, columns);
    }

    // The first entry for a name wins; a second one, perhaps from a saved query further in,
    // changes neither type nor number.
    void declare(const ParameterDeclaration& declaration)
    {
        std::vector<std::string> key;
        for (const std::string& part : declaration.parts)
            key.push_back(lower(part));
        for (const ParameterSlot& slot : parameters_)
            if (slot.key == key)
                return;
        parameters_.push_back({key, {declaration.name, declaration.type}});
    }

    // ?n of a parameter; an undeclared one is added in order of first use.
    std::string parameterRef(const std::vector<std::string>& parts, const std::string& prompt, SqlType& type)
    {
        std::vector<std::string> key;
        for (const std::string& part : parts)
            key.push_back(lower(part));
        // The same name shares one slot wherever it is used, in saved queries too, so [Start Date]
        // and [start date] are asked for once. Numbered references also allow the same piece of
        // SQL to be repeated without shifting the values bound to it.
        std::size_t index = 0;
        while (index < parameters_.size() && parameters_[index].key != key)
            ++index;
        if (index == parameters_.size())
            parameters_.push_back({key, {prompt, ""}});
        const std::string ref = "?" + std::to_string(index + 1);
        const std::string& declared = parameters_[index].parameter.type;
        type = SqlType::Unknown;
        // Without a declared type the bare ?n is returned and the type stays Unknown. With one,
        // the value passes through acc_param together with the type name, as in acc_param(?1,
        // 'DATETIME').
        if (declared.empty())
            return ref;
        type = typeOfDeclared(declared);
        return "acc_param(" + ref + ", " + quotedText(declared) + ")";
    }

    // The comparison is exact, so the type name has to arrive in upper case. A name not listed
    // gives Unknown, and operators on that value are then chosen as for any expression of unknown
    // type.
    static SqlType typeOfDeclared(const std::string& type)
    {
        if (type == "DATETIME" || type == "DATE" || type == "TIME")
            return SqlType::Date;
        if (type == "TEXT" || type == "MEMO" || type == "CHAR" || type == "VARCHAR" || type == "STRING")
            return SqlType::Text;
        if (type == "CURRENCY" || type == "MONEY")
            return SqlType::Currency;
        if (type == "BIT" || type == "YESNO" || type == "BOOLEAN" || type == "LOGICAL")
            return SqlType::Boolean;
        if (type == "BYTE" || type == "SHORT" || type == "LONG" || type == "INTEGER" || type == "INT"
            || type == "SMALLINT")
            return SqlType::Integer;
        if (type == "SINGLE" || type == "DOUBLE" || type == "IEEESINGLE" || type == "IEEEDOUBLE" || type == "FLOAT"
            || type == "REAL" || type == "NUMBER" || type == "DECIMAL" || type == "NUMERIC")
            return SqlType::Double;
        return SqlType::Unknown;
    }

    // ---- queries -------------------------------------------------------------------------

    std::string querySql(const Query& query, const Scope* outer, std::vector<SourceColumn>& columns)
    {
        // A lone SELECT takes the ORDER BY itself, since it may sort by expressions over its own
        // tables. The members of a union get none; the sort is added after the last of them.
        if (query.selects.size() == 1)
            return selectSql(*query.selects[0], outer, &query.orderBy, columns);
        std::string sql;
        for (std::size_t i = 0; i < query.selects.size(); ++i) {
            std::vector<SourceColumn> memberColumns;
            std::string member = selectSql(*query.selects[i], outer, nullptr, memberColumns);
            // SQLite accepts LIMIT only at the end of a whole union, so a member with TOP is
            // wrapped in a SELECT of its own to keep its limit to itself.
            if (!query.selects[i]->top.empty())
                member = "SELECT * FROM (" + member + ")";
            // As in SQL generally, the first member names the columns of the union and gives them
            // their types; those of later members are dropped. unionAll[i - 1] is the operator
            // standing before member i.
            if (i == 0)
                columns = memberColumns;
            else
                sql += query.unionAll[i - 1] ? " UNION ALL " : " UNION ";
            sql += member;
        }
        if (!query.orderBy.empty()) {
            sql += " ORDER BY ";
            for (std::size_t i = 0; i < query.orderBy.size(); ++i) {
                const OrderItem& item = query.orderBy[i];
                sql += (i ? ", " : "") + unionOrderTerm(*item.expr, columns) + (item.descending ? " DESC" : "");
            }
        }
        return sql;
    }

    // A union is sorted by its own columns: by position or by a column's name.
    static std::string unionOrderTerm(const Expr& expr, const std::vector<SourceColumn>& columns)
    {
        if (expr.kind == ExprKind::Number)
            return expr.text;
        if (expr.kind == ExprKind::Reference) {
            // Only the last part of the name counts, since a table qualifier means nothing after
            // the union: T.City sorts by the column City.
            const std::string& name = expr.parts.back();
            for (const SourceColumn& column : columns)
                if (equalsIgnoreCase(column.name, name))
                    return sqliteName(column.name);
        }
        throw TranslationError("the ORDER BY of a union query names '"
                               + (expr.kind == ExprKind::Reference ? expr.written : std::string("an expression"))
                               + "', which is not one of its columns");
    }

    // The sources a FROM clause brings into scope; saved queries and subqueries are
    // translated here, their SQL kept for fromSql.
    void collectSources(const FromItem& item, Scope& scope, const Scope* outer)
    {
        switch (item.kind) {
        case FromItem::Kind::Join:
            collectSources(*item.left, scope, outer);
            collectSources(*item.right, scope, outer);
            return;
        case FromItem::Kind::Subquery: {
            ScopeSource source;
            source.name = item.alias;
            std::vector<SourceColumn> columns;
            // The subquery is given the scope around this SELECT and not the one being filled, so
            // it cannot see the tables beside it in the same FROM clause.
            inlined_[&item] = "(" + querySql(*item.query, outer, columns) + ")";
            source.columns = columns;
            source.known = !columns.empty();
            scope.sources.push_back(std::move(source));
            return;
        }
        case FromItem::Kind::Table: break;
        }
        // Checked before the name is looked up, so that a table of the same name in this database
        // is not read in its place.
        if (!item.externalDatabase.empty())
            throw TranslationError("it reads '" + item.name + "' from another database file ('"
                                   + item.externalDatabase + "'), which cannot be opened from here");
        ScopeSource source;
        source.name = item.alias.empty() ? item.name : item.alias;
        // Without a schema the source stays unknown, and reference() will then accept any column
        // name for it. With one, a table is looked for before a saved query, and a name that is
        // neither ends the translation.
        if (schema_) {
            if (auto tableColumns = schema_->tableColumns(item.name)) {
                // No columns: a table whose definition cannot be read; using it says why.
                source.known = !tableColumns->empty();
                source.columns = *tableColumns;
            } else if (const SavedQuery* saved = schema_->savedQuery(item.name)) {
                std::vector<SourceColumn> columns;
                inlined_[&item] = "(" + savedQuerySql(*saved, columns) + ")";
                source.known = !columns.empty();
                source.columns = columns;
            } else {
                throw TranslationError("there is no table or query named '" + item.name + "'");
            }
        }
        scope.sources.push_back(std::move(source));
    }

    std::string savedQuerySql(const SavedQuery& saved, std::vector<SourceColumn>& columns)
    {
        const std::string key = lower(saved.name);
        // Names still on the stack are queries whose translation has not finished, so meeting one
        // again means a circle. If a uses b and b uses a, the message shows "a -> b -> a". Without
        // this check the recursion would not end.
        if (std::find(stack_.begin(), stack_.end(), key) != stack_.end()) {
            std::string chain;
            for (const std::string& name : stack_)
                chain += name + " -> ";
            throw TranslationError("the queries use each other in a circle (" + chain + key + ")");
        }
        if (!isViewKind(saved.kind))
            throw TranslationError("it uses the query '" + saved.name + "', which is a "
                                   + queryKindName(saved.kind) + " query and is never run here");
        stack_.push_back(key);
        Statement statement;
        try {
            // Parser errors are thrown again with the saved query's name in front; otherwise the
            // reader would look for the mistake in the outer query.
            statement = parseStatement(saved.sql);
        } catch (const std::exception& failure) {
            throw TranslationError("the query '" + saved.name + "' it uses cannot be read: " + failure.what());
        }
        // The saved query is translated without an outer scope, so it cannot pick up names from
        // the query that uses it. The name is taken off the stack afterwards because using one
        // query twice side by side is no circle. After a throw it stays, which does no harm as the
        // whole run is given up.
        std::string sql = statementSql(statement, columns);
        stack_.pop_back();
        return sql;
    }

    std::string fromSql(const FromItem& item, const Scope& scope)
    {
        switch (item.kind) {
        case FromItem::Kind::Join:
            // The parentheses keep the nesting of joins as the query had it, which matters once
            // outer joins are mixed with others. The ON condition is written against the whole
            // scope, but no alias of the select list is visible yet.
            return "(" + fromSql(*item.left, scope) + " " + item.joinType + " JOIN " + fromSql(*item.right, scope)
                   + " ON " + emit(*item.on, scope).sql + ")";
        case FromItem::Kind::Subquery:
            return inlined_.at(&item) + (item.alias.empty() ? "" : " AS " + sqliteName(item.alias));
        case FromItem::Kind::Table: break;
        }
        const auto inlined = inlined_.find(&item);
        if (inlined != inlined_.end())
            return inlined->second + " AS " + sqliteName(item.alias.empty() ? item.name : item.alias);
        // A plain table keeps its own name unless it has an alias. Whichever is used must match
        // ScopeSource::name, since column references are qualified with that.
        return sqliteName(item.name) + (item.alias.empty() ? "" : " AS " + sqliteName(item.alias));
    }

    // The name Access gives a result column.
    std::string columnName(const SelectItem& item, int& unnamed)
    {
        if (!item.alias.empty())
            return item.alias;
        const Expr& expr = *item.expr;
        if (expr.kind == ExprKind::Reference)
            return expr.parts.back();
        // An aggregate over a single column is named after both: sum(Price) becomes SumOfPrice,
        // with the function spelled as in kFunctions whatever the query wrote.
        if (expr.kind == ExprKind::Call && !expr.star && expr.args.size() == 1
            && expr.args[0]->kind == ExprKind::Reference) {
            const FunctionInfo* info = findFunction(expr.text);
            if (info && info->form == FunctionForm::Aggregate)
                return std::string(info->access) + "Of" + expr.args[0]->parts.back();
        }
        // Numbered from 1000 in the order of the select list. Only columns that reach this line
        // count, so the first unnamed expression is Expr1000 even when named columns stand before
        // it.
        return "Expr" + std::to_string(1000 + unnamed++);
    }

    // The pieces of one SELECT, filled by buildCommon, selectItems and buildClauses in that order
    // and joined by assemble. Each clause is kept without its keyword, and an empty string means
    // the clause is left out.
    struct SelectParts {
        Scope scope;
        std::string from, where, groupBy, having;
        std::vector<std::string> items;   // "expr AS name"
    };

    void buildCommon(const Select& select, const Scope* outer, SelectParts& parts)
    {
        if (!select.into.empty())
            throw TranslationError("it is a make-table query (SELECT ... INTO " + select.into
                                   + "), which is never run here");
        // The order matters: sources must be in scope before any expression is written, and the
        // aliases are collected with their expressions, not their SQL, because they are translated
        // anew at every use.
        parts.scope.outer = outer;
        for (const auto& item : select.from)
            collectSources(*item, parts.scope, outer);
        for (const SelectItem& item : select.items)
            if (!item.alias.empty())
                parts.scope.aliases.emplace_back(item.alias, item.expr.get());
        for (std::size_t i = 0; i < select.from.size(); ++i)
            parts.from += (i ? ", " : "") + fromSql(*select.from[i], parts.scope);
    }

    // The clauses after the select list (emitted after it, so that parameters are met in the
    // order the text has them).
    void buildClauses(const Select& select, SelectParts& parts, bool crosstab = false)
    {
        parts.scope.visibleAliases = parts.scope.aliases.size();
        // Access's query designer files a criterion on a totals column (Avg(x) > 10) with
        // the row criteria; over groups it can only mean a condition on the groups.
        std::vector<const Expr*> rowCriteria, groupCriteria;
        if (select.where)
            splitCriteria(*select.where, rowCriteria, groupCriteria);
        // With no grouping and no aggregate in the select list there are no groups for such a
        // condition to test. A crosstab is let through.
        if (!groupCriteria.empty() && !crosstab && select.groupBy.empty() && !selectsAggregates(select))
            throw TranslationError("its WHERE clause uses the aggregate function " + aggregateIn(*groupCriteria[0])
                                   + "(), which needs a GROUP BY or a totals column to count over");
        // Joins criteria with AND. Two or more are wrapped in parentheses, so that the result can
        // itself be joined to a HAVING clause; no criteria give an empty string.
        auto conjunction = [&](const std::vector<const Expr*>& criteria) {
            std::string sql;
            for (const Expr* criterion : criteria)
                sql += (sql.empty() ? "" : " AND ") + emit(*criterion, parts.scope).sql;
            return criteria.size() > 1 ? "(" + sql + ")" : sql;
        };
        parts.where = conjunction(rowCriteria);
        for (std::size_t i = 0; i < select.groupBy.size(); ++i)
            parts.groupBy += (i ? ", " : "") + emit(*select.groupBy[i], parts.scope).sql;
        if (select.having)
            parts.having = emit(*select.having, parts.scope).sql;
        // Conditions moved out of WHERE are added to the query's own HAVING, which is put in
        // parentheses first so that an OR in it does not swallow them.
        if (!groupCriteria.empty())
            parts.having = parts.having.empty() ? conjunction(groupCriteria)
                                                : "(" + parts.having + ") AND " + conjunction(groupCriteria);
    }

    // The name of the first aggregate function in an expression (subqueries count on their
    // own), or empty.
    static std::string aggregateIn(const Expr& expr)
    {
        // Looks at the function itself and then through its arguments, so Round(Avg(x), 1) is
        // found too. Queries nested in the expression are not part of args and are not entered.
        if (expr.kind == ExprKind::Call) {
            const FunctionInfo* info = findFunction(expr.text);
            if (info && info->form == FunctionForm::Aggregate)
                return info->access;
        }
        for (const ExprPtr& arg : expr.args)
            if (std::string name = aggregateIn(*arg); !name.empty())
                return name;
        return {};
    }

    static bool selectsAggregates(const Select& select)
    {
        return std::any_of(select.items.begin(), select.items.end(),
                           [](const SelectItem& item) { return !aggregateIn(*item.expr).empty(); });
    }

    // The terms of a chain of ANDs, sorted into those on rows and those on groups.
    static void splitCriteria(const Expr& expr, std::vector<const Expr*>& rows, std::vector<const Expr*>& groups)
    {
        // Only ANDs are split: Region = 1 AND Avg(x) > 10 puts the first term into WHERE and the
        // second into HAVING. An OR with an aggregate on one side cannot be divided and goes to
        // the groups as a whole.
        if (expr.kind == ExprKind::Binary && expr.text == "AND") {
            splitCriteria(*expr.args[0], rows, groups);
            splitCriteria(*expr.args[1], rows, groups);
            return;
        }
        (aggregateIn(expr).empty() ? rows : groups).push_back(&expr);
    }

    // One result column of a select list: an expression, a column a * stands for, or a *
    // over sources whose columns are not known.
    struct OutputColumn {
        const SelectItem* item = nullptr;
        const ScopeSource* source = nullptr;  // set for a column of a *
        std::size_t column = 0;
        std::string name;
        std::string qualifier;                // the table part, for telling duplicates apart
        std::string rawStar;                  // a * passed on as written
    };

    // Settles the number and the names of the result columns before any SQL is written. Each * is
    // replaced by the columns it stands for where these are known, and names that occur more than
    // once are then qualified.
    std::vector<OutputColumn> outputColumns(const Select& select, const Scope& scope)
    {
        std::vector<OutputColumn> out;
        int unnamed = 0;
        for (const SelectItem& item : select.items) {
            const Expr& expr = *item.expr;
            if (expr.kind != ExprKind::Star) {
                OutputColumn column;
                column.item = &item;
                column.name = columnName(item, unnamed);
                if (item.alias.empty() && expr.kind == ExprKind::Reference && expr.parts.size() >= 2)
                    column.qualifier = expr.parts[expr.parts.size() - 2];
                out.push_back(std::move(column));
                continue;
            }
            std::vector<const ScopeSource*> sources;
            for (const ScopeSource& source : scope.sources)
                if (expr.parts.empty() || equalsIgnoreCase(source.name, expr.parts.back()))
                    sources.push_back(&source);
            if (!expr.parts.empty() && sources.empty())
                throw TranslationError("'" + expr.parts.back() + ".*' names no table of the query");
            const bool known =
                std::all_of(sources.begin(), sources.end(), [](const ScopeSource* source) { return source->known; });
            // One source with unknown columns is enough to pass the * on as written, because a
            // partial list would lose columns. The test for an empty list is needed as well:
            // all_of is true for no sources, as in a SELECT * without FROM.
            if (!known || sources.empty()) {
                OutputColumn column;
                column.rawStar = expr.parts.empty() ? "*" : sqliteName(sources[0]->name) + ".*";
                out.push_back(std::move(column));
                continue;
            }
            for (const ScopeSource* source : sources)
                for (std::size_t i = 0; i < source->columns.size(); ++i) {
                    OutputColumn column;
                    column.source = source;
                    column.column = i;
                    column.name = source->columns[i].name;
                    column.qualifier = source->name;
                    out.push_back(std::move(column));
                }
        }
        // Access tells columns of the same name apart by their tables: Table1.col1, Table2.col1.
        std::vector<std::string> names;
        // A copy of the names as they were before any renaming. Comparing with the columns
        // themselves would go wrong: after the first of two equal names became Table1.col1, the
        // second would look unique and stay unqualified.
        for (const OutputColumn& column : out)
            names.push_back(column.rawStar.empty() ? column.name : std::string());
        for (OutputColumn& column : out) {
            // An alias is the query's own choice and is not changed, though it still counts as a
            // duplicate for the others. Expressions and single-part names have no qualifier to
            // add.
            if (column.qualifier.empty() || (column.item && !column.item->alias.empty()))
                continue;
            const auto same = std::count_if(names.begin(), names.end(),
                                            [&](const std::string& other) { return equalsIgnoreCase(other, column.name); });
            if (same > 1)
                column.name = column.qualifier + "." + column.name;
        }
        return out;
    }

    // Writes the select list into parts.items and reports the name and type of each result column
    // in the same order. It has to run before buildClauses, because parameters are numbered as
    // they are met.
    void selectItems(const Select& select, SelectParts& parts, std::vector<SourceColumn>& columns)
    {
        std::size_t aliasIndex = 0;
        for (const OutputColumn& column : outputColumns(select, parts.scope)) {
            if (!column.rawStar.empty()) {
                parts.items.push_back(column.rawStar);
                for (const ScopeSource& source : parts.scope.sources)
                    columns.insert(columns.end(), source.columns.begin(), source.columns.end());
                continue;
            }
            if (column.source) {
                const SourceColumn& source = column.source->columns[column.column];
                // Written with table, column and result name, as in "T"."City" AS "City". The
                // qualifier keeps equal column names of two tables apart, and the AS gives the
                // result the name decided in outputColumns.
                parts.items.push_back(sqliteName(column.source->name) + "." + sqliteName(source.name) + " AS "
                                      + sqliteName(column.name));
                columns.push_back({column.name, source.type});
                continue;
            }
            // An item may use only the aliases that stand before it. In SELECT a AS x, x + 1 AS y
            // the count is 0 for the first item and 1 for the second, so y can use x but not
            // itself.
            parts.scope.visibleAliases = aliasIndex;
            const Emitted value = emit(*column.item->expr, parts.scope);
            if (!column.item->alias.empty())
                ++aliasIndex;
            parts.items.push_back(value.sql + " AS " + sqliteName(column.name));
            columns.push_back({column.name, value.type});
        }
        parts.scope.visibleAliases = parts.scope.aliases.size();
    }

    // Puts the pieces together in the order SQLite demands. The part from FROM to HAVING is kept
    // in body because TOP n PERCENT needs it a second time.
    std::string assemble(const Select& select, const SelectParts& parts, const std::string& orderBy)
    {
        std::string sql = "SELECT ";
        if (select.distinct == Select::Distinct::Distinct)
            sql += "DISTINCT ";
        // DISTINCTROW keeps whole records distinct; the rows of the tables read are that already.
        for (std::size_t i = 0; i < parts.items.size(); ++i)
            sql += (i ? ", " : "") + parts.items[i];
        std::string body;
        if (!parts.from.empty())
            body += " FROM " + parts.from;
        if (!parts.where.empty())
            body += " WHERE " + parts.where;
        if (!parts.groupBy.empty())
            body += " GROUP BY " + parts.groupBy;
        if (!parts.having.empty())
            body += " HAVING " + parts.having;
        sql += body;
        if (!orderBy.empty())
            sql += " ORDER BY " + orderBy;
        if (!select.top.empty()) {
            if (select.topPercent) {
                // The same rows again for counting. DISTINCT has to be repeated because it changes
                // their number; the ORDER BY is left out because it does not.
                std::string unsorted = "SELECT ";
                if (select.distinct == Select::Distinct::Distinct)
                    unsorted += "DISTINCT ";
                for (std::size_t i = 0; i < parts.items.size(); ++i)
                    unsorted += (i ? ", " : "") + parts.items[i];
                // Adding just under 100 before the division rounds a fraction of a row up. TOP 25
                // PERCENT of 10 rows gives (250 + 99.999999) / 100, cut to 3, while of 8 rows it
                // gives 299.999999 / 100 and so exactly 2.
                sql += " LIMIT (SELECT CAST((count(*) * " + select.top + " + 99.999999) / 100 AS INTEGER) FROM ("
                       + unsorted + body + "))";
            } else {
                sql += " LIMIT " + select.top;
            }
        }
        return sql;
    }

    std::string orderSql(const std::vector<OrderItem>& orderBy, const Scope& scope,
                         const std::vector<SourceColumn>& columns)
    {
        std::string sql;
        for (std::size_t i = 0; i < orderBy.size(); ++i) {
            const Expr& expr = *orderBy[i].expr;
            std::string term;
            if (expr.kind == ExprKind::Number) {
                // A number means a column position counted from 1. It is checked against the
                // columns collected so far, so these must be complete, including the headings of a
                // crosstab, before orderSql is called.
                const long position = std::strtol(expr.text.c_str(), nullptr, 10);
                if (position < 1 || std::size_t(position) > columns.size())
                    throw TranslationError("ORDER BY " + expr.text + " names no column of the query");
                term = expr.text;
            } else {
                term = emit(expr, scope).sql;
            }
            sql += (i ? ", " : "") + term + (orderBy[i].descending ? " DESC" : "");
        }
        return sql;
    }

    // The SELECT list is written first, then WHERE to HAVING, then the sort. The sort needs the
    // finished column list for its positions and the aliases that buildClauses has made visible.
    std::string selectSql(const Select& select, const Scope* outer, const std::vector<OrderItem>* orderBy,
                          std::vector<SourceColumn>& columns)
    {
        SelectParts parts;
        buildCommon(select, outer, parts);
        selectItems(select, parts, columns);
        buildClauses(select, parts);
        const std::string order = orderBy ? orderSql(*orderBy, parts.scope, columns) : std::string();
        return assemble(select, parts, order);
    }

    // TRANSFORM value SELECT rows ... GROUP BY rows PIVOT heading: the headings are read
    // first; each becomes a column whose aggregates see only the rows of that heading.
    std::string crosstabSql(const Statement& statement, std::vector<SourceColumn>& columns)
    {
        const Query& query = *statement.query;
        if (query.selects.size() != 1)
            throw TranslationError("the SELECT of a crosstab query cannot be a union");
        const Select& select = *query.selects[0];
        SelectParts parts;
        // There is no outer scope, since a crosstab is a whole statement and not a subquery of an
        // expression. The row headings and clauses are written while pivotFilter is still empty,
        // so a row total such as Sum(Amount) covers all headings.
        buildCommon(select, nullptr, parts);
        selectItems(select, parts, columns);
        buildClauses(select, parts, true);
        const std::string pivot = emit(*statement.pivot, parts.scope).sql;
        std::vector<PivotValue> headings;
        if (!statement.pivotIn.empty()) {
            for (const ExprPtr& value : statement.pivotIn) {
                const Emitted literal = emit(*value, parts.scope);
                // Headings listed after IN come in the order given, and no data is read for them.
                // A text or number is named by its bare content, so the heading 'Qtr 1' gives the
                // column Qtr 1 without quotes.
                headings.push_back({literal.sql, value->kind == ExprKind::String || value->kind == ExprKind::Number
                                                     ? value->text
                                                     : literal.sql});
            }
        } else {
            if (!schema_)
                throw TranslationError("a crosstab query needs its database to read its column headings");
            // The headings are the distinct pivot values of the rows that pass WHERE, in sorted
            // order. The result columns therefore depend on the data at the time of translation
            // and not at the time the SQL is run.
            std::string read = "SELECT DISTINCT " + pivot;
            if (!parts.from.empty())
                read += " FROM " + parts.from;
            if (!parts.where.empty())
                read += " WHERE " + parts.where;
            read += " ORDER BY 1";
            try {
                headings = schema_->pivotValues(read);
            } catch (const std::exception& failure) {
                throw TranslationError(std::string("its column headings cannot be read: ") + failure.what());
            }
        }
        for (const PivotValue& heading : headings) {
            // IS is used and not =, so that a NULL heading matches its rows. For the heading 1 of
            // Quarter, Sum(Amount) becomes sum("Amount") FILTER (WHERE ("Quarter") IS 1) AS "1"
            // when Amount is a Double. The value is written anew for each heading because the
            // filter is part of it.
            parts.scope.pivotFilter = "(" + pivot + ") IS " + heading.literal;
            const Emitted value = emit(*statement.transform, parts.scope);
            parts.items.push_back(value.sql + " AS " + sqliteName(heading.name));
            columns.push_back({heading.name, value.type});
        }
        // Cleared before the sort is written, or an aggregate in ORDER BY would see only the rows
        // of the last heading.
        parts.scope.pivotFilter.clear();
        std::string order = orderSql(query.orderBy, parts.scope, columns);
        // Without a sort of its own, the crosstab is ordered by its row headings, the GROUP BY
        // terms.
        if (order.empty())
            order = parts.groupBy;
        return assemble(select, parts, order);
    }

    // ---- expressions -----------------------------------------------------------------------

    static bool isTextual(SqlType type) { return type == SqlType::Text || type == SqlType::Date; }

    // The checks run from the least certain type down. Unknown on either side stays Unknown,
    // Double beats Currency, and Currency beats Integer, so a price times a count is still
    // Currency. What is left, a Boolean for instance, counts as Integer.
    static SqlType arithmeticType(SqlType a, SqlType b)
    {
        if (a == SqlType::Unknown || b == SqlType::Unknown)
            return SqlType::Unknown;
        if (a == SqlType::Double || b == SqlType::Double)
            return SqlType::Double;
        if (a == SqlType::Currency || b == SqlType::Currency)
            return SqlType::Currency;
        return SqlType::Integer;
    }

    // Translates one expression by calling itself for the parts. It may add parameters to the
    // shared list as it goes, so writing the same expression twice is harmless but the order of
    // first visits decides their numbers.
    Emitted emit(const Expr& expr, const Scope& scope)
    {
        switch (expr.kind) {
        case ExprKind::Number: {
            // A point or an exponent makes a number a Double: 12 is an Integer, 12.0 and 1e3 are
            // not.
            const bool whole = expr.text.find_first_of(".eE") == std::string::npos;
            return {expr.text, whole ? SqlType::Integer : SqlType::Double};
        }
        case ExprKind::String: return {quotedText(expr.text), SqlType::Text};
        case ExprKind::Date: return {quotedText(expr.text), SqlType::Date};
        case ExprKind::Null: return {"NULL", SqlType::Unknown};
        case ExprKind::Boolean: return {expr.text, SqlType::Boolean};
        case ExprKind::Reference: return reference(expr, scope);
        case ExprKind::Star:
            throw TranslationError("'*' stands only in the select list or in Count(*)");
        case ExprKind::Unary: {
            const Emitted operand = emit(*expr.args[0], scope);
            if (expr.text == "NOT")
                return {"(NOT " + operand.sql + ")", SqlType::Boolean};
            // The parentheses are needed here: for a double negation they give (-(-5)), while two
            // minus signs in a row would start a comment in SQL.
            return {"(" + expr.text + operand.sql + ")", operand.type};
        }
        case ExprKind::Binary: return binary(expr, scope);
        case ExprKind::Call: return call(expr, scope);
        case ExprKind::Between: {
            const std::string tested = emit(*expr.args[0], scope).sql;
            return {"(" + tested + (expr.negated ? " NOT" : "") + " BETWEEN " + emit(*expr.args[1], scope).sql
                        + " AND " + emit(*expr.args[2], scope).sql + ")",
                    SqlType::Boolean};
        }
        case ExprKind::In: {
            std::string sql = "(" + emit(*expr.args[0], scope).sql + (expr.negated ? " NOT IN (" : " IN (");
            if (expr.query) {
                std::vector<SourceColumn> ignored;
                // The subquery gets this scope as its outer one, so it may refer to columns of the
                // row being tested. Its own column list is of no use here.
                sql += querySql(*expr.query, &scope, ignored);
            } else {
                for (std::size_t i = 1; i < expr.args.size(); ++i)
                    sql += (i > 1 ? ", " : "") + emit(*expr.args[i], scope).sql;
            }
            return {sql + "))", SqlType::Boolean};
        }
        case ExprKind::IsNull:
            return {"(" + emit(*expr.args[0], scope).sql + (expr.negated ? " IS NOT NULL)" : " IS NULL)"),
                    SqlType::Boolean};
        case ExprKind::Like:
            return {std::string(expr.negated ? "(NOT " : "(") + "acc_like(" + emit(*expr.args[0], scope).sql + ", "
                        + emit(*expr.args[1], scope).sql + "))",
                    SqlType::Boolean};
        case ExprKind::Subquery: {
            std::vector<SourceColumn> columns;
            const std::string sql = "(" + querySql(*expr.query, &scope, columns) + ")";
            // Used as a value, a subquery has a type only when it returns exactly one column whose
            // type was found.
            return {sql, columns.size() == 1 ? columns[0].type : SqlType::Unknown};
        }
        case ExprKind::Exists: {
            std::vector<SourceColumn> ignored;
            return {"(EXISTS (" + querySql(*expr.query, &scope, ignored) + "))", SqlType::Boolean};
        }
        }
        return {"NULL", SqlType::Unknown};
    }

    Emitted binary(const Expr& expr, const Scope& scope)
    {
        // Both sides go into variables first, left before right, so parameters are numbered in
        // reading order and the types are known before the operator is chosen.
        const Emitted left = emit(*expr.args[0], scope);
        const Emitted right = emit(*expr.args[1], scope);
        const std::string& op = expr.text;
        auto function = [&](const char* name, SqlType type) {
            return Emitted{std::string(name) + "(" + left.sql + ", " + right.sql + ")", type};
        };
        // Operators whose Access meaning SQLite lacks become functions. Here SQLite's own & would
        // combine bits and not join text.
        if (op == "&")
            return function("acc_concat", SqlType::Text);
        if (op == "AND" || op == "OR")
            return {"(" + left.sql + " " + op + " " + right.sql + ")", SqlType::Boolean};
        if (op == "XOR")
            return function("acc_xor", SqlType::Boolean);
        if (op == "EQV")
            return function("acc_eqv", SqlType::Boolean);
        if (op == "IMP")
            return function("acc_imp", SqlType::Boolean);
        if (op == "MOD")
            return function("acc_mod", SqlType::Integer);
        if (op == "\\")
            return function("acc_intdiv", SqlType::Integer);
        if (op == "^")
            return function("acc_pow", SqlType::Double);
        // SQLite's / drops the fraction when both sides are integers, so 7 / 2 would be 3 there;
        // hence the function and the type Double.
        if (op == "/")
            return function("acc_div", SqlType::Double);
        if (op == "+") {
            // SQLite's + only adds numbers, so text and dates are handed to acc_plus. If either
            // side is a Date the result is taken as one. An Unknown side alone does not lead here:
            // the plain + is used for it.
            if (isTextual(left.type) || isTextual(right.type)) {
                const SqlType type = left.type == SqlType::Date || right.type == SqlType::Date ? SqlType::Date
                                                                                              : SqlType::Text;
                return function("acc_plus", type);
            }
            return {"(" + left.sql + " + " + right.sql + ")", arithmeticType(left.type, right.type)};
        }
        if (op == "-") {
            // The difference of two dates is a number, a Date minus something else is a Date, and
            // any other mix, such as Text minus Integer, counts as Double. Without a Date or Text
            // the plain operator below is used.
            if (left.type == SqlType::Date || right.type == SqlType::Date || left.type == SqlType::Text
                || right.type == SqlType::Text)
                return function("acc_minus", left.type == SqlType::Date && right.type == SqlType::Date
                                                 ? SqlType::Double
                                                 : (left.type == SqlType::Date ? SqlType::Date : SqlType::Double));
            return {"(" + left.sql + " - " + right.sql + ")", arithmeticType(left.type, right.type)};
        }
        if (op == "*")
            return {"(" + left.sql + " * " + right.sql + ")", arithmeticType(left.type, right.type)};
        // comparisons
        return {"(" + left.sql + " " + op + " " + right.sql + ")", SqlType::Boolean};
    }

    // Checks the name and the number of arguments before translating any of them, then branches by
    // FunctionForm. Names not in kFunctions, such as functions written in the database's own
    // modules, end the translation.
    Emitted call(const Expr& expr, const Scope& scope)
    {
        const FunctionInfo* info = findFunction(expr.text);
        if (!info)
            throw TranslationError("it calls '" + expr.text
                                   + "', which is not a function of Access SQL (a VBA function of the database "
                                     "cannot run here)");
        const int count = int(expr.args.size());
        if (expr.star && !equalsIgnoreCase(info->access, "Count"))
            throw TranslationError(std::string(info->access) + "(*) is not allowed; only Count(*)");
        // With a * there are no arguments to count, so Count(*) skips this test, which would
        // otherwise ask for one.
        if (!expr.star && (count < info->minArgs || count > info->maxArgs)) {
            const std::string needed = info->minArgs == info->maxArgs
                                           ? std::to_string(info->minArgs)
                                           : std::to_string(info->minArgs) + " to "
                                                 + (info->maxArgs == kAny ? std::string("any number of")
                                                                          : std::to_string(info->maxArgs));
            throw TranslationError(std::string(info->access) + "() takes " + needed + " argument"
                                   + (needed == "1" ? "" : "s") + ", not " + std::to_string(count));
        }
        std::vector<Emitted> args;
        for (const ExprPtr& arg : expr.args)
            args.push_back(emit(*arg, scope));
        const std::string name = info->access;
        if (info->form == FunctionForm::Special)
            return special(name, args);
        if (info->form == FunctionForm::Aggregate) {
            std::string sqlite = info->sqlite;
            // Unknown in the table means "as the argument": Max of a Date is a Date. Count and Avg
            // have fixed types of their own.
            SqlType type = info->type == SqlType::Unknown ? (args.empty() ? SqlType::Unknown : args[0].type)
                                                          : info->type;
            const bool currency = !args.empty() && args[0].type == SqlType::Currency;
            // Currency has its own aggregates. The choice follows the type found for the argument,
            // so one whose type is Unknown gets SQLite's sum or avg.
            if (name == "Sum")
                sqlite = currency ? "acc_sumcur" : "sum";
            if (name == "Avg" && currency) {
                sqlite = "acc_avgcur";
                type = SqlType::Currency;
            }
            std::string sql = sqlite + "(" + (expr.star ? std::string("*") : args[0].sql) + ")";
            // Set only while the value columns of a crosstab are written. A subquery starts with a
            // new Scope, whose filter is empty, so its aggregates are left alone.
            if (!scope.pivotFilter.empty())
                sql += " FILTER (WHERE " + scope.pivotFilter + ")";
            return {sql, type};
        }
        std::string sql = std::string(info->sqlite) + "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            sql += (i ? ", " : "") + args[i].sql;
        SqlType type = info->type;
        if (type == SqlType::Unknown)
            type = args.empty() ? SqlType::Unknown : args[0].type;
        // These functions take their type from the argument, but their result is a number even for
        // text. Left as Text, Int("12") + 1 would be sent to acc_plus.
        if ((name == "Int" || name == "Fix" || name == "Round" || name == "Abs") && type == SqlType::Text)
            type = SqlType::Double;
        return {sql + ")", type};
    }

    static Emitted special(const std::string& name, const std::vector<Emitted>& args)
    {
        if (name == "CVar")
            return args[0];
        if (name == "IsNull")
            return {"(" + args[0].sql + " IS NULL)", SqlType::Boolean};
        // A missing second argument is replaced by empty text. The type is that of the first
        // argument, even when the replacement has another.
        if (name == "Nz")
            return {"coalesce(" + args[0].sql + ", " + (args.size() > 1 ? args[1].sql : std::string("''")) + ")",
                    args[0].type};
        // When the two branches differ in type the result could be either, so it is Unknown.
        if (name == "IIf")
            return {"(CASE WHEN " + args[0].sql + " THEN " + args[1].sql + " ELSE " + args[2].sql + " END)",
                    args[1].type == args[2].type ? args[1].type : SqlType::Unknown};
        if (name == "Switch") {
            if (args.size() % 2)
                throw TranslationError("Switch() takes pairs of a condition and a value");
            // The pairs become WHEN and THEN in order, so the first true condition wins. There is
            // no ELSE: if none is true the result is NULL. The type is taken from the first value
            // alone.
            std::string sql = "(CASE";
            for (std::size_t i = 0; i < args.size(); i += 2)
                sql += " WHEN " + args[i].sql + " THEN " + args[i + 1].sql;
            return {sql + " END)", args[1].type};
        }
        // Choose(index, a, b, ...): the index loses its fraction.
        std::string sql = "(CASE acc_fix(" + args[0].sql + ")";
        // Values are numbered from 1, and args[0] is the index. Choose(2.7, "a", "b") gives CASE
        // acc_fix(2.7) WHEN 1 THEN 'a' WHEN 2 THEN 'b' END; an index with no value gives NULL.
        for (std::size_t i = 1; i < args.size(); ++i)
            sql += " WHEN " + std::to_string(i) + " THEN " + args[i].sql;
        return {sql + " END)", args[1].type};
    }

    // A name: a column of a source, an alias of the select list, or else a parameter.
    Emitted reference(const Expr& expr, const Scope& scope)
    {
        const std::vector<std::string>& parts = expr.parts;
        if (parts.size() == 1) {
            const std::string& name = parts[0];
            // Searches one level completely before going outwards, so an inner name hides an outer
            // one. Within a level, columns come before aliases: in SELECT Price * 2 AS Price,
            // Price + 1 AS b, the second item uses the column.
            for (const Scope* level = &scope; level; level = level->outer) {
                for (const ScopeSource& source : level->sources)
                    for (const SourceColumn& column : source.columns)
                        if (equalsIgnoreCase(column.name, name))
                            return {sqliteName(column.name), column.type};
                for (std::size_t i = 0; i < level->visibleAliases && i < level->aliases.size(); ++i)
                    if (equalsIgnoreCase(level->aliases[i].first, name)) {
                        if (std::find(expanding_.begin(), expanding_.end(), level->aliases[i].second)
                            != expanding_.end())
                            throw TranslationError("the alias '" + name + "' is defined by itself");
                        expanding_.push_back(level->aliases[i].second);
                        // An alias is replaced by its expression. The copy of the scope shows it
                        // only the aliases before it, so every step has fewer to choose from. For
                        // a * 2 AS b, b + 1 AS c, the b in c becomes (("a" * 2)).
                        Scope inner = *level;
                        inner.visibleAliases = i;
                        Emitted value = emit(*level->aliases[i].second, inner);
                        expanding_.pop_back();
                        value.sql = "(" + value.sql + ")";
                        return value;
                    }
                // A declared parameter ends the search here, before a source with unknown columns
                // could claim its name and before outer levels are tried. Known columns and
                // visible aliases of this level have already had their turn.
                if (isDeclared(parts))
                    break;
                // A source whose columns are unknown may have this one, so the name is passed on
                // as a column for SQLite to judge. A misspelled name is therefore not asked for as
                // a parameter when such a source is in scope.
                for (const ScopeSource& source : level->sources)
                    if (!source.known)
                        return {sqliteName(name), SqlType::Unknown};
            }
        } else if (parts.size() == 2) {
            for (const Scope* level = &scope; level; level = level->outer)
                for (const ScopeSource& source : level->sources) {
                    if (!equalsIgnoreCase(source.name, parts[0]))
                        continue;
                    // With a known source, a column it lacks does not stop the search: the loop
                    // goes on, and the name may end as a parameter. An unknown source takes any
                    // column name, unchecked.
                    if (!source.known)
                        return {sqliteName(source.name) + "." + sqliteName(parts[1]), SqlType::Unknown};
                    for (const SourceColumn& column : source.columns)
                        if (equalsIgnoreCase(column.name, parts[1]))
                            return {sqliteName(source.name) + "." + sqliteName(column.name), column.type};
                }
        }
        if (!schema_ && parts.size() <= 2 && !isDeclared(parts)) {
            // Without the database nothing is known of names: they are taken as columns.
            std::string sql;
            for (std::size_t i = 0; i < parts.size(); ++i)
                sql += (i ? "." : "") + sqliteName(parts[i]);
            return {sql, SqlType::Unknown};
        }
        SqlType type = SqlType::Unknown;
        // Access asks for a name it cannot resolve, and so does this: a single name is the prompt
        // itself, a longer one is shown as the query wrote it.
        const std::string prompt = parts.size() == 1 ? parts[0] : expr.written;
        const std::string sql = parameterRef(parts, prompt, type);
        return {sql, type};
    }

    // Only slots with a type count. Those that parameterRef adds for undeclared names have an
    // empty type, so one use of a name as a prompt does not turn later uses into parameters where
    // a column could be meant.
    bool isDeclared(const std::vector<std::string>& parts) const
    {
        std::vector<std::string> key;
        for (const std::string& part : parts)
            key.push_back(lower(part));
        for (const ParameterSlot& slot : parameters_)
            if (slot.key == key && !slot.parameter.type.empty())
                return true;
        return false;
    }

    const AccessSqlSchema* schema_;
    std::vector<ParameterSlot> parameters_;
    std::vector<std::string> stack_;
    // The alias expressions being expanded at the moment, innermost last. Pushed and popped around
    // emit in reference().
    std::vector<const Expr*> expanding_;
    std::map<const FromItem*, std::string> inlined_;
};

} // namespace

// Groups the column types of a database file by how expressions treat them. All whole numbers
// become Integer, and Numeric is handled as Double. Binary data and unsupported types are Unknown,
// which leaves them to SQLite's plain operators.
SqlType sqlTypeOfColumn(format::ColumnType type)
{
    using format::ColumnType;
    switch (type) {
    case ColumnType::Boolean: return SqlType::Boolean;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Complex:
    case ColumnType::BigInt: return SqlType::Integer;
    case ColumnType::Currency: return SqlType::Currency;
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::Numeric: return SqlType::Double;
    case ColumnType::Text:
    case ColumnType::Memo:
    case ColumnType::Guid: return SqlType::Text;
    case ColumnType::DateTime:
    case ColumnType::ExtDateTime: return SqlType::Date;
    case ColumnType::Binary:
    case ColumnType::Ole:
    case ColumnType::BigBinary:
    case ColumnType::Unsupported: return SqlType::Unknown;
    }
    return SqlType::Unknown;
}

// The schema may be null. Table names are then not checked, unresolved names are taken as columns,
// and a crosstab without a list of headings fails because there is nothing to read them from.
TranslatedSql accessSqlToSqlite(const std::string& accessSql, const AccessSqlSchema* schema)
{
    return Translator(schema).run(accessSql);
}

// Every name is quoted, so names with spaces or equal to an SQL keyword work unchanged. A double
// quote inside is doubled: a"b becomes "a""b".
std::string sqliteName(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += "\"\"";
        else
            out.push_back(c);
    }
    return out + "\"";
}

// The kinds that only return rows. Both translateSavedQuery and the use of one query inside
// another rely on this test to keep action queries from being run.
bool isViewKind(QueryKind kind)
{
    return kind == QueryKind::Select || kind == QueryKind::Union || kind == QueryKind::CrossTab;
}

const char* queryKindName(QueryKind kind)
{
    switch (kind) {
    case QueryKind::Select: return "select";
    case QueryKind::MakeTable: return "make-table";
    case QueryKind::Append: return "append";
    case QueryKind::Update: return "update";
    case QueryKind::Delete: return "delete";
    case QueryKind::CrossTab: return "crosstab";
    case QueryKind::DataDefinition: return "data-definition";
    case QueryKind::PassThrough: return "pass-through";
    case QueryKind::Union: return "union";
    case QueryKind::Unknown: return "unknown";
    }
    return "unknown";
}

TranslatedSql translateSavedQuery(const SavedQuery& query, const AccessSqlSchema* schema)
{
    // Comes before the general test, which would also refuse it, to give a reason that fits: the
    // SQL is meant for another server and is not read here at all.
    if (query.kind == QueryKind::PassThrough) {
        TranslatedSql result;
        result.problem = "it is a pass-through query, whose SQL only the database server it names can run";
        return result;
    }
    if (!isViewKind(query.kind)) {
        TranslatedSql result;
        // Two wordings come out of this: "it is a query of unknown kind, which is never run here"
        // and, for an append query, "it is an action query (append), which is never run here".
        result.problem = std::string("it is ") + (query.kind == QueryKind::Unknown ? "a query of unknown kind" : "an action query (")
                         + (query.kind == QueryKind::Unknown ? "" : std::string(queryKindName(query.kind)) + ")")
                         + ", which is never run here";
        return result;
    }
    Translator translator(schema);
    // The name has to be on the stack before run(). Otherwise a query using itself would be
    // translated once more inside itself before the circle was noticed.
    translator.enterQuery(query.name);
    return translator.run(query.sql);
}

} // namespace tamsel::jet
