#pragma once
// What Access's functions share: reading SQLite values as Access reads its variants
// (numbers, text, dates), Access's rounding, dates as seconds, and the adapter that makes a
// C++ callable an SQLite function (Null in, Null out unless asked otherwise; a FunctionError
// becomes the statement's error).
//
// Dates cross the storage seam as TEXT "YYYY-MM-DD HH:MM:SS" (or a REAL OLE date); inside
// these functions a date is a count of seconds since 1899-12-30 00:00:00.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::jet::functions {

class FunctionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::int64_t kSecondsPerDay = 86400;

// ---- values --------------------------------------------------------------------------

bool isNull(sqlite3_value* value);
// A number as Access converts one: numbers as they are, numeric text (blanks, thousands
// commas, &H hex allowed), a date's OLE value; anything else is a "Type mismatch" error
// naming the function.
double toNumber(sqlite3_value* value, const char* function);
std::optional<double> parseNumber(std::string_view text);
// toNumber rounded half to even to a whole number.
std::int64_t toWhole(sqlite3_value* value, const char* function);
// The text of a value: numbers as Access writes them (15 significant digits).
std::string toText(sqlite3_value* value);
std::string numberText(double number);

// ---- dates ---------------------------------------------------------------------------

struct Civil {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
std::int64_t daysFromCivil(int year, int month, int day);      // days since 1899-12-30
void civilFromDays(std::int64_t days, int& year, int& month, int& day);
std::int64_t secondsFromCivil(const Civil& civil);
Civil civilFromSeconds(std::int64_t seconds);
std::int64_t floorDiv(std::int64_t a, std::int64_t b);
int daysInMonth(int year, int month);

std::int64_t secondsFromOle(double ole);
double oleFromSeconds(std::int64_t seconds);
// "YYYY-MM-DD[ HH:MM[:SS]]" (or with T), US "m/d/yyyy [h:mm[:ss] [AM|PM]]", "h:mm[:ss] [AM|PM]",
// and dates with month names ("January 2, 2020", "2-Jan-2020", "2 Jan 2020").
std::optional<std::int64_t> parseDateText(std::string_view text);
// A value as a date: date text, or a number taken as an OLE date; "Type mismatch" otherwise.
std::int64_t toDate(sqlite3_value* value, const char* function);
std::string isoText(std::int64_t seconds);
void resultDate(sqlite3_context* context, std::int64_t seconds);

// Weekday 1..7 counted from firstDay (1 = Sunday ... 7 = Saturday; 0 = Sunday as the system's).
int weekday(std::int64_t days, int firstDay);

// The first day of the week holding `days`.
std::int64_t weekStart(std::int64_t days, int firstDay);
// Week of the year: firstWeek 1 = the week of January 1, 2 = the first week with four days,
// 3 = the first whole week.
int weekOfYear(std::int64_t days, int firstDay, int firstWeek);

const char* monthName(int month, bool abbreviated);
const char* weekdayName(int sundayBased, bool abbreviated);  // 1 = Sunday

// ---- rounding ------------------------------------------------------------------------

// Half to even, as Round and the C* conversions do; a value a hair from a half (2.675
// stored as 2.67499999...) counts as the half its decimal text shows.
double roundHalfEven(double value, int digits);
// Half away from zero, as Format rounds.
double roundHalfAway(double value, int digits);

// ---- text ----------------------------------------------------------------------------

std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
char32_t upperChar(char32_t c);
char32_t lowerChar(char32_t c);
std::u32string upperText(std::u32string text);
std::u32string lowerText(std::u32string text);

// ---- the adapter ---------------------------------------------------------------------

enum class NullRule { NullInNullOut, Handled };

template <class F>
void addFunction(sqlite3* db, const char* name, int arguments, F function, NullRule nulls = NullRule::NullInNullOut,
                 bool deterministic = true)
{
    struct Holder {
        F function;
        NullRule nulls;
    };
    auto call = [](sqlite3_context* context, int argc, sqlite3_value** argv) {
        auto* holder = static_cast<Holder*>(sqlite3_user_data(context));
        if (holder->nulls == NullRule::NullInNullOut)
            for (int i = 0; i < argc; ++i)
                if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
                    sqlite3_result_null(context);
                    return;
                }
        try {
            holder->function(context, argc, argv);
        } catch (const std::exception& failure) {
            sqlite3_result_error(context, failure.what(), -1);
        }
    };
    sqlite3_create_function_v2(db, name, arguments,
                               SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0),
                               new Holder{std::move(function), nulls}, call, nullptr, nullptr,
                               [](void* holder) { delete static_cast<Holder*>(holder); });
}

// One registration per family of functions.
void registerConversionFunctions(sqlite3* db);
void registerChoiceFunctions(sqlite3* db);
void registerTextFunctions(sqlite3* db);
void registerMathFunctions(sqlite3* db);
void registerDateFunctions(sqlite3* db);
void registerFormatFunction(sqlite3* db);
void registerOperatorFunctions(sqlite3* db);
void registerAggregateFunctions(sqlite3* db);

} // namespace tamsel::jet::functions
