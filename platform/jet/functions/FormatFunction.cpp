// Format(value [, format [, firstdayofweek [, firstweekofyear]]]): the named formats
// (General Number, Currency, Fixed, Standard, Percent, Scientific, Yes/No, True/False,
// On/Off, General/Long/Medium/Short Date, Long/Medium/Short Time) in US English, and custom
// patterns: numbers (0 # . , % E+ and up to four sections positive;negative;zero;null),
// dates (d dd ddd dddd ddddd dddddd w ww m mm mmm mmmm q y yy yyyy h hh n nn s ss ttttt c
// AM/PM am/pm A/P a/p), text (@ & < > !), "quoted" and \escaped literals. Numbers are
// rounded half away from zero, as Format rounds.
#include "platform/jet/functions/FunctionSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace tamsel::jet::functions {

namespace {

// Formats a value as text by a named format or a custom pattern, behind the SQL function
// acc_format. The callback settles Null and the optional arguments, then format picks a route:
// named formats are mapped to patterns or words, and a custom pattern is classed as number, date
// or text by the placeholders in its first section. Number and date patterns are first broken into
// tokens and then written out, because the meaning of a comma or an m depends on its neighbours.
// Text that fits neither a number nor a date is returned unchanged by the formats that need one.
struct FormatOptions {
    int firstDay = 1;
    int firstWeek = 1;
};

// Splits a pattern at ';' outside quotes and escapes.
std::vector<std::string> sections(const std::string& pattern)
{
    // Starts with one empty section, so callers may read the first one even for an empty pattern.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '"')
            quoted = !quoted;
        // The backslash and its character are copied together, so an escaped ';' does not split
        // and an escaped quote does not open a literal. Quotes and backslashes stay in the
        // sections, since the formatters interpret them again.
        if (c == '\\' && i + 1 < pattern.size() && !quoted) {
            out.back() += pattern.substr(i, 2);
            ++i;
            continue;
        }
        if (c == ';' && !quoted) {
            out.emplace_back();
            continue;
        }
        out.back().push_back(c);
    }
    return out;
}

// The pattern without its literals, in lower case: what kind of pattern it is.
std::string placeholders(const std::string& pattern)
{
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        // Quoted and escaped characters are dropped so that literals don't decide the kind:
        // '"days: "0' leaves just '0', a number pattern, despite the d and y in its literal.
        if (quoted)
            continue;
        if (c == '\\') {
            ++i;
            continue;
        }
        out.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

// Expects bare digits; the sign is written separately. A comma follows a digit when a multiple of
// three digits is still to come: in 1234567 that is after the 1 (six left) and the 4 (three left),
// giving 1,234,567.
std::string groupThousands(const std::string& digits)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[i]);
        const std::size_t left = n - i - 1;
        if (left > 0 && left % 3 == 0)
            out.push_back(',');
    }
    return out;
}

// ---- numbers -------------------------------------------------------------------------

struct NumberToken {
    // Comma is stored without a meaning; formatNumber decides between grouping and scaling once it
    // can see the tokens around it.
    enum Kind { Literal, Digit, Point, Comma, Percent, Exponent } kind;
    std::string text;  // Literal: the text; Digit: "0" or "#"; Exponent: "E+", "e-", ...
};

std::vector<NumberToken> numberTokens(const std::string& section)
{
    std::vector<NumberToken> tokens;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '"') {
            // A quote that is not closed takes the rest of the section as its literal.
            const std::size_t end = section.find('"', i + 1);
            tokens.push_back({NumberToken::Literal, section.substr(i + 1, end == std::string::npos ? std::string::npos
                                                                                                    : end - i - 1)});
            i = end == std::string::npos ? section.size() : end;
        } else if (c == '\\' && i + 1 < section.size()) {
            tokens.push_back({NumberToken::Literal, section.substr(++i, 1)});
        } else if (c == '0' || c == '#') {
            tokens.push_back({NumberToken::Digit, std::string(1, c)});
        } else if (c == '.') {
            tokens.push_back({NumberToken::Point, "."});
        } else if (c == ',') {
            tokens.push_back({NumberToken::Comma, ","});
        } else if (c == '%') {
            tokens.push_back({NumberToken::Percent, "%"});
        } else if ((c == 'E' || c == 'e') && i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) {
            // An e counts as an exponent only with a sign right after it; otherwise it is ordinary
            // text. The token keeps both characters, because the case of the letter and the kind
            // of sign shape the output.
            tokens.push_back({NumberToken::Exponent, section.substr(i, 2)});
            ++i;
        } else {
            tokens.push_back({NumberToken::Literal, std::string(1, c)});
        }
    }
    return tokens;
}

