/*
 * Turns the bytes stored for a column into a typed value, and writes decimals, GUIDs and dates as
 * text. Decoding enters through decodeValue, which compares the length with the type's fixed size
 * and then picks a decoder; the small fixed-size decoders rely on that check and make none of
 * their own. Ordinary and extended dates are parsed separately but share one day-to-calendar
 * conversion, each shifting its own day count to 1970 first. Nothing is kept between calls.
 */
#include "platform/jet/ValueCodec.h"

#include "platform/jet/ColumnTypes.h"

#include "platform/jet/PageReader.h"
#include "platform/jet/Text.h"

#include <cmath>
#include <cstdio>

namespace tamsel::jet {

using format::ColumnType;

std::size_t fixedStorageSize(ColumnType type) { return columnTypeFacts(type).fixedSize; }

std::size_t fixedColumnSize(const ColumnDefinition& column)
{
    const std::size_t size = fixedStorageSize(column.type);
    // A size of 0 has two meanings: a Boolean really takes no room in the fixed area, while for
    // another type it means that the declared length counts.
    if (size != 0 || column.type == ColumnType::Boolean)
        return size;
    return column.length;
}

namespace {

Value decodeByte(const std::uint8_t* bytes) { return std::int64_t(bytes[0]); }
// The cast to the signed 16-bit type comes before widening so that the sign is carried over: FF FF
// becomes -1, not 65535. decodeLong does the same with 32 bits.
Value decodeInteger(const std::uint8_t* bytes) { return std::int64_t(std::int16_t(readU16(bytes))); }
Value decodeLong(const std::uint8_t* bytes) { return std::int64_t(std::int32_t(readU32(bytes))); }
Value decodeBigInt(const std::uint8_t* bytes) { return std::int64_t(readU64(bytes)); }
// The stored integer is kept as the count it is, with no division, so no fraction is rounded:
// 12500 stands for 1.25.
Value decodeCurrency(const std::uint8_t* bytes) { return Currency{std::int64_t(readU64(bytes))}; }
Value decodeSingle(const std::uint8_t* bytes) { return double(readFloat(bytes)); }
Value decodeDouble(const std::uint8_t* bytes) { return readDouble(bytes); }
Value decodeDateTime(const std::uint8_t* bytes) { return DateTime{readDouble(bytes)}; }

Value decodeGuid(const std::uint8_t* bytes)
{
    Guid guid;
    std::copy(bytes, bytes + format::kGuidSize, guid.bytes.begin());
    return guid;
}

// Sign byte, then the 128-bit magnitude as four little-endian 32-bit words, the most
// significant word first.
Value decodeNumeric(const ColumnDefinition& column, const std::uint8_t* bytes)
{
    Decimal decimal;
    decimal.negative = (bytes[0] & format::kNumericNegative) != 0;
    decimal.precision = column.precision;
    decimal.scale = std::uint8_t(std::min<unsigned>(column.scale, format::kNumericMaxPrecision));
    // Reads 16 bytes after the sign byte and reverses the word order: the first word stored lands
    // in magnitude[3], the last in magnitude[0].
    for (std::size_t word = 0; word < 4; ++word)
        decimal.magnitude[3 - word] = readU32(bytes + 1 + 4 * word);
    return decimal;
}

Value decodeBytes(const std::uint8_t* bytes, std::size_t length) { return Bytes(bytes, bytes + length); }

// Date/Time Extended: 42 ASCII bytes, "DDDDDDDDDDDDDDDDDDD:SSSSSSSSSSSSFFFFFFF:7" and a zero: days
// since 0001-01-01, seconds of the day, 100-nanosecond units. Read as the exact ISO text,
// "YYYY-MM-DD HH:MM:SS.fffffff"; bytes of another form are kept as the text they hold.
Value decodeExtDateTime(const std::uint8_t* bytes, std::size_t length)
{
    if (std::optional<std::string> iso = extendedDateTimeText(bytes, length))
        return std::move(*iso);
    // The fallback keeps the text only up to its first zero byte, or all of it when there is none.
    std::string raw(reinterpret_cast<const char*>(bytes), length);
    if (const auto end = raw.find('\0'); end != std::string::npos)
        raw.resize(end);
    return raw;
}

} // namespace

Value decodeValue(const ColumnDefinition& column, const std::uint8_t* bytes, std::size_t length)
{
    const std::size_t needed = fixedStorageSize(column.type);
    // A value too short for its type becomes null instead of being read past its end. Types with a
    // size of 0 pass with any length, including none.
    if (length < needed)
        return std::monostate{};
    switch (column.type) {
    case ColumnType::Boolean: return std::monostate{}; // kept in the null mask, never here
    case ColumnType::Byte: return decodeByte(bytes);
    case ColumnType::Integer: return decodeInteger(bytes);
    case ColumnType::Long: return decodeLong(bytes);
    case ColumnType::Currency: return decodeCurrency(bytes);
    case ColumnType::Single: return decodeSingle(bytes);
    case ColumnType::Double: return decodeDouble(bytes);
    case ColumnType::DateTime: return decodeDateTime(bytes);
    case ColumnType::Binary: return decodeBytes(bytes, length);
    case ColumnType::Text: return decodeText(bytes, length);
    case ColumnType::Ole: return decodeBytes(bytes, length);
    case ColumnType::Memo: return decodeText(bytes, length);
    case ColumnType::Guid: return decodeGuid(bytes);
    case ColumnType::Numeric: return decodeNumeric(column, bytes);
    case ColumnType::BigBinary: return decodeBytes(bytes, length);
    case ColumnType::Complex: return decodeLong(bytes);
    case ColumnType::BigInt: return decodeBigInt(bytes);
    case ColumnType::ExtDateTime: return decodeExtDateTime(bytes, length);
    // The raw bytes are handed on, so a column of an unknown type still shows its content.
    case ColumnType::Unsupported: return decodeBytes(bytes, length);
    }
    return std::monostate{};
}

// ---- Decimal and Guid -------------------------------------------------------------------

std::string Decimal::toString() const
{
    // Repeated division of the 128-bit magnitude by 10.
    std::array<std::uint32_t, 4> words = magnitude;
    // Least significant digit first; the loop at the end prints them in reverse.
    std::string digits;
    auto isZero = [&] { return words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0; };
    while (!isZero()) {
        std::uint64_t remainder = 0;
        for (int i = 3; i >= 0; --i) {
            // The remainder is below 10, so current is below 10 * 2^32 and its quotient fits back
            // into one 32-bit word.
            const std::uint64_t current = (remainder << 32) | words[std::size_t(i)];
            words[std::size_t(i)] = std::uint32_t(current / 10);
            remainder = current % 10;
        }
        digits.push_back(char('0' + remainder));
    }
    // Ensures a digit before the point: magnitude 5 with scale 2 is padded to three digits and
    // prints as 0.05. A zero magnitude gets its digits here too.
    while (digits.size() <= scale)
        digits.push_back('0');
    std::string text;
    // A zero never gets a minus sign, even when the stored sign is negative.
    if (negative && digits.find_first_not_of('0') != std::string::npos)
        text.push_back('-');
    for (std::size_t i = digits.size(); i-- > 0;) {
        text.push_back(digits[i]);
        if (i == scale && scale > 0)
            text.push_back('.');
    }
    return text;
}

// Approximate where toString is exact: a double holds 53 significant bits, and each division by
// ten may round.
double Decimal::toDouble() const
{
    double value = 0.0;
    for (int i = 3; i >= 0; --i)
        value = value * 4294967296.0 + magnitude[std::size_t(i)];
    for (unsigned i = 0; i < scale; ++i)
        value /= 10.0;
    return negative ? -value : value;
}

std::string Guid::toString() const
{
    const auto& b = bytes;
    char text[40];
    // The index order undoes the little-endian storage of the first three groups: stored FF 19 96
    // 6F prints as 6F9619FF. The result has 38 characters, so it fits the buffer with its
    // terminating zero.
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2],
                  b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

namespace {

// The civil date of a day counted from 1970-01-01 (Howard Hinnant's algorithm).
void civilFromUnixDays(long long days, CivilTime& out)
{
    // Moves the origin to 0000-03-01. With years starting in March the leap day comes last and
    // does not disturb the month arithmetic. Day 0 gives z = 719468, era 4, year of era 369, day
    // of year 306, and so 1970-01-01.
    const long long z = days + 719468;
    // Eras are blocks of 400 years, or 146097 days. The adjustment makes the division round down
    // for negative z, so doe stays between 0 and 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counts months from March as 0, using the fact that five months from March on take 153 days;
    // 10 and 11 are January and February.
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, so the calendar year is
    // one more.
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    out.year = int(y);
    out.month = int(m);
    out.day = int(d);
}

} // namespace

std::optional<std::string> extendedDateTimeText(const std::uint8_t* bytes, std::size_t length)
{
    namespace ext = format::extdatetime;
    if (length < ext::kTextLength)
        return std::nullopt;
    // Accepts exactly the given count of ASCII digits; a space or a sign makes the whole value
    // count as another form.
    const auto number = [&](std::size_t from, std::size_t digits, long long& out) {
        out = 0;
        for (std::size_t i = from; i < from + digits; ++i) {
            if (bytes[i] < '0' || bytes[i] > '9')
                return false;
            out = out * 10 + (bytes[i] - '0');
        }
        return true;
    };
    long long days = 0, seconds = 0, ticks = 0;
    if (!number(ext::kDaysOffset, ext::kDaysDigits, days) || bytes[ext::kFirstColon] != ':'
        || !number(ext::kSecondsOffset, ext::kSecondsDigits, seconds)
        || !number(ext::kTicksOffset, ext::kTicksDigits, ticks) || bytes[ext::kSecondColon] != ':'
        || bytes[ext::kSecondColon + 1] != '7')
        return std::nullopt;
    // Keeps the year within the four digits written below and the hour at 23 or less.
    if (days > ext::kLastDay || seconds >= ext::kSecondsPerDay)
        return std::nullopt;
    CivilTime civil;
    civilFromUnixDays(days - ext::kUnixEpochDay, civil);
    std::string text = "0000-00-00 00:00:00.0000000";
    // Fills from the right and pads with zeros, leaving the template's separators in place: 5 in
    // two digits becomes 05.
    const auto put = [&](std::size_t at, long long value, std::size_t digits) {
        for (std::size_t i = digits; i-- > 0; value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, civil.year, 4);
    put(5, civil.month, 2);
    put(8, civil.day, 2);
    put(11, seconds / 3600, 2);
    put(14, seconds / 60 % 60, 2);
    put(17, seconds % 60, 2);
    put(20, ticks, 7);
    return text;
}

bool toCivilTime(DateTime value, CivilTime& out)
{
    // Days 2958466 and -657434 are 10000-01-01 and 0100-01-01.
    if (!(value.days > -657435.0 && value.days < 2958466.0))
        return false;
    // The whole part counts days from the epoch, the fraction (also for negative values) the
    // time of day forward from midnight.
    double whole = std::trunc(value.days);
    // Truncation, not rounding down, matters before the epoch: -1.25 is day -1 at 06:00, whereas
    // rounding down would give day -2 at 18:00.
    long long seconds = std::llround(std::fabs(value.days - whole) * format::datetime::kSecondsPerDay);
    // Rounding can fill the day: 1.999999 gives 86400 seconds, which becomes midnight of day 2
    // rather than hour 24.
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += 1; // the next calendar day, whichever side of the epoch
    }
    const long long epochOffset = 25569; // 1899-12-30 to 1970-01-01
    civilFromUnixDays(static_cast<long long>(whole) - epochOffset, out);
    out.hour = int(seconds / 3600);
    out.minute = int(seconds / 60 % 60);
    out.second = int(seconds % 60);
    return true;
}

bool writeIsoDateTime(DateTime value, char (&out)[kIsoDateTimeLength])
{
    CivilTime civil;
    // Converted before the first write, so that a refused value leaves the buffer as it was.
    if (!toCivilTime(value, civil))
        return false;
    // Written digit by digit: this runs for every date cell of a scan.
    auto put = [&](std::size_t at, int number, int digits) {
        for (int i = digits - 1; i >= 0; --i) {
            out[at + std::size_t(i)] = char('0' + number % 10);
            number /= 10;
        }
    };
    // These separators and the fields below together fill all 19 characters; nothing else
    // initializes the buffer.
    out[4] = out[7] = '-';
    out[10] = ' ';
    out[13] = out[16] = ':';
    put(0, civil.year, 4);
    put(5, civil.month, 2);
    put(8, civil.day, 2);
    put(11, civil.hour, 2);
    put(14, civil.minute, 2);
    put(17, civil.second, 2);
    return true;
}

std::string isoDateTime(DateTime value)
{
    char text[kIsoDateTimeLength];
    // The length is passed explicitly because the buffer has no terminating zero.
    return writeIsoDateTime(value, text) ? std::string(text, sizeof text) : std::string();
}

// A linear search that returns the first match. The result indexes columns and is not
// ColumnDefinition::number, which also counts deleted columns.
int TableDefinition::findColumn(const std::string& columnName) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (equalsIgnoreCase(columns[i].name, columnName))
            return int(i);
    return -1;
}

} // namespace tamsel::jet
