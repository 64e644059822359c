// Access's date functions. DateDiff counts the boundaries crossed between two dates (a year
// from Dec 31 to Jan 1; weeks at the first day of the week), as Access does; DateAdd keeps
// the day within the month it lands in; DateSerial and TimeSerial carry overflowing parts.
#include "platform/jet/functions/FunctionSupport.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <strings.h>

namespace tamsel::jet::functions {

namespace {

// Registers the SQL date functions, which work on dates held as a count of seconds. Arguments pass
// through toDate into seconds, are split into calendar parts or whole days, computed on, and
// returned through resultDate or as a plain number or name. intervalOf and optionalDay turn the
// interval text and the first day of the week into checked values for the functions that take
// them. Whole days come from floor division throughout, so dates before day zero behave like later
// ones. Apart from the system clock and its time zone, results depend on the arguments alone.
enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// The whole text has to match, in any case, which keeps 'y' (day of the year) apart from 'yyyy'
// (year) and 'w' from 'ww'. Minutes are 'n', as 'm' is taken by months.
Interval intervalOf(sqlite3_value* value, const char* function)
{
    const std::string text = toText(value);
    static const struct {
        const char* name;
        Interval interval;
    } names[] = {{"yyyy", Interval::Year}, {"q", Interval::Quarter},  {"m", Interval::Month},
                 {"y", Interval::DayOfYear}, {"d", Interval::Day},    {"w", Interval::Weekday},
                 {"ww", Interval::Week},     {"h", Interval::Hour},   {"n", Interval::Minute},
                 {"s", Interval::Second}};
    for (const auto& name : names)
        if (strcasecmp(text.c_str(), name.name) == 0)
            return name.interval;
    throw FunctionError(std::string(function) + ": invalid procedure call (the interval '" + text
                        + "' is not one of yyyy, q, m, y, d, w, ww, h, n, s)");
}

// A missing argument, Null and 0 all mean 1, Sunday; 2 is Monday and 7 Saturday. The count is
// compared first, so argv is not read beyond its end.
int optionalDay(int argc, sqlite3_value** argv, int at, const char* function)
{
    if (argc <= at || isNull(argv[at]))
        return 1;
    const std::int64_t day = toWhole(argv[at], function);
    if (day < 0 || day > 7)
        throw FunctionError(std::string(function) + ": invalid procedure call (first day of week "
                            + std::to_string(day) + ")");
    return day == 0 ? 1 : int(day);
}

// Rounds towards the past: one second before day zero belongs to day -1, not day 0. Subtracting
// the day's seconds therefore leaves a time of day that is not negative.
std::int64_t dayOf(std::int64_t seconds) { return floorDiv(seconds, kSecondsPerDay); }

std::int64_t addMonths(std::int64_t seconds, std::int64_t months)
{
    Civil c = civilFromSeconds(seconds);
    // Months are counted from zero in one running number, so adding needs no carry. For January
    // 31, 2024 plus one month, 2024 * 12 + 0 + 1 = 24289, which divides into year 2024 and
    // remainder 1, February. Floor division keeps the remainder within 0 to 11.
    const std::int64_t total = std::int64_t(c.year) * 12 + (c.month - 1) + months;
    c.year = int(floorDiv(total, 12));
    c.month = int(total - std::int64_t(c.year) * 12) + 1;
    if (c.year < 100 || c.year > 9999)
        throw FunctionError("DateAdd: the date is outside the years 100 to 9999");
    // Shortens the day when the new month has fewer: January 31 plus one month gives February 29
    // in 2024 and February 28 in 2023. The hour, minute and second are carried over unchanged.
    c.day = std::min(c.day, daysInMonth(c.year, c.month));
    return secondsFromCivil(c);
}

// Two-digit years are split at 30: 29 becomes 2029 and 30 becomes 1930. Other values, negative
// ones included, pass unchanged.
int fullYear(std::int64_t year)
{
    if (year >= 0 && year < 30)
        return int(year + 2000);
    if (year >= 30 && year < 100)
        return int(year + 1900);
    return int(year);
}

// Local wall-clock time written into the same count of seconds as stored dates, with no zone
// attached.
std::int64_t localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Civil c;
    c.year = local.tm_year + 1900;
    c.month = local.tm_mon + 1;
    c.day = local.tm_mday;
    c.hour = local.tm_hour;
    c.minute = local.tm_min;
    // tm_sec can be 60 during a leap second, which is shown as 59.
    c.second = std::min(local.tm_sec, 59);
    return secondsFromCivil(c);
}

// The part is chosen by a member pointer, so the six single-part functions share one conversion.
void resultPart(sqlite3_context* context, sqlite3_value* value, const char* function, int Civil::*part)
{
    sqlite3_result_int(context, civilFromSeconds(toDate(value, function)).*part);
}

} // namespace

