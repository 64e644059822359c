/*
 * Converts typed values into the stored form of their Jet columns and assembles the converted
 * cells into one row image. prepareCellInto picks the conversion by column type and leans on small
 * readers that report failure with false, which it turns into a PlatformError through refuse.
 * Numbers given as text follow the same path as real numbers, except for Currency, whose text is
 * read digit by digit to stay exact. encodeRow pairs cells with table.columns by index and does
 * not check their values, so conversion has to come first. The two thread-local buffers carry
 * memory, not results, from one call to the next.
 */
#include "platform/jet/writer/RowEncoder.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/ColumnTypes.h"
#include "platform/jet/Text.h"
#include "platform/jet/ValueCodec.h"
#include "platform/jet/writer/Encoding.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tamsel::jet::writer {
namespace {

using format::ColumnType;

const char* typeName(ColumnType type) { return columnTypeFacts(type).writerName; }

// Gives the value as it appears in error messages. The Text and Memo conversion also uses it for
// doubles and dates, so changing the number format here changes stored data too.
std::string describe(const Value& value)
{
    struct Describer {
        std::string operator()(std::monostate) const { return "Null"; }
        std::string operator()(bool v) const { return v ? "True" : "False"; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const
        {
            // Seventeen significant digits let a double be read back unchanged, at the price of
            // forms such as 0.10000000000000001 for 0.1. The longest result, with sign, point and
            // a three-digit exponent, is 24 characters and fits the buffer.
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.17g", v);
            return buffer;
        }
        // Shows the raw units, so 1.5 appears as "15000/10000" and no digit is lost to a division.
        std::string operator()(const Currency& v) const { return std::to_string(v.units) + "/10000"; }
        std::string operator()(const DateTime& v) const { return operator()(v.days); }
        std::string operator()(const Decimal& v) const { return v.toString(); }
        std::string operator()(const Guid& v) const { return v.toString(); }
        std::string operator()(const std::string& v) const { return v.size() > 40 ? v.substr(0, 40) + "..." : v; }
        std::string operator()(const Bytes& v) const { return std::to_string(v.size()) + " bytes"; }
    };
    return std::visit(Describer{}, value);
}

// Being noreturn, it lets the conversions below carry on after a failed check without a return of
// their own.
[[noreturn]] void refuse(const ColumnDefinition& column, const Value& value, const std::string& table, const std::string& why = {})
{
    throw PlatformError("The value '" + describe(value) + "' does not fit the field '" + column.name + "' (" +
                        typeName(column.type) + ") of table '" + table + "'" + (why.empty() ? "" : ": " + why) + ".");
}

// Strips spaces and tabs from both ends. A line break stays and makes the number and date readers
// fail. Once a first character is found a last one exists as well, so the second search needs no
// check.
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// from_chars takes no leading plus sign, so that is stepped over by hand. The end pointer must
// reach the end of the text, otherwise "12abc" would pass as 12.
bool parseInteger(const std::string& text, std::int64_t& out)
{
    const std::string t = trim(text);
    const char* begin = t.data();
    if (!t.empty() && t[0] == '+')
        ++begin;
    const auto result = std::from_chars(begin, t.data() + t.size(), out);
    return !t.empty() && result.ec == std::errc() && result.ptr == t.data() + t.size();
}

// Works as parseInteger does, with a point as the decimal sign whatever the locale. from_chars
// also reads "inf" and "nan", so a caller that needs a finite number has to check for it.
bool parseReal(const std::string& text, double& out)
{
    const std::string t = trim(text);
    const char* begin = t.data();
    if (!t.empty() && t[0] == '+')
        ++begin;
    const auto result = std::from_chars(begin, t.data() + t.size(), out);
    return !t.empty() && result.ec == std::errc() && result.ptr == t.data() + t.size();
}

// A whole number from a value of any numeric kind (or text); false when it has none.
bool wholeNumber(const Value& value, std::int64_t& out)
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        out = *i;
        return true;
    }
    // True counts as -1, the Access convention, and realNumber uses the same value.
    if (const auto* b = std::get_if<bool>(&value)) {
        out = *b ? -1 : 0;
        return true;
    }
    double real = 0;
    if (const auto* d = std::get_if<double>(&value))
        real = *d;
    else if (const auto* c = std::get_if<Currency>(&value))
        real = double(c->units) / double(format::kCurrencyScale);
    else if (const auto* dec = std::get_if<Decimal>(&value))
        real = dec->toDouble();
    else if (const auto* s = std::get_if<std::string>(&value)) {
        // Integer text is tried first so that large numbers keep their digits: 9007199254740993
        // has no exact double. Other text gets a second try as a real, so "1e3" gives 1000, while
        // "2.5" is turned down by the whole-number test below.
        if (parseInteger(*s, out))
            return true;
        if (!parseReal(*s, real))
            return false;
    } else
        return false;
    // The bound sits just under 2^63, about 9.223e18, so the cast below stays within the range
    // where its result is defined. NaN and infinity are turned down here too.
    if (!std::isfinite(real) || real != std::floor(real) || std::fabs(real) > 9.2e18)
        return false;
    out = static_cast<std::int64_t>(real);
    return true;
}

