// Access's operators that SQLite's differ from: & (Null is empty text), + and - on text and
// dates, / (always a fraction, division by zero an error), \ and Mod (operands rounded to
// whole numbers first), ^, Xor, Eqv, Imp (with Null as unknown), and Like with Access's
// wildcards (* ? # [list] [!list]), ignoring letter case.
#include "platform/jet/functions/FunctionSupport.h"

#include <cmath>

namespace tamsel::jet::functions {

namespace {

// -1 unknown, 0 false, 1 true
int truth(sqlite3_value* value, const char* op)
{
    // Null has to be caught before toNumber. The callers register with NullRule::Handled, so Nulls
    // do arrive here.
    if (isNull(value))
        return -1;
    // Any nonzero number counts as true, so the logical operators compare truth values, not bits:
    // 5 Xor 3 is 0.
    return toNumber(value, op) != 0 ? 1 : 0;
}

// Inverse of truth: -1 goes out as Null, and true goes out as 1.
void resultTruth(sqlite3_context* context, int value)
{
    if (value < 0)
        sqlite3_result_null(context);
    else
        sqlite3_result_int(context, value);
}

// Recognises only the full 19-character storage form, so a date without a time, such as
// 2020-01-02, is ordinary text to + and -. The length test comes first and keeps the indexing in
// range.
bool isDateText(sqlite3_value* value)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT)
        return false;
    const std::string text = toText(value);
    // The storage form of dates: YYYY-MM-DD HH:MM:SS
    return text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && parseDateText(text).has_value();
}

// Lets acc_minus decide, without raising an error, whether the right operand can be a count of
// days.
bool isNumeric(sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT
           || (type == SQLITE_TEXT && parseNumber(toText(value)).has_value());
}

// Returns an integer only if both operands are stored as integers and the result is whole and in
// range: 2 ^ 3 gives 8, 2 ^ -1 gives 0.5, and 2.0 + 1 stays real.
void resultNumber(sqlite3_context* context, sqlite3_value* a, sqlite3_value* b, double number)
{
    if (sqlite3_value_type(a) == SQLITE_INTEGER && sqlite3_value_type(b) == SQLITE_INTEGER
        && std::floor(number) == number && std::fabs(number) < 9e18)
        sqlite3_result_int64(context, std::int64_t(number));
    else
        sqlite3_result_double(context, number);
}

// Like: one pattern element at a time; * backtracks to its last use.
bool matchClass(const std::u32string& pattern, std::size_t& at, char32_t c)
{
    // at points just past '['
    bool negate = false;
    // Only a ! in first place negates; further on it is an ordinary member of the list.
    if (at < pattern.size() && pattern[at] == U'!') {
        negate = true;
        ++at;
    }
    bool matched = false;
    bool first = true;
    // A ] in first place, also after !, is a member and not the end, so []a] matches ] or a. The
    // loop runs on after a match because at has to reach the closing bracket.
    while (at < pattern.size() && (pattern[at] != U']' || first)) {
        char32_t low = pattern[at];
        char32_t high = low;
        // A hyphen makes a range only with a character after it other than ], so [a-] lists a and
        // the hyphen itself.
        if (at + 2 < pattern.size() && pattern[at + 1] == U'-' && pattern[at + 2] != U']') {
            high = pattern[at + 2];
            at += 3;
        } else {
            ++at;
        }
        // Both ends are lowered as well as c, so [A-C] accepts b.
        if (lowerChar(c) >= lowerChar(low) && lowerChar(c) <= lowerChar(high))
            matched = true;
        first = false;
    }
    if (at >= pattern.size())
        throw FunctionError("Like: a [ of the pattern is not closed");
    ++at;  // past ']'
    return matched != negate;
}

