// The server's value texts and the connection texts read without a connection; also the
// URI and connection-string tests PostgresStorage.h declares.
#include "platform/data/PostgresStorageValues.h"

#include "platform/common/PlatformError.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/PostgresStorage.h"
#include "platform/data/SqlText.h"
#include "platform/data/ValueText.h"
#include "platform/jet/functions/FunctionSupport.h"

#include <cctype>
#include <charconv>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

namespace tamsel::data {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A decimal text of at most 15 significant digits reads back from a double unchanged.
bool fitsDouble(std::string_view text)
{
    int digits = 0;
    bool leading = true;
    int trailingZeros = 0;
    bool afterPoint = false;
    for (char c : text) {
        if (c == '-' || c == '+')
            continue;
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        if (leading && c == '0')
            continue;
        leading = false;
        ++digits;
        trailingZeros = c == '0' && afterPoint ? trailingZeros + 1 : 0;
    }
    return digits - trailingZeros <= 15;
}

// A URI's text with %XX read, as libpq reads its parameters' names.
std::string percentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

template <typename Number>
bool readWhole(std::string_view text, Number& number)
{
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

StorageValue textValue(std::string_view text)
{
    StorageValue value;
    value.kind = StorageValue::Kind::Text;
    value.bytes = text;
    return value;
}

// Seconds (decimals allowed) as milliseconds for statement_timeout; empty for none.
std::string timeoutMilliseconds(const std::optional<std::string>& seconds)
{
    if (!seconds || trim(*seconds).empty())
        return {};
    const std::string_view text = trim(*seconds);
    double value = 0;
    if (!readWhole(text, value) || !(value >= 0) || value > 2147483)
        throw PlatformError("The command timeout '" + std::string(text) +
                            "' is not a number of seconds (0 for no limit).");
    return std::to_string(static_cast<long long>(std::llround(value * 1000)));
}

int fetchSizeOf(const std::optional<std::string>& text)
{
    if (!text || trim(*text).empty())
        return 5000;
    const std::string_view value = trim(*text);
    int size = 0;
    if (!readWhole(value, size) || size < 1 || size > 1000000)
        throw PlatformError("The fetch size '" + std::string(value) + "' is not a number of rows from 1 to 1000000.");
    return size;
}

// A whole number of the server's network (big-endian) order.
template <typename Number>
Number bigEndian(std::string_view bytes)
{
    using Unsigned = std::make_unsigned_t<Number>;
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(Number); ++i)
        value = static_cast<Unsigned>((value << 8) | static_cast<unsigned char>(bytes[i]));
    return static_cast<Number>(value);
}

// Days from 1899-12-30 (where the provider's seconds count from) to 2000-01-01, where the
// server's dates and timestamps count from.
constexpr std::int64_t kServerEpochDays = 36526;

// Digits of a number not below 0, at least `width` of them (zeros in front), at `out`; the end.
char* putDigits(char* out, std::int64_t value, int width)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto length = end - digits; length < width; ++length)
        *out++ = '0';
    return std::copy(digits, end, out);
}

char* putTwoDigits(char* out, int value)
{
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

// "YYYY-MM-DD" as the server writes it, at `out`: years before 1 AD as "YYYY-MM-DD BC" (year 0
// is 1 BC), so the BC goes after whatever follows the day; `beforeChrist` says when.
char* putServerDay(char* out, const CivilDateTime& civil, bool& beforeChrist)
{
    beforeChrist = civil.year <= 0;
    if (civil.year > 0 && civil.year <= 9999) {
        out = putTwoDigits(out, civil.year / 100);
        out = putTwoDigits(out, civil.year % 100);
    } else {
        out = putDigits(out, beforeChrist ? 1 - static_cast<std::int64_t>(civil.year) : civil.year, 4);
    }
    *out++ = '-';
    out = putTwoDigits(out, civil.month);
    *out++ = '-';
    return putTwoDigits(out, civil.day);
}

char* putBeforeChrist(char* out)
{
    for (const char c : std::string_view(" BC"))
        *out++ = c;
    return out;
}

} // namespace

void appendServerDateText(std::string& out, std::int32_t days)
{
    if (days == INT32_MIN) {
        out += "-infinity";
        return;
    }
    if (days == INT32_MAX) {
        out += "infinity";
        return;
    }
    char text[40];
    bool beforeChrist = false;
    char* end = putServerDay(text, civilFromSeconds((days + kServerEpochDays) * secondsPerDay), beforeChrist);
    if (beforeChrist)
        end = putBeforeChrist(end);
    out.append(text, end);
}