// Works in two passes over the tokens. The first counts slots and applies percent and scaling,
// which have to be known before rounding; the second writes digits and literals in pattern order.
// withSign is false when the section itself is meant to show that the value is negative.
std::string formatNumber(double value, const std::string& section, bool withSign)
{
    const std::vector<NumberToken> tokens = numberTokens(section);
    int integerSlots = 0, fractionSlots = 0, fractionMinimum = 0, exponentSlots = 0, exponentMinimum = 0;
    bool point = false, exponent = false, thousands = false;
    int scaleCommas = 0;
    bool leadingZeroSlot = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const NumberToken& token = tokens[i];
        switch (token.kind) {
        case NumberToken::Digit:
            if (exponent) {
                ++exponentSlots;
                // The minimum ends up as the position of the last '0', not the number of zeros:
                // '.0#' requires one decimal and '.#0' two.
                if (token.text == "0")
                    exponentMinimum = exponentSlots;
            } else if (point) {
                ++fractionSlots;
                if (token.text == "0")
                    fractionMinimum = fractionSlots;
            } else {
                ++integerSlots;
                if (token.text == "0")
                    leadingZeroSlot = true;
            }
            break;
        case NumberToken::Point: point = true; break;
        case NumberToken::Comma:
            if (!point && !exponent) {
                // Between digit slots: thousands; right before the point or the end: scaling.
                bool digitAfter = false;
                // Only digit slots before the point matter here. In '#,##0' digits follow the
                // comma, so it groups; in '0,,' none do, so the two commas divide by 1000 twice
                // and 5000000 shows as 5.
                for (std::size_t k = i + 1; k < tokens.size() && tokens[k].kind != NumberToken::Point; ++k)
                    if (tokens[k].kind == NumberToken::Digit)
                        digitAfter = true;
                if (digitAfter && integerSlots > 0)
                    thousands = true;
                else if (integerSlots > 0)
                    ++scaleCommas;
            }
            break;
        // Applied while counting, ahead of rounding, so 0.12345 under '0.0%' becomes 12.345 and
        // shows as 12.3%.
        case NumberToken::Percent: value *= 100; break;
        case NumberToken::Exponent: exponent = true; break;
        case NumberToken::Literal: break;
        }
    }
    for (int i = 0; i < scaleCommas; ++i)
        value /= 1000;
    const bool negative = value < 0;
    double magnitude = std::fabs(value);
    int power = 0;
    // Zero is kept out because its logarithm is not finite; it shows with exponent 0.
    if (exponent && magnitude != 0) {
        const int leading = std::max(integerSlots, 1);
        // Chooses the power that leaves as many digits before the point as there are integer
        // slots. For 1234 under '0.00E+00' the power is 3 - 0 = 3 and the magnitude 1.234, shown
        // as 1.23E+03; with two integer slots the power would be 2.
        power = int(std::floor(std::log10(magnitude))) - (leading - 1);
        magnitude /= std::pow(10.0, power);
        magnitude = roundHalfAway(magnitude, fractionSlots);
        // Rounding can add a digit: 9.996 with two decimals becomes 10.00, which is put back to
        // 1.00 with the power raised by one.
        if (magnitude >= std::pow(10.0, leading)) {
            magnitude /= 10;
            ++power;
        }
    } else {
        magnitude = roundHalfAway(magnitude, fractionSlots);
    }
    // The largest doubles have 309 digits before the point in this notation, hence the size.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", fractionSlots, magnitude);
    std::string whole = buffer;
    std::string fraction;
    if (const std::size_t dot = whole.find('.'); dot != std::string::npos) {
        fraction = whole.substr(dot + 1);
        whole.erase(dot);
    }
    // Drops zeros that stand in optional slots: 2.5 under '0.0##' is printed as 2.500 and cut to
    // 2.5, while 2 keeps its one required decimal as 2.0.
    while (int(fraction.size()) > fractionMinimum && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    // Without a '0' before the point, a zero whole part disappears: 0.5 under '#.##' shows as .5.
    if (whole == "0" && !leadingZeroSlot)
        whole.clear();
    if (thousands)
        whole = groupThousands(whole);
    std::string out;
    // Tested after rounding, so -0.001 under '0.00' shows as 0.00 without a minus. The sign goes
    // ahead of any literal: -5 under '$0.00' gives -$5.00.
    if (negative && withSign && (magnitude != 0))
        out = "-";
    int integerSeen = 0;
    std::size_t fractionUsed = 0;
    bool afterPoint = false, afterExponent = false;
    int exponentSeen = 0;
    std::string exponentDigits = std::to_string(std::abs(power));
    // Pads to the last '0' in the exponent: power 3 under 'E+00' becomes 03.
    while (int(exponentDigits.size()) < exponentMinimum)
        exponentDigits.insert(0, "0");
    for (const NumberToken& token : tokens) {
        switch (token.kind) {
        case NumberToken::Literal: out += token.text; break;
        case NumberToken::Percent: out += "%"; break;
        case NumberToken::Comma: break;
        case NumberToken::Point:
            afterPoint = true;
            // Written even when no decimals remain, so 5 under '#.##' gives '5.'.
            out += ".";
            break;
        case NumberToken::Exponent:
            afterExponent = true;
            // 'E+' shows a sign for either direction, 'E-' just for negative powers.
            out += std::string(1, token.text[0]) + (power < 0 ? "-" : (token.text[1] == '+' ? "+" : ""));
            break;
        case NumberToken::Digit:
            if (afterExponent) {
                // The first exponent slot writes the whole padded exponent and the later ones
                // nothing.
                if (exponentSeen++ == 0)
                    out += exponentDigits;
            } else if (afterPoint) {
                if (fractionUsed < fraction.size())
                    out.push_back(fraction[fractionUsed++]);
            } else {
                // Integer slots fill from the right; the first slot takes any extra digits.
                const int slotFromRight = integerSlots - integerSeen++;
                if (thousands) {
                    if (integerSeen == 1)
                        out += whole;
                    break;
                }
                // Position in the whole part for this slot; negative means there are more slots
                // than digits. For 5 under '000' the three slots get -2, -1 and 0, giving '005'.
                const int digitIndex = int(whole.size()) - slotFromRight;
                // More digits than slots: 1234 under '0-0' gives index 2 at the first slot, so
                // '12' is written ahead of its own '3', and the result is 123-4.
                if (integerSeen == 1 && digitIndex > 0)
                    out += whole.substr(0, std::size_t(digitIndex));
                if (digitIndex >= 0)
                    out.push_back(whole[std::size_t(digitIndex)]);
                else if (token.text == "0")
                    out.push_back('0');
            }
            break;
        }
    }
    return out;
}

