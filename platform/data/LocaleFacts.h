#pragma once
// The regional facts the provider needs to turn values into texts and texts back into
// values. This layer has no Qt, so the host (the control) fills this struct from its own
// locale and hands it to each Connection; a Recordset takes the facts of its connection.
//
// Patterns use these letters (the same letters Qt's date formats use):
//   date:  d dd (day), M MM (month), yy yyyy (year); any other character is copied.
//   time:  h hh (hour, 12-hour clock when the pattern has AP or ap, else 24-hour),
//          H HH (24-hour), m mm (minute), s ss (second), AP / ap (AM/PM marker).
// Quoted text ('...') in a pattern is copied without the quotes.

#include <string>

namespace tamsel::data {

struct LocaleFacts {
    // Short-date form, e.g. "M/d/yyyy" (US English, the default) or "dd.MM.yyyy".
    std::string shortDatePattern = "M/d/yyyy";
    // Time of day appended (after one blank) to a date that is not midnight.
    std::string timePattern = "h:mm:ss AP";
    std::string amText = "AM";
    std::string pmText = "PM";
    // Number texts: the decimal separator; no digit grouping is written.
    char decimalSeparator = '.';
    // A two-digit year in the short-date pattern is written with four digits, so that a
    // value read as text and written back keeps its century.
    bool fourDigitYears = true;
    // Two-digit years read from a text fall in [pivotYear, pivotYear + 99].
    int twoDigitYearPivot = 1930;
};

} // namespace tamsel::data