void appendServerTimestampText(std::string& out, std::int64_t microseconds)
{
    if (microseconds == INT64_MIN) {
        out += "-infinity";
        return;
    }
    if (microseconds == INT64_MAX) {
        out += "infinity";
        return;
    }
    constexpr std::int64_t perSecond = 1000000;
    std::int64_t seconds = microseconds / perSecond;
    std::int64_t fraction = microseconds % perSecond;
    if (fraction < 0) {
        fraction += perSecond;
        --seconds;
    }
    const CivilDateTime civil = civilFromSeconds(seconds + kServerEpochDays * secondsPerDay);
    char text[64];
    bool beforeChrist = false;
    char* end = putServerDay(text, civil, beforeChrist);
    *end++ = ' ';
    end = putTwoDigits(end, civil.hour);
    *end++ = ':';
    end = putTwoDigits(end, civil.minute);
    *end++ = ':';
    end = putTwoDigits(end, civil.second);
    if (fraction) {
        // Six digits, the trailing zeros left off.
        int digits = 6;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        *end++ = '.';
        end = putDigits(end, fraction, digits);
    }
    if (beforeChrist)
        end = putBeforeChrist(end);
    out.append(text, end);
}

std::optional<ServerTime> serverTimeOf(BinaryForm binary, std::string_view bytes)
{
    // The bounds in server units, so that no sum below overflows: 0100-01-01 is day -657434,
    // 2000-01-01 day 36526.
    constexpr std::int64_t firstDay = -657434 - kServerEpochDays, endDay = 1000000 - kServerEpochDays;
    constexpr std::int64_t perDay = secondsPerDay * 1000000;
    ServerTime time;
    std::int64_t seconds = 0;
    if (binary == BinaryForm::Date && bytes.size() == 4) {
        time.value = bigEndian<std::int32_t>(bytes);
        if (time.value < firstDay || time.value >= endDay)
            return std::nullopt;
        seconds = (time.value + kServerEpochDays) * secondsPerDay;
    } else if (binary == BinaryForm::Timestamp && bytes.size() == 8) {
        time.value = bigEndian<std::int64_t>(bytes);
        if (time.value < firstDay * perDay || time.value >= endDay * perDay)
            return std::nullopt;
        // The server's text shows the second the microseconds fall in; a date's text drops the rest.
        seconds = jet::functions::floorDiv(time.value, 1000000) + kServerEpochDays * secondsPerDay;
    } else {
        return std::nullopt;
    }
    time.dayNumber = jet::functions::oleFromSeconds(seconds);
    return time;
}

BinaryForm binaryFormOf(std::string_view type)
{
    if (type == "int2")
        return BinaryForm::Int2;
    if (type == "int4")
        return BinaryForm::Int4;
    if (type == "int8")
        return BinaryForm::Int8;
    if (type == "oid")
        return BinaryForm::Oid;
    if (type == "float4")
        return BinaryForm::Float4;
    if (type == "float8")
        return BinaryForm::Float8;
    if (type == "bool")
        return BinaryForm::Boolean;
    if (type == "date")
        return BinaryForm::Date;
    if (type == "timestamp" || type == "timestamptz")
        return BinaryForm::Timestamp;  // a timestamptz is selected as the session's local timestamp
    if (type == "bytea")
        return BinaryForm::Bytea;
    if (type == "uuid")
        return BinaryForm::Uuid;
    return BinaryForm::Text;
}

bool sentAsItsOwnBinary(std::string_view type)
{
    // The text types' binary form is their text; any other type's binary form is its own
    // encoding, read here only for the types above.
    return binaryFormOf(type) != BinaryForm::Text || type == "text" || type == "varchar" || type == "bpchar" ||
           type == "name";
}