// The floating-point counterpart of wholeNumber. Dates, GUIDs and byte strings have no number and
// give false; integers beyond 2^53 may be rounded.
bool realNumber(const Value& value, double& out)
{
    if (const auto* d = std::get_if<double>(&value)) {
        out = *d;
        return true;
    }
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        out = double(*i);
        return true;
    }
    if (const auto* b = std::get_if<bool>(&value)) {
        out = *b ? -1.0 : 0.0;
        return true;
    }
    if (const auto* c = std::get_if<Currency>(&value)) {
        out = double(c->units) / double(format::kCurrencyScale);
        return true;
    }
    if (const auto* dec = std::get_if<Decimal>(&value)) {
        out = dec->toDouble();
        return true;
    }
    if (const auto* s = std::get_if<std::string>(&value))
        return parseReal(*s, out);
    return false;
}

// Exact currency units of a decimal text such as "-12.3456".
bool currencyFromText(const std::string& text, std::int64_t& units)
{
    const std::string t = trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    std::uint64_t whole = 0;
    // The limit is 2^63, one more than the largest positive value, because the magnitude is
    // gathered without its sign and the most negative amount needs that extra unit.
    constexpr std::uint64_t kLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
    int fractionDigits = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        anyDigit = true;
        if (point) {
            if (fractionDigits == 4) {
                // Further zeros change nothing, so "1.50000" is accepted, while "1.23456" is
                // refused rather than rounded.
                if (c != '0')
                    return false; // more than four decimals would be rounded away
                continue;
            }
            ++fractionDigits;
        }
        // The test is turned round so that it cannot overflow itself: whole * 10 + digit stays
        // within the limit exactly when whole is at most (limit - digit) / 10.
        if (whole > (kLimit - std::uint64_t(c - '0')) / 10)
            return false;
        whole = whole * 10 + std::uint64_t(c - '0');
    }
    if (!anyDigit)
        return false;
    // Pads to four decimals so that the result is in ten-thousandths: "1.5" arrives as 15 with one
    // decimal and leaves as 15000.
    for (; fractionDigits < 4; ++fractionDigits) {
        if (whole > kLimit / 10)
            return false;
        whole *= 10;
    }
    if (whole == kLimit && !negative)
        return false;
    // Negating in unsigned arithmetic also works for a magnitude of 2^63, which has no positive
    // signed form.
    units = negative ? static_cast<std::int64_t>(0 - whole) : static_cast<std::int64_t>(whole);
    return true;
}