// The negative section receives the value without its sign and shows the sign its own way, such as
// by brackets: -1234.5 under '$#,##0.00;($#,##0.00)' gives ($1,234.50). When that section is
// missing or empty the first one is used, and it writes the minus itself.
std::string formatNumberPattern(double value, const std::string& pattern)
{
    const std::vector<std::string> parts = sections(pattern);
    if (value < 0 && parts.size() > 1 && !parts[1].empty())
        return formatNumber(-value, parts[1], false);
    if (value == 0 && parts.size() > 2 && !parts[2].empty())
        return formatNumber(value, parts[2], false);
    // A value that rounds to zero in the positive section takes the zero section too.
    return formatNumber(value, parts[0], true);
}

// ---- dates ---------------------------------------------------------------------------

std::string twoDigits(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Declared ahead because generalDate and formatDatePattern call each other, through the 'c' token.
std::string formatDatePattern(std::int64_t seconds, const std::string& pattern, const FormatOptions& options);

std::string generalDate(std::int64_t seconds, const FormatOptions& options)
{
    const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
    // Midnight is treated as a date without a time, and day zero with a time as a time without a
    // date. Both present gives both. The patterns used here contain no 'c', so the mutual calls
    // end.
    const bool hasTime = seconds != days * kSecondsPerDay;
    if (days == 0 && hasTime)
        return formatDatePattern(seconds, "h:nn:ss AM/PM", options);
    if (!hasTime)
        return formatDatePattern(seconds, "m/d/yyyy", options);
    return formatDatePattern(seconds, "m/d/yyyy h:nn:ss AM/PM", options);
}

bool startsWithNoCase(const std::string& text, std::size_t at, const char* word)
{
    const std::size_t n = std::strlen(word);
    // at must not exceed the text's length, or the unsigned subtraction would wrap round.
    return text.size() - at >= n && strncasecmp(text.c_str() + at, word, n) == 0;
}

// Runs in three steps: cut the pattern into pieces, decide which m's are minutes, then write the
// pieces out. The cutting has to finish first, because an AM/PM marker at the end changes how an
// hour before it is shown.
std::string formatDatePattern(std::int64_t seconds, const std::string& pattern, const FormatOptions& options)
{
    struct Piece {
        std::string token;  // lower case; empty for literals
        std::string literal;
    };
    std::vector<Piece> pieces;
    bool twelveHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '"') {
            const std::size_t end = pattern.find('"', i + 1);
            pieces.push_back({"", pattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1)});
            i = end == std::string::npos ? pattern.size() : end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < pattern.size()) {
            pieces.push_back({"", pattern.substr(i + 1, 1)});
            i += 2;
            continue;
        }
        bool matched = false;
        // Looked for before the letter runs; otherwise the m's in 'AM/PM' would be read as months.
        // The spelling in the pattern is kept, since it sets the case of the output.
        for (const char* marker : {"AM/PM", "A/P", "AMPM"}) {
            if (startsWithNoCase(pattern, i, marker)) {
                pieces.push_back({std::string("@") + marker, pattern.substr(i, std::strlen(marker))});
                twelveHour = true;
                i += std::strlen(marker);
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        const char lowered = char(std::tolower(static_cast<unsigned char>(c)));
        // A run of the same letter forms one token, in any mix of case, so 'yyyy' is a single
        // piece rather than four.
        if (std::strchr("dwmqyhnstc", lowered)) {
            std::size_t j = i;
            while (j < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[j])) == lowered)
                ++j;
            pieces.push_back({std::string(j - i, lowered), ""});
            i = j;
            continue;
        }
        pieces.push_back({"", std::string(1, c)});
        ++i;
    }
    // m after an hour, or before seconds, means minutes.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].token != "m" && pieces[i].token != "mm")
            continue;
        bool minute = false;
        // Looks back past literals to the nearest token: in 'h:mm' that is the hour, so mm means
        // minutes.
        for (std::size_t k = i; k-- > 0;) {
            if (pieces[k].token.empty())
                continue;
            minute = pieces[k].token[0] == 'h';
            break;
        }
        // Otherwise the next token decides: 'mm:ss' has minutes, while 'mm/dd' keeps the month.
        for (std::size_t k = i + 1; k < pieces.size() && !minute; ++k) {
            if (pieces[k].token.empty())
                continue;
            minute = pieces[k].token[0] == 's';
            break;
        }
        if (minute)
            pieces[i].token = pieces[i].token == "m" ? "n" : "nn";
    }
    const Civil c = civilFromSeconds(seconds);
    const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
    std::string out;
    for (const Piece& piece : pieces) {
        const std::string& t = piece.token;
        if (t.empty()) {
            out += piece.literal;
        } else if (t[0] == '@') {
            const bool pm = c.hour >= 12;
            const std::string& written = piece.literal;
            // The case follows the half that is written: position 0 for the a, position 2 for the
            // p. For 'AM/PM' the second half starts at position 3.
            if (t == "@A/P")
                out += pm ? (std::islower(static_cast<unsigned char>(written[2])) ? "p" : "P")
                          : (std::islower(static_cast<unsigned char>(written[0])) ? "a" : "A");
            else if (t == "@AMPM")
                out += pm ? "PM" : "AM";
            else
                out += pm ? (std::islower(static_cast<unsigned char>(written[3])) ? "pm" : "PM")
                          : (std::islower(static_cast<unsigned char>(written[0])) ? "am" : "AM");
        } else if (t == "d") {
            out += std::to_string(c.day);
        } else if (t == "dd") {
            out += twoDigits(c.day);
        } else if (t == "ddd") {
            // Names are looked up by a number counted from Sunday, so 1 is passed whatever
            // options.firstDay says; that option affects just 'w' and 'ww'.
            out += weekdayName(weekday(days, 1), true);
        } else if (t == "dddd") {
            out += weekdayName(weekday(days, 1), false);
        } else if (t == "ddddd") {
            // Compound tokens call the function again with patterns made of simpler ones, so the
            // calls go no deeper than that.
            out += formatDatePattern(seconds, "m/d/yyyy", options);
        } else if (t == "dddddd") {
            out += formatDatePattern(seconds, "dddd, mmmm d, yyyy", options);
        } else if (t == "w") {
            out += std::to_string(weekday(days, options.firstDay));
        } else if (t == "ww") {
            out += std::to_string(weekOfYear(days, options.firstDay, options.firstWeek));
        } else if (t == "m") {
            out += std::to_string(c.month);
        } else if (t == "mm") {
            out += twoDigits(c.month);
        } else if (t == "mmm") {
            out += monthName(c.month, true);
        } else if (t.rfind("mmmm", 0) == 0) {
            // A prefix test, so longer runs of m also give the full name; 'yyy' and longer
            // likewise give the full year.
            out += monthName(c.month, false);
        } else if (t == "q") {
            out += std::to_string((c.month - 1) / 3 + 1);
        } else if (t == "y") {
            out += std::to_string(days - daysFromCivil(c.year, 1, 1) + 1);
        } else if (t == "yy") {
            out += twoDigits(c.year % 100);
        } else if (t.rfind("yyy", 0) == 0) {
            out += std::to_string(c.year);
        } else if (t[0] == 'h') {
            int hour = c.hour;
            if (twelveHour) {
                // 0 and 12 both show as 12, and 13 as 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += t == "h" ? std::to_string(hour) : twoDigits(hour);
        } else if (t[0] == 'n') {
            out += t == "n" ? std::to_string(c.minute) : twoDigits(c.minute);
        } else if (t[0] == 's') {
            out += t == "s" ? std::to_string(c.second) : twoDigits(c.second);
        } else if (t == "ttttt") {
            out += formatDatePattern(seconds, "h:nn:ss AM/PM", options);
        } else if (t == "c") {
            out += generalDate(seconds, options);
        } else {
            out += t;  // a run of letters that is no token ("dddddddd", "t")
        }
    }
    return out;
}

