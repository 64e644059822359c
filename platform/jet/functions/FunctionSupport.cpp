/*
 * Turns SQLite argument values into numbers, whole numbers, dates and text by Access rules, and
 * formats results back for SQL functions. Text arguments go through parseNumber and parseDateText,
 * whose empty results let the callers try another reading before they throw FunctionError. Dates
 * are handled as a linear count of seconds from 1899-12-30, while OLE doubles, calendar fields and
 * ISO text are converted to and from that count. Rounding, week numbering, UTF-8 decoding and
 * letter case are separate helpers built on the same plain values. Nothing is remembered between
 * calls, so the functions may be called in any order.
 */
#include "platform/jet/functions/FunctionSupport.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tamsel::jet::functions {

bool isNull(sqlite3_value* value) { return sqlite3_value_type(value) == SQLITE_NULL; }

// Gives an empty result instead of throwing, because toNumber and toDate still have other readings
// to try. Surrounding white space is ignored, and blank text is not a number.
std::optional<double> parseNumber(std::string_view text)
{
    std::string cleaned;
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::size_t end = text.size();
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    text = text.substr(i, end - i);
    if (text.empty())
        return std::nullopt;
    // Hexadecimal literals are handled first, since the character check at the end would reject
    // their prefix: "&HFF" gives 255. The size test means a bare "&H" falls through and fails for
    // want of a digit.
    if (text.size() > 2 && text[0] == '&' && (text[1] == 'H' || text[1] == 'h')) {
        char* stop = nullptr;
        const std::string digits(text.substr(2));
        const long long value = std::strtoll(digits.c_str(), &stop, 16);
        if (*stop || digits.empty())
            return std::nullopt;
        return double(value);
    }
    bool digitSeen = false;
    // Commas are dropped only once a digit has appeared, and group sizes are not checked:
    // "1,234.5" becomes 1234.5, while a leading comma stays in and makes strtod stop early.
    for (char c : text) {
        if (c == ',' && digitSeen)
            continue;  // thousands separator
        if (std::isdigit(static_cast<unsigned char>(c)))
            digitSeen = true;
        cleaned.push_back(c);
    }
    // Catches a lone sign or point, and words such as "inf", before strtod sees them.
    if (!digitSeen)
        return std::nullopt;
    char* stop = nullptr;
    const double value = std::strtod(cleaned.c_str(), &stop);
    // The whole text must be consumed, so "12 apples" fails here. A value too large for a double,
    // such as "1e999", comes back as infinity and is refused too.
    if (*stop || std::isnan(value) || std::isinf(value))
        return std::nullopt;
    // strtod takes "0x..", "inf" and "nan"; Access does not.
    for (char c : cleaned)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    return value;
}

// Reads an argument as a double or throws with the calling function's name in the message. Text is
// tried as a number, then as a date, then as a truth word, so "1899-12-31" yields 1.
double toNumber(sqlite3_value* value, const char* function)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return double(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return sqlite3_value_double(value);
    case SQLITE_TEXT: {
        const std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                    std::size_t(sqlite3_value_bytes(value)));
        // The number reading wins when both would fit: "1,2,2020" is 122020 here, whereas toDate
        // tries dates first and reads January 2, 2020.
        if (auto number = parseNumber(text))
            return *number;
        if (auto date = parseDateText(text))
            return oleFromSeconds(*date);
        // True is -1 in Access, not 1. Just these three spellings match.
        if (text == "True" || text == "true" || text == "TRUE")
            return -1;
        if (text == "False" || text == "false" || text == "FALSE")
            return 0;
        throw FunctionError(std::string(function) + ": type mismatch ('" + std::string(text) + "' is not a number)");
    }
    case SQLITE_NULL: throw FunctionError(std::string(function) + ": invalid use of Null");
    default: throw FunctionError(std::string(function) + ": type mismatch (binary data is not a number)");
    }
}

