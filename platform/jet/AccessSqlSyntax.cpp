/*
 * Reads Access SQL text into a tree of statements, queries, FROM items and expressions, without
 * looking up a name or running anything. tokenize splits the whole text first; Parser then walks
 * the tokens by recursive descent, with one shared position_ that only moves forward. Clauses are
 * read by query, select and joined, expressions by level, which descends from the loosest operator
 * to primary, and primary calls back into query for subqueries. parseStatement must hand Parser
 * the source text before statement runs, because compound names are cut out of it as written.
 * Syntax errors leave through fail as a SyntaxError, so a caller gets no partial tree.
 */
#include "platform/jet/AccessSqlSyntax.h"

#include "platform/jet/Text.h"

#include <cctype>
#include <cstdio>
#include <initializer_list>

namespace tamsel::jet::sql {

namespace {

// Any byte with the top bit set counts as a letter, so names in UTF-8 or another 8-bit encoding
// stay whole without being decoded. The cast matters because isalpha is undefined for negative
// char values.
bool isWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
bool isWordChar(char c) { return isWordStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Offsets are counted from 0 in the code and from 1 in the message. Being noreturn lets callers
// use it as the last statement of a switch case or of a branch that has no value to return.
[[noreturn]] void fail(const std::string& what, std::size_t offset)
{
    throw SyntaxError(what + " (at character " + std::to_string(offset + 1) + ")");
}

// #m/d/yyyy [h:mm[:ss] [AM|PM]]#, #yyyy-mm-dd [hh:mm:ss]# or #h:mm[:ss] [AM|PM]# as
// "YYYY-MM-DD HH:MM:SS"; empty when it is not a date.
std::string isoDate(const std::string& literal)
{
    // The time fields start at zero, so a date without a time comes out as midnight.
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    char meridiem[3] = {0, 0, 0};
    int consumed = 0;
    const char* text = literal.c_str();
    bool timeOnly = false;
    // sscanf does not count %n in its result, so 3 means all three numbers were read. A failed
    // attempt may still have stored some: "10:30" puts 10 into month and then into year, which is
    // why the last branch sets all three again.
    if (std::sscanf(text, " %d/%d/%d%n", &month, &day, &year, &consumed) == 3) {
    } else if (std::sscanf(text, " %d-%d-%d%n", &year, &month, &day, &consumed) == 3) {
    } else {
        timeOnly = true;
        // A time alone gets 1899-12-30, the day Access counts as zero, so #6:30 PM# becomes
        // "1899-12-30 18:30:00".
        year = 1899;
        month = 12;
        day = 30;
        consumed = 0;
    }
    const char* rest = text + consumed;
    int timeRead = 0;
    int timeConsumed = 0;
    // The time is optional after a date but required when no date was read. If only an hour is
    // found, rest does not move, and the check for leftover text below rejects the literal.
    timeRead = std::sscanf(rest, " %d:%d%n", &hour, &minute, &timeConsumed);
    if (timeRead == 2) {
        rest += timeConsumed;
        int secondsConsumed = 0;
        if (std::sscanf(rest, ":%d%n", &second, &secondsConsumed) == 1)
            rest += secondsConsumed;
        int meridiemConsumed = 0;
        // At most two letters are read, which with the closing zero fill meridiem exactly. Only
        // the first letter is used later, so "P" works like "PM".
        if (std::sscanf(rest, " %2[APMapm]%n", meridiem, &meridiemConsumed) == 1)
            rest += meridiemConsumed;
    } else if (timeOnly) {
        return {};
    }
    while (*rest == ' ')
        ++rest;
    // Anything left but blanks makes the whole literal invalid, so "1/2/2024 x" is refused instead
    // of being cut to its date.
    if (*rest)
        return {};
    const char m = char(std::toupper(static_cast<unsigned char>(meridiem[0])));
    // 12 is the special hour on both sides: 12 PM stays 12 and 12 AM becomes 0, while 1 PM to 11
    // PM move up by 12. An hour already above 12 is left alone, so 13:00 PM remains 13:00.
    if (m == 'P' && hour < 12)
        hour += 12;
    if (m == 'A' && hour == 12)
        hour = 0;
    // Two-digit years are split at 30: 29 becomes 2029 and 30 becomes 1930. This has to come
    // before the range check, which refuses years below 100.
    if (year < 100 && !timeOnly)
        year += year < 30 ? 2000 : 1900;
    // February has 29 days here; the separate leap test below refuses the 29th in other years, so
    // 2/29/2023 fails and 2/29/2024 passes.
    static const int daysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The order counts: month is checked before it is used as an index into daysIn.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysIn[month - 1]
        || (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
        return {};
    char out[80];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return out;
}

// A parser for one statement, used once: the tokens are made in the constructor and position_ is
// not reset. Each parsing method starts at the current token and leaves position_ just after what
// it consumed.
class Parser {
public:
    explicit Parser(const std::string& sql) : tokens_(tokenize(sql)) {}

    Statement statement()
    {
        Statement result;
        // Declarations come before any kind of statement, so they are kept even when an action
        // statement follows and the parse stops there.
        if (word("PARAMETERS")) {
            do {
                result.parameters.push_back(parameterDeclaration());
            } while (symbol(","));
            expectSymbol(";", "a ';' after the PARAMETERS declarations");
        }
        // Only the first word is looked at, and query stays empty. The text has already been
        // through tokenize, though, so an unclosed literal in an action statement still throws.
        if (peekWordIn({"UPDATE", "DELETE", "INSERT", "CREATE", "ALTER", "DROP"})) {
            result.action = upper(peek().text);
            return result;  // an action statement is named, never parsed for running
        }
        if (word("TRANSFORM")) {
            result.transform = expression();
            if (word("AS"))
                name("a name after AS");  // the value's columns are named by the headings
            result.query = query();
            expectWord("PIVOT", "PIVOT after the SELECT of a TRANSFORM");
            // Read below the comparison level on purpose: a full expression would take the IN that
            // follows as its own IN operator, and the list of fixed headings would be lost.
            result.pivot = level(kConcatenation);
            if (word("IN")) {
                expectSymbol("(", "'(' after PIVOT ... IN");
                do {
                    result.pivotIn.push_back(expression());
                } while (symbol(","));
                expectSymbol(")", "')' closing the PIVOT ... IN list");
            }
        } else {
            result.query = query();
        }
        // One closing semicolon is optional. Whatever stands after it, even a second semicolon, is
        // reported as more than one statement; without it, the leftover token itself is named.
        const bool ended = symbol(";");
        if (peek().kind != TokenKind::End)
            fail(ended || symbolAt(peek()) == ";" ? "more than one statement" : "unexpected '" + peek().text + "'",
                 peek().offset);
        return result;
    }

private:
    // Binding levels, loosest first.
    enum Level { kImp, kEqv, kXor, kOr, kAnd, kNot, kComparison, kConcatenation, kAdditive, kMod, kIntDivide,
                 kMultiplicative, kUnary, kPower };

    static std::string upper(std::string text)
    {
        for (char& c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
    static std::string symbolAt(const Token& token) { return token.kind == TokenKind::Symbol ? token.text : ""; }

    // Looking past the end gives the End token again, so lookahead needs no bounds check. This
    // relies on tokenize putting an End token last, which also means the vector is not empty.
    const Token& peek(std::size_t ahead = 0) const
    {
        const std::size_t at = std::min(position_ + ahead, tokens_.size() - 1);
        return tokens_[at];
    }
    // The reference points into tokens_, which does not change after construction, so it stays
    // valid while later tokens are taken.
    const Token& take() { return tokens_[std::min(position_++, tokens_.size() - 1)]; }

    // Only unquoted words match, so a bracketed [Select] is not mistaken for the keyword.
    bool peekWord(const char* keyword, std::size_t ahead = 0) const
    {
        const Token& token = peek(ahead);
        return token.kind == TokenKind::Word && equalsIgnoreCase(token.text, keyword);
    }
    bool peekWordIn(std::initializer_list<const char*> keywords) const
    {
        for (const char* keyword : keywords)
            if (peekWord(keyword))
                return true;
        return false;
    }
    // Consumes the keyword only when it matches. Callers use this both to choose a branch and,
    // ignoring the result, to skip an optional word such as ASC or OUTER.
    bool word(const char* keyword)
    {
        if (!peekWord(keyword))
            return false;
        ++position_;
        return true;
    }
    bool symbol(const char* text)
    {
        if (peek().kind != TokenKind::Symbol || peek().text != text)
            return false;
        ++position_;
        return true;
    }
    void expectWord(const char* keyword, const char* what)
    {
        if (!word(keyword))
            fail("expected " + std::string(what), peek().offset);
    }
    void expectSymbol(const char* text, const char* what)
    {
        if (!symbol(text))
            fail("expected " + std::string(what), peek().offset);
    }

    // These words cannot be a bare name or an alias without AS. That is what ends a FROM item: in
    // "a LEFT JOIN b", LEFT would otherwise be taken as the alias of a. A new clause keyword that
    // may follow a table or an alias has to be added here.
    static bool isReserved(const std::string& text)
    {
        static const char* const reserved[] = {
            "SELECT", "FROM",  "WHERE", "GROUP",    "BY",          "HAVING", "ORDER", "UNION",     "ALL",
            "PIVOT",  "IN",    "AS",    "ON",       "INNER",       "LEFT",   "RIGHT", "OUTER",     "JOIN",
            "AND",    "OR",    "NOT",   "XOR",      "EQV",         "IMP",    "MOD",   "LIKE",      "IS",
            "BETWEEN", "NULL", "DISTINCT", "DISTINCTROW", "TOP", "PERCENT", "INTO",  "TRANSFORM", "PARAMETERS",
            "ASC",    "DESC",  "WITH",  "EXISTS"};
        for (const char* word : reserved)
            if (equalsIgnoreCase(text, word))
                return true;
        return false;
    }

    // A name: [bracketed] or a word that is not a keyword.
    bool peekName(std::size_t ahead = 0) const
    {
        const Token& token = peek(ahead);
        return token.kind == TokenKind::Name || (token.kind == TokenKind::Word && !isReserved(token.text));
    }
    std::string name(const char* what)
    {
        if (!peekName())
            fail("expected " + std::string(what), peek().offset);
        return take().text;
    }

    // Reads a name, a type word and an optional size, as in "[Forms]![F]![C] Text (255)". A single
    // name is stored without its brackets; a compound one is stored as it stands in the source,
    // brackets and separators included. The size is one token and is dropped.
    ParameterDeclaration parameterDeclaration()
    {
        ParameterDeclaration declaration;
        const std::size_t start = peek().offset;
        declaration.parts.push_back(name("a parameter's name"));
        while (symbol("!") || symbol("."))
            declaration.parts.push_back(name("a parameter's name"));
        declaration.name = declaration.parts.size() == 1 ? declaration.parts[0] : written(start);
        if (peek().kind != TokenKind::Word)
            fail("expected the type of parameter '" + declaration.name + "'", peek().offset);
        declaration.type = upper(take().text);
        if (symbol("(")) {
            take();
            expectSymbol(")", "')' after a parameter's size");
        }
        return declaration;
    }

    // The SQL text from start to the end of the last token taken.
    std::string written(std::size_t start) const
    {
        // Tokens' texts are unquoted; the source keeps the reference as written.
        const std::size_t end = ends_[position_ - 1];
        return source_.substr(start, end - start);
    }

public:
    // Must get the same text the constructor got, and must run before statement. Token texts have
    // lost their quotes and brackets, so a token's end is found from where the next one begins,
    // minus blanks. In "[A B] = 1" the next token starts at 6, and trimming gives 5, the end of
    // "[A B]".
    void setSource(const std::string& sql)
    {
        source_ = sql;
        ends_.clear();
        for (std::size_t i = 0; i < tokens_.size(); ++i)
            ends_.push_back(i + 1 < tokens_.size() ? tokens_[i + 1].offset : sql.size());
        // Trim the blanks between a token and the next.
        for (std::size_t i = 0; i < tokens_.size(); ++i)
            while (ends_[i] > tokens_[i].offset && std::isspace(static_cast<unsigned char>(sql[ends_[i] - 1])))
                --ends_[i];
    }

private:
    // Reads SELECTs joined by UNION, then one ORDER BY that belongs to the whole union, since
    // select does not read ORDER BY itself. unionAll[i] tells how selects[i] and selects[i + 1]
    // are joined, so it has one entry fewer than selects.
    std::shared_ptr<Query> query()
    {
        auto result = std::make_shared<Query>();
        result->selects.push_back(select());
        while (word("UNION")) {
            result->unionAll.push_back(word("ALL"));
            result->selects.push_back(select());
        }
        if (word("ORDER")) {
            expectWord("BY", "BY after ORDER");
            do {
                OrderItem item;
                item.expr = expression();
                if (word("DESC"))
                    item.descending = true;
                else
                    word("ASC");
                result->orderBy.push_back(std::move(item));
            } while (symbol(","));
        }
        return result;
    }

    std::unique_ptr<Select> select()
    {
        auto result = std::make_unique<Select>();
        // Two tokens are checked before anything is consumed. The part becomes SELECT * FROM
        // (...), which lets the inner query keep its own ORDER BY and its own unions.
        if (peek().kind == TokenKind::Symbol && peek().text == "(" && peekWord("SELECT", 1)) {
            // (SELECT ...) as one part of a union: kept as a subquery of its own.
            take();
            auto inner = query();
            expectSymbol(")", "')' closing a SELECT");
            SelectItem all;
            all.expr = std::make_unique<Expr>();
            all.expr->kind = ExprKind::Star;
            result->items.push_back(std::move(all));
            auto from = std::make_unique<FromItem>();
            from->kind = FromItem::Kind::Subquery;
            from->query = std::move(inner);
            result->from.push_back(std::move(from));
            return result;
        }
        // TABLE t is turned into SELECT * FROM t, so users of the tree need no separate case for
        // it.
        if (word("TABLE")) {
            SelectItem all;
            all.expr = std::make_unique<Expr>();
            all.expr->kind = ExprKind::Star;
            result->items.push_back(std::move(all));
            auto from = std::make_unique<FromItem>();
            from->name = name("a table's name after TABLE");
            result->from.push_back(std::move(from));
            return result;
        }
        expectWord("SELECT", "SELECT");
        if (word("DISTINCT"))
            result->distinct = Select::Distinct::Distinct;
        else if (word("DISTINCTROW"))
            result->distinct = Select::Distinct::DistinctRow;
        else
            word("ALL");
        // The count is kept as the text of the literal; an expression or a parameter is not
        // accepted here.
        if (word("TOP")) {
            if (peek().kind != TokenKind::Number)
                fail("TOP is not followed by a number", peek().offset);
            result->top = take().text;
            result->topPercent = word("PERCENT");
        }
        do {
            SelectItem item;
            item.expr = expression();
            // An alias in the select list needs AS, unlike one in FROM. In "SELECT a b" the b is
            // left over and ends up as an unexpected token.
            if (word("AS"))
                item.alias = name("a name after AS");
            result->items.push_back(std::move(item));
        } while (symbol(","));
        // A make-table query is parsed like any other SELECT, and only a filled into tells it
        // apart. The database named by IN is skipped.
        if (word("INTO")) {
            result->into = name("a table's name after INTO");
            if (word("IN"))
                take();
        }
        // FROM is optional, so SELECT 1 gives an empty from list. Entries separated by commas stay
        // separate items, while joins are folded into one.
        if (word("FROM")) {
            do {
                result->from.push_back(joined());
            } while (symbol(","));
        }
        if (word("WHERE"))
            result->where = expression();
        if (word("GROUP")) {
            expectWord("BY", "BY after GROUP");
            do {
                result->groupBy.push_back(expression());
            } while (symbol(","));
        }
        if (word("HAVING"))
            result->having = expression();
        if (word("WITH")) {
            // WITH OWNERACCESS OPTION: about permissions, nothing to run.
            take();
            take();
        }
        return result;
    }

    // Builds joins leaning to the left: a JOIN b ON x JOIN c ON y becomes (a JOIN b) JOIN c. The
    // right side is a single primary, so a join nested there must be in parentheses.
    std::unique_ptr<FromItem> joined()
    {
        std::unique_ptr<FromItem> left = fromPrimary();
        for (;;) {
            std::string type;
            if (word("INNER"))
                type = "INNER";
            else if (word("LEFT"))
                type = "LEFT";
            else if (word("RIGHT"))
                type = "RIGHT";
            else if (peekWord("JOIN"))
                type = "INNER";
            else
                break;
            if (type != "INNER")
                word("OUTER");
            expectWord("JOIN", "JOIN");
            auto join = std::make_unique<FromItem>();
            join->kind = FromItem::Kind::Join;
            join->joinType = type;
            join->left = std::move(left);
            join->right = fromPrimary();
            expectWord("ON", "ON after a JOIN");
            join->on = expression();
            left = std::move(join);
        }
        return left;
    }

    // Reads a table, a subquery or a join in parentheses, each with an optional alias. The
    // parentheses around a join leave no node of their own; the shape of the tree holds the
    // grouping.
    std::unique_ptr<FromItem> fromPrimary()
    {
        std::unique_ptr<FromItem> item;
        if (symbol("(")) {
            if (peekWord("SELECT")) {
                item = std::make_unique<FromItem>();
                item->kind = FromItem::Kind::Subquery;
                item->query = query();
            } else {
                item = joined();
            }
            expectSymbol(")", "')' in FROM");
        } else {
            item = std::make_unique<FromItem>();
            item->name = name("a table's name");
            if (symbol(".") || symbol("!"))
                item->name = name("a table's name");  // owner.table: the owner means nothing here
            if (word("IN")) {
                if (peek().kind != TokenKind::String)
                    fail("expected a file name after IN", peek().offset);
                item->externalDatabase = take().text;
                if (peek().kind == TokenKind::String)
                    take();  // the connect string ("[;database=...]")
            }
        }
        // The alias may come without AS. This works only because peekName refuses reserved words,
        // so WHERE, ON or the next JOIN is left for the caller.
        if (word("AS"))
            item->alias = name("a name after AS");
        else if (peekName())
            item->alias = take().text;
        return item;
    }

    ExprPtr expression() { return level(kImp); }

    static ExprPtr make(ExprKind kind, std::string text = {})
    {
        auto expr = std::make_unique<Expr>();
        expr->kind = kind;
        expr->text = std::move(text);
        return expr;
    }
    static ExprPtr binary(std::string op, ExprPtr left, ExprPtr right)
    {
        auto expr = make(ExprKind::Binary, std::move(op));
        expr->args.push_back(std::move(left));
        expr->args.push_back(std::move(right));
        return expr;
    }

    // Parses an expression binding at least as tightly as `at`.
    ExprPtr level(int at)
    {
        switch (at) {
        case kImp:
        case kEqv:
        case kXor:
        case kOr:
        case kAnd: {
            static const char* const words[] = {"IMP", "EQV", "XOR", "OR", "AND"};
            // Each side is read one level tighter and the loop folds to the left, so a OR b AND c
            // becomes a OR (b AND c), and a OR b OR c becomes (a OR b) OR c.
            ExprPtr left = level(at + 1);
            while (word(words[at]))
                left = binary(words[at], std::move(left), level(at + 1));
            return left;
        }
        case kNot:
            // NOT binds looser than comparisons and tighter than AND: NOT a = 1 AND b is (NOT (a =
            // 1)) AND b. Calling the same level again allows NOT NOT a.
            if (word("NOT")) {
                auto expr = make(ExprKind::Unary, "NOT");
                expr->args.push_back(level(kNot));
                return expr;
            }
            return level(kComparison);
        case kComparison: return comparison();
        case kConcatenation: {
            ExprPtr left = level(kAdditive);
            while (symbol("&"))
                left = binary("&", std::move(left), level(kAdditive));
            return left;
        }
        case kAdditive: {
            ExprPtr left = level(kMod);
            for (;;) {
                if (symbol("+"))
                    left = binary("+", std::move(left), level(kMod));
                else if (symbol("-"))
                    left = binary("-", std::move(left), level(kMod));
                else
                    return left;
            }
        }
        case kMod: {
            ExprPtr left = level(kIntDivide);
            while (word("MOD"))
                left = binary("MOD", std::move(left), level(kIntDivide));
            return left;
        }
        case kIntDivide: {
            ExprPtr left = level(kMultiplicative);
            while (symbol("\\"))
                left = binary("\\", std::move(left), level(kMultiplicative));
            return left;
        }
        case kMultiplicative: {
            ExprPtr left = level(kUnary);
            for (;;) {
                if (symbol("*"))
                    left = binary("*", std::move(left), level(kUnary));
                else if (symbol("/"))
                    left = binary("/", std::move(left), level(kUnary));
                else
                    return left;
            }
        }
        case kUnary:
            // A sign is looser than the power operator, so -2^2 is -(2^2), which is -4. symbol has
            // already moved on, so the sign is the token before position_.
            if (symbol("-") || symbol("+")) {
                auto expr = make(ExprKind::Unary, tokens_[position_ - 1].text);
                expr->args.push_back(level(kUnary));
                return expr;
            }
            return level(kPower);
        case kPower: {
            ExprPtr left = primary();
            // Repeated powers group from the left: 2^3^2 is (2^3)^2, which is 64, not 2^9. A
            // signed exponent takes just one primary, so 2^-1^2 is (2^-1)^2.
            while (symbol("^")) {
                // The exponent may carry its own sign: 2^-1.
                ExprPtr right;
                if (symbol("-") || symbol("+")) {
                    right = make(ExprKind::Unary, tokens_[position_ - 1].text);
                    right->args.push_back(primary());
                } else {
                    right = primary();
                }
                left = binary("^", std::move(left), std::move(right));
            }
            return left;
        }
        default: return primary();
        }
    }

    // Operands are read at the concatenation level, so AND and OR are left to the outer levels.
    // The loop lets tests follow each other from the left: a = b = c is (a = b) = c.
    ExprPtr comparison()
    {
        ExprPtr left = level(kConcatenation);
        for (;;) {
            const Token& token = peek();
            if (token.kind == TokenKind::Symbol
                && (token.text == "=" || token.text == "<" || token.text == ">" || token.text == "<="
                    || token.text == ">=" || token.text == "<>")) {
                std::string op = take().text;
                left = binary(op, std::move(left), level(kConcatenation));
                continue;
            }
            bool negated = false;
            // NOT is consumed only when the word after it shows that it belongs to this operator,
            // so one of the three branches below is certain to follow. Any other NOT stays in
            // place and the expression ends before it.
            if (peekWord("NOT") && (peekWord("LIKE", 1) || peekWord("BETWEEN", 1) || peekWord("IN", 1))) {
                take();
                negated = true;
            }
            if (word("LIKE")) {
                auto expr = make(ExprKind::Like);
                expr->negated = negated;
                expr->args.push_back(std::move(left));
                expr->args.push_back(level(kConcatenation));
                left = std::move(expr);
            } else if (word("BETWEEN")) {
                // The arguments are the value, the lower and the upper bound, in that order. The
                // bounds are read below AND, so in x BETWEEN 1 AND 5 AND y the first AND separates
                // the bounds and the second joins y at the outer level.
                auto expr = make(ExprKind::Between);
                expr->negated = negated;
                expr->args.push_back(std::move(left));
                expr->args.push_back(level(kConcatenation));
                expectWord("AND", "AND in BETWEEN ... AND ...");
                expr->args.push_back(level(kConcatenation));
                left = std::move(expr);
            } else if (word("IN")) {
                // args[0] is the tested value. List entries follow it, while a subquery goes into
                // query and leaves args with that one entry. An empty list fails, because at least
                // one expression is expected.
                auto expr = make(ExprKind::In);
                expr->negated = negated;
                expr->args.push_back(std::move(left));
                expectSymbol("(", "'(' after IN");
                if (peekWord("SELECT")) {
                    expr->query = query();
                } else {
                    do {
                        expr->args.push_back(expression());
                    } while (symbol(","));
                }
                expectSymbol(")", "')' closing the IN list");
                left = std::move(expr);
            } else if (word("IS")) {
                auto expr = make(ExprKind::IsNull);
                expr->negated = word("NOT");
                expectWord("NULL", "NULL after IS");
                expr->args.push_back(std::move(left));
                left = std::move(expr);
            } else {
                return left;
            }
        }
    }

    // Reads one operand: a literal, something in parentheses, a constant, a call or a reference.
    // token keeps naming the first token of the operand even after more have been taken, so errors
    // can point at its start.
    ExprPtr primary()
    {
        const Token& token = peek();
        switch (token.kind) {
        case TokenKind::Number: return make(ExprKind::Number, take().text);
        case TokenKind::String: return make(ExprKind::String, take().text);
        case TokenKind::Date: {
            const Token& date = take();
            // tokenize accepts anything between two # signs; this is where the content is checked.
            // An empty result means it was not a date.
            const std::string iso = isoDate(date.text);
            if (iso.empty())
                fail("the date #" + date.text + "# is not understood", date.offset);
            return make(ExprKind::Date, iso);
        }
        case TokenKind::Symbol:
            if (token.text == "(") {
                take();
                if (peekWord("SELECT")) {
                    auto expr = make(ExprKind::Subquery);
                    expr->query = query();
                    expectSymbol(")", "')' closing a subquery");
                    return expr;
                }
                // No node is made for the parentheses; the grouping survives as the shape of the
                // tree.
                ExprPtr inner = expression();
                expectSymbol(")", "')'");
                return inner;
            }
            if (token.text == "*") {
                take();
                return make(ExprKind::Star);
            }
            fail("unexpected '" + token.text + "'", token.offset);
        case TokenKind::End: fail("the statement ends too early", token.offset);
        case TokenKind::Word:
        case TokenKind::Name: break;
        }
        if (token.kind == TokenKind::Word) {
            if (word("NULL"))
                return make(ExprKind::Null);
            // These words are constants only when no . or ! follows, so Yes.Total can still refer
            // to a table. A bracketed [Yes] is a Name token and does not reach this test.
            if (peekWord("TRUE") || peekWord("YES") || peekWord("ON")) {
                if (!(peek(1).kind == TokenKind::Symbol && (peek(1).text == "." || peek(1).text == "!"))) {
                    take();
                    return make(ExprKind::Boolean, "1");
                }
            }
            if (peekWord("FALSE") || peekWord("NO") || peekWord("OFF")) {
                if (!(peek(1).kind == TokenKind::Symbol && (peek(1).text == "." || peek(1).text == "!"))) {
                    take();
                    return make(ExprKind::Boolean, "0");
                }
            }
            if (word("EXISTS")) {
                expectSymbol("(", "'(' after EXISTS");
                auto expr = make(ExprKind::Exists);
                expr->query = query();
                expectSymbol(")", "')' closing EXISTS");
                return expr;
            }
            // Only a bare word directly before "(" makes a call, blanks between them aside; a
            // bracketed name does not.
            const bool isCall = peek(1).kind == TokenKind::Symbol && peek(1).text == "(";
            // Left(, Right( and Asc( are functions; the words are keywords elsewhere.
            if (isReserved(token.text) && !(isCall && (peekWord("LEFT") || peekWord("RIGHT") || peekWord("ASC"))))
                fail("unexpected " + upper(token.text), token.offset);
            if (isCall) {
                auto call = make(ExprKind::Call, take().text);
                take();
                if (symbol(")"))
                    return call;
                // Count(*) is marked with star and has no arguments. Both tokens are checked
                // first, so that a lone * is handled as an ordinary argument.
                if (peek().kind == TokenKind::Symbol && peek().text == "*"
                    && peek(1).kind == TokenKind::Symbol && peek(1).text == ")") {
                    take();
                    take();
                    call->star = true;
                    return call;
                }
                if (word("DISTINCT"))
                    fail("Access SQL has no DISTINCT inside " + call->text + "()", token.offset);
                do {
                    call->args.push_back(expression());
                } while (symbol(","));
                expectSymbol(")", "')' closing the arguments of a function");
                return call;
            }
        }
        // A reference: name { (. | !) name } [.*]
        const std::size_t start = token.offset;
        auto reference = make(ExprKind::Reference);
        reference->parts.push_back(take().text);
        // After a separator any word is accepted, reserved or not, so t.Order needs no brackets;
        // only the first word was checked. A separator with no name after it is left unread, and
        // the caller then reports it.
        for (;;) {
            if (peek().kind == TokenKind::Symbol && (peek().text == "." || peek().text == "!")) {
                if (peek().text == "." && peek(1).kind == TokenKind::Symbol && peek(1).text == "*") {
                    take();
                    take();
                    // For t.* the parts hold the qualifier, here t, while a plain * has no parts.
                    // written is not set in this case.
                    reference->kind = ExprKind::Star;
                    return reference;
                }
                if (peek(1).kind == TokenKind::Name || peek(1).kind == TokenKind::Word) {
                    take();
                    reference->parts.push_back(take().text);
                    continue;
                }
            }
            break;
        }
        reference->written = written(start);
        return reference;
    }

    std::vector<Token> tokens_;
    std::size_t position_ = 0;
    std::string source_;
    std::vector<std::size_t> ends_;
};

} // namespace

// Splits the text into tokens whose offsets point into sql, for messages and for cutting out names
// as written. Strings, names and dates lose their delimiters, so their kind is what tells them
// from words. It fails at the first character it cannot place.
std::vector<Token> tokenize(const std::string& sql)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        const std::size_t start = i;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '"' || c == '\'') {
            std::string content;
            ++i;
            bool closed = false;
            while (i < sql.size()) {
                if (sql[i] == c) {
                    // A doubled quote stands for one quote inside the literal: 'it''s' gives it's.
                    // The other kind of quote is an ordinary character there.
                    if (i + 1 < sql.size() && sql[i + 1] == c) {
                        content.push_back(c);
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                content.push_back(sql[i++]);
            }
            if (!closed)
                fail("a text literal is not closed", start);
            tokens.push_back({TokenKind::String, std::move(content), start});
        } else if (c == '[') {
            // The name ends at the first closing bracket, as there is no way to escape one. Blanks
            // and keywords inside are kept as part of the name.
            const std::size_t end = sql.find(']', i);
            if (end == std::string::npos)
                fail("a bracketed name is not closed", start);
            tokens.push_back({TokenKind::Name, sql.substr(i + 1, end - i - 1), start});
            i = end + 1;
        } else if (c == '#') {
            const std::size_t end = sql.find('#', i + 1);
            if (end == std::string::npos)
                fail("a date literal is not closed", start);
            tokens.push_back({TokenKind::Date, sql.substr(i + 1, end - i - 1), start});
            i = end + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c))
                   || (c == '.' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            // Takes digits, an optional fraction and an optional exponent, so 1. and .5 are both
            // numbers. A sign in front is a token of its own, handled as a unary operator.
            while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i])))
                ++i;
            if (i < sql.size() && sql[i] == '.') {
                ++i;
                while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i])))
                    ++i;
            }
            if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
                std::size_t k = i + 1;
                if (k < sql.size() && (sql[k] == '+' || sql[k] == '-'))
                    ++k;
                // The exponent is taken only when a digit follows the e and its sign. In "1e" or
                // "1e+" i stays on the e, and the check below reports a number running into a
                // name.
                if (k < sql.size() && std::isdigit(static_cast<unsigned char>(sql[k]))) {
                    i = k;
                    while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i])))
                        ++i;
                }
            }
            if (i < sql.size() && isWordStart(sql[i]))
                fail("a number runs into a name", start);
            tokens.push_back({TokenKind::Number, sql.substr(start, i - start), start});
        } else if (isWordStart(c)) {
            while (i < sql.size() && isWordChar(sql[i]))
                ++i;
            tokens.push_back({TokenKind::Word, sql.substr(start, i - start), start});
        } else {
            std::string op(1, c);
            // Two-character comparisons are tried first; otherwise <= would become < and =, and
            // comparison would find no operand between them.
            if (i + 1 < sql.size()) {
                const std::string two = sql.substr(i, 2);
                if (two == "<=" || two == ">=" || two == "<>")
                    op = two;
            }
            static const std::string allowed = "(),.;!*/\\+-&^=<>";
            // Bytes above ASCII were already taken as words, so the character put in this message
            // is a single ASCII one.
            if (op.size() == 1 && allowed.find(c) == std::string::npos)
                fail(std::string("the character '") + c + "' has no meaning here", start);
            tokens.push_back({TokenKind::Symbol, op, start});
            i += op.size();
        }
    }
    // The End token lets peek stop without bounds checks, and its offset places an error at the
    // end just after the last character.
    tokens.push_back({TokenKind::End, "", sql.size()});
    return tokens;
}

// The order is fixed: the constructor makes the tokens, setSource works out their ends, and only
// then can statement cut out names as written. A SyntaxError from any of these steps passes
// through to the caller.
Statement parseStatement(const std::string& sql)
{
    Parser parser(sql);
    parser.setSource(sql);
    return parser.statement();
}

} // namespace tamsel::jet::sql
