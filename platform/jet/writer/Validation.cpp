// DatabaseWriter: the rules a table's definition carries, checked before a row is written.
#include "platform/jet/writer/Validation.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Text.h"
#include "platform/jet/writer/DatabaseWriter.h"

namespace tamsel::jet::writer {

namespace {

// A value that is not text counts as an empty string, which tableRules takes to mean that no rule
// is set.
std::string textOf(const Value& value)
{
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : std::string();
}

bool isTrue(const Value& value)
{
    const auto* flag = std::get_if<bool>(&value);
    return flag && *flag;
}

// Not the opposite of isTrue: both return false for a value that is not a bool. So AllowZeroLength
// refuses empty text just when it is explicitly false.
bool isFalse(const Value& value)
{
    const auto* flag = std::get_if<bool>(&value);
    return flag && !*flag;
}

} // namespace

// Collects field checks and rules separately, leaving out fields that ask for nothing.
TableRules tableRules(const TableDefinition& table, const ObjectProperties& properties)
{
    TableRules out;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDefinition& column = table.columns[i];
        const ObjectProperties::Values* values = nullptr;
        // The search does not stop at a match, so the last of several names equal but for case
        // would win.
        for (const auto& [name, found] : properties.columns)
            if (equalsIgnoreCase(name, column.name))
                values = &found;
        if (!values)
            continue;
        TableRules::Field field;
        // The position indexes both the definition's columns and the row values given to
        // checkRules, so the two must keep the same order.
        field.position = i;
        // Required is ignored on an autonumber column, so checkRules does not object to a Null
        // there.
        field.required = isTrue(propertyValue(*values, "Required")) && !column.isAutoNumber();
        const bool text = column.type == format::ColumnType::Text || column.type == format::ColumnType::Memo;
        field.emptyTextRefused = text && isFalse(propertyValue(*values, "AllowZeroLength"));
        if (field.required || field.emptyTextRefused)
            out.fields.push_back(field);
        const std::string rule = textOf(propertyValue(*values, "ValidationRule"));
        // A null check together with an empty problem marks the rule as not yet compiled, which is
        // the state checkRules looks for.
        if (!rule.empty())
            out.rules.push_back(ValidationRule{column.name, rule, textOf(propertyValue(*values, "ValidationText")), nullptr, {}});
    }
    // The table's own rule comes after the column rules and is marked by an empty column name, so
    // a broken column rule is reported first.
    const std::string rule = textOf(propertyValue(properties.object, "ValidationRule"));
    if (!rule.empty())
        out.rules.push_back(ValidationRule{{}, rule, textOf(propertyValue(properties.object, "ValidationText")), nullptr, {}});
    return out;
}

// Forgets earlier results, failures included: a remembered problem would keep checkRules from ever
// asking the new engine.
void DatabaseWriter::setValidationEngine(std::shared_ptr<ValidationEngine> engine)
{
    validation_ = std::move(engine);
    for (auto& [page, rules] : rules_)
        for (ValidationRule& rule : rules.rules) {
            rule.check.reset();
            rule.problem.clear();
        }
}

// Throws at the first breach, field checks before rules. The row needs a value for each column in
// table order, and a table without an entry in rules_ passes untouched.
void DatabaseWriter::checkRules(const TableState& table, const std::vector<Value>& values)
{
    const auto found = rules_.find(table.definition.tdefPage);
    if (found == rules_.end())
        return;
    TableRules& rules = found->second;
    const std::string& name = table.definition.name;
    for (const TableRules::Field& field : rules.fields) {
        const Value& value = values.at(field.position);
        const std::string& column = table.definition.columns[field.position].name;
        if (field.required && isNull(value))
            throw PlatformError("The field '" + column + "' of table '" + name + "' cannot be empty (Null): it is required.");
        if (field.emptyTextRefused)
            if (const auto* text = std::get_if<std::string>(&value); text && text->empty())
                throw PlatformError("The field '" + column + "' of table '" + name
                                    + "' cannot hold an empty text (a zero-length string).");
    }
    for (ValidationRule& rule : rules.rules) {
        const std::string what = rule.column.empty() ? "the validation rule '" + rule.expression + "' of the table"
                                                     : "the validation rule '" + rule.expression + "' of its field '"
                                                           + rule.column + "'";
        // Compiles once. Success sets check and failure sets problem, with a fallback text when
        // the engine gives none, so neither outcome is tried again for the next row.
        if (!rule.check && rule.problem.empty()) {
            if (!validation_)
                rule.problem = "no expression engine was given to the writer";
            else if (!(rule.check = validation_->compile(table.definition, rule.column, rule.expression, rule.problem))
                     && rule.problem.empty())
                rule.problem = "the expression is not one it knows";
        }
        // Thrown whatever the row holds, as there is no way to tell whether it keeps to the rule.
        if (!rule.check)
            throw PlatformError("The rows of table '" + name + "' in '" + file_.path() + "' cannot be changed: " + what
                                + " cannot be evaluated by this engine (" + rule.problem + ").");
        // The comparison with an explicit false matters: testing the optional itself would tell
        // just whether there is a result. A rule "> 0" that gives Null for a Null value lets the
        // row through, while a value of -1 makes it false and throws.
        if (rule.check->holds(values) == std::optional<bool>(false)) {
            // The rule's own text replaces the generated message entirely, without the table or
            // field name.
            if (!rule.text.empty())
                throw PlatformError(rule.text);
            throw PlatformError(rule.column.empty()
                                    ? "The row breaks the validation rule '" + rule.expression + "' of table '" + name + "'."
                                    : "The value of the field '" + rule.column + "' of table '" + name
                                          + "' breaks its validation rule '" + rule.expression + "'.");
        }
    }
}

} // namespace tamsel::jet::writer