void registerDateFunctions(sqlite3* db)
{
    addFunction(db, "acc_now", 0, [](sqlite3_context* c, int, sqlite3_value**) { resultDate(c, localNow()); },
                NullRule::Handled, false);
    addFunction(db, "acc_date", 0, [](sqlite3_context* c, int, sqlite3_value**) {
        resultDate(c, dayOf(localNow()) * kSecondsPerDay);
    }, NullRule::Handled, false);
    addFunction(db, "acc_time", 0, [](sqlite3_context* c, int, sqlite3_value**) {
        // The clock is read once and used twice; two readings could fall on either side of
        // midnight.
        const std::int64_t now = localNow();
        resultDate(c, now - dayOf(now) * kSecondsPerDay);
    }, NullRule::Handled, false);
    addFunction(db, "acc_year", 1, [](sqlite3_context* c, int, sqlite3_value** v) { resultPart(c, v[0], "Year", &Civil::year); });
    addFunction(db, "acc_month", 1, [](sqlite3_context* c, int, sqlite3_value** v) { resultPart(c, v[0], "Month", &Civil::month); });
    addFunction(db, "acc_day", 1, [](sqlite3_context* c, int, sqlite3_value** v) { resultPart(c, v[0], "Day", &Civil::day); });
    addFunction(db, "acc_hour", 1, [](sqlite3_context* c, int, sqlite3_value** v) { resultPart(c, v[0], "Hour", &Civil::hour); });
    addFunction(db, "acc_minute", 1, [](sqlite3_context* c, int, sqlite3_value** v) { resultPart(c, v[0], "Minute", &Civil::minute); });
    addFunction(db, "acc_second", 1, [](sqlite3_context* c, int, sqlite3_value** v) { resultPart(c, v[0], "Second", &Civil::second); });
    auto weekdayOf = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        // Null is handled here because the two arguments differ: a Null date gives Null, while a
        // Null first day means Sunday.
        if (isNull(v[0])) {
            sqlite3_result_null(c);
            return;
        }
        sqlite3_result_int(c, weekday(dayOf(toDate(v[0], "Weekday")), optionalDay(argc, v, 1, "Weekday")));
    };
    addFunction(db, "acc_weekday", 1, weekdayOf, NullRule::Handled);
    addFunction(db, "acc_weekday", 2, weekdayOf, NullRule::Handled);
    auto datePart = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        // The interval is checked before the Null test, so an unknown interval is an error even
        // for a Null date.
        const Interval interval = intervalOf(v[0], "DatePart");
        if (isNull(v[1])) {
            sqlite3_result_null(c);
            return;
        }
        const std::int64_t seconds = toDate(v[1], "DatePart");
        const int firstDay = optionalDay(argc, v, 2, "DatePart");
        const int firstWeek = argc > 3 && !isNull(v[3]) ? int(toWhole(v[3], "DatePart")) : 1;
        const Civil civil = civilFromSeconds(seconds);
        const std::int64_t days = dayOf(seconds);
        int result = 0;
        switch (interval) {
        case Interval::Year: result = civil.year; break;
        // Months 1 to 3 give 1 and 10 to 12 give 4: for November, 10 / 3 + 1 = 4.
        case Interval::Quarter: result = (civil.month - 1) / 3 + 1; break;
        case Interval::Month: result = civil.month; break;
        // January 1 is day 1, hence the added one.
        case Interval::DayOfYear: result = int(days - daysFromCivil(civil.year, 1, 1) + 1); break;
        case Interval::Day: result = civil.day; break;
        case Interval::Weekday: result = weekday(days, firstDay); break;
        case Interval::Week: result = weekOfYear(days, firstDay, firstWeek); break;
        case Interval::Hour: result = civil.hour; break;
        case Interval::Minute: result = civil.minute; break;
        case Interval::Second: result = civil.second; break;
        }
        sqlite3_result_int(c, result);
    };
    // SQLite looks functions up by name and argument count, so each accepted count is registered
    // separately with the same callback.
    for (int n = 2; n <= 4; ++n)
        addFunction(db, "acc_datepart", n, datePart, NullRule::Handled);
    addFunction(db, "acc_dateadd", 3, [](sqlite3_context* c, int, sqlite3_value** v) {
        const Interval interval = intervalOf(v[0], "DateAdd");
        // A fractional count is cut towards zero: 1.9 adds 1 and -1.9 takes 1 away.
        const std::int64_t number = std::int64_t(std::trunc(toNumber(v[1], "DateAdd")));
        const std::int64_t seconds = toDate(v[2], "DateAdd");
        std::int64_t result = seconds;
        switch (interval) {
        // Years and quarters go through months, so February 29 plus one year lands on February 28.
        case Interval::Year: result = addMonths(seconds, number * 12); break;
        case Interval::Quarter: result = addMonths(seconds, number * 3); break;
        case Interval::Month: result = addMonths(seconds, number); break;
        // All three intervals add plain calendar days; 'w' does not skip weekends.
        case Interval::DayOfYear:
        case Interval::Day:
        case Interval::Weekday: result = seconds + number * kSecondsPerDay; break;
        case Interval::Week: result = seconds + number * 7 * kSecondsPerDay; break;
        case Interval::Hour: result = seconds + number * 3600; break;
        case Interval::Minute: result = seconds + number * 60; break;
        case Interval::Second: result = seconds + number; break;
        }
        resultDate(c, result);
    });
    auto dateDiff = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        const Interval interval = intervalOf(v[0], "DateDiff");
        if (isNull(v[1]) || isNull(v[2])) {
            sqlite3_result_null(c);
            return;
        }
        const std::int64_t from = toDate(v[1], "DateDiff");
        const std::int64_t to = toDate(v[2], "DateDiff");
        const int firstDay = optionalDay(argc, v, 3, "DateDiff");
        const Civil a = civilFromSeconds(from);
        const Civil b = civilFromSeconds(to);
        std::int64_t result = 0;
        switch (interval) {
        // Counts changes of the year number, so December 31 to January 1 is 1 although a single
        // day passed. The result is negative when the second date is earlier.
        case Interval::Year: result = b.year - a.year; break;
        case Interval::Quarter:
            // Quarters are numbered in one row across years: from November 2023, 2023 * 4 + 3 =
            // 8095, to February 2024, 2024 * 4 + 0 = 8096, is 1.
            result = (std::int64_t(b.year) * 4 + (b.month - 1) / 3) - (std::int64_t(a.year) * 4 + (a.month - 1) / 3);
            break;
        case Interval::Month: result = (std::int64_t(b.year) * 12 + b.month) - (std::int64_t(a.year) * 12 + a.month); break;
        case Interval::DayOfYear:
        case Interval::Day: result = dayOf(to) - dayOf(from); break;
        // 'w' counts full spans of seven days, while 'ww' below counts week starts. From a
        // Saturday to the next day 'w' gives 0 and 'ww', with weeks starting on Sunday, gives 1.
        case Interval::Weekday: result = (dayOf(to) - dayOf(from)) / 7; break;
        case Interval::Week: result = (weekStart(dayOf(to), firstDay) - weekStart(dayOf(from), firstDay)) / 7; break;
        // Both ends are floored before subtracting, so 10:59 to 11:00 is one hour.
        case Interval::Hour: result = floorDiv(to, 3600) - floorDiv(from, 3600); break;
        case Interval::Minute: result = floorDiv(to, 60) - floorDiv(from, 60); break;
        case Interval::Second: result = to - from; break;
        }
        sqlite3_result_int64(c, result);
    };
    for (int n = 3; n <= 5; ++n)
        addFunction(db, "acc_datediff", n, dateDiff, NullRule::Handled);
    addFunction(db, "acc_dateserial", 3, [](sqlite3_context* c, int, sqlite3_value** v) {
        const int year = fullYear(toWhole(v[0], "DateSerial"));
        const std::int64_t month = toWhole(v[1], "DateSerial");
        const std::int64_t day = toWhole(v[2], "DateSerial");
        // The month may lie outside 1 to 12: month 14 of 2024 gives 24288 + 13 = 24301, February
        // 2025, and month 0 gives December of the year before.
        const std::int64_t total = std::int64_t(year) * 12 + (month - 1);
        const std::int64_t y = floorDiv(total, 12);
        const int m = int(total - y * 12) + 1;
        if (y < 100 || y > 9999)
            throw FunctionError("DateSerial: the year " + std::to_string(y) + " is outside 100 to 9999");
        // Days are counted on from the first of the month, so day 0 is the last day of the
        // previous month: 2024, 3, 0 gives February 29.
        resultDate(c, (daysFromCivil(int(y), m, 1) + day - 1) * kSecondsPerDay);
    });
    addFunction(db, "acc_datevalue", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        resultDate(c, dayOf(toDate(v[0], "DateValue")) * kSecondsPerDay);
    });
    addFunction(db, "acc_timevalue", 1, [](sqlite3_context* c, int, sqlite3_value** v) {
        const std::int64_t seconds = toDate(v[0], "TimeValue");
        resultDate(c, seconds - dayOf(seconds) * kSecondsPerDay);
    });
    addFunction(db, "acc_timeserial", 3, [](sqlite3_context* c, int, sqlite3_value** v) {
        // Parts add up as seconds, so 90 minutes become 1:30.
        resultDate(c, toWhole(v[0], "TimeSerial") * 3600 + toWhole(v[1], "TimeSerial") * 60
                          + toWhole(v[2], "TimeSerial"));
    });
    auto monthNameOf = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        const bool abbreviated = argc > 1 && toNumber(v[1], "MonthName") != 0;
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the names have to stay
        // in place for the whole run.
        sqlite3_result_text(c, monthName(int(toWhole(v[0], "MonthName")), abbreviated), -1, SQLITE_STATIC);
    };
    addFunction(db, "acc_monthname", 1, monthNameOf);
    addFunction(db, "acc_monthname", 2, monthNameOf);
    auto weekdayNameOf = [](sqlite3_context* c, int argc, sqlite3_value** v) {
        const std::int64_t number = toWhole(v[0], "WeekdayName");
        const bool abbreviated = argc > 1 && toNumber(v[1], "WeekdayName") != 0;
        const int firstDay = optionalDay(argc, v, 2, "WeekdayName");
        if (number < 1 || number > 7)
            throw FunctionError("WeekdayName: invalid procedure call (the weekday " + std::to_string(number) + ")");
        // The number counts from the chosen first day, but the names are looked up from Sunday.
        // With Monday first (2), 1 gives (0 + 1) % 7 + 1 = 2, Monday, and 7 gives (6 + 1) % 7 + 1
        // = 1, Sunday.
        const int sundayBased = int((number - 1 + (firstDay - 1)) % 7) + 1;
        sqlite3_result_text(c, weekdayName(sundayBased, abbreviated), -1, SQLITE_STATIC);
    };
    for (int n = 1; n <= 3; ++n)
        addFunction(db, "acc_weekdayname", n, weekdayNameOf);
}

} // namespace tamsel::jet::functions