// Walks text and pattern together without recursion. For "aab" against "*ab", the star first takes
// nothing, "a" matches, then "b" fails on the second "a"; the star takes one character more and
// "ab" matches the rest.
bool like(const std::u32string& text, const std::u32string& pattern)
{
    std::size_t t = 0, p = 0;
    std::size_t starP = std::u32string::npos, starT = 0;
    while (t < text.size()) {
        // Tested before literals, so a * in the text cannot consume the pattern's star. The star
        // starts out matching nothing, and starP and starT remember where to resume.
        if (p < pattern.size() && pattern[p] == U'*') {
            starP = ++p;
            starT = t;
            continue;
        }
        bool step = false;
        // Kept apart from p because matchClass moves its position even when the character does not
        // match.
        std::size_t nextP = p;
        if (p < pattern.size()) {
            const char32_t c = pattern[p];
            if (c == U'?') {
                step = true;
                nextP = p + 1;
            } else if (c == U'#') {
                step = text[t] >= U'0' && text[t] <= U'9';
                nextP = p + 1;
            } else if (c == U'[') {
                nextP = p + 1;
                step = matchClass(pattern, nextP, text[t]);
            } else {
                step = lowerChar(c) == lowerChar(text[t]);
                nextP = p + 1;
            }
        }
        if (step) {
            p = nextP;
            ++t;
        } else if (starP != std::u32string::npos) {
            // Going back to the latest star is enough: whatever an earlier star could take over,
            // the latest one can absorb as well.
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    // With the text used up, only stars can still match, since they accept nothing; any other
    // pattern element left over means no match.
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

} // namespace

void registerOperatorFunctions(sqlite3* db)
{
    addFunction(db, "acc_concat", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        // One Null acts as empty text and only two give Null, which is why this function is
        // registered as Handled.
        if (isNull(v[0]) && isNull(v[1])) {
            sqlite3_result_null(c);
            return;
        }
        const std::string text = toText(v[0]) + toText(v[1]);
        sqlite3_result_text(c, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    }, NullRule::Handled);
    addFunction(db, "acc_plus", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const bool dateA = isDateText(v[0]), dateB = isDateText(v[1]);
        // Exactly one operand is a stored date, in either order. This must precede the text test,
        // because stored dates are TEXT too and would be joined to a numeric text.
        if (dateA != dateB) {
            sqlite3_value* date = dateA ? v[0] : v[1];
            sqlite3_value* days = dateA ? v[1] : v[0];
            // Days become whole seconds, so adding 1.5 moves the date by 129600 seconds, a day and
            // a half.
            resultDate(c, toDate(date, "+") + std::llround(toNumber(days, "+") * kSecondsPerDay));
            return;
        }
        // Two texts are joined even when both look numeric: "1" + "2" is "12", while "1" + 2 is 3.
        if (sqlite3_value_type(v[0]) == SQLITE_TEXT && sqlite3_value_type(v[1]) == SQLITE_TEXT) {
            const std::string text = toText(v[0]) + toText(v[1]);
            sqlite3_result_text(c, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
            return;
        }
        resultNumber(c, v[0], v[1], toNumber(v[0], "+") + toNumber(v[1], "+"));
    });
    addFunction(db, "acc_minus", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const bool dateA = isDateText(v[0]), dateB = isDateText(v[1]);
        if (dateA && dateB) {
            // The difference of two dates is a number of days with a fraction, not a date: noon
            // minus the midnight before it is 0.5.
            sqlite3_result_double(c, oleFromSeconds(toDate(v[0], "-")) - oleFromSeconds(toDate(v[1], "-")));
            return;
        }
        if (dateA && isNumeric(v[1])) {
            resultDate(c, toDate(v[0], "-") - std::llround(toNumber(v[1], "-") * kSecondsPerDay));
            return;
        }
        // Also takes a number minus a date, which works on the date's OLE value and returns a
        // plain number.
        resultNumber(c, v[0], v[1], toNumber(v[0], "-") - toNumber(v[1], "-"));
    });
    addFunction(db, "acc_div", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const double divisor = toNumber(v[1], "/");
        if (divisor == 0)
            throw FunctionError("Division by zero");
        sqlite3_result_double(c, toNumber(v[0], "/") / divisor);
    });
    addFunction(db, "acc_intdiv", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        // Rounding comes before the zero test, so a divisor of 0.4 becomes 0 and raises the error.
        const std::int64_t divisor = toWhole(v[1], "\\");
        if (divisor == 0)
            throw FunctionError("Division by zero");
        sqlite3_result_int64(c, toWhole(v[0], "\\") / divisor);
    });
    addFunction(db, "acc_mod", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const std::int64_t divisor = toWhole(v[1], "Mod");
        if (divisor == 0)
            throw FunctionError("Division by zero");
        // The remainder takes the sign of the dividend: -7 Mod 3 is -1.
        sqlite3_result_int64(c, toWhole(v[0], "Mod") % divisor);
    });
    addFunction(db, "acc_pow", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const double result = std::pow(toNumber(v[0], "^"), toNumber(v[1], "^"));
        // NaN is tested first because isfinite is false for it too. A negative base with a
        // fractional exponent ends here; 0 ^ -1 gives infinity and so the overflow error.
        if (std::isnan(result))
            throw FunctionError("^: invalid procedure call (no real result)");
        if (!std::isfinite(result))
            throw FunctionError("^: overflow");
        resultNumber(c, v[0], v[1], result);
    });
    addFunction(db, "acc_xor", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const int a = truth(v[0], "Xor"), b = truth(v[1], "Xor");
        resultTruth(c, a < 0 || b < 0 ? -1 : (a != b ? 1 : 0));
    }, NullRule::Handled);
    addFunction(db, "acc_eqv", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const int a = truth(v[0], "Eqv"), b = truth(v[1], "Eqv");
        resultTruth(c, a < 0 || b < 0 ? -1 : (a == b ? 1 : 0));
    }, NullRule::Handled);
    addFunction(db, "acc_imp", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const int a = truth(v[0], "Imp"), b = truth(v[1], "Imp");
        int result;
        // One known operand can settle the result despite a Null: False Imp Null and Null Imp True
        // are true, whereas True Imp Null and Null Imp False stay Null.
        if (a == 0 || b == 1)
            result = 1;
        else if (a == 1 && b == 0)
            result = 0;
        else
            result = -1;
        resultTruth(c, result);
    }, NullRule::Handled);
    addFunction(db, "acc_like", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        // Both sides are decoded first so that ? and lists consume one character and not one byte
        // of UTF-8.
        sqlite3_result_int(c, like(decodeUtf8(toText(v[0])), decodeUtf8(toText(v[1]))) ? 1 : 0);
    });
}

} // namespace tamsel::jet::functions