// ---- text ----------------------------------------------------------------------------

std::string formatText(const std::string& value, const std::string& pattern)
{
    const std::vector<std::string> parts = sections(pattern);
    const std::string& section = parts[0];
    // Decoded to code points, so that a slot takes one character and not one byte.
    std::u32string text = decodeUtf8(value);
    bool leftToRight = false;
    int slots = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '<')
            text = lowerText(text);
        else if (c == '>')
            text = upperText(text);
        else if (c == '!')
            leftToRight = true;
        else if (c == '@' || c == '&')
            ++slots;
        else if (c == '\\')
            ++i;
    }
    std::u32string out;
    // Without slots the literals come first and the whole text after them: 'abc' under '>' gives
    // 'ABC'.
    if (slots == 0) {
        for (std::size_t i = 0; i < section.size(); ++i) {
            const char c = section[i];
            if (c == '<' || c == '>' || c == '!')
                continue;
            if (c == '\\' && i + 1 < section.size())
                out.push_back(char32_t(static_cast<unsigned char>(section[++i])));
            else if (c != '"')
                out.push_back(char32_t(static_cast<unsigned char>(c)));
        }
        return encodeUtf8(out + text);
    }
    // Characters fill the slots from the right (from the left after '!'); extra ones stand
    // before the first slot (after the last).
    const std::size_t n = text.size();
    std::size_t next = 0;
    int seen = 0;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '<' || c == '>' || c == '!')
            continue;
        if (c == '"') {
            const std::size_t end = section.find('"', i + 1);
            out += decodeUtf8(section.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? section.size() : end;
            continue;
        }
        if (c == '\\' && i + 1 < section.size()) {
            out.push_back(char32_t(static_cast<unsigned char>(section[++i])));
            continue;
        }
        if (c != '@' && c != '&') {
            out.push_back(char32_t(static_cast<unsigned char>(c)));
            continue;
        }
        ++seen;
        if (leftToRight) {
            // After '!' the text starts at the first slot: '12' under '!@@@@' gives '12' and two
            // blanks. '@' shows a blank when the text runs out, '&' shows nothing.
            if (next < n)
                out.push_back(text[next++]);
            else if (c == '@')
                out.push_back(U' ');
            if (seen == slots && next < n)
                out += text.substr(next);
        } else {
            // Signed, because a short text gives negative positions. '12' under '@@@@' gets -2,
            // -1, 0 and 1: two blanks, then '12'. '5551234' under '@@@-@@@@' gives 555-1234.
            const long index = long(n) - (slots - seen) - 1;
            // For 'abcde' under '@@' the first slot has index 3, so 'abc' is written before its
            // 'd'.
            if (seen == 1 && index > 0)
                out += text.substr(0, std::size_t(index));
            if (index >= 0)
                out.push_back(text[std::size_t(index)]);
            else if (c == '@')
                out.push_back(U' ');
        }
    }
    return encodeUtf8(out);
}

