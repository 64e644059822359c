/*
 * Reads SQL and identifier text byte by byte, without building a syntax tree. The scanners step
 * over quoted and bracketed runs as a whole, so a keyword, parenthesis or separator inside them
 * has no effect, and a running parenthesis depth tells them what lies at the top level. Letter
 * case is changed for ASCII letters only, which leaves the bytes of UTF-8 names as they are.
 * Functions that return a view point into the caller's text, so that text must outlive the result.
 */
#include "platform/data/SqlText.h"

#include "platform/common/PlatformError.h"

#include <cctype>

namespace tamsel::data {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// Bytes from 0x80 up count as word characters, so a UTF-8 name is not cut in the middle. The cast
// is needed because isalnum has undefined behaviour for negative values.
bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Index just past a quoted or bracketed run starting at i (text[i] is the opener).
std::size_t skipQuoted(std::string_view text, std::size_t i)
{
    const char open = text[i];
    const char close = open == '[' ? ']' : open;
    ++i;
    while (i < text.size()) {
        if (text[i] == close) {
            // A doubled closing quote stands for the quote itself and stays inside the run: for
            // 'it''s' at index 0 the scan passes the quotes at 3 and 4 and returns 7. A ']' ends
            // its run at once.
            if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

} // namespace

std::string bracketName(const std::string& name, const char* what)
{
    if (trim(name).empty())
        throw PlatformError(std::string("The ") + what + " name is empty.");
    if (name.find(']') != std::string::npos)
        throw PlatformError(std::string("The ") + what + " name '" + name + "' holds the character ']', which names cannot hold.");
    // Blanks around the name matter only for the emptiness test above; they stay inside the
    // brackets.
    return "[" + name + "]";
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

int compareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Comparing as unsigned puts bytes from 0x80 up after ASCII, whether or not char is
        // signed.
        const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view skipLeadingSpaceAndComments(std::string_view sql)
{
    for (;;) {
        while (!sql.empty() && isSpace(sql.front()))
            sql.remove_prefix(1);
        if (sql.starts_with("--")) {
            const auto end = sql.find('\n');
            sql = end == std::string_view::npos ? std::string_view{} : sql.substr(end + 1);
        } else if (sql.starts_with("/*")) {
            const auto end = sql.find("*/", 2);
            sql = end == std::string_view::npos ? std::string_view{} : sql.substr(end + 2);
        } else {
            return sql;
        }
    }
}

bool startsWithWords(std::string_view sql, std::initializer_list<std::string_view> words)
{
    sql = skipLeadingSpaceAndComments(sql);
    for (std::string_view word : words) {
        sql = skipLeadingSpaceAndComments(sql);
        if (sql.size() < word.size() || !equalsNoCase(sql.substr(0, word.size()), word))
            return false;
        sql.remove_prefix(word.size());
        // The word must end here: SELECT does not match SELECTED.
        if (!sql.empty() && isWordChar(sql.front()))
            return false;
    }
    return true;
}

std::vector<std::string> topLevelWords(std::string_view sql)
{
    std::vector<std::string> words;
    int depth = 0;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '[' || c == '`') {
            i = skipQuoted(sql, i);
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const auto end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const auto end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == '(') {
            ++depth;
            ++i;
        } else if (c == ')') {
            --depth;
            ++i;
        } else if (isWordChar(c)) {
            const std::size_t start = i;
            while (i < sql.size() && isWordChar(sql[i]))
                ++i;
            // Words in parentheses are passed over but not kept: "SELECT a FROM (SELECT b FROM t)
            // ORDER BY c" gives SELECT, A, FROM, ORDER, BY, C.
            if (depth == 0)
                words.push_back(upperAscii(sql.substr(start, i - start)));
        } else {
            ++i;
        }
    }
    return words;
}

std::vector<std::string> splitTopLevel(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    int depth = 0;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '[' || c == '`') {
            i = skipQuoted(text, i);
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == separator && depth == 0) {
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    // What follows the last separator is a part too, so empty text gives one empty part. Blanks
    // are kept: "a, f(b, c)" split at ',' gives "a" and " f(b, c)".
    parts.emplace_back(text.substr(start));
    return parts;
}

std::string takeName(std::string_view text, std::string_view& rest)
{
    text = trim(text);
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // Without a closing bracket the whole remainder is the name and nothing is left over.
        if (close == std::string_view::npos) {
            rest = {};
            return std::string(text.substr(1));
        }
        rest = text.substr(close + 1);
        return std::string(text.substr(1, close - 1));
    }
    std::size_t i = 0;
    while (i < text.size() && isWordChar(text[i]))
        ++i;
    // When the trimmed text starts with some other character, such as a comma, the name is empty
    // and rest begins at that character.
    rest = text.substr(i);
    return std::string(text.substr(0, i));
}

} // namespace tamsel::data
