#pragma once
// What a table's definition asks of its rows beyond their types and sizes, as Access keeps it
// in the properties of the table and its columns: required fields, text fields that refuse the
// empty string, and validation rules (Access expressions, of a column or of the whole row) with
// the text shown when a row breaks one.
//
// The engine itself has no expression evaluator: the layer above gives the writer one
// (ValidationEngine). A table with a rule that cannot be evaluated (no engine, or an
// expression it does not know) takes no change: the error names the rule and the table.

#include "platform/jet/Properties.h"
#include "platform/jet/Types.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tamsel::jet::writer {

// A compiled validation rule.
class RuleCheck {
public:
    virtual ~RuleCheck() = default;
    // Whether a row (one value per column of the table) keeps to the rule: false breaks it,
    // true or nullopt (the rule evaluates to Null) keeps it. PlatformError when evaluating fails.
    virtual std::optional<bool> holds(const std::vector<Value>& row) = 0;
};

class ValidationEngine {
public:
    virtual ~ValidationEngine() = default;
    // A check for rule over rows of table; column: the field a column rule belongs to (its
    // value is the implied left side of a rule such as "> 0"), empty for a table rule.
    // nullptr, with problem set, for an expression the engine cannot evaluate.
    virtual std::unique_ptr<RuleCheck> compile(const TableDefinition& table, const std::string& column,
                                               const std::string& rule, std::string& problem) = 0;
};

struct ValidationRule {
    std::string column;               // empty: the table's rule
    std::string expression;
    std::string text;                 // ValidationText; empty when none
    std::unique_ptr<RuleCheck> check; // compiled on first use
    std::string problem;              // why it cannot be evaluated, once known
};

struct TableRules {
    struct Field {
        std::size_t position = 0;     // in the table's columns
        bool required = false;
        bool emptyTextRefused = false; // AllowZeroLength is No
    };
    std::vector<Field> fields;
    std::vector<ValidationRule> rules;
    bool empty() const { return fields.empty() && rules.empty(); }
};

// The rules a table's properties give it (columns matched by name).
TableRules tableRules(const TableDefinition& table, const ObjectProperties& properties);

} // namespace tamsel::jet::writer
