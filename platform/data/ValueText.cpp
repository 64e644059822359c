/*
 * Converts dates, numbers and yes/no values between their stored forms and the text a user reads
 * or types. Dates meet in one form, whole seconds counted from 1899-12-30 00:00, so readers and
 * writers need just one conversion to or from a broken-down date. Date patterns are cut into
 * pieces once and replayed for every date written. The parsing functions return nullopt for input
 * they cannot read, and the append functions add to the end of the caller's string. Numbers try an
 * exact integer route first and fall back to std::to_chars where it does not reach.
 */
#include "platform/data/ValueText.h"

#include "platform/data/SqlText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tamsel::data {

namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last in its year.
    y -= m <= 2;
    // An era is 400 years or 146097 days, after which the calendar repeats. Taking 399 off a
    // negative year makes the division round down instead of towards zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The day of the March-based year; (153 * n + 2) / 5 gives the days before month n, with March
    // as 0. December is 9, so 275 days precede it and December 30 is day 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1899-12-30 the sum is 4 *
    // 146097 + 109511 - 719468 = -25569.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, through the same March-based eras. Day -25569 becomes day 109511
// of era 4, year 299 of that era and day 304 of that year, which is 1899-12-30.
void civilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The three corrections take out the leap days, so that dividing by 365 does not run into the
    // next year near the end of a cycle.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the year before, so they get their calendar year
    // back.
    year = static_cast<int>(y + (month <= 2));
}

// Day 0 of the provider's dates as a 1970-based day number, -25569; it is added or taken off
// wherever the two counts meet.
const std::int64_t oleEpochDays = daysFromCivil(1899, 12, 30);

// Plain division rounds towards zero, which would put one second before the epoch on day 0. Here
// -1 divided by a day's seconds gives -1, leaving a time of 23:59:59.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The pieces of a date or time pattern with the letters LocaleFacts.h names.
std::vector<DateTextWriter::Piece> patternPieces(std::string_view pattern, bool widenYears)
{
    using Piece = DateTextWriter::Piece;
    using PieceKind = Piece::Kind;
    std::vector<Piece> pieces;
    // Neighbouring literal text is merged into one piece, and empty text adds none.
    const auto literal = [&](std::string_view text) {
        if (text.empty())
            return;
        if (pieces.empty() || pieces.back().kind != PieceKind::Literal)
            pieces.push_back(Piece{});
        pieces.back().literal.append(text);
    };
    // A run of one letter writes the number without padding, two or more pad it to two digits.
    // Month and day names are not produced: "MMMM" is a two-digit month as well.
    const auto field = [&](PieceKind kind, std::size_t run) {
        pieces.push_back(Piece{kind, static_cast<std::uint8_t>(run >= 2 ? 2 : 1), {}});
    };
    // Decided before the walk, because the marker usually stands after the hour whose meaning it
    // changes.
    const bool twelveHour = pattern.find("AP") != std::string_view::npos || pattern.find("ap") != std::string_view::npos;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            const auto end = pattern.find('\'', i + 1);
            // A quote that is never closed takes the rest of the pattern as literal text.
            const auto stop = end == std::string_view::npos ? pattern.size() : end;
            literal(pattern.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        switch (c) {
        case 'd': field(PieceKind::Day, run); break;
        case 'M': field(PieceKind::Month, run); break;
        case 'y':
            // One or two letters give a two-digit year unless the locale asks for four digits;
            // three or more always give four.
            if (run >= 3 || widenYears)
                pieces.push_back(Piece{PieceKind::Year, 4, {}});
            else
                pieces.push_back(Piece{PieceKind::TwoDigitYear, 2, {}});
            break;
        case 'h':
        case 'H': field(c == 'h' && twelveHour ? PieceKind::Hour12 : PieceKind::Hour, run); break;
        case 'm': field(PieceKind::Minute, run); break;
        case 's': field(PieceKind::Second, run); break;
        case 'A':
        case 'a':
            if (i + 1 < pattern.size() && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p')) {
                pieces.push_back(Piece{PieceKind::Marker, 0, {}});
                // The marker is two different letters, so the run length does not cover it and
                // both are stepped over here.
                i += 2;
                continue;
            }
            literal(pattern.substr(i, run));
            break;
        default: literal(pattern.substr(i, run)); break;
        }
        i += run;
    }
    return pieces;
}