StorageValue binaryServerValue(BinaryForm binary, ServerForm form, std::string_view bytes, std::string& scratch)
{
    StorageValue value;
    const auto sized = [&](std::size_t size) { return bytes.size() == size; };
    switch (binary) {
    case BinaryForm::Text: return serverValue(form, bytes, scratch);
    case BinaryForm::Int2:
    case BinaryForm::Int4:
    case BinaryForm::Int8:
    case BinaryForm::Oid:
        if (binary == BinaryForm::Int2 && sized(2))
            value.integer = bigEndian<std::int16_t>(bytes);
        else if (binary == BinaryForm::Int4 && sized(4))
            value.integer = bigEndian<std::int32_t>(bytes);
        else if (binary == BinaryForm::Int8 && sized(8))
            value.integer = bigEndian<std::int64_t>(bytes);
        else if (binary == BinaryForm::Oid && sized(4))
            value.integer = bigEndian<std::uint32_t>(bytes);
        else
            break;
        value.kind = StorageValue::Kind::Integer;
        return value;
    case BinaryForm::Float4:
        if (sized(4)) {
            // As the server's shortest text of the float reads as a double: 0.1, not 0.100000001.
            const auto single = std::bit_cast<float>(bigEndian<std::uint32_t>(bytes));
            char text[32];
            const auto end = std::to_chars(text, text + sizeof text, single).ptr;
            value.kind = StorageValue::Kind::Real;
            value.real = single;
            if (std::isfinite(single))
                std::from_chars(text, end, value.real);
            return value;
        }
        break;
    case BinaryForm::Float8:
        if (sized(8)) {
            value.kind = StorageValue::Kind::Real;
            value.real = std::bit_cast<double>(bigEndian<std::uint64_t>(bytes));
            return value;
        }
        break;
    case BinaryForm::Boolean:
        if (sized(1)) {
            value.kind = StorageValue::Kind::Integer;
            value.integer = bytes[0] != 0 ? 1 : 0;
            return value;
        }
        break;
    case BinaryForm::Date:
        if (sized(4)) {
            scratch.clear();
            appendServerDateText(scratch, bigEndian<std::int32_t>(bytes));
            return textValue(scratch);
        }
        break;
    case BinaryForm::Timestamp:
        if (sized(8)) {
            scratch.clear();
            appendServerTimestampText(scratch, bigEndian<std::int64_t>(bytes));
            return textValue(scratch);
        }
        break;
    case BinaryForm::Bytea:
        value.kind = StorageValue::Kind::Blob;
        value.bytes = bytes;
        return value;
    case BinaryForm::Uuid:
        if (sized(16)) {
            static const char digits[] = "0123456789ABCDEF";
            scratch.assign(1, '{');
            for (std::size_t i = 0; i < 16; ++i) {
                if (i == 4 || i == 6 || i == 8 || i == 10)
                    scratch += '-';
                const auto byte = static_cast<unsigned char>(bytes[i]);
                scratch += digits[byte >> 4];
                scratch += digits[byte & 15];
            }
            scratch += '}';
            return textValue(scratch);
        }
        break;
    }
    return textValue(bytes);
}

ServerForm serverFormOf(std::string_view type)
{
    if (type == "bool")
        return ServerForm::Boolean;
    if (type == "int2" || type == "int4" || type == "int8" || type == "oid")
        return ServerForm::Integer;
    if (type == "float4" || type == "float8")
        return ServerForm::Real;
    if (type == "numeric" || type == "money")
        return ServerForm::Decimal;
    if (type == "date" || type == "timestamp" || type == "timestamptz")
        return ServerForm::Date;
    if (type == "bytea")
        return ServerForm::Bytea;
    if (type == "uuid")
        return ServerForm::Uuid;
    return ServerForm::Text;
}

StorageValue serverValue(ServerForm form, std::string_view text, std::string& scratch)
{
    StorageValue value;
    switch (form) {
    case ServerForm::Boolean:
        value.kind = StorageValue::Kind::Integer;
        value.integer = text == "t" ? 1 : 0;
        return value;
    case ServerForm::Integer:
        if (readWhole(text, value.integer)) {
            value.kind = StorageValue::Kind::Integer;
            return value;
        }
        break;
    case ServerForm::Real:
        if (readWhole(text, value.real)) {
            value.kind = StorageValue::Kind::Real;
            return value;
        }
        break;
    case ServerForm::Decimal:
        // Exact: as a number while a double shows the same digits, as the server's text beyond.
        if (fitsDouble(text) && readWhole(text, value.real)) {
            value.kind = StorageValue::Kind::Real;
            return value;
        }
        break;
    case ServerForm::Bytea:
        if (text.starts_with("\\x") && text.size() % 2 == 0) {
            scratch.resize(text.size() / 2 - 1);
            bool good = true;
            for (std::size_t i = 2, out = 0; i + 1 < text.size(); i += 2, ++out) {
                const int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
                good = good && high >= 0 && low >= 0;
                scratch[out] = static_cast<char>(high * 16 + low);
            }
            if (good) {
                value.kind = StorageValue::Kind::Blob;
                value.bytes = scratch;
                return value;
            }
        }
        break;
    case ServerForm::Uuid:
        if (text.size() == 36) {
            scratch.assign(1, '{');
            for (char c : text)
                scratch += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            scratch += '}';
            return textValue(scratch);
        }
        break;
    case ServerForm::Date:
    case ServerForm::Text:
        break;
    }
    return textValue(text);
}

