// CBool, CByte, CInt, CLng, CSng, CDbl, CCur, CDec, CStr, CDate, Val, Str, and the typing
// of parameter values. Whole-number conversions round half to even and refuse values
// outside their type's range ("Overflow"), as Access does.
#include "platform/jet/functions/FunctionSupport.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace tamsel::jet::functions {

namespace {

// Registers the SQL functions behind the explicit type conversions on one connection. The
// callbacks read their argument through the shared toNumber, toText and toDate or through the
// helpers here, which add a rounding step, a range check or a reading of words, and then hand one
// result to SQLite. Values the helpers reject raise FunctionError with the calling function's name
// in front. acc_param sends a value through the same helpers, chosen by a type name, and rewords
// their errors around the parameter. Nothing is kept between calls.
std::string_view textOf(sqlite3_value* value)
{
    // The text must be fetched before its byte count, because sqlite3_value_text may convert the
    // value; braces evaluate left to right, which keeps that order. The view borrows SQLite's
    // buffer, so it must not outlive the callback.
    return {reinterpret_cast<const char*>(sqlite3_value_text(value)), std::size_t(sqlite3_value_bytes(value))};
}

// Words are tried before numbers, so 'yes' gives true, while '-1' matches no word and falls
// through to toNumber, where anything but zero is true.
bool toBoolean(sqlite3_value* value, const char* function)
{
    if (sqlite3_value_type(value) == SQLITE_TEXT) {
        const std::string_view text = textOf(value);
        // Lengths are compared first, so the whole text has to match: 'Yes' and 'YES' count,
        // 'Yesterday' does not.
        for (const char* yes : {"True", "Yes", "On"})
            if (text.size() == std::strlen(yes) && strncasecmp(text.data(), yes, text.size()) == 0)
                return true;
        for (const char* no : {"False", "No", "Off"})
            if (text.size() == std::strlen(no) && strncasecmp(text.data(), no, text.size()) == 0)
                return false;
    }
    return toNumber(value, function) != 0;
}

// The range is tested after rounding, on the value that would be returned. With a limit of 255,
// 254.5 rounds to 254 and passes, while 255.5 rounds to 256 and overflows. The test also has to
// come before the cast, since casting a double that does not fit the integer type is undefined.
std::int64_t wholeInRange(sqlite3_value* value, const char* function, double low, double high)
{
    const double number = roundHalfEven(toNumber(value, function), 0);
    if (number < low || number > high)
        throw FunctionError(std::string(function) + ": overflow (" + numberText(number) + ")");
    return std::int64_t(number);
}

// Currency keeps four decimals; the limit is the largest amount a 64-bit integer holds when
// counting ten-thousandths.
double currency(sqlite3_value* value, const char* function)
{
    const double number = roundHalfEven(toNumber(value, function), 4);
    if (std::fabs(number) > 922337203685477.5807)
        throw FunctionError(std::string(function) + ": overflow (" + numberText(number) + ")");
    return number;
}

// Val: the number at the start of a text; blanks anywhere are skipped.
double leadingNumber(std::string_view text)
{
    std::string digits;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    skipBlanks();
    // '&H' starts a hexadecimal number: '&HFF' gives 15 * 16 + 15 = 255. Reading ends at the first
    // character that is no hex digit, and here a blank ends it too.
    if (i + 1 < text.size() && text[i] == '&' && (text[i + 1] == 'H' || text[i + 1] == 'h')) {
        i += 2;
        long long value = 0;
        while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {
            value = value * 16 + (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
                                                                                   : (std::tolower(text[i]) - 'a' + 10));
            ++i;
        }
        return double(value);
    }
    // A sign counts only in front of the digits; later on it ends the number, except directly
    // after an exponent letter.
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        digits.push_back(text[i++]);
    // Both flags allow one point and one exponent. '1.2.3' stops at the second point and gives
    // 1.2; a point after the exponent ends the number as well.
    bool point = false, exponent = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
        } else if (c == '.' && !point && !exponent) {
            point = true;
            // The point is kept in the text for strtod, which does the actual conversion at the
            // end.
            digits.push_back(c);
        } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && !exponent) {
            // The exponent joins the number only when a digit follows the letter and its optional
            // sign, so '12 eggs' stays 12. The letter d is rewritten as e, because strtod does not
            // read it as an exponent.
            exponent = true;
            std::string rest = "e";
            std::size_t k = i + 1;
            if (k < text.size() && (text[k] == '-' || text[k] == '+'))
                rest.push_back(text[k++]);
            if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
                digits += rest;
                // The loop's own increment then lands on the first exponent digit, which is
                // collected like the others.
                i = k - 1;
            } else {
                break;
            }
        } else {
            break;
        }
    }
    const double value = std::strtod(digits.c_str(), nullptr);
    // Text without a leading number leaves nothing for strtod and gives 0; a number too large for
    // a double becomes infinite and is turned into 0 too.
    return std::isfinite(value) ? value : 0.0;
}