// Writes value with at least `width` digits (zeros in front). Written by hand: this runs for
// every date shown, and printf costs several times more.
char* writePadded(char* p, int value, int width)
{
    // Width 2 turns 5 into "05" and width 1 leaves "5"; 12 is the same in both.
    if (value >= 0 && value < 100 && width <= 2) {  // days, months and times
        if (value >= 10 || width == 2)
            *p++ = static_cast<char>('0' + value / 10);
        *p++ = static_cast<char>('0' + value % 10);
        return p;
    }
    if (value < 0)
        *p++ = '-';
    // Negating as unsigned also works for the smallest int, whose positive counterpart does not
    // fit an int.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    char reversed[12];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // Zeros are added after the sign, and the sign is not counted in the width: year 99 gives
    // "0099", year -5 gives "-0005".
    for (int k = count; k < width; ++k)
        *p++ = '0';
    while (count > 0)
        *p++ = reversed[--count];
    return p;
}

// Every piece's text, written into a buffer the caller made large enough (longestText).
char* writePieces(char* p, const std::vector<DateTextWriter::Piece>& pieces, const CivilDateTime& v,
                  const LocaleFacts& locale)
{
    using PieceKind = DateTextWriter::Piece::Kind;
    const auto copy = [&](const std::string& text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    };
    for (const DateTextWriter::Piece& piece : pieces) {
        switch (piece.kind) {
        case PieceKind::Literal: copy(piece.literal); break;
        case PieceKind::Day: p = writePadded(p, v.day, piece.width); break;
        case PieceKind::Month: p = writePadded(p, v.month, piece.width); break;
        case PieceKind::Year: p = writePadded(p, v.year, 4); break;
        // The added 100 keeps the result in 0..99 for years before 0 too: -1 gives 99.
        case PieceKind::TwoDigitYear: p = writePadded(p, ((v.year % 100) + 100) % 100, 2); break;
        case PieceKind::Hour: p = writePadded(p, v.hour, piece.width); break;
        // On a twelve-hour clock both 0 and 12 are shown as 12, and 13 becomes 1.
        case PieceKind::Hour12: p = writePadded(p, v.hour % 12 == 0 ? 12 : v.hour % 12, piece.width); break;
        case PieceKind::Minute: p = writePadded(p, v.minute, piece.width); break;
        case PieceKind::Second: p = writePadded(p, v.second, piece.width); break;
        case PieceKind::Marker: copy(v.hour < 12 ? locale.amText : locale.pmText); break;
        }
    }
    return p;
}

// The most characters writePieces writes for the pieces (a number takes at most 11).
std::size_t longestText(const std::vector<DateTextWriter::Piece>& pieces, const LocaleFacts& locale)
{
    std::size_t length = 0;
    // Must stay an upper bound for writePieces, which checks no limit itself. Eleven covers an int
    // with ten digits and a sign, and the longer of the two markers covers both halves of the day.
    for (const DateTextWriter::Piece& piece : pieces)
        length += piece.kind == DateTextWriter::Piece::Kind::Literal  ? piece.literal.size()
                  : piece.kind == DateTextWriter::Piece::Kind::Marker ? std::max(locale.amText.size(), locale.pmText.size())
                                                                      : 11;
    return length;
}

// The defaults put the month first, then day and year.
struct DateOrder {
    // Positions 0..2 of day, month and year in the short-date pattern.
    int day = 1, month = 0, year = 2;
};