// Rounds halves to the even neighbour, as Access does when it converts to an integer: 2.5 gives 2
// and 3.5 gives 4.
std::int64_t toWhole(sqlite3_value* value, const char* function)
{
    // Integers skip the double conversion, which would lose low digits above 2^53.
    if (sqlite3_value_type(value) == SQLITE_INTEGER)
        return sqlite3_value_int64(value);
    const double number = roundHalfEven(toNumber(value, function), 0);
    // The bounds lie just inside the 64-bit range so that the cast below is defined. Writing the
    // test negated makes NaN fail it as well.
    if (!(number > -9.2e18 && number < 9.2e18))
        throw FunctionError(std::string(function) + ": overflow");
    return std::int64_t(number);
}

// Writes a number with at most 15 significant digits, which hides binary noise: 0.1 + 0.2 comes
// out as "0.3".
std::string numberText(double number)
{
    // Also catches negative zero, which printf would write as "-0".
    if (number == 0)
        return "0";
    // Whole numbers below 1e15 are written out in full. The limit keeps the text to 15 digits and
    // a sign, well within the buffer.
    if (std::floor(number) == number && std::fabs(number) < 1e15) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", number);
        return text;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.15G", number);
    std::string out = text;
    const std::size_t e = out.find('E');
    if (e != std::string::npos) {
        // 1.5E-07 as Access writes it: a sign and at least two digits.
        std::string mantissa = out.substr(0, e);
        std::string exponent = out.substr(e + 1);
        char sign = '+';
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
            sign = exponent[0];
            exponent.erase(0, 1);
        }
        // Leading zeros go until two digits remain, so "007" becomes "07" but "100" is kept.
        while (exponent.size() > 2 && exponent[0] == '0')
            exponent.erase(0, 1);
        if (exponent.size() < 2)
            exponent.insert(0, "0");
        out = mantissa + "E" + sign + exponent;
    }
    return out;
}

// Null becomes empty text here, unlike in toNumber and toDate, which throw. A caller that must
// tell the two apart has to check isNull first.
std::string toText(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER: return std::to_string(sqlite3_value_int64(value));
    case SQLITE_FLOAT: return numberText(sqlite3_value_double(value));
    case SQLITE_NULL: return {};
    default:
        // Text and binary data both arrive here. Passing the byte count keeps any embedded zero
        // bytes.
        return std::string(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                           std::size_t(sqlite3_value_bytes(value)));
    }
}

// ---- dates -----------------------------------------------------------------------------

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Integer division in C++ truncates toward zero, but dates before the epoch need rounding
    // down: -1 / 86400 is 0, while this returns -1. The quotient is lowered only when there is a
    // remainder and the signs differ.
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days of the proleptic Gregorian calendar (the well-known era arithmetic).
std::int64_t daysFromCivil(int year, int month, int day)
{
    // The year is counted from March, so the leap day falls at its end and needs no special case.
    // January and February therefore belong to the year before.
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    // (153 * mp + 2) / 5 is the number of days before month mp, with March as 0: April gives 155 /
    // 5 = 31. The day is simply added, so a day past the month's end runs on into the next month.
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t sinceUnix = era * 146097 + doe - 719468;
    // Traced for 1899-12-30: era 4, yoe 299, doy 304 and doe 109511 give sinceUnix -25569, hence
    // day 0.
    return sinceUnix + 25569;  // 1899-12-30 is 25569 days before 1970-01-01
}

// The inverse of daysFromCivil. floorDiv keeps doe within 0 to 146096 even for days before the
// epoch.
void civilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    const std::int64_t z = days - 25569 + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    // Removes the leap days before dividing by 365. The last term matters on the era's final day:
    // 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The index wraps, so month 0 reads December and month 13 reads January instead of running off
    // the table. The leap test applies to month 2 alone; 1900 has 28 days there and 2000 has 29.
    return month == 2 && leap ? 29 : days[(month - 1 + 12) % 12];
}

// The result is linear in time, so differences are plain seconds. It is not an OLE date scaled up;
// oleFromSeconds makes that conversion.
std::int64_t secondsFromCivil(const Civil& c)
{
    return daysFromCivil(c.year, c.month, c.day) * kSecondsPerDay + c.hour * 3600 + c.minute * 60 + c.second;
}

