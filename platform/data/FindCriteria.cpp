/*
 * Turns a search text into a field index, an operator and a literal, and then tests single values
 * against them. parse does the reading once and throws on a criterion it cannot use; matches can
 * then run for value after value. How a comparison is made depends on both sides: the kind of the
 * value and the kind of the literal choose between number, text and general comparison, while LIKE
 * works on the displayed text.
 */
#include "platform/data/FindCriteria.h"

#include "platform/common/PlatformError.h"
#include "platform/data/FieldValues.h"
#include "platform/data/SqlText.h"
#include "platform/data/ValueText.h"

#include <cstring>

namespace tamsel::data {

using Kind = TypedValue::Kind;

namespace {

// On a mismatch the match returns to the last wildcard run and lets it take one more character, so
// no recursion is needed. With text "abcbd" and pattern "a*bd", the run first takes nothing, "b"
// matches but "c" is not "d"; the run then grows to "bc", and "bd" matches the end.
bool likeMatch(std::string_view text, std::string_view pattern)
{
    // Iterative wildcard match: '*' or '%' any run, '?' or '_' one character; no case.
    std::size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == '_' || lower(pattern[p]) == lower(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be runs, which also match
    // nothing: "ab" meets "ab*" but not "ab?".
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%'))
        ++p;
    return p == pattern.size();
}

} // namespace

FindCriterion FindCriterion::parse(const std::string& criteria, const Fields& fields)
{
    FindCriterion criterion;
    std::string_view rest;
    const std::string name = takeName(criteria, rest);
    criterion.field_ = fields.indexOf(name);
    if (criterion.field_ < 0)
        throw PlatformError("The search '" + criteria + "' names the field '" + name +
                            "', which the recordset does not have.");
    rest = trim(rest);
    static constexpr struct {
        const char* text;
        Op op;
    } operators[] = {{"<=", Op::LessOrEqual}, {">=", Op::GreaterOrEqual}, {"<>", Op::NotEqual},
                     {"=", Op::Equal},        {"<", Op::Less},            {">", Op::Greater}};
    bool found = false;
    // The first operator that fits wins, so the two-character ones must stand first: otherwise
    // "<=5" would be read as "<" with the value "=5".
    for (const auto& candidate : operators)
        if (rest.starts_with(candidate.text)) {
            criterion.op_ = candidate.op;
            rest.remove_prefix(std::strlen(candidate.text));
            found = true;
            break;
        }
    if (!found && rest.size() > 4 && equalsNoCase(rest.substr(0, 4), "LIKE")) {
        criterion.op_ = Op::Like;
        rest.remove_prefix(4);
        found = true;
    }
    if (!found)
        throw PlatformError("The search '" + criteria + "' has no comparison (=, <>, <, >, <=, >= or LIKE).");
    rest = trim(rest);
    TypedValue& literal = criterion.literal_;
    std::string& literalText = criterion.literalText_;
    if (rest.size() >= 2 && rest.front() == '\'' && rest.back() == '\'') {
        // A doubled quote gives one quote: 'O''Brien' becomes O'Brien. The bound i + 2 keeps the
        // closing quote from being taken as the second half of a pair.
        for (std::size_t i = 1; i + 1 < rest.size(); ++i) {
            literalText += rest[i];
            if (rest[i] == '\'' && i + 2 < rest.size() && rest[i + 1] == '\'')
                ++i;
        }
        // literal_.bytes stays unset here; matches points it at literalText_ on each call.
        literal.kind = Kind::Text;
    } else if (rest.size() >= 2 && rest.front() == '#' && rest.back() == '#') {
        literalText = std::string(rest.substr(1, rest.size() - 2));
        // Dates and unquoted numbers are read with default locale facts, not the recordset's, so a
        // criterion's literal means the same under each locale.
        const auto seconds = parseUserDate(literalText, LocaleFacts{});
        if (!seconds)
            throw PlatformError("The date in the search '" + criteria + "' is not understood.");
        literal.kind = Kind::Date;
        literal.integer = *seconds;
    } else {
        literalText = std::string(rest);
        if (const auto number = parseUserNumber(rest, LocaleFacts{})) {
            literal.kind = Kind::Real;
            literal.real = *number;
        } else {
            // An unquoted word that is no number counts as text, so City = Rome works like City =
            // 'Rome'.
            literal.kind = Kind::Text;
        }
    }
    return criterion;
}

bool FindCriterion::matches(const TypedValue& value, AdoType type, const LocaleFacts& locale,
                            const DateTextWriter& dates)
{
    // This comes before the operator is looked at, so a null fails even <>.
    if (value.kind == Kind::Null)
        return false;
    if (op_ == Op::Like) {
        valueText_.clear();
        appendValueText(valueText_, value, type, locale, dates);
        return likeMatch(valueText_, literalText_);
    }
    int c = 0;
    if (isNumberKind(value.kind) && literal_.kind == Kind::Text) {
        const auto number = parseUserNumber(literalText_, locale);
        // A text that is no number differs from each number but has no order against it, so only
        // <> holds.
        if (!number)
            return op_ == Op::NotEqual;
        TypedValue asNumber;
        asNumber.kind = Kind::Real;
        asNumber.real = *number;
        c = compareValues(value, asNumber);
    } else if (value.kind == Kind::Text && literal_.kind != Kind::Text) {
        // A number or date literal meets a text field as it was typed, through literalText_: Code
        // = 10 finds the text "10" but not "10.0".
        c = compareNoCase(value.bytes, literalText_);
    } else {
        TypedValue literal = literal_;
        if (literal.kind == Kind::Text)
            literal.bytes = literalText_;  // the criterion may have been moved since parsing
        c = compareValues(value, literal);
    }
    switch (op_) {
    case Op::Equal: return c == 0;
    case Op::NotEqual: return c != 0;
    case Op::Less: return c < 0;
    case Op::Greater: return c > 0;
    case Op::LessOrEqual: return c <= 0;
    case Op::GreaterOrEqual: return c >= 0;
    case Op::Like: break;
    }
    return false;
}

} // namespace tamsel::data