// Only the first d, M and y count: "dd.MM.yyyy" gives day 0, month 1, year 2. A pattern that lacks
// one of the three falls back to the default order.
DateOrder dateOrder(std::string_view pattern)
{
    DateOrder order;
    int next = 0;
    bool seenD = false, seenM = false, seenY = false;
    for (char c : pattern) {
        if (c == 'd' && !seenD) {
            order.day = next++;
            seenD = true;
        } else if (c == 'M' && !seenM) {
            order.month = next++;
            seenM = true;
        } else if (c == 'y' && !seenY) {
            order.year = next++;
            seenY = true;
        }
    }
    if (next != 3)
        return DateOrder{};
    return order;
}

struct NumberRun {
    int value;
    // Counted apart from the value, because "0024" is a four-digit year and "24" is not.
    int digits;
    char after;  // the character after the run, 0 at the end
};

} // namespace

// Checks nothing, so the fields must already form a real date. Time runs forwards on days before
// the epoch too: 1899-12-29 06:00 is -86400 + 21600 = -64800.
std::int64_t secondsFromCivil(const CivilDateTime& v)
{
    const std::int64_t days =
        daysFromCivil(v.year, static_cast<unsigned>(v.month), static_cast<unsigned>(v.day)) - oleEpochDays;
    return days * secondsPerDay + v.hour * 3600 + v.minute * 60 + v.second;
}

CivilDateTime civilFromSeconds(std::int64_t seconds)
{
    CivilDateTime v;
    // Rounding down keeps rest between 0 and a day's seconds less one, so the time fields never
    // turn negative.
    const std::int64_t days = floorDiv(seconds, secondsPerDay);
    const std::int64_t rest = seconds - days * secondsPerDay;
    civilFromDays(days + oleEpochDays, v.year, v.month, v.day);
    v.hour = static_cast<int>(rest / 3600);
    v.minute = static_cast<int>(rest / 60 % 60);
    v.second = static_cast<int>(rest % 60);
    return v;
}

bool isValidCivil(const CivilDateTime& v)
{
    // February has 29 here, and the leap-year test below refuses the 29th in other years. The
    // month is checked before it indexes the table.
    static constexpr std::array<int, 12> monthDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (v.year < 100 || v.year > 9999 || v.month < 1 || v.month > 12 || v.day < 1)
        return false;
    if (v.day > monthDays[static_cast<std::size_t>(v.month - 1)])
        return false;
    // 2000 is a leap year, 1900 is not.
    const bool leap = (v.year % 4 == 0 && v.year % 100 != 0) || v.year % 400 == 0;
    if (v.month == 2 && v.day == 29 && !leap)
        return false;
    return v.hour >= 0 && v.hour < 24 && v.minute >= 0 && v.minute < 60 && v.second >= 0 && v.second < 60;
}

