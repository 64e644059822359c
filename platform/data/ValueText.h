#pragma once
// Values to texts and texts to values, by the locale facts. Dates are kept as whole
// seconds counted from 1899-12-30 00:00:00 (day 0 of OLE dates), so they sort as numbers.

#include "platform/data/LocaleFacts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::data {

struct CivilDateTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

constexpr std::int64_t secondsPerDay = 86400;

std::int64_t secondsFromCivil(const CivilDateTime& value);
CivilDateTime civilFromSeconds(std::int64_t seconds);
bool isValidCivil(const CivilDateTime& value);

// Dates as the storages hold them: TEXT "YYYY-MM-DD[ HH:MM[:SS[.fff]]]" (also with "T"),
// REAL OLE dates, or Julian day numbers (1,000,000 or more).
std::optional<std::int64_t> parseStorageDate(std::string_view text);
std::int64_t secondsFromStorageNumber(double number);
std::string storageDateText(std::int64_t seconds);  // "YYYY-MM-DD HH:MM:SS"

// Short date, with the time appended after a blank when it is not midnight.
void appendDateText(std::string& out, std::int64_t seconds, const LocaleFacts& locale);

// appendDateText for many dates of one locale: the patterns are read once, into pieces.
class DateTextWriter {
public:
    explicit DateTextWriter(const LocaleFacts& locale);
    // True when the writer was made for these facts (the patterns and markers are the same).
    bool madeFor(const LocaleFacts& locale) const;
    void append(std::string& out, std::int64_t seconds) const;

    struct Piece {
        enum class Kind : std::uint8_t { Literal, Day, Month, Year, TwoDigitYear, Hour, Hour12, Minute, Second, Marker };
        Kind kind = Kind::Literal;
        std::uint8_t width = 1;
        std::string literal;
    };

private:
    LocaleFacts locale_;
    std::vector<Piece> date_;
    std::vector<Piece> time_;
    std::size_t longest_ = 0;  // the most characters one text takes
};
// A date typed by a user: the locale's short-date order (two- or four-digit years), or
// year-month-day; optionally followed by a time (h:mm[:ss] with AM/PM), or a time alone.
std::optional<std::int64_t> parseUserDate(std::string_view text, const LocaleFacts& locale);

// Numbers: up to significantDigits significant digits, the locale's decimal separator.
void appendNumberText(std::string& out, double value, int significantDigits, const LocaleFacts& locale);
void appendIntegerText(std::string& out, std::int64_t value);
// A number typed by a user, with the locale's decimal separator (or "." when the text
// holds no locale separator); blanks around it are allowed.
std::optional<double> parseUserNumber(std::string_view text, const LocaleFacts& locale);
std::optional<std::int64_t> parseUserInteger(std::string_view text, const LocaleFacts& locale);
// "True"/"False", "Yes"/"No", "On"/"Off" (any case), or a number (non-zero = true).
std::optional<bool> parseUserBoolean(std::string_view text, const LocaleFacts& locale);

} // namespace tamsel::data