// Reads the 36-character form with or without braces, in either letter case. The guid is written
// only after the sixteen bytes have been read, so a failure leaves it as it was.
bool parseGuidText(const std::string& text, Guid& guid)
{
    std::string hex;
    std::string t = trim(text);
    if (t.size() == 38 && t.front() == '{' && t.back() == '}')
        t = t.substr(1, 36);
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
        return false;
    for (char c : t)
        if (c != '-')
            hex += c;
    std::uint8_t plain[16];
    for (int i = 0; i < 16; ++i) {
        unsigned value = 0;
        const auto result = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, value, 16);
        // Both characters of the pair must be used up; the error code alone would let "1g" pass as
        // 1.
        if (result.ec != std::errc() || result.ptr != hex.data() + 2 * i + 2)
            return false;
        plain[i] = std::uint8_t(value);
    }
    // The first three groups are stored little-endian.
    static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    // A text starting 00112233 gives the bytes 33 22 11 00 here, while the last eight bytes keep
    // the order in which they are written.
    for (int i = 0; i < 16; ++i)
        guid.bytes[std::size_t(i)] = plain[order[i]];
    return true;
}

std::int64_t daysFromCivil(int y, unsigned m, unsigned d)
{
    // Days since 1970-01-01 of a proleptic Gregorian date.
    y -= m <= 2;
    // The year has been moved to start in March, which puts the leap day at its end. Eras are
    // blocks of 400 years or 146097 days, and the y - 399 makes the division round down for
    // negative years. For 1970-01-01 the shifted year is 1969, era 4, year 369 of the era and day
    // 306 of the year; 4 * 146097 + 135080 - 719468 is 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return std::int64_t(era) * 146097 + std::int64_t(doe) - 719468;
}

// Gives the day number stored in a DateTime field. Text is tried as a written date first and as a
// number second, so "36526" is accepted like the number 36526. A Julian 2451545 becomes 36526.5,
// noon on 2000-01-01.
bool dateValue(const Value& value, double& days)
{
    if (const auto* dt = std::get_if<DateTime>(&value)) {
        days = dt->days;
        return true;
    }
    double real = 0;
    if (const auto* s = std::get_if<std::string>(&value)) {
        if (parseDateText(*s, days))
            return true;
        if (!parseReal(*s, real))
            return false;
    } else if (!realNumber(value, real)) {
        return false;
    }
    // A number is an OLE date, or a Julian day number from 1,000,000 on.
    days = real >= 1000000.0 ? real - 2415018.5 : real;
    return std::isfinite(days);
}

} // namespace

// Reads from left to right with i as the shared position, and number and expect advance it only
// when they succeed. The result is written at the very end, so days is unchanged on failure.
// "2000-01-01 12:00" gives 36526.5.
bool parseDateText(const std::string& input, double& days)
{
    const std::string t = trim(input);
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    int hour = 0;
    int minute = 0;
    double second = 0;
    std::size_t i = 0;
    // Takes exactly the given count of digits, so "2000-1-1" is refused.
    auto number = [&](int digits, auto& out) {
        if (i + std::size_t(digits) > t.size())
            return false;
        int value = 0;
        for (int k = 0; k < digits; ++k) {
            const char c = t[i + std::size_t(k)];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        out = static_cast<std::remove_reference_t<decltype(out)>>(value);
        i += std::size_t(digits);
        return true;
    };
    auto expect = [&](char c) {
        if (i < t.size() && t[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    if (!number(4, year) || !expect('-') || !number(2, month) || !expect('-') || !number(2, day))
        return false;
    if (i < t.size()) {
        // A failed expect does not move the position, which is what allows the second separator to
        // be tried.
        if (!expect(' ') && !expect('T'))
            return false;
        if (!number(2, hour) || !expect(':') || !number(2, minute))
            return false;
        if (expect(':')) {
            int whole = 0;
            if (!number(2, whole))
                return false;
            second = whole;
            if (expect('.')) {
                double scale = 0.1;
                bool any = false;
                while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
                    second += scale * (t[i] - '0');
                    scale /= 10;
                    ++i;
                    any = true;
                }
                if (!any)
                    return false;
            }
        }
        if (i != t.size())
            return false;
    }
    static constexpr unsigned monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be checked before it indexes monthDays. The table allows 29 days in
    // February, and the leap year test below removes the 29th where it does not exist.
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 ||
        second >= 60)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap)
        return false;
    const std::int64_t wholeDays = daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30);
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / format::datetime::kSecondsPerDay;
    // Before the epoch the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00.
    days = wholeDays >= 0 ? double(wholeDays) + fraction : double(wholeDays) - fraction;
    return true;
}