std::optional<std::int64_t> parseStorageDate(std::string_view text)
{
    // The form SQLite files hold nearly always, "YYYY-MM-DD HH:MM:SS", read in one pass: a load
    // reads one per date cell.
    if (text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' && text[16] == ':') {
        bool digits = true;
        const auto two = [&](std::size_t at) {
            // As unsigned, a character below '0' wraps to a huge number, so one comparison with 10
            // catches both sides of the digit range.
            const auto high = static_cast<unsigned>(text[at] - '0');
            const auto low = static_cast<unsigned>(text[at + 1] - '0');
            digits = digits && high < 10 && low < 10;
            return static_cast<int>(high * 10 + low);
        };
        CivilDateTime v;
        v.year = two(0) * 100 + two(2);
        v.month = two(5);
        v.day = two(8);
        v.hour = two(11);
        v.minute = two(14);
        v.second = two(17);
        // The fields may hold nonsense until digits has been looked at, so nothing is used before
        // this test.
        if (!digits || !isValidCivil(v))
            return std::nullopt;
        return secondsFromCivil(v);
    }
    text = trim(text);
    // Reads exactly width digits at pos. It checks the length itself, so callers need no test
    // before it, but they do before looking at a separator.
    auto number = [&](std::size_t pos, std::size_t width, int& out) {
        if (pos + width > text.size())
            return false;
        int value = 0;
        for (std::size_t i = pos; i < pos + width; ++i) {
            if (!isDigit(text[i]))
                return false;
            value = value * 10 + (text[i] - '0');
        }
        out = value;
        return true;
    };
    CivilDateTime v;
    if (!number(0, 4, v.year) || text.size() < 10 || text[4] != '-' || !number(5, 2, v.month) || text[7] != '-' ||
        !number(8, 2, v.day))
        return std::nullopt;
    // A time needs at least hours and minutes: "2024-05-01" and "2024-05-01T10:30" are read,
    // "2024-05-01 10" is not.
    if (text.size() > 10) {
        if ((text[10] != ' ' && text[10] != 'T') || !number(11, 2, v.hour) || text.size() < 16 || text[13] != ':' ||
            !number(14, 2, v.minute))
            return std::nullopt;
        if (text.size() > 16) {
            if (text[16] != ':' || !number(17, 2, v.second))
                return std::nullopt;
            // Fractions of a second are dropped, not rounded. A closing Z is accepted after the
            // seconds and shifts nothing, so the time is taken as written.
            std::size_t i = 19;
            if (i < text.size() && text[i] == '.') {
                ++i;
                while (i < text.size() && isDigit(text[i]))
                    ++i;
            }
            if (i != text.size() && !(i + 1 == text.size() && text[i] == 'Z'))
                return std::nullopt;
        }
    }
    if (!isValidCivil(v))
        return std::nullopt;
    return secondsFromCivil(v);
}

std::int64_t secondsFromStorageNumber(double number)
{
    if (number >= 1000000.0)  // Julian day number, as SQLite's julianday() gives
        number -= 2415018.5;  // Julian day of 1899-12-30 00:00
    // OLE dates before day 0 count the time of day forwards from the (negative) day.
    // The day and the time of day are rounded apart (as the Jet engine reads its dates), so a
    // date read as this number and as its text gives the same second.
    // A number far outside any calendar (a stray integer in a date column) is held at a
    // bound some million years out, so the seconds stay representable.
    constexpr double farthestDay = 1e9;
    // NaN would pass through clamp unchanged, and converting it to an integer is undefined; it
    // becomes day 0.
    if (std::isnan(number))
        number = 0;
    number = std::clamp(number, -farthestDay, farthestDay);
    double days = std::trunc(number);
    // The fraction is made positive because the time counts forwards: -1.25 is day -1 at 06:00,
    // which is -86400 + 21600 = -64800. Julian 2451545.0 arrives here as 36526.5 and gives
    // 2000-01-01 12:00.
    double fraction = std::fabs(number - days);
    return static_cast<std::int64_t>(days) * secondsPerDay + std::llround(fraction * secondsPerDay);
}

// The time is written even at midnight, so second 0 gives "1899-12-30 00:00:00". For years 100 to
// 9999 parseStorageDate reads the text back to the same second.
std::string storageDateText(std::int64_t seconds)
{
    const CivilDateTime v = civilFromSeconds(seconds);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour, v.minute,
                  v.second);
    return buffer;
}

// Cuts the locale's patterns anew on every call; for many dates, one DateTextWriter kept across
// the calls spares that.
void appendDateText(std::string& out, std::int64_t seconds, const LocaleFacts& locale)
{
    DateTextWriter(locale).append(out, seconds);
}

// longest_ is worked out from the other members, and members are set up in the order the class
// declares them, so it has to be declared after them. The 1 is for the space between date and
// time.
DateTextWriter::DateTextWriter(const LocaleFacts& locale)
    : locale_(locale),
      date_(patternPieces(locale.shortDatePattern, locale.fourDigitYears)),
      time_(patternPieces(locale.timePattern, false)),
      longest_(longestText(date_, locale_) + 1 + longestText(time_, locale_))
{
}