// ---- the function --------------------------------------------------------------------

bool isNumberValue(sqlite3_value* value, double& number)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: number = sqlite3_value_double(value); return true;
    case SQLITE_TEXT:
        if (auto parsed = parseNumber(toText(value))) {
            number = *parsed;
            return true;
        }
        return false;
    default: return false;
    }
}

bool isStoredDate(const std::string& text)
{
    // Accepts just the full 19-character form, like '2024-01-31 10:20:30'. The length test comes
    // first and keeps the indexing within the text.
    return text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':'
           && parseDateText(text).has_value();
}

std::string format(sqlite3_value* value, const std::string& pattern, const FormatOptions& options)
{
    const std::string text = toText(value);
    double number = 0;
    const bool numeric = isNumberValue(value, number);
    // With no pattern, a stored date is shown as a general date; other text that could be read as
    // a date, such as '1/2', stays as written.
    if (pattern.empty())
        return isStoredDate(text) ? generalDate(*parseDateText(text), options) : text;
    static const struct {
        const char* name;
        const char* pattern;
        bool date;
    } named[] = {
        {"General Number", "", false},
        {"Currency", "$#,##0.00;($#,##0.00)", false},
        {"Fixed", "0.00", false},
        {"Standard", "#,##0.00", false},
        {"Percent", "0.00%", false},
        {"Scientific", "0.00E+00", false},
        {"Long Date", "dddd, mmmm d, yyyy", true},
        {"Medium Date", "dd-mmm-yy", true},
        {"Short Date", "m/d/yyyy", true},
        {"Long Time", "h:nn:ss AM/PM", true},
        {"Medium Time", "hh:nn AM/PM", true},
        {"Short Time", "hh:nn", true},
    };
    for (const auto& entry : named) {
        if (strcasecmp(pattern.c_str(), entry.name) != 0)
            continue;
        // A date format accepts a number as well as date text, and leaves any other text alone.
        if (entry.date) {
            if (!numeric && !parseDateText(text))
                return text;
            return formatDatePattern(toDate(value, "Format"), entry.pattern, options);
        }
        if (!numeric)
            return text;
        // The empty pattern marks General Number, which has no fixed layout.
        if (!*entry.pattern)
            return numberText(number);
        return formatNumberPattern(number, entry.pattern);
    }
    // Kept out of the table because its layout depends on whether the value has a date, a time or
    // both.
    if (strcasecmp(pattern.c_str(), "General Date") == 0)
        return (numeric || parseDateText(text)) ? generalDate(toDate(value, "Format"), options) : text;
    for (const char* pair : {"Yes/No", "True/False", "On/Off"}) {
        if (strcasecmp(pattern.c_str(), pair) != 0)
            continue;
        if (!numeric)
            return text;
        const std::string words = pair;
        const std::size_t slash = words.find('/');
        // Any number but zero picks the word before the slash: -1 under 'Yes/No' gives Yes.
        return number != 0 ? words.substr(0, slash) : words.substr(slash + 1);
    }
    const std::string kinds = placeholders(sections(pattern)[0]);
    // Digit slots outrank date letters, so '0 items' is a number pattern although t, m and s are
    // date letters too.
    if (kinds.find_first_of("0#") != std::string::npos) {
        if (!numeric) {
            if (!parseDateText(text))
                return text;
            // Date text under a number pattern is shown as the number oleFromSeconds gives for it.
            number = oleFromSeconds(*parseDateText(text));
        }
        return formatNumberPattern(number, pattern);
    }
    // 'a/p' needs its own search because it contains none of the date letters, whereas 'am/pm' is
    // caught by its m.
    if (kinds.find_first_of("dwmqyhnstc") != std::string::npos || kinds.find("a/p") != std::string::npos) {
        if (!numeric && !parseDateText(text))
            return text;
        return formatDatePattern(toDate(value, "Format"), sections(pattern)[0], options);
    }
    return formatText(text, pattern);
}

} // namespace

