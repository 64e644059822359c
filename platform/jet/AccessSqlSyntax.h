#pragma once
// The grammar of Access SQL: tokens, expressions with Access's operator precedence, and
// statements (SELECT with its clauses, UNION, TRANSFORM ... PIVOT, PARAMETERS). The parser
// builds a tree; AccessSql.cpp turns the tree into SQLite SQL.
//
// Operator precedence, loosest first: Imp, Eqv, Xor, Or, And, Not, comparisons (= <> < > <=
// >= Like Is Between In), &, + -, Mod, \, * /, unary -, ^.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tamsel::jet::sql {

// A fault of the SQL text; what() says what and where.
class SyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TokenKind { Word, Name, String, Date, Number, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;                 // strings, dates and [names]: the content
    std::size_t offset = 0;           // where it starts in the SQL text
};

std::vector<Token> tokenize(const std::string& sql);

struct Query;

enum class ExprKind {
    Number,
    String,
    Date,        // text: "YYYY-MM-DD HH:MM:SS"
    Null,
    Boolean,     // text: "1" or "0"
    Reference,   // parts: [T].[F], T!F, [Forms]![F]![C]
    Star,        // parts: the source ("T" of T.*), empty for *
    Unary,       // text: "-", "+", "NOT"
    Binary,      // text: the operator in upper case ("+", "&", "MOD", "AND", "<=", ...)
    Call,        // text: the function's name; star: Count(*)
    Between,     // args: tested, low, high
    In,          // args: tested, then the list; or query
    IsNull,
    Like,        // args: tested, pattern
    Subquery,    // query
    Exists,      // query
};

struct Expr {
    ExprKind kind = ExprKind::Null;
    std::string text;
    std::vector<std::string> parts;
    std::string written;              // a reference as written in the SQL (a parameter's prompt)
    std::vector<std::unique_ptr<Expr>> args;
    std::shared_ptr<Query> query;
    bool negated = false;             // Not Between, Not In, Is Not Null, Not Like
    bool star = false;
};
using ExprPtr = std::unique_ptr<Expr>;

struct SelectItem {
    ExprPtr expr;
    std::string alias;
};

struct FromItem {
    enum class Kind { Table, Subquery, Join } kind = Kind::Table;
    std::string name;                 // Table
    std::string alias;
    std::string externalDatabase;     // Table ... IN 'file'
    std::shared_ptr<Query> query;     // Subquery
    std::string joinType;             // Join: "INNER", "LEFT", "RIGHT"
    std::unique_ptr<FromItem> left, right;
    ExprPtr on;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

struct Select {
    enum class Distinct { None, Distinct, DistinctRow } distinct = Distinct::None;
    std::string top;                  // TOP n: the number as written
    bool topPercent = false;
    std::vector<SelectItem> items;
    std::string into;                 // SELECT ... INTO (a make-table query)
    std::vector<std::unique_ptr<FromItem>> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

// One SELECT or several joined by UNION [ALL], with the ORDER BY of the whole.
struct Query {
    std::vector<std::unique_ptr<Select>> selects;
    std::vector<bool> unionAll;       // between selects[i] and selects[i + 1]
    std::vector<OrderItem> orderBy;
};

struct ParameterDeclaration {
    std::vector<std::string> parts;   // the name, split at ! and . outside brackets
    std::string name;                 // as declared, without outer brackets
    std::string type;                 // upper case: TEXT, DATETIME, LONG, ...
};

struct Statement {
    std::vector<ParameterDeclaration> parameters;
    std::string action;               // UPDATE, DELETE, INSERT, CREATE, ALTER, DROP: not a query
    ExprPtr transform;                // TRANSFORM value
    std::shared_ptr<Query> query;
    ExprPtr pivot;
    std::vector<ExprPtr> pivotIn;     // PIVOT ... IN (...)
};

// Parses one statement (a trailing ";" allowed); a second statement is a SyntaxError.
Statement parseStatement(const std::string& sql);

} // namespace tamsel::jet::sql