// Tells whether a writer that was kept can serve this locale. It compares the facts the pieces and
// markers depend on; a further fact used in writing dates has to be compared here as well, or an
// outdated writer would be reused.
bool DateTextWriter::madeFor(const LocaleFacts& locale) const
{
    return locale.shortDatePattern == locale_.shortDatePattern && locale.timePattern == locale_.timePattern &&
           locale.amText == locale_.amText && locale.pmText == locale_.pmText &&
           locale.fourDigitYears == locale_.fourDigitYears;
}

void DateTextWriter::append(std::string& out, std::int64_t seconds) const
{
    const CivilDateTime v = civilFromSeconds(seconds);
    // Midnight is taken as a date without a time, so the time part is left out.
    const bool timeOfDay = v.hour != 0 || v.minute != 0 || v.second != 0;
    // Written in place: room for the longest text, cut back to what was written.
    const std::size_t start = out.size();
    out.resize(start + longest_);
    // The pointer is taken after the resize, which may move the string's memory.
    char* end = writePieces(out.data() + start, date_, v, locale_);
    if (timeOfDay) {
        *end++ = ' ';
        end = writePieces(end, time_, v, locale_);
    }
    // Shrinking keeps what was written and leaves the text that was in out before untouched.
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::optional<std::int64_t> parseUserDate(std::string_view text, const LocaleFacts& locale)
{
    text = trim(text);
    if (text.empty())
        return std::nullopt;
    // The storage form is tried first, so it is understood in every locale, whatever the order of
    // day and month there.
    if (auto iso = parseStorageDate(text))
        return iso;

    // An AM/PM marker at the end is taken off before the numbers are read.
    std::string rest(text);
    int meridiem = 0;  // 1 am, 2 pm
    const std::string upper = upperAscii(rest);
    // The locale's own markers come before the English ones, which are accepted everywhere.
    // Upper-casing ASCII keeps the length, so the marker's size can be cut from rest.
    for (const auto& [marker, kind] : {std::pair{upperAscii(locale.pmText), 2}, std::pair{upperAscii(locale.amText), 1},
                                       std::pair{std::string("PM"), 2}, std::pair{std::string("AM"), 1}}) {
        if (!marker.empty() && upper.ends_with(marker)) {
            rest.resize(rest.size() - marker.size());
            meridiem = kind;
            break;
        }
    }

    std::vector<NumberRun> runs;
    std::size_t i = 0;
    while (i < rest.size()) {
        if (!isDigit(rest[i])) {
            const char c = rest[i];
            const bool separator = c == '/' || c == '-' || c == '.' || c == ':' || c == ' ' || c == ',' || c == '\t';
            // Letters end the attempt, so month names are not read. The separators are
            // interchangeable, apart from a colon after the first number, which is looked at
            // below.
            if (!separator)
                return std::nullopt;
            ++i;
            continue;
        }
        int value = 0;
        int digits = 0;
        while (i < rest.size() && isDigit(rest[i])) {
            // Nine digits fit an int; further ones are counted but not added, so a long run cannot
            // overflow.
            if (digits < 9)
                value = value * 10 + (rest[i] - '0');
            ++digits;
            ++i;
        }
        runs.push_back({value, digits, i < rest.size() ? rest[i] : '\0'});
    }
    // Three numbers for the date and three for the time are the most a text can hold.
    if (runs.empty() || runs.size() > 6)
        return std::nullopt;

    CivilDateTime v;
    std::size_t timeStart = 0;
    // "10:30" and "5 PM" are times alone: the first by its colon, the second by its marker and the
    // lack of a full date.
    if (runs[0].after == ':' || (runs.size() <= 2 && meridiem)) {
        timeStart = 0;  // a time alone: day 0
    } else {
        if (runs.size() < 3)
            return std::nullopt;
        DateOrder order = dateOrder(locale.shortDatePattern);
        // Four leading digits can only be a year, so "2024/5/1" is read as year, month, day
        // whatever the locale's pattern.
        if (runs[0].digits == 4)
            order = DateOrder{2, 1, 0};
        const NumberRun* parts[3] = {&runs[0], &runs[1], &runs[2]};
        v.day = parts[order.day]->value;
        v.month = parts[order.month]->value;
        const NumberRun& year = *parts[order.year];
        v.year = year.value;
        if (year.digits <= 2) {
            // The pivot is the first year of a window of a hundred years. With 1930, "30" gives
            // 1930, while "29" first gives 1929, lies before the pivot and becomes 2029.
            const int pivot = locale.twoDigitYearPivot;
            v.year = pivot - pivot % 100 + year.value;
            if (v.year < pivot)
                v.year += 100;
        } else if (year.digits != 4) {
            return std::nullopt;
        }
        timeStart = 3;
    }
    const std::size_t timeParts = runs.size() - timeStart;
    // Reached by a time alone with too many numbers, such as "10:30:15:20".
    if (timeParts > 3)
        return std::nullopt;
    if (timeParts >= 1)
        v.hour = runs[timeStart].value;
    if (timeParts >= 2)
        v.minute = runs[timeStart + 1].value;
    if (timeParts == 3)
        v.second = runs[timeStart + 2].value;
    if (meridiem) {
        // A marker needs an hour of a twelve-hour clock: "13:00 PM" and a date with a marker but
        // no time are refused.
        if (timeParts == 0 || v.hour < 1 || v.hour > 12)
            return std::nullopt;
        // 12 AM is hour 0 and 12 PM stays 12; the other afternoon hours move up by 12.
        if (meridiem == 1 && v.hour == 12)
            v.hour = 0;
        else if (meridiem == 2 && v.hour != 12)
            v.hour += 12;
    }
    if (!isValidCivil(v))
        return std::nullopt;
    return secondsFromCivil(v);
}

namespace {

__extension__ typedef unsigned __int128 Unsigned128;

// The index is the exponent. 10^19 is the largest power that fits 64 bits, which is why scale may
// go no higher than 19 below.
constexpr std::uint64_t powersOfTen[] = {1ull,
                                         10ull,
                                         100ull,
                                         1000ull,
                                         10000ull,
                                         100000ull,
                                         1000000ull,
                                         10000000ull,
                                         100000000ull,
                                         1000000000ull,
                                         10000000000ull,
                                         100000000000ull,
                                         1000000000000ull,
                                         10000000000000ull,
                                         100000000000000ull,
                                         1000000000000000ull,
                                         10000000000000000ull,
                                         100000000000000000ull,
                                         1000000000000000000ull,
                                         10000000000000000000ull};

// The first `precision` significant digits of a positive normal double, correctly rounded
// (half to even, as printf's %g), as an integer of `precision` digits and the decimal
// exponent of its first digit. Works on the exact binary value in 128-bit arithmetic; false
// where that does not reach (very large or very small magnitudes), for the general path.
bool roundedDigits(double value, int precision, std::uint64_t& digits, int& exponent)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The sign bit would show up here as 0x800 or more, so a negative value is refused together
    // with infinities and NaN; 0 stands for zero and subnormals.
    const int biased = static_cast<int>(bits >> 52);
    if (biased == 0 || biased >= 0x7FF || precision < 1 || precision > 17)
        return false;
    const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - biased;  // value = mantissa / 2^shift
    // Leaves out values from 2^52 upwards and those below 2^-75, and keeps the 128-bit shifts
    // below within their valid range.
    if (shift <= 0 || shift >= 128)
        return false;
    // floor(binary exponent * log10(2)) is the decimal exponent or one less; the nearest powers
    // of ten as doubles mostly settle which, and the loop below corrects what they do not.
    static constexpr double tens[] = {1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13,
                                 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5,
                                 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3,
                                 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19,
                                 1e20};
    // 1233 / 4096 approximates log10(2). For 12 the binary exponent 3 gives 3699 >> 12 = 0, and
    // the table's 1e1 then raises the estimate to 1.
    int estimate = ((biased - 1023) * 1233) >> 12;
    if (estimate >= -20 && estimate < 20 && value >= tens[estimate + 21])
        ++estimate;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int scale = precision - 1 - estimate;  // digits = round(value * 10^scale)
        if (scale < 0 || scale > 19)
            return false;
        // Cannot overflow: the mantissa has 53 bits and 10^19 needs 64, together at most 117.
        const Unsigned128 scaled = static_cast<Unsigned128>(mantissa) * powersOfTen[scale];
        std::uint64_t whole = static_cast<std::uint64_t>(scaled >> shift);
        const Unsigned128 rest = scaled & ((static_cast<Unsigned128>(1) << shift) - 1);
        const Unsigned128 half = static_cast<Unsigned128>(1) << (shift - 1);
        // Compares the exact remainder, so ties go to the even digit: 2.5 to one digit gives 2,
        // and 0.125 to two gives 12.
        if (rest > half || (rest == half && (whole & 1) != 0))
            ++whole;
        // 9.9999999 to three digits is rounded to 1000 at scale 2, one digit too many. The next
        // attempt at scale 1 gives 100 with exponent 1.
        if (whole >= powersOfTen[precision]) {  // the exponent is larger (or rounding carried over)
            ++estimate;
            continue;
        }
        if (whole < powersOfTen[precision - 1]) {
            --estimate;
            continue;
        }
        digits = whole;
        exponent = estimate;
        return true;
    }
    return false;
}