// Rounding the day down leaves a remainder that is not negative, so -1 second is 23:59:59 on
// 1899-12-29.
Civil civilFromSeconds(std::int64_t seconds)
{
    Civil c;
    const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
    const std::int64_t rest = seconds - days * kSecondsPerDay;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = int(rest / 3600);
    c.minute = int(rest / 60 % 60);
    c.second = int(rest % 60);
    return c;
}

// An OLE date before 1899-12-30 keeps its time as a positive fraction: -1.25 is
// 1899-12-29 06:00.
std::int64_t secondsFromOle(double ole)
{
    // The negated test refuses NaN too, and the bounds keep the cast to an integer in range.
    if (!(ole > -700000.0 && ole < 3000000.0))
        throw FunctionError("the number " + numberText(ole) + " is not a date");
    // The fraction's sign is dropped and its time added to the day: -1.25 gives -86400 + 21600 =
    // -64800 seconds. A fraction that rounds up to a full day carries into the next one.
    const double day = std::trunc(ole);
    const double fraction = std::fabs(ole - day);
    return std::int64_t(day) * kSecondsPerDay + std::llround(fraction * kSecondsPerDay);
}

// Undoes secondsFromOle: -64800 lies in day -1 with a quarter of the day gone, and subtracting
// that fraction gives -1.25. Adding it would give -0.75, which is a time on day 0.
double oleFromSeconds(std::int64_t seconds)
{
    const std::int64_t day = floorDiv(seconds, kSecondsPerDay);
    const double fraction = double(seconds - day * kSecondsPerDay) / kSecondsPerDay;
    return day >= 0 ? double(day) + fraction : double(day) - fraction;
}

