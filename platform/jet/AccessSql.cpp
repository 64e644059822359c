#include "platform/jet/AccessSql.h"

#include "platform/jet/Text.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace tamsel::jet {

namespace {

enum class TokenKind { Word, Bracketed, String, Date, Number, Symbol, Space };

struct Token {
    TokenKind kind;
    std::string text;                 // for strings and dates: the content, unquoted
};

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }

// Splits Access SQL into tokens; false when a literal or bracket is left open.
bool tokenize(const std::string& sql, std::vector<Token>& tokens, std::string& problem)
{
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i])))
                ++i;
            tokens.push_back({TokenKind::Space, " "});
        } else if (c == '"' || c == '\'') {
            std::string content;
            ++i;
            bool closed = false;
            while (i < sql.size()) {
                if (sql[i] == c) {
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
            if (!closed) {
                problem = "a text literal is not closed";
                return false;
            }
            tokens.push_back({TokenKind::String, content});
        } else if (c == '[') {
            const std::size_t end = sql.find(']', i);
            if (end == std::string::npos) {
                problem = "a bracketed name is not closed";
                return false;
            }
            tokens.push_back({TokenKind::Bracketed, sql.substr(i, end - i + 1)});
            i = end + 1;
        } else if (c == '#') {
            const std::size_t end = sql.find('#', i + 1);
            if (end == std::string::npos) {
                problem = "a date literal is not closed";
                return false;
            }
            tokens.push_back({TokenKind::Date, sql.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            const std::size_t start = i;
            while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.'))
                ++i;
            tokens.push_back({TokenKind::Number, sql.substr(start, i - start)});
        } else if (isWordChar(c)) {
            const std::size_t start = i;
            while (i < sql.size() && isWordChar(sql[i]))
                ++i;
            tokens.push_back({TokenKind::Word, sql.substr(start, i - start)});
        } else {
            tokens.push_back({TokenKind::Symbol, std::string(1, c)});
            ++i;
        }
    }
    return true;
}

std::string quoteString(const std::string& content)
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

// #m/d/yyyy [h:mm[:ss] [AM|PM]]# as 'YYYY-MM-DD HH:MM:SS'; an empty result when it is not one.
std::string isoDate(const std::string& literal)
{
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    char meridiem[3] = {0, 0, 0};
    int read = std::sscanf(literal.c_str(), " %d/%d/%d %d:%d:%d %2s", &month, &day, &year, &hour, &minute, &second,
                           meridiem);
    if (read < 3) {
        read = std::sscanf(literal.c_str(), " %d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second);
        if (read < 3)
            return {};
    }
    if (read == 5) {
        std::sscanf(literal.c_str(), " %*d/%*d/%*d %*d:%*d %2s", meridiem);
    }
    if ((meridiem[0] == 'P' || meridiem[0] == 'p') && hour < 12)
        hour += 12;
    if ((meridiem[0] == 'A' || meridiem[0] == 'a') && hour == 12)
        hour = 0;
    if (year < 100)
        year += year < 30 ? 2000 : 1900;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

std::string likePattern(const std::string& pattern)
{
    std::string out;
    for (char c : pattern) {
        if (c == '*')
            out.push_back('%');
        else if (c == '?')
            out.push_back('_');
        else
            out.push_back(c);
    }
    return out;
}

bool is(const Token& token, const char* word)
{
    return token.kind == TokenKind::Word && equalsIgnoreCase(token.text, word);
}

} // namespace

TranslatedSql accessSqlToSqlite(const std::string& accessSql)
{
    TranslatedSql result;
    std::vector<Token> tokens;
    if (!tokenize(accessSql, tokens, result.problem))
        return result;
    std::string out;
    std::string limit;
    bool afterLike = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        switch (token.kind) {
        case TokenKind::Space:
            if (!out.empty() && out.back() != ' ')
                out += " ";
            continue;
        case TokenKind::String:
            out += quoteString(afterLike ? likePattern(token.text) : token.text);
            break;
        case TokenKind::Date: {
            const std::string iso = isoDate(token.text);
            if (iso.empty()) {
                result.problem = "the date #" + token.text + "# is not understood";
                return result;
            }
            out += quoteString(iso);
            break;
        }
        case TokenKind::Bracketed:
        case TokenKind::Number:
            out += token.text;
            break;
        case TokenKind::Symbol:
            if (token.text == "&")
                out += "||";
            else if (token.text == ";") {
                // The statement ends here; only blanks may follow.
                for (std::size_t k = i + 1; k < tokens.size(); ++k)
                    if (tokens[k].kind != TokenKind::Space) {
                        result.problem = "more than one statement";
                        return result;
                    }
                i = tokens.size();
            } else
                out += token.text;
            break;
        case TokenKind::Word:
            if (is(token, "PARAMETERS")) {
                result.problem = "it asks for parameters";
                return result;
            }
            if (is(token, "TRANSFORM") || is(token, "PIVOT")) {
                result.problem = "it is a crosstab query";
                return result;
            }
            if (is(token, "DISTINCTROW")) {
                out += "DISTINCT";
            } else if (is(token, "TOP")) {
                std::size_t k = i + 1;
                while (k < tokens.size() && tokens[k].kind == TokenKind::Space)
                    ++k;
                if (k >= tokens.size() || tokens[k].kind != TokenKind::Number) {
                    result.problem = "TOP is not followed by a number";
                    return result;
                }
                limit = tokens[k].text;
                std::size_t after = k + 1;
                while (after < tokens.size() && tokens[after].kind == TokenKind::Space)
                    ++after;
                if (after < tokens.size() && is(tokens[after], "PERCENT")) {
                    result.problem = "TOP ... PERCENT has no SQLite form";
                    return result;
                }
                i = k;
                continue;
            } else if (is(token, "True") || is(token, "Yes")) {
                out += "1";
            } else if (is(token, "False") || is(token, "No")) {
                out += "0";
            } else if (is(token, "Mod")) {
                out += "%";
            } else {
                out += token.text;
            }
            break;
        }
        afterLike = is(token, "LIKE");
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (!limit.empty())
        out += " LIMIT " + limit;
    result.sql = std::move(out);
    return result;
}

} // namespace tamsel::jet