// printf's %.<precision>g layout of rounded digits (trailing zeros dropped), with 'E' for
// the exponent and the locale's decimal separator.
void appendGeneralLayout(std::string& out, bool negative, std::uint64_t digits, int precision, int exponent,
                         char separator)
{
    char text[24];
    // digits has exactly `precision` digits.
    int count = static_cast<int>(std::to_chars(text, text + sizeof text, digits).ptr - text);
    // One digit is kept in any case, so text[0] can be relied on below.
    while (count > 1 && text[count - 1] == '0')
        --count;
    char buffer[48];
    char* p = buffer;
    if (negative)
        *p++ = '-';
    // Exponents below -4 use the E form with at least two exponent digits: digits 15 with exponent
    // -7 become "1.5E-07".
    if (exponent < -4 || exponent >= precision) {
        *p++ = text[0];
        if (count > 1) {
            *p++ = separator;
            for (int i = 1; i < count; ++i)
                *p++ = text[i];
        }
        *p++ = 'E';
        *p++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude >= 100)
            *p++ = static_cast<char>('0' + magnitude / 100);
        *p++ = static_cast<char>('0' + magnitude / 10 % 10);
        *p++ = static_cast<char>('0' + magnitude % 10);
    } else if (exponent >= 0) {
        // The digits run out before the point when trailing zeros were dropped: 1200 arrives as
        // "12" with exponent 3 and gets two zeros back.
        const int whole = exponent + 1;
        for (int i = 0; i < whole; ++i)
            *p++ = i < count ? text[i] : '0';
        if (count > whole) {
            *p++ = separator;
            for (int i = whole; i < count; ++i)
                *p++ = text[i];
        }
    } else {
        *p++ = '0';
        *p++ = separator;
        // One zero for each place between the point and the first digit: exponent -2 writes one,
        // as in 0.05, and exponent -1 none.
        for (int i = exponent + 1; i < 0; ++i)
            *p++ = '0';
        for (int i = 0; i < count; ++i)
            *p++ = text[i];
    }
    out.append(buffer, p);
}

} // namespace