PreparedCell prepareCell(const ColumnDefinition& column, const Value& value, const std::string& table)
{
    PreparedCell cell;
    prepareCellInto(column, value, table, cell);
    return cell;
}

// On a refusal the exception leaves cell marked as not null, possibly with no bytes, so such a
// cell must not go on to encodeRow.
void prepareCellInto(const ColumnDefinition& column, const Value& value, const std::string& table, PreparedCell& cell)
{
    // The cell may still hold the previous row's value, so it is reset before any early return.
    // clear empties the bytes without giving up their memory.
    cell.isNull = true;
    cell.boolean = false;
    cell.bytes.clear();
    if (isNull(value)) {
        // A Yes/No field keeps its value in the null mask: Null is stored as No.
        if (column.type == ColumnType::Boolean)
            return;
        // An AutoNumber column may come in as Null even when it is required; the cell then simply
        // stays null.
        if (!column.isNullable() && !column.isAutoNumber())
            throw PlatformError("The field '" + column.name + "' of table '" + table + "' cannot be empty (Null).");
        return;
    }
    cell.isNull = false;
    std::int64_t whole = 0;
    double real = 0;
    switch (column.type) {
    case ColumnType::Boolean: {
        // The words are compared in lower case, and any other text must be a number, where nonzero
        // means Yes. The answer goes into cell.boolean and bytes stays empty, because encodeRow
        // writes a Boolean as a mask bit.
        if (const auto* s = std::get_if<std::string>(&value)) {
            std::string t = trim(*s);
            for (char& c : t)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (t == "true" || t == "yes" || t == "on")
                cell.boolean = true;
            else if (t == "false" || t == "no" || t == "off")
                cell.boolean = false;
            else if (realNumber(value, real))
                cell.boolean = real != 0;
            else
                refuse(column, value, table);
        } else if (const auto* b = std::get_if<bool>(&value)) {
            cell.boolean = *b;
        } else if (realNumber(value, real)) {
            cell.boolean = real != 0;
        } else {
            refuse(column, value, table);
        }
        return;
    }
    case ColumnType::Byte:
        if (!wholeNumber(value, whole) || whole < 0 || whole > 255)
            refuse(column, value, table, "a Byte holds whole numbers from 0 to 255");
        cell.bytes.assign(1, std::uint8_t(whole));
        return;
    case ColumnType::Integer:
        if (!wholeNumber(value, whole) || whole < -32768 || whole > 32767)
            refuse(column, value, table, "an Integer holds whole numbers from -32768 to 32767");
        cell.bytes.assign(2, 0);
        // The value passes through the signed 16-bit type, so negative numbers are stored in two's
        // complement: -1 becomes 0xFFFF.
        putU16(cell.bytes.data(), std::uint16_t(std::int16_t(whole)));
        return;
    case ColumnType::Long:
        if (!wholeNumber(value, whole) || whole < std::numeric_limits<std::int32_t>::min() ||
            whole > std::numeric_limits<std::int32_t>::max())
            refuse(column, value, table, "a Long holds whole numbers from -2147483648 to 2147483647");
        cell.bytes.assign(4, 0);
        putU32(cell.bytes.data(), std::uint32_t(std::int32_t(whole)));
        return;
    case ColumnType::Currency: {
        std::int64_t units = 0;
        if (const auto* c = std::get_if<Currency>(&value)) {
            units = c->units;
        } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
            // The range is tested by division before multiplying, since the product could
            // overflow. Whole numbers up to 922337203685477 either side of zero pass, and they are
            // scaled without going through a double.
            if (*i > std::numeric_limits<std::int64_t>::max() / format::kCurrencyScale ||
                *i < std::numeric_limits<std::int64_t>::min() / format::kCurrencyScale)
                refuse(column, value, table, "it is out of the Currency range");
            units = *i * format::kCurrencyScale;
        } else if (const auto* s = std::get_if<std::string>(&value)) {
            if (!currencyFromText(*s, units))
                refuse(column, value, table);
        } else if (realNumber(value, real)) {
            // Unlike text, a floating-point value is rounded to four decimals: 1.23456 becomes
            // 12346 units.
            const double scaled = std::round(real * double(format::kCurrencyScale));
            if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
                refuse(column, value, table, "it is out of the Currency range");
            units = static_cast<std::int64_t>(scaled);
        } else {
            refuse(column, value, table);
        }
        cell.bytes.assign(8, 0);
        putU64(cell.bytes.data(), std::uint64_t(units));
        return;
    }
    case ColumnType::Single: {
        if (!realNumber(value, real))
            refuse(column, value, table);
        constexpr double largest = std::numeric_limits<float>::max();
        if (std::isfinite(real) && std::fabs(real) > largest) {
            // The shortest decimal form of the largest Single ("3.4028235E+38") reads as a
            // double just above it; it means the largest Single.
            if (std::fabs(real) > largest * (1.0 + 1.0 / 16777216.0))
                refuse(column, value, table, "it is out of the Single range");
            // Values within the small margin are pulled back to the largest Single with their sign
            // kept, because narrowing a double beyond the float range is undefined. Infinity and
            // NaN skip this block and are stored as they are.
            real = std::copysign(largest, real);
        }
        cell.bytes.assign(4, 0);
        putFloat(cell.bytes.data(), static_cast<float>(real));
    }
        return;
    case ColumnType::Double:
        if (!realNumber(value, real))
            refuse(column, value, table);
        cell.bytes.assign(8, 0);
        putDouble(cell.bytes.data(), real);
        return;
    case ColumnType::DateTime:
        if (!dateValue(value, real) || real < -657434.0 || real > 2958465.99999)
            refuse(column, value, table, "dates run from the year 100 to the year 9999");
        cell.bytes.assign(8, 0);
        putDouble(cell.bytes.data(), real);
        return;
    case ColumnType::Guid: {
        Guid guid;
        // Text that parses is dealt with by the condition itself, which fills guid and skips the
        // branch. The body therefore sees unreadable text, byte strings and other kinds. Sixteen
        // raw bytes are taken as already in stored order, without the regrouping that text gets.
        if (const auto* g = std::get_if<Guid>(&value))
            guid = *g;
        else if (const auto* s = std::get_if<std::string>(&value); !(s && parseGuidText(*s, guid))) {
            const auto* b = std::get_if<Bytes>(&value);
            if (!b || b->size() != format::kGuidSize)
                refuse(column, value, table, "a GUID is written {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
            std::copy(b->begin(), b->end(), guid.bytes.begin());
        }
        cell.bytes.assign(guid.bytes.begin(), guid.bytes.end());
        return;
    }
    case ColumnType::Numeric: {
        Decimal decimal;
        if (const auto* d = std::get_if<Decimal>(&value)) {
            decimal = *d;
        } else if (wholeNumber(value, whole)) {
            decimal.negative = whole < 0;
            // Negating as unsigned also covers the smallest 64-bit integer, whose magnitude has no
            // signed form.
            const std::uint64_t magnitude = whole < 0 ? 0 - std::uint64_t(whole) : std::uint64_t(whole);
            decimal.magnitude = {std::uint32_t(magnitude), std::uint32_t(magnitude >> 32), 0, 0};
        } else {
            refuse(column, value, table, "only whole numbers can be written to this Decimal field");
        }
        cell.bytes.assign(format::kNumericSize, 0);
        // The sign byte comes first, then the four words with the most significant in front,
        // although magnitude keeps the least significant first. For -5 the 5 is magnitude[0] and
        // lands in the last word, at offset 13.
        cell.bytes[0] = decimal.negative ? format::kNumericNegative : 0;
        for (std::size_t word = 0; word < 4; ++word)
            putU32(cell.bytes.data() + 1 + 4 * word, decimal.magnitude[3 - word]);
        return;
    }
    case ColumnType::Text:
    case ColumnType::Memo: {
        std::string converted;
        const std::string* text = std::get_if<std::string>(&value);
        if (!text) {
            // Doubles are kept off the whole-number path, so 1e18 is written "1e+18" and not as
            // nineteen digits. Currency and Decimal values without a fraction do take it, and True
            // becomes "-1". A date is written as its day number, not as a calendar date.
            if (wholeNumber(value, whole) && !std::holds_alternative<double>(value))
                converted = std::to_string(whole);
            else if (const auto* dt = std::get_if<DateTime>(&value))
                converted = describe(dt->days);
            else if (realNumber(value, real))
                converted = describe(real);
            else if (const auto* g = std::get_if<Guid>(&value))
                converted = g->toString();
            else
                refuse(column, value, table);
            text = &converted;
        }
        // Kept from one cell to the next: a row of texts converts without allocating.
        thread_local std::u16string units;
        toUtf16Into(*text, units);
        // The length is counted in UTF-16 units, so a character outside the basic plane counts as
        // two.
        if (column.type == ColumnType::Text && units.size() > column.textCharacters())
            refuse(column, value, table,
                   "it has " + std::to_string(units.size()) + " characters, the field holds " +
                       std::to_string(column.textCharacters()));
        if (column.type == ColumnType::Memo && units.size() * 2 > format::longvalue::kLengthMask)
            refuse(column, value, table, "it is longer than a memo holds");
        // Both length checks above use the uncompressed text, so compression cannot make an
        // overlong value fit. A memo beyond the compressed limit is stored uncompressed, whatever
        // the column asks for.
        const bool compress = column.hasCompressedText() &&
                              (column.type == ColumnType::Text ||
                               units.size() <= format::longvalue::kMaxCompressedMemoCharacters);
        storedTextBytesInto(units, compress, cell.bytes);
        return;
    }
    case ColumnType::Binary:
    case ColumnType::Ole: {
        // Text goes in byte for byte, without conversion to UTF-16.
        if (const auto* b = std::get_if<Bytes>(&value))
            cell.bytes = *b;
        else if (const auto* s = std::get_if<std::string>(&value))
            cell.bytes.assign(s->begin(), s->end());
        else
            refuse(column, value, table);
        if (column.type == ColumnType::Binary && cell.bytes.size() > column.length)
            refuse(column, value, table, "the field holds " + std::to_string(column.length) + " bytes");
        if (cell.bytes.size() > format::longvalue::kLengthMask)
            refuse(column, value, table, "it is longer than an OLE field holds");
        return;
    }
    case ColumnType::BigBinary: {
        // The long binary of Access's own tables: bytes up to the column's length, as read.
        if (const auto* b = std::get_if<Bytes>(&value))
            cell.bytes = *b;
        else
            refuse(column, value, table);
        if (cell.bytes.size() > column.length)
            refuse(column, value, table, "the field holds " + std::to_string(column.length) + " bytes");
        return;
    }
    case ColumnType::Unsupported:
    case ColumnType::Complex:
    case ColumnType::BigInt:
    case ColumnType::ExtDateTime:
        break;
    }
    // Reached only with a value that is not Null, so a row whose column of such a type is nullable
    // and left Null can still be written.
    refuse(column, value, table, "the engine cannot write fields of this type");
}