namespace {

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kWeekdaysShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Returns 1 to 12, or 0 for no match. Any prefix of three letters or more counts, in any letter
// case, so "Sept" is 9; three letters are enough to tell the twelve names apart.
int monthOfName(const std::string& word)
{
    if (word.size() < 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        const std::string full = kMonths[i];
        if (word.size() <= full.size() && strncasecmp(word.c_str(), full.c_str(), word.size()) == 0)
            return i + 1;
    }
    return 0;
}

// The month is checked before daysInMonth is called, because that function would wrap a bad month
// instead of refusing it.
bool validDate(int year, int month, int day)
{
    return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

// Two-digit years turn at 30: 29 is 2029 and 30 is 1930. The count of digits as written decides,
// so "0029" stays the year 29 and then fails validDate.
int fullYear(int year, std::size_t digits) { return digits <= 2 ? (year < 30 ? 2000 + year : 1900 + year) : year; }

// Splits a date text into words (digit runs, letter runs) and separators.
struct Piece {
    bool number;
    std::string text;
};

} // namespace

// Cuts the text into pieces, matches a date at the front, then a time in what is left. Either part
// may stand alone, but each piece must be used up or the result is empty.
std::optional<std::int64_t> parseDateText(std::string_view input)
{
    std::vector<Piece> pieces;
    // Runs parallel to pieces; the first entry is normally 0, as nothing precedes the first piece.
    std::vector<char> separators;  // the separator before each piece
    char pending = 0;
    for (std::size_t i = 0; i < input.size();) {
        const char c = input[i];
        if (std::isdigit(static_cast<unsigned char>(c)) || std::isalpha(static_cast<unsigned char>(c))) {
            const bool digit = std::isdigit(static_cast<unsigned char>(c));
            std::size_t j = i;
            while (j < input.size()
                   && (digit ? std::isdigit(static_cast<unsigned char>(input[j]))
                             : std::isalpha(static_cast<unsigned char>(input[j]))))
                ++j;
            pieces.push_back({digit, std::string(input.substr(i, j - i))});
            separators.push_back(pending);
            pending = 0;
            i = j;
        } else {
            // Punctuation replaces a waiting space, and a space does not replace punctuation, so
            // "1 - 2" records '-' between the numbers.
            if (c == '/' || c == '-' || c == ':' || c == '.' || c == ',' || c == 'T')
                pending = c;
            else if (c == ' ' && pending == 0)
                pending = ' ';
            else if (c != ' ')
                return std::nullopt;
            ++i;
        }
    }
    if (pieces.empty())
        return std::nullopt;
    Civil civil;
    std::size_t next = 0;
    bool haveDate = false;
    auto number = [&](std::size_t at) { return std::atoi(pieces[at].text.c_str()); };
    // The date part.
    if (pieces.size() >= 3 && pieces[0].number && pieces[1].number && pieces[2].number && separators[1] != ':'
        && separators[2] != ':') {
        // A first number of four digits means year, month, day. Otherwise the month comes first,
        // so "2/1/2020" is February 1.
        if (pieces[0].text.size() == 4) {  // ISO
            civil.year = number(0);
            civil.month = number(1);
            civil.day = number(2);
        } else {  // US: month/day/year
            civil.month = number(0);
            civil.day = number(1);
            civil.year = fullYear(number(2), pieces[2].text.size());
        }
        haveDate = true;
        next = 3;
    } else if (pieces.size() >= 3 && !pieces[0].number && monthOfName(pieces[0].text) && pieces[1].number
               && pieces[2].number) {  // January 2, 2020
        civil.month = monthOfName(pieces[0].text);
        civil.day = number(1);
        civil.year = fullYear(number(2), pieces[2].text.size());
        haveDate = true;
        next = 3;
    } else if (pieces.size() >= 3 && pieces[0].number && !pieces[1].number && monthOfName(pieces[1].text)
               && pieces[2].number) {  // 2-Jan-2020, 2 January 2020
        civil.day = number(0);
        civil.month = monthOfName(pieces[1].text);
        civil.year = fullYear(number(2), pieces[2].text.size());
        haveDate = true;
        next = 3;
    }
    // An impossible date such as 2/30/2020 ends the parse; it is not retried with day and month
    // swapped.
    if (haveDate && !validDate(civil.year, civil.month, civil.day))
        return std::nullopt;
    // The time part: h:mm[:ss[.fff]] [AM|PM]
    if (next < pieces.size()) {
        // A time needs an hour and minutes joined by a colon, so a lone trailing number is
        // refused. With no date part, year, month and day stay as the new Civil holds them.
        if (!(pieces[next].number && next + 1 < pieces.size() && pieces[next + 1].number
              && separators[next + 1] == ':'))
            return std::nullopt;
        civil.hour = number(next);
        civil.minute = number(next + 1);
        next += 2;
        if (next < pieces.size() && pieces[next].number && separators[next] == ':') {
            civil.second = number(next);
            ++next;
            if (next < pieces.size() && pieces[next].number && separators[next] == '.')
                ++next;  // fractions of a second are dropped
        }
        if (next < pieces.size() && !pieces[next].number) {
            const std::string& marker = pieces[next].text;
            const bool pm = strcasecmp(marker.c_str(), "PM") == 0 || strcasecmp(marker.c_str(), "P") == 0;
            const bool am = strcasecmp(marker.c_str(), "AM") == 0 || strcasecmp(marker.c_str(), "A") == 0;
            if (!pm && !am)
                return std::nullopt;
            // With a marker the hour must be 1 to 12. Noon and midnight are the odd cases: 12 PM
            // stays 12 and 12 AM becomes 0, while 1 PM becomes 13.
            if (civil.hour < 1 || civil.hour > 12)
                return std::nullopt;
            if (pm && civil.hour < 12)
                civil.hour += 12;
            if (am && civil.hour == 12)
                civil.hour = 0;
            ++next;
        }
        if (next != pieces.size() || civil.hour > 23 || civil.minute > 59 || civil.second > 59)
            return std::nullopt;
    } else if (!haveDate) {
        return std::nullopt;
    }
    return secondsFromCivil(civil);
}

// Returns seconds from 1899-12-30. Numeric arguments are taken as OLE dates, so 1.5 means noon on
// 1899-12-31.
std::int64_t toDate(sqlite3_value* value, const char* function)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return secondsFromOle(sqlite3_value_double(value));
    case SQLITE_TEXT: {
        const std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                    std::size_t(sqlite3_value_bytes(value)));
        // Dates come first because parseNumber drops commas and would accept "1,2,2020" as a plain
        // number.
        if (auto date = parseDateText(text))
            return *date;
        if (auto number = parseNumber(text))
            return secondsFromOle(*number);
        throw FunctionError(std::string(function) + ": type mismatch ('" + std::string(text) + "' is not a date)");
    }
    case SQLITE_NULL: throw FunctionError(std::string(function) + ": invalid use of Null");
    default: throw FunctionError(std::string(function) + ": type mismatch (binary data is not a date)");
    }
}