bool isPostgresUri(std::string_view text)
{
    text = trim(text);
    const auto starts = [&](std::string_view prefix) {
        return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
    };
    return starts("postgresql://") || starts("postgres://");
}

bool namesPostgresProvider(const ConnectionSettings& settings)
{
    const std::string given = settings.provider();
    const std::string_view provider = trim(given);
    return equalsNoCase(provider, "PostgreSQL") || equalsNoCase(provider, "PostgreSQL.1");
}

bool isServerConnectionString(const std::string& text)
{
    if (isPostgresUri(text))
        return true;
    if (text.find('=') == std::string::npos)
        return false;
    try {
        return namesPostgresProvider(parseConnectionString(text));
    } catch (const PlatformError&) {
        return false;
    }
}

std::string uriWithoutPassword(const std::string& uri)
{
    std::string out = uri;
    const std::size_t scheme = out.find("://");
    if (scheme == std::string::npos)
        return out;
    // Read as libpq reads it: "user[:password]@" is what comes before the first '@' when no
    // '/' comes before that; the parameters follow the first '?' after it.
    std::size_t hostStart = scheme + 3;
    const std::size_t at = out.find_first_of("@/", hostStart);
    if (at != std::string::npos && out[at] == '@') {
        const std::size_t colon = out.find(':', hostStart);
        if (colon < at)
            out.erase(colon, at - colon);
        hostStart = out.find('@', hostStart) + 1;
    }
    const std::size_t query = out.find('?', hostStart);
    if (query == std::string::npos)
        return out;
    std::string kept;
    std::size_t itemStart = query + 1;
    while (itemStart <= out.size()) {
        std::size_t amp = out.find('&', itemStart);
        if (amp == std::string::npos)
            amp = out.size();
        const std::string item = out.substr(itemStart, amp - itemStart);
        const std::string name = percentDecoded(item.substr(0, std::min(item.find('='), item.size())));
        if (!item.empty() && !equalsNoCase(name, "password"))
            kept += (kept.empty() ? "" : "&") + item;
        itemStart = amp + 1;
    }
    return out.substr(0, query) + (kept.empty() ? "" : "?" + kept);
}

ServerSettings serverSettingsOf(const ConnectionSettings& settings, bool readOnly)
{
    ServerSettings out;
    const auto take = [&](const char* keyword, std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (const auto value = settings.value(name)) {
                out.keywords.emplace_back(keyword, *value);
                return std::string(*value);
            }
        return std::string();
    };
    const std::string host = take("host", {"Host", "Server", "Data Source"});
    const std::string port = take("port", {"Port"});
    const std::string database = take("dbname", {"Database", "Initial Catalog"});
    out.user = take("user", {"User ID", "UID", "User", "Username"});
    take("password", {"Password", "Pwd"});
    take("sslmode", {"SSL Mode", "SslMode"});
    take("application_name", {"Application Name"});
    if (take("connect_timeout", {"Connect Timeout", "Timeout"}).empty())
        out.keywords.emplace_back("connect_timeout", "10");
    const std::string mode = upperAscii(trim(settings.value("Mode").value_or("")));
    out.readOnly = readOnly || mode == "READ" || mode == "1";
    out.where = "the PostgreSQL server at " + (host.empty() ? std::string("localhost") : host) +
                (port.empty() ? std::string() : ":" + port) +
                (database.empty() ? std::string() : " (database '" + database + "')");
    out.fetchSize = fetchSizeOf(settings.value("Fetch Size"));
    out.statementTimeout = timeoutMilliseconds(settings.value("Command Timeout"));
    return out;
}

} // namespace tamsel::data
