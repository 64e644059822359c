#include "tools/tamsel-mdb/MdbToolsFormat.h"

#include "platform/jet/ValueCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tamsel::tools {

namespace {

// mdb-export quotes text with '"' and doubles a quote inside.
void appendQuoted(const char* text, std::size_t length, std::string& out)
{
    out.push_back('"');
    const char* end = text + length;
    while (text < end) {
        const char* quote = static_cast<const char*>(std::memchr(text, '"', std::size_t(end - text)));
        if (!quote) {
            out.append(text, end);
            break;
        }
        out.append(text, quote + 1);
        out.push_back('"');
        text = quote + 1;
    }
    out.push_back('"');
}

void appendInteger(long long value, std::string& out)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// Doubles and singles: a given number of significant digits (mdb-export writes a Single with 8,
// so 0.15 stored as a Single prints as 0.15000001), trailing zeros dropped ("%.*g"); whole
// numbers below that many digits print as integers, without printf.
void appendReal(double value, int digits, std::string& out)
{
    const double limit = digits >= 16 ? 1e15 : std::pow(10.0, digits);
    if (value == std::trunc(value) && std::fabs(value) < limit && !(value == 0.0 && std::signbit(value))) {
        appendInteger(static_cast<long long>(value), out);
        return;
    }
    // to_chars with a precision in general form is printf's "%.*g".
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    out.append(text, result.ptr);
}

} // namespace

void appendMdbToolsHeader(const std::string& name, std::string& out) { out += name; }

void appendMdbToolsCell(const jet::ColumnDefinition& column, const jet::Value& value, std::string& out)
{
    using jet::format::ColumnType;
    struct Visitor {
        const jet::ColumnDefinition& column;
        std::string& out;
        void operator()(std::monostate) const {}
        void operator()(bool flag) const { out.push_back(flag ? '1' : '0'); }
        void operator()(std::int64_t number) const { appendInteger(number, out); }
        void operator()(double number) const { appendReal(number, column.type == ColumnType::Single ? 8 : 16, out); }
        void operator()(const jet::Currency& money) const
        {
            std::int64_t units = money.units;
            if (units < 0) {
                out.push_back('-');
            }
            const std::uint64_t magnitude = units < 0 ? std::uint64_t(0) - std::uint64_t(units) : std::uint64_t(units);
            char text[24];
            const auto result = std::to_chars(text, text + sizeof text, magnitude / 10000);
            out.append(text, result.ptr);
            const int fraction = int(magnitude % 10000);
            const char digits[] = {'.', char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                                   char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
            out.append(digits, sizeof digits);
        }
        void operator()(const jet::DateTime& date) const
        {
            jet::CivilTime civil;
            if (!jet::toCivilTime(date, civil)) {
                out += "\"\"";
                return;
            }
            char text[] = "\"00/00/00 00:00:00\"";
            auto put = [&](std::size_t at, int number) {
                text[at] = char('0' + number / 10 % 10);
                text[at + 1] = char('0' + number % 10);
            };
            put(1, civil.month);
            put(4, civil.day);
            put(7, civil.year % 100);
            put(10, civil.hour);
            put(13, civil.minute);
            put(16, civil.second);
            out.append(text, sizeof text - 1);
        }
        void operator()(const jet::Decimal& decimal) const { out += decimal.toString(); }
        void operator()(const jet::Guid& guid) const
        {
            // mdb-export writes the last two groups without the dash between them.
            std::string text = guid.toString();
            text.erase(24, 1);
            appendQuoted(text.data(), text.size(), out);
        }
        void operator()(const std::string& text) const
        {
            // Texts are C strings to mdb-export: they end at their first NUL.
            const std::size_t length = column.type == ColumnType::ExtDateTime ? text.size() : std::min(text.size(), text.find('\0'));
            appendQuoted(text.data(), length, out);
        }
        void operator()(const jet::Bytes& bytes) const
        {
            const char* data = reinterpret_cast<const char*>(bytes.data());
            switch (column.type) {
            case ColumnType::Ole:
                appendQuoted(data, bytes.size(), out);
                return;
            case ColumnType::Binary: {
                // A C string too; an empty one is left out.
                const std::size_t length = std::size_t(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin());
                if (length > 0)
                    appendQuoted(data, length, out);
                return;
            }
            default:
                // mdb-export has no text for the other binary types and leaves the cell empty.
                return;
            }
        }
    };
    std::visit(Visitor{column, out}, value);
}

} // namespace tamsel::tools
