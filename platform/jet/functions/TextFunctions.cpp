// Access's text functions. Positions and lengths count characters, not bytes. Comparisons
// (InStr, InStrRev, Replace, StrComp) ignore letter case unless asked for a binary
// comparison (0), as a query's database comparison does.
#include "platform/jet/functions/FunctionSupport.h"

#include <algorithm>

namespace tamsel::jet::functions {

namespace {

// Decoding to one element per code point is what lets the functions below use indexes and sizes as
// character positions.
std::u32string characters(sqlite3_value* value) { return decodeUtf8(toText(value)); }

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because out is destroyed on
// return.
void resultText(sqlite3_context* context, const std::u32string& text)
{
    const std::string out = encodeUtf8(text);
    sqlite3_result_text(context, out.c_str(), int(out.size()), SQLITE_TRANSIENT);
}

// Reads a length, rounding a fraction half to even. Negatives are refused here because callers
// cast the result to std::size_t, where -1 would become a huge length.
std::int64_t count(sqlite3_value* value, const char* function)
{
    const std::int64_t n = toWhole(value, function);
    if (n < 0)
        throw FunctionError(std::string(function) + ": invalid procedure call (a negative length)");
    return n;
}

// Returns true to ignore case. An argument that is absent or Null means a text comparison; 1 asks
// for the same, 0 for a binary one, and other numbers raise an error. The argc test must come
// first, as argv[at] may not exist.
bool textCompare(int argc, sqlite3_value** argv, int at, const char* function)
{
    if (argc <= at || isNull(argv[at]))
        return true;
    const std::int64_t mode = toWhole(argv[at], function);
    if (mode != 0 && mode != 1)
        throw FunctionError(std::string(function) + ": invalid procedure call (comparison " + std::to_string(mode) + ")");
    return mode == 1;
}

// Returns a zero-based position or npos. Callers apply the position to the original text, so
// lowerText has to keep the number of characters unchanged.
std::size_t find(const std::u32string& text, const std::u32string& part, std::size_t from, bool ignoreCase)
{
    if (!ignoreCase)
        return text.find(part, from);
    return lowerText(text).find(lowerText(part), from);
}

// Removes plain spaces only; tabs and line breaks stay. In a text of nothing but spaces, start
// reaches end and the second loop stops at once, leaving empty text.
std::u32string trimmed(std::u32string text, bool left, bool right)
{
    std::size_t start = 0, end = text.size();
    if (left)
        while (start < end && text[start] == U' ')
            ++start;
    if (right)
        while (end > start && text[end - 1] == U' ')
            --end;
    return text.substr(start, end - start);
}

} // namespace

void registerTextFunctions(sqlite3* db)
{
    addFunction(db, "acc_left", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const std::u32string text = characters(v[0]);
        // The count is capped at the text's length while still 64 bits wide, so Left of "abc" with
        // 5 returns "abc".
        resultText(c, text.substr(0, std::size_t(std::min<std::int64_t>(count(v[1], "Left"), std::int64_t(text.size())))));
    });
    addFunction(db, "acc_right", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const std::u32string text = characters(v[0]);
        // The cap is essential here: with n above the size, the unsigned subtraction below would
        // wrap and substr would throw.
        const auto n = std::size_t(std::min<std::int64_t>(count(v[1], "Right"), std::int64_t(text.size())));
        resultText(c, text.substr(text.size() - n));
    });
    auto mid = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        const std::u32string text = characters(v[0]);
        const std::int64_t start = toWhole(v[1], "Mid");
        if (start < 1)
            throw FunctionError("Mid: invalid procedure call (the start " + std::to_string(start) + " is before 1)");
        // A start past the end gives empty text; substr would throw for a start two or more past
        // it.
        if (std::size_t(start) > text.size()) {
            resultText(c, U"");
            return;
        }
        // npos means up to the end, and substr also shortens a length that runs over. Mid of
        // "abcdef" from 3 for 2 gives "cd".
        std::size_t length = std::u32string::npos;
        if (argc > 2)
            length = std::size_t(count(v[2], "Mid"));
        resultText(c, text.substr(std::size_t(start - 1), length));
    };
    addFunction(db, "acc_mid", 2, mid);
    addFunction(db, "acc_mid", 3, mid);
    addFunction(db, "acc_len", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        sqlite3_result_int64(c, std::int64_t(characters(v[0]).size()));
    });
    auto instr = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        // InStr([start,] text, part [, compare])
        const int first = argc >= 3 ? 1 : 0;
        // With three arguments the first is taken as the start, so a comparison mode can be given
        // only in the form with four.
        std::int64_t start = 1;
        if (argc >= 3) {
            // A Null start is an error while a Null text or part gives Null, a distinction that
            // needs NullRule::Handled.
            if (isNull(v[0]))
                throw FunctionError("InStr: invalid use of Null (the start)");
            start = toWhole(v[0], "InStr");
            if (start < 1)
                throw FunctionError("InStr: invalid procedure call (the start " + std::to_string(start) + ")");
        }
        if (isNull(v[first]) || isNull(v[first + 1])) {
            sqlite3_result_null(c);
            return;
        }
        const std::u32string text = characters(v[first]);
        const std::u32string part = characters(v[first + 1]);
        if (std::size_t(start) > text.size() + (part.empty() ? 1 : 0)) {
            sqlite3_result_int(c, 0);
            return;
        }
        // The start turns into a zero-based offset and the result back into a one-based position,
        // with 0 for not found. InStr(3, "abcabc", "B") searches from offset 2, finds 4 and
        // returns 5.
        const std::size_t at = find(text, part, std::size_t(start - 1), textCompare(argc, v, 3, "InStr"));
        sqlite3_result_int64(c, at == std::u32string::npos ? 0 : std::int64_t(at) + 1);
    };
    // SQLite registers each argument count separately; the shared lambda tells the forms apart by
    // argc.
    for (int n = 2; n <= 4; ++n)
        addFunction(db, "acc_instr", n, instr, NullRule::Handled);
    auto instrrev = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        // InStrRev(text, part [, start [, compare]])
        if (isNull(v[0]) || isNull(v[1])) {
            sqlite3_result_null(c);
            return;
        }
        const std::u32string text = characters(v[0]);
        const std::u32string part = characters(v[1]);
        // An omitted or Null start becomes -1, which stands for the end of the text.
        std::int64_t start = argc > 2 && !isNull(v[2]) ? toWhole(v[2], "InStrRev") : -1;
        if (start == -1)
            start = std::int64_t(text.size());
        // Start 0 is let through for an empty text only, where the default has just produced it.
        if (start < 1 && !(start == 0 && text.empty()))
            throw FunctionError("InStrRev: invalid procedure call (the start " + std::to_string(start) + ")");
        if (std::size_t(start) > text.size()) {
            sqlite3_result_int(c, 0);
            return;
        }
        if (part.empty()) {
            sqlite3_result_int64(c, start);
            return;
        }
        const bool ignoreCase = textCompare(argc, v, 3, "InStrRev");
        const std::u32string haystack = ignoreCase ? lowerText(text) : text;
        const std::u32string needle = ignoreCase ? lowerText(part) : part;
        // A match must end at or before start, so a longer needle cannot fit. Leaving early also
        // keeps the unsigned subtraction below from wrapping.
        if (needle.size() > std::size_t(start)) {
            sqlite3_result_int(c, 0);
            return;
        }
        // rfind takes the last offset at which a match may begin. For "bc" in "abcabc" with start
        // 5 that is 3, so the match at offset 4 is passed over and the one at 1 gives 2.
        const std::size_t at = haystack.rfind(needle, std::size_t(start) - needle.size());
        sqlite3_result_int64(c, at == std::u32string::npos ? 0 : std::int64_t(at) + 1);
    };
    for (int n = 2; n <= 4; ++n)
        addFunction(db, "acc_instrrev", n, instrrev, NullRule::Handled);
    addFunction(db, "acc_ucase", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        resultText(c, upperText(characters(v[0])));
    });
    addFunction(db, "acc_lcase", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        resultText(c, lowerText(characters(v[0])));
    });
    addFunction(db, "acc_trim", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        resultText(c, trimmed(characters(v[0]), true, true));
    });
    addFunction(db, "acc_ltrim", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        resultText(c, trimmed(characters(v[0]), true, false));
    });
    addFunction(db, "acc_rtrim", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        resultText(c, trimmed(characters(v[0]), false, true));
    });
    addFunction(db, "acc_space", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        // The length is capped at 1 << 24, or 16777216 characters, which bounds the memory one
        // call can request; a larger count yields a text of that size.
        resultText(c, std::u32string(std::size_t(std::min<std::int64_t>(count(v[0], "Space"), 1 << 24)), U' '));
    });
    addFunction(db, "acc_string", 2, [](sqlite3_context* c, int, sqlite3_value** v) {
        const std::int64_t n = std::min<std::int64_t>(count(v[0], "String"), 1 << 24);
        char32_t fill;
        // The storage type decides the meaning: the text "65" fills with the character 6, the
        // number 65 with A.
        if (sqlite3_value_type(v[1]) == SQLITE_TEXT) {
            const std::u32string text = characters(v[1]);
            if (text.empty())
                throw FunctionError("String: invalid procedure call (no character given)");
            fill = text[0];
        } else {
            // The second % brings negative remainders into 0..255, so -1 becomes 255 and 256
            // becomes 0.
            fill = char32_t(((toWhole(v[1], "String") % 256) + 256) % 256);
        }
        resultText(c, std::u32string(std::size_t(n), fill));
    });
    auto replace = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        // Replace(text, find, with [, start [, count [, compare]]]): the result starts at start.
        const std::u32string text = characters(v[0]);
        const std::u32string what = characters(v[1]);
        const std::u32string with = characters(v[2]);
        const std::int64_t start = argc > 3 ? toWhole(v[3], "Replace") : 1;
        // A limit of -1 means no limit, and 0 replaces nothing.
        std::int64_t limit = argc > 4 ? toWhole(v[4], "Replace") : -1;
        if (start < 1 || limit < -1)
            throw FunctionError("Replace: invalid procedure call");
        const bool ignoreCase = textCompare(argc, v, 5, "Replace");
        if (std::size_t(start) > text.size()) {
            resultText(c, U"");
            return;
        }
        // Text before start is left out of the result, not merely skipped in the search: replacing
        // "b" by "x" in "abcabc" from 3 gives "caxc".
        const std::u32string rest = text.substr(std::size_t(start - 1));
        // An empty needle is found at every offset without moving at forward, so with no limit the
        // loop below would never end.
        if (what.empty()) {
            resultText(c, rest);
            return;
        }
        // The search runs on lowered copies while the output is cut from rest, which preserves the
        // case of the text around the matches. The offsets fit both only if lowering keeps the
        // length.
        const std::u32string haystack = ignoreCase ? lowerText(rest) : rest;
        const std::u32string needle = ignoreCase ? lowerText(what) : what;
        std::u32string out;
        std::size_t at = 0;
        while (limit != 0) {
            const std::size_t found = haystack.find(needle, at);
            if (found == std::u32string::npos)
                break;
            out += rest.substr(at, found - at);
            out += with;
            // Continuing after the match means matches do not overlap and inserted text is not
            // searched again: "aa" replaced by "b" in "aaa" gives "ba".
            at = found + needle.size();
            // Only a positive limit counts down, so -1 never reaches the 0 that ends the loop.
            if (limit > 0)
                --limit;
        }
        out += rest.substr(at);
        resultText(c, out);
    };
    // Registered under the default Null rule, so a Null in an optional argument gives Null too.
    for (int n = 3; n <= 6; ++n)
        addFunction(db, "acc_replace", n, replace);
    auto strcomp = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        std::u32string a = characters(v[0]);
        std::u32string b = characters(v[1]);
        if (textCompare(argc, v, 2, "StrComp")) {
            a = lowerText(a);
            b = lowerText(b);
        }
        // Order follows the code points, after lowering unless the comparison is binary.
        sqlite3_result_int(c, a < b ? -1 : a > b ? 1 : 0);
    };
    addFunction(db, "acc_strcomp", 2, strcomp);
    addFunction(db, "acc_strcomp", 3, strcomp);
    auto strconv = [](sqlite3_context* c, int, sqlite3_value** v) {
        std::u32string text = characters(v[0]);
        const std::int64_t conversion = toWhole(v[1], "StrConv");
        switch (conversion) {
        case 1: text = upperText(text); break;
        case 2: text = lowerText(text); break;
        case 3: {
            bool wordStart = true;
            for (char32_t& ch : text) {
                // Having two cases marks a character as a letter. Digits and the apostrophe also
                // continue a word, so "o'neil mary-ann" becomes "O'neil Mary-Ann".
                const bool letterOrDigit = upperChar(ch) != lowerChar(ch) || (ch >= U'0' && ch <= U'9') || ch == U'\'';
                ch = wordStart ? upperChar(ch) : lowerChar(ch);
                // Set after the character is converted, since it describes the next one.
                wordStart = !letterOrDigit;
            }
            break;
        }
        default:
            throw FunctionError("StrConv: the conversion " + std::to_string(conversion)
                                + " is not one of 1 (upper case), 2 (lower case), 3 (proper case)");
        }
        resultText(c, text);
    };
    addFunction(db, "acc_strconv", 2, strconv);
    addFunction(db, "acc_strconv", 3, strconv);
    addFunction(db, "acc_strreverse", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        std::u32string text = characters(v[0]);
        std::reverse(text.begin(), text.end());
        resultText(c, text);
    });
    addFunction(db, "acc_asc", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const std::u32string text = characters(v[0]);
        // Checked before text[0] is read, as an empty text has no first character to report.
        if (text.empty())
            throw FunctionError("Asc: invalid procedure call (an empty text)");
        sqlite3_result_int64(c, std::int64_t(text[0]));
    });
    addFunction(db, "acc_chr", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const std::int64_t code = toWhole(v[0], "Chr");
        // Accepts codes of up to 16 bits. Asc returns the whole code point, so for characters
        // above 65535 its result cannot be passed back here.
        if (code < 0 || code > 65535)
            throw FunctionError("Chr: invalid procedure call (the code " + std::to_string(code) + ")");
        resultText(c, std::u32string(1, char32_t(code)));
    });
}

} // namespace tamsel::jet::functions