// The range check guarantees a four-digit year, so the texts have a fixed width and sort in time
// order. Midnight is written out as 00:00:00.
std::string isoText(std::int64_t seconds)
{
    const Civil c = civilFromSeconds(seconds);
    if (c.year < 100 || c.year > 9999)
        throw FunctionError("the date is outside the years 100 to 9999");
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return text;
}

void resultDate(sqlite3_context* context, std::int64_t seconds)
{
    const std::string text = isoText(seconds);
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the local string
    // ends with this function.
    sqlite3_result_text(context, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

// Returns 1 to 7, counted from firstDay, where 1 is Sunday; a firstDay outside 1 to 7 counts as
// Sunday. Day 0 gives 7 when weeks start on Sunday and 6 when they start on Monday.
int weekday(std::int64_t days, int firstDay)
{
    // 1899-12-30 was a Saturday.
    const int sundayBased = int(((days + 6) % 7 + 7) % 7);  // 0 = Sunday
    const int first = (firstDay < 1 || firstDay > 7) ? 0 : firstDay - 1;
    return (sundayBased - first + 7) % 7 + 1;
}

// The first day of the week holding `days`.
std::int64_t weekStart(std::int64_t days, int firstDay) { return days - (weekday(days, firstDay) - 1); }

namespace {

// The first day of week 1 of a year: 1 = the week of January 1, 2 = the first week with
// four days of the year, 3 = the first whole week.
std::int64_t firstWeekStart(int year, int firstDay, int firstWeek)
{
    const std::int64_t jan1 = daysFromCivil(year, 1, 1);
    // The number of days of January 1's week that fall in the old year. An offset of 3 leaves four
    // days in the new year, which is why rule 2 accepts it.
    const int offset = weekday(jan1, firstDay) - 1;
    switch (firstWeek) {
    // January 1, 2021 was a Friday, so with Monday weeks the offset is 4 and week 1 starts three
    // days later, on January 4.
    case 2: return offset <= 3 ? jan1 - offset : jan1 + 7 - offset;
    case 3: return offset == 0 ? jan1 : jan1 + 7 - offset;
    default: return jan1 - offset;
    }
}

} // namespace

int weekOfYear(std::int64_t days, int firstDay, int firstWeek)
{
    int year, month, day;
    civilFromDays(days, year, month, day);
    std::int64_t start = firstWeekStart(year, firstDay, firstWeek);
    // Days ahead of week 1 belong to the last week of the year before: under rule 2 with Monday
    // weeks, January 1, 2021 is (364 / 7) + 1 = week 53 of 2020.
    if (days < start)
        start = firstWeekStart(year - 1, firstDay, firstWeek);
    else if (firstWeek != 1 && days >= firstWeekStart(year + 1, firstDay, firstWeek))
        return 1;
    return int((weekStart(days, firstDay) - start) / 7 + 1);
}

// Returns a pointer into a constant table, which stays valid and must not be freed. The range
// check has to come before the lookup.
const char* monthName(int month, bool abbreviated)
{
    if (month < 1 || month > 12)
        throw FunctionError("MonthName: the month " + std::to_string(month) + " is not 1 to 12");
    return abbreviated ? kMonthsShort[month - 1] : kMonths[month - 1];
}

// Expects 1 for Sunday, which is what weekday returns for a firstDay of 1.
const char* weekdayName(int sundayBased, bool abbreviated)
{
    if (sundayBased < 1 || sundayBased > 7)
        throw FunctionError("WeekdayName: the weekday " + std::to_string(sundayBased) + " is not 1 to 7");
    return abbreviated ? kWeekdaysShort[sundayBased - 1] : kWeekdays[sundayBased - 1];
}

// ---- rounding --------------------------------------------------------------------------

namespace {

// Scales the value so the wanted digit becomes the units digit, rounds there and scales back.
// Negative digits round to tens or hundreds.
double scaledRound(double value, int digits, bool toEven)
{
    if (!std::isfinite(value))
        return value;
    if (digits > 15)
        return value;
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    // A double this large has no fractional part left, so rounding could only add error.
    if (std::fabs(scaled) >= 9e15)
        return value;
    const double floor = std::floor(scaled);
    const double fraction = scaled - floor;
    // A fraction within a few units of the last place of one half is the half the decimal shows.
    const double tolerance = 8 * DBL_EPSILON * std::max(1.0, std::fabs(scaled));
    double rounded;
    // A decimal half is often stored slightly off: 1.005 * 100 comes to about 100.49999999999999.
    // The tolerance still treats it as a half, giving 1.00 when rounding to even and 1.01 when
    // rounding away from zero.
    if (std::fabs(fraction - 0.5) <= tolerance) {
        if (toEven)
            rounded = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
        else
            rounded = value >= 0 ? floor + 1 : floor;
    } else {
        rounded = fraction < 0.5 ? floor : floor + 1;
    }
    return rounded / scale;
}

} // namespace

double roundHalfEven(double value, int digits) { return scaledRound(value, digits, true); }
// -2.5 is rounded as 2.5 to 3 and then negated, so both signs behave alike.
double roundHalfAway(double value, int digits)
{
    // Away from zero: round the magnitude.
    return value < 0 ? -scaledRound(-value, digits, false) : scaledRound(value, digits, false);
}

// ---- text ------------------------------------------------------------------------------

std::u32string decodeUtf8(std::string_view text)
{
    // One element per code point lets callers count and cut by character. No byte yields more than
    // one, so the reserved size is enough.
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one.
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + std::size_t(length) > text.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Strips the length bits, then each following byte adds six more: C3 A9 gives (3 << 6) |
        // 0x29 = 0xE9.
        char32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            code = (code << 6) | (next & 0x3F);
        }
        out.push_back(valid ? code : char32_t(0xFFFD));
        // After a bad sequence just one byte is skipped, so a valid character right behind it is
        // still read.
        i += valid ? std::size_t(length) : 1;
    }
    return out;
}