// Needs one cell for each entry of table.columns, in the same order. Sizes are worked out first
// and the row is filled afterwards, so a row that is too long throws before its buffer is
// allocated.
std::vector<std::uint8_t> encodeRow(const TableDefinition& table, const std::vector<PreparedCell>& cells)
{
    // The fixed area runs to the end of the furthest fixed column, so gaps between columns are
    // included and their bytes stay zero.
    std::size_t fixedArea = 0;
    for (const ColumnDefinition& c : table.columns)
        if (c.isFixed())
            fixedArea = std::max(fixedArea, std::size_t(c.fixedOffset) + fixedColumnSize(c));
    const std::size_t columnCount = table.maxColumns;
    // One bit per column, rounded up to whole bytes: nine columns take two bytes.
    const std::size_t maskSize = (columnCount + 7) / 8;
    const std::size_t slots = table.varColumnSlots;

    // The variable cells in the order of their slots; kept from one row to the next, so that a
    // row is laid out with one allocation, its own.
    thread_local std::vector<const PreparedCell*> bySlot;
    // Clears the previous row's pointers, which may no longer be valid. A slot that no column
    // claims stays null and is written as empty.
    bySlot.assign(slots, nullptr);
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDefinition& c = table.columns[i];
        if (!c.isFixed() && c.varIndex < slots)
            bySlot[c.varIndex] = &cells[i];
    }
    std::size_t varBytes = 0;
    for (const PreparedCell* cell : bySlot)
        if (cell && !cell->isNull)
            varBytes += cell->bytes.size();
    const std::size_t dataEnd = format::row::kFixedDataOffset + fixedArea + varBytes;
    // After the data: its end, the slots' offsets (the last slot's first) and their count.
    const std::size_t offsetTable = slots > 0 ? 2 * (slots + 2) : 0;
    const std::size_t size = dataEnd + offsetTable + maskSize;
    // This limit also keeps the offsets written below within a page, so their narrowing to 16 bits
    // loses nothing.
    if (size > kMaxRowSize)
        throw PlatformError("A row of table '" + table.name + "' is " + std::to_string(size) +
                            " bytes long; a Jet 4 row holds at most " + std::to_string(kMaxRowSize) + ".");

    std::vector<std::uint8_t> row(size, 0);
    putU16(row.data(), static_cast<std::uint16_t>(columnCount));
    std::uint8_t* const mask = row.data() + dataEnd + offsetTable;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDefinition& c = table.columns[i];
        const PreparedCell& cell = cells[i];
        // A set bit means the field has a value, except for Boolean columns, where it means Yes;
        // No and Null both leave it clear.
        const bool set = c.type == ColumnType::Boolean ? (!cell.isNull && cell.boolean) : !cell.isNull;
        // The bit follows the column's own number, not its position in table.columns.
        if (set && c.number / 8u < maskSize)
            mask[c.number / 8] |= std::uint8_t(1u << (c.number % 8));
        // A null fixed column keeps its place and leaves zeros there. The copy takes its length
        // from the cell, so the bytes must not be longer than the column.
        if (c.isFixed() && !cell.isNull && c.type != ColumnType::Boolean)
            std::copy(cell.bytes.begin(), cell.bytes.end(),
                      row.begin() + std::ptrdiff_t(format::row::kFixedDataOffset + c.fixedOffset));
    }
    if (slots > 0) {
        std::size_t at = format::row::kFixedDataOffset + fixedArea;
        // Filled backwards from the count. With two slots the table has 8 bytes: the data end at
        // 0, slot 1 at 2, slot 0 at 4 and the count at 6.
        std::uint8_t* offsets = row.data() + dataEnd + offsetTable - 2;
        putU16(offsets, static_cast<std::uint16_t>(slots));
        for (const PreparedCell* cell : bySlot) {
            offsets -= 2;
            // The offset is written for an empty slot too, and repeats the next start so that its
            // length comes out as zero. Cells of 3, 0 and 5 bytes starting at 10 give 10, 13 and
            // 13, with the data end at 18. The null mask tells an empty value from Null.
            putU16(offsets, static_cast<std::uint16_t>(at));
            if (cell && !cell->isNull) {
                std::copy(cell->bytes.begin(), cell->bytes.end(), row.begin() + std::ptrdiff_t(at));
                at += cell->bytes.size();
            }
        }
        putU16(row.data() + dataEnd, static_cast<std::uint16_t>(dataEnd));
    }
    return row;
}

} // namespace tamsel::jet::writer