void appendNumberText(std::string& out, double value, int significantDigits, const LocaleFacts& locale)
{
    // Zero has no first significant digit and needs its own way; taking -0 along keeps a sign from
    // being shown.
    if (value == 0) {  // also -0
        out += '0';
        return;
    }
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
        return;
    }
    std::uint64_t digits = 0;
    int exponent = 0;
    // The sign is passed on separately, as roundedDigits takes positive values only.
    if (roundedDigits(std::fabs(value), significantDigits, digits, exponent)) {
        appendGeneralLayout(out, value < 0, digits, significantDigits, exponent, locale.decimalSeparator);
        return;
    }
    char buffer[64];
    // Gives the same layout as appendGeneralLayout, except for the point and the small e, which
    // are exchanged afterwards.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significantDigits);
    const std::size_t start = out.size();
    out.append(buffer, result.ptr);
    // Starts at the appended text, so points already in out are not changed.
    for (std::size_t i = start; i < out.size(); ++i) {
        if (out[i] == '.')
            out[i] = locale.decimalSeparator;
        else if (out[i] == 'e')
            out[i] = 'E';
    }
}

void appendIntegerText(std::string& out, std::int64_t value)
{
    // The longest value has 19 digits and a sign, so the buffer is always enough.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::optional<double> parseUserNumber(std::string_view text, const LocaleFacts& locale)
{
    text = trim(text);
    if (text.empty() || text.size() > 400)
        return std::nullopt;
    std::string normal;
    normal.reserve(text.size());
    // A point is read as the decimal separator only if the locale's own is absent. With a comma
    // locale "1,5" and "1.5" both give 1.5, while "1.234,5" is refused, as grouping is not read.
    const bool hasLocaleSeparator = text.find(locale.decimalSeparator) != std::string_view::npos;
    std::size_t i = 0;
    // std::from_chars takes no leading plus sign, so it is left out.
    if (text[0] == '+')
        i = 1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == locale.decimalSeparator || (c == '.' && !hasLocaleSeparator))
            normal += '.';
        else if (isDigit(c) || c == '-' || c == 'e' || c == 'E' || c == '+')
            normal += c;
        else
            return std::nullopt;
    }
    double value = 0;
    const char* begin = normal.data();
    const char* end = begin + normal.size();
    const auto result = std::from_chars(begin, end, value);
    // The whole text must have been used, which refuses a second separator as in "1.2.3". A number
    // too large for a double reports an error and is refused too.
    if (result.ec != std::errc{} || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseUserInteger(std::string_view text, const LocaleFacts& locale)
{
    // Digits alone are read exactly: a double would round a whole number beyond 2^53.
    const std::string_view digits = trim(text);
    std::int64_t exact = 0;
    const char* first = digits.data() + (digits.starts_with('+') ? 1 : 0);
    const auto parsed = std::from_chars(first, digits.data() + digits.size(), exact);
    // "9007199254740993" is 2^53 + 1 and comes out exactly here, while "1.5" stops at the point
    // and goes on to the general reading.
    if (!digits.empty() && !digits.starts_with("+-") && parsed.ec == std::errc() &&
        parsed.ptr == digits.data() + digits.size())
        return exact;
    const auto number = parseUserNumber(text, locale);
    // The bound stays below 2^63, as converting a larger double to 64 bits is undefined.
    if (!number || std::fabs(*number) >= 9.2e18)
        return std::nullopt;
    // Whole numbers are rounded half to even, as the classic conversions do.
    return static_cast<std::int64_t>(std::nearbyint(*number));
}

std::optional<bool> parseUserBoolean(std::string_view text, const LocaleFacts& locale)
{
    text = trim(text);
    for (std::string_view word : {"true", "yes", "on"})
        if (equalsNoCase(text, word))
            return true;
    for (std::string_view word : {"false", "no", "off"})
        if (equalsNoCase(text, word))
            return false;
    // Any other number than 0 is true, so "-1" is true and "0" false. Empty text is no number
    // either and gives nullopt.
    if (const auto number = parseUserNumber(text, locale))
        return *number != 0;
    return std::nullopt;
}

} // namespace tamsel::data