// Picks one to four bytes by the size of the code point: 0x20AC becomes E2 82 AC. Bytes that
// decodeUtf8 replaced with U+FFFD are not restored.
std::string encodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Letter case of the Latin, Greek and Cyrillic letters Access databases commonly hold.
char32_t upperChar(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    // U+00F7 is the division sign, which sits among the letters but has no case.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    // Upper and lower case alternate in this block, but which one is even changes at U+0138,
    // U+014A and U+0178. So U+0101 maps to U+0100, while U+013A maps to U+0139. The excluded code
    // points have no partner next to them.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        const bool pairsFromEven = (c < 0x138) || (c >= 0x14A && c < 0x178);
        if (pairsFromEven ? (c % 2 == 1) : (c % 2 == 0 && c != 0x178))
            return c - 1;
        return c;
    }
    // Final sigma, U+03C2, is left alone because subtracting 32 would land on an unassigned code
    // point.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 32;
    if (c >= 0x430 && c <= 0x44F)
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    return c;
}

// Mirrors upperChar range by range; a change to one set of exclusions usually needs the same
// change in the other.
char32_t lowerChar(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    // Must come before the block below, since the lower case of U+0178 lies outside it at U+00FF.
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        const bool pairsFromEven = (c < 0x138) || (c >= 0x14A && c < 0x178);
        if (pairsFromEven ? (c % 2 == 0) : (c % 2 == 1))
            return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

// Each code point maps to exactly one other, so length and character positions stay the same.
std::u32string upperText(std::u32string text)
{
    for (char32_t& c : text)
        c = upperChar(c);
    return text;
}

std::u32string lowerText(std::u32string text)
{
    for (char32_t& c : text)
        c = lowerChar(c);
    return text;
}

} // namespace tamsel::jet::functions