// Whole results go out as integers, so that 12 does not become 12.0 in SQL. Below 9e15 a double
// still represents whole numbers exactly, so the cast loses nothing.
void resultNumber(sqlite3_context* context, double number)
{
    if (std::floor(number) == number && std::fabs(number) < 9e15)
        sqlite3_result_int64(context, std::int64_t(number));
    else
        sqlite3_result_double(context, number);
}

} // namespace

void registerConversionFunctions(sqlite3* db)
{
    addFunction(db, "acc_cbool", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        sqlite3_result_int(c, toBoolean(v[0], "CBool") ? 1 : 0);
    });
    addFunction(db, "acc_cbyte", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        sqlite3_result_int64(c, wholeInRange(v[0], "CByte", 0, 255));
    });
    addFunction(db, "acc_cint", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        sqlite3_result_int64(c, wholeInRange(v[0], "CInt", -32768, 32767));
    });
    addFunction(db, "acc_clng", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        sqlite3_result_int64(c, wholeInRange(v[0], "CLng", -2147483648.0, 2147483647.0));
    });
    addFunction(db, "acc_csng", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const double number = toNumber(v[0], "CSng");
        // The limit lies just under the largest float and is tested first, because the cast to
        // float below needs a value within its range.
        if (std::fabs(number) > 3.402823466e38)
            throw FunctionError("CSng: overflow (" + numberText(number) + ")");
        // A single keeps about seven significant digits.
        char text[32];
        // Widening a float to double exposes its binary rest: 0.1 would come back as
        // 0.10000000149. Printing seven digits and reading them again gives 0.1.
        std::snprintf(text, sizeof text, "%.7g", double(float(number)));
        sqlite3_result_double(c, std::strtod(text, nullptr));
    });
    addFunction(db, "acc_cdbl", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        sqlite3_result_double(c, toNumber(v[0], "CDbl"));
    });
    addFunction(db, "acc_cdec", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        resultNumber(c, toNumber(v[0], "CDec"));
    });
    addFunction(db, "acc_ccur", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        sqlite3_result_double(c, currency(v[0], "CCur"));
    });
    addFunction(db, "acc_cstr", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const std::string text = toText(v[0]);
        // The string dies with the callback, so SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_result_text(c, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    });
    addFunction(db, "acc_cdate", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        resultDate(c, toDate(v[0], "CDate"));
    });
    addFunction(db, "acc_val", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        // Numbers pass through untouched and keep their SQLite type; other values are read as
        // text.
        if (sqlite3_value_type(v[0]) == SQLITE_INTEGER || sqlite3_value_type(v[0]) == SQLITE_FLOAT)
            sqlite3_result_value(c, v[0]);
        else
            resultNumber(c, leadingNumber(textOf(v[0])));
    });
    addFunction(db, "acc_str", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const double number = toNumber(v[0], "Str");
        // The blank stands where a minus would: 5 gives ' 5' and -5 gives '-5'.
        const std::string text = (number >= 0 ? " " : "") + numberText(number);
        sqlite3_result_text(c, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    });
    // A parameter's value in its declared type; Null stays Null.
    addFunction(db, "acc_param", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        if (isNull(v[0])) {
            sqlite3_result_null(c);
            return;
        }
        const std::string type = toText(v[1]);
        // Built before the conversion so that the error can quote the value as it was supplied.
        const std::string what = "the parameter value '" + toText(v[0]) + "'";
        try {
            // Type names are compared exactly, so they have to arrive in upper case.
            if (type == "DATETIME" || type == "DATE" || type == "TIME") {
                resultDate(c, toDate(v[0], "a date parameter"));
            } else if (type == "BIT" || type == "YESNO" || type == "BOOLEAN" || type == "LOGICAL") {
                sqlite3_result_int(c, toBoolean(v[0], "a Yes/No parameter") ? 1 : 0);
            } else if (type == "BYTE" || type == "SHORT" || type == "LONG" || type == "INTEGER" || type == "INT"
                       || type == "SMALLINT") {
                sqlite3_result_int64(c, toWhole(v[0], "a whole-number parameter"));
            } else if (type == "CURRENCY" || type == "MONEY") {
                sqlite3_result_double(c, currency(v[0], "a currency parameter"));
            } else if (type == "SINGLE" || type == "DOUBLE" || type == "IEEESINGLE" || type == "IEEEDOUBLE"
                       || type == "FLOAT" || type == "REAL" || type == "NUMBER" || type == "DECIMAL"
                       || type == "NUMERIC") {
                sqlite3_result_double(c, toNumber(v[0], "a number parameter"));
            } else {
                // A value with any other type name passes through unchanged.
                sqlite3_result_value(c, v[0]);
            }
        } catch (const FunctionError&) {
            throw FunctionError(what + " is not of the parameter's type (" + type + ")");
        }
    }, NullRule::Handled);
}

} // namespace tamsel::jet::functions