void registerFormatFunction(sqlite3* db)
{
    // One callback serves one to four arguments. A missing or Null pattern becomes the empty one,
    // and a Null value is settled before the week arguments are looked at.
    auto function = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        const std::string pattern = argc > 1 && !isNull(v[1]) ? toText(v[1]) : std::string();
        if (isNull(v[0])) {
            // Null shows as the fourth section of a number pattern, when there is one.
            const std::vector<std::string> parts = sections(pattern);
            if (parts.size() >= 4) {
                const std::string out = formatText("", parts[3]);
                sqlite3_result_text(c, out.c_str(), int(out.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_result_null(c);
            }
            return;
        }
        FormatOptions options;
        if (argc > 2 && !isNull(v[2])) {
            options.firstDay = int(toWhole(v[2], "Format"));
            // 0 is accepted as the default, Sunday, and so is replaced before the range test.
            if (options.firstDay == 0)
                options.firstDay = 1;
            if (options.firstDay < 1 || options.firstDay > 7)
                throw FunctionError("Format: invalid procedure call (first day of week)");
        }
        if (argc > 3 && !isNull(v[3]))
            options.firstWeek = int(toWhole(v[3], "Format"));
        const std::string out = format(v[0], pattern, options);
        sqlite3_result_text(c, out.c_str(), int(out.size()), SQLITE_TRANSIENT);
    };
    for (int n = 1; n <= 4; ++n)
        addFunction(db, "acc_format", n, function, NullRule::Handled);
}

} // namespace tamsel::jet::functions
