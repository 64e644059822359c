/*
 * Carries field values between their stored form, the typed form, the text shown and the text
 * typed by a user. Values from a storage or an SQLite row pass through one conversion that
 * combines the stored kind with the field's type, and values held in memory have a matching one;
 * both turn dates into a count of seconds. Writing text and comparing work on that typed form. The
 * way back, from typed text, checks it against the field's type and size and throws a
 * PlatformError naming the field.
 */
#include "platform/data/FieldValues.h"

#include "platform/common/PlatformError.h"
#include "platform/data/SqlText.h"
#include "platform/data/ValueText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tamsel::data {

using Kind = TypedValue::Kind;

namespace {

bool isDateType(AdoType type) { return type == AdoType::Date; }

// Writes two digits a byte, the high half first, so the byte 0x3A becomes "3A".
void appendHex(std::string& out, std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
}

// Gives the order between kinds: null, numbers and dates, text, then blobs, as SQLite sorts its
// storage classes. Integer, Real and Date share a rank, so they are compared by value.
int kindRank(Kind kind)
{
    switch (kind) {
    case Kind::Null: return 0;
    case Kind::Integer:
    case Kind::Real:
    case Kind::Date: return 1;
    case Kind::Text: return 2;
    case Kind::Blob: return 3;
    }
    return 4;
}

// The 0 for other kinds is not reached from compareValues, which calls this only when both values
// have the number rank.
double numberOf(const TypedValue& v)
{
    switch (v.kind) {
    case Kind::Integer:
    case Kind::Date: return static_cast<double>(v.integer);
    case Kind::Real: return v.real;
    default: return 0;
    }
}

std::size_t utf8Length(std::string_view text)
{
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes long,
    // counts as one character.
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Being noreturn matters: convertText uses its optionals right after the check, and the nibble
// lambda has no return after this call.
[[noreturn]] void conversionError(const Field& field, const std::string& text, const std::string& expected)
{
    throw PlatformError("The value '" + text + "' cannot be written to the field '" + field.Name() + "': " + expected +
                        " is expected.");
}

std::string dateExample(const LocaleFacts& locale)
{
    // A day of 31 cannot be taken for a month, so the example shows the order that the locale
    // expects.
    std::string out;
    appendDateText(out, secondsFromCivil(CivilDateTime{2024, 3, 31, 0, 0, 0}), locale);
    return out;
}

} // namespace

// A type that is not listed counts as fixed, and that includes WChar and Binary.
bool isFixedType(AdoType type)
{
    switch (type) {
    case AdoType::VarWChar:
    case AdoType::LongVarWChar:
    case AdoType::LongVarBinary:
    case AdoType::Variant:
    case AdoType::Empty: return false;
    default: return true;
    }
}

// maxLength is used only for types not listed, such as VarWChar and Binary; when it is 0 or less
// they get 255.
std::int64_t sizeOfType(AdoType type, std::int64_t maxLength)
{
    switch (type) {
    case AdoType::SmallInt: return 2;
    case AdoType::Integer: return 4;
    case AdoType::Single: return 4;
    case AdoType::Double:
    case AdoType::Currency:
    case AdoType::Date:
    case AdoType::BigInt: return 8;
    case AdoType::Boolean: return 2;
    case AdoType::TinyInt:
    case AdoType::UnsignedTinyInt: return 1;
    case AdoType::Guid: return 16;
    case AdoType::Numeric:
    case AdoType::Decimal: return 19;
    case AdoType::LongVarWChar:
    case AdoType::LongVarBinary: return 536870910;
    default: return maxLength > 0 ? maxLength : 255;
    }
}

// A value as the snapshot keeps it, from the form it crossed the storage seam in.
TypedValue typedValueOf(const StorageValue& stored, AdoType type)
{
    TypedValue v;
    switch (stored.kind) {
    case StorageValue::Kind::Integer:
        v.integer = stored.integer;
        v.kind = Kind::Integer;
        // A number in a date field is a date in storage form, so it is turned into seconds and the
        // kind changes with it. Changing one without the other would make readers misread
        // v.integer.
        if (isDateType(type)) {
            v.kind = Kind::Date;
            v.integer = secondsFromStorageNumber(static_cast<double>(v.integer));
        }
        break;
    case StorageValue::Kind::Real:
        v.real = stored.real;
        v.kind = Kind::Real;
        // NaN, infinity and numbers of 1e9 or more in size are not converted; they stay Real and
        // are shown as numbers.
        if (isDateType(type) && std::isfinite(v.real) && std::fabs(v.real) < 1e9) {
            v.kind = Kind::Date;
            v.integer = secondsFromStorageNumber(v.real);
        }
        break;
    case StorageValue::Kind::Text:
        v.bytes = stored.bytes;
        v.kind = Kind::Text;
        // Text that does not parse as a date stays Text, so it is still shown as it was stored.
        if (isDateType(type))
            if (const auto seconds = parseStorageDate(v.bytes)) {
                v.kind = Kind::Date;
                v.integer = *seconds;
            }
        break;
    case StorageValue::Kind::Blob:
        v.bytes = stored.bytes;
        v.kind = Kind::Blob;
        break;
    // Nothing is set for a null, so v is returned as it was constructed.
    case StorageValue::Kind::Null:
        break;
    }
    return v;
}

TypedValue valueOfColumn(sqlite3_stmt* stmt, int column, AdoType type)
{
    // One call for the column's value, then reads of it: each sqlite3_column_* call looks the
    // column up and checks the statement again. The value is read before the next step, on the
    // thread that steps, so it needs no protection of its own.
    sqlite3_value* value = sqlite3_column_value(stmt, column);
    StorageValue stored;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        stored.kind = StorageValue::Kind::Integer;
        stored.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        stored.kind = StorageValue::Kind::Real;
        stored.real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT: {
        // The text is asked for before its length, so that the length is that of the UTF-8 form.
        // Using the length rather than the terminator keeps zero bytes inside the text. SQLite
        // owns the memory, and it does not outlast the next step.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        stored.kind = StorageValue::Kind::Text;
        stored.bytes = std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
        break;
    }
    case SQLITE_BLOB:
        stored.kind = StorageValue::Kind::Blob;
        // SQLite gives a null pointer for an empty blob; together with the length 0 that makes an
        // empty view.
        stored.bytes = std::string_view(static_cast<const char*>(sqlite3_value_blob(value)),
                                        static_cast<std::size_t>(sqlite3_value_bytes(value)));
        break;
    default:
        break;
    }
    return typedValueOf(stored, type);
}

// The same for a value held in memory (edit buffers, schema rows).
TypedValue valueOfSql(const SqlValue& value, AdoType type)
{
    TypedValue v;
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        v.kind = isDateType(type) ? Kind::Date : Kind::Integer;
        v.integer = isDateType(type) ? secondsFromStorageNumber(static_cast<double>(*i)) : *i;
    } else if (const auto* d = std::get_if<double>(&value)) {
        // For a date, v.real still holds the stored number, but the kind is Date, so numberOf and
        // the text writer use v.integer.
        v.kind = isDateType(type) ? Kind::Date : Kind::Real;
        v.real = *d;
        if (isDateType(type))
            v.integer = secondsFromStorageNumber(*d);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        v.kind = Kind::Text;
        v.bytes = *s;
        if (isDateType(type))
            if (const auto seconds = parseStorageDate(v.bytes)) {
                v.kind = Kind::Date;
                v.integer = *seconds;
            }
    } else if (const auto* b = std::get_if<SqlBlob>(&value)) {
        v.kind = Kind::Blob;
        v.bytes = b->bytes;
    }
    return v;
}

// Reduces the type to a number style and a GUID flag once, so that append need not look at the
// type for each value. Only the addresses of locale and dates are kept, so both must outlive the
// writer.
FieldTextWriter::FieldTextWriter(AdoType type, const LocaleFacts& locale, const DateTextWriter& dates)
    : numbers_(type == AdoType::Boolean    ? Numbers::Boolean
               : type == AdoType::Single   ? Numbers::Single
               : type == AdoType::Currency ? Numbers::Currency
                                           : Numbers::Plain),
      guid_(type == AdoType::Guid), locale_(&locale), dates_(&dates)
{
}

void FieldTextWriter::append(std::string& out, const TypedValue& v) const
{
    switch (v.kind) {
    case Kind::Null:
        break;
    case Kind::Integer:
        // Any number but 0 is True, so both 1 and -1 are.
        if (numbers_ == Numbers::Boolean)
            out += v.integer != 0 ? "True" : "False";
        else
            appendIntegerText(out, v.integer);
        break;
    case Kind::Real:
        switch (numbers_) {
        case Numbers::Boolean: out += v.real != 0 ? "True" : "False"; break;
        // A Single is narrowed to float and passes 7 where the others pass 15, about the number of
        // decimal digits each can hold.
        case Numbers::Single: appendNumberText(out, static_cast<float>(v.real), 7, *locale_); break;
        // Currency keeps four decimals: 1.23456 becomes 12345.6, is rounded to 12346 and gives
        // 1.2346.
        case Numbers::Currency: appendNumberText(out, std::round(v.real * 10000.0) / 10000.0, 15, *locale_); break;
        case Numbers::Plain: appendNumberText(out, v.real, 15, *locale_); break;
        }
        break;
    case Kind::Date:
        dates_->append(out, v.integer);
        break;
    case Kind::Text:
        out.append(v.bytes);
        break;
    case Kind::Blob:
        // Only a blob of exactly 16 bytes is written as a GUID; in a GUID field any other length
        // comes out as plain hex.
        if (guid_ && v.bytes.size() == 16) {
            // Microsoft's GUID layout: the first three groups little-endian.
            const auto* b = reinterpret_cast<const unsigned char*>(v.bytes.data());
            // The text takes 38 characters and a terminator, so 40 is enough. Bytes that start 33
            // 22 11 00 are written as {00112233-.
            char text[40];
            std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3],
                          b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
            out += text;
        } else {
            appendHex(out, v.bytes);
        }
        break;
    }
}

// Saves a copy where it can: text comes back as the value's own bytes and Booleans as literals,
// with buffer left alone. Other values are written into buffer, which is cleared first, so a
// result must be used before the value changes or the same buffer is passed again.
std::string_view FieldTextWriter::text(const TypedValue& v, std::string& buffer) const
{
    if (v.kind == Kind::Text)
        return v.bytes;
    if (numbers_ == Numbers::Boolean && (v.kind == Kind::Integer || v.kind == Kind::Real))
        return (v.kind == Kind::Integer ? v.integer != 0 : v.real != 0) ? "True" : "False";
    buffer.clear();
    append(buffer, v);
    return buffer;
}

// Builds a writer for a single value; for many values of one field, a FieldTextWriter that is kept
// does that work once.
void appendValueText(std::string& out, const TypedValue& value, AdoType type, const LocaleFacts& locale,
                     const DateTextWriter& dates)
{
    FieldTextWriter(type, locale, dates).append(out, value);
}

bool isNumberKind(Kind kind) { return kindRank(kind) == 1; }

int compareValues(const TypedValue& a, const TypedValue& b)
{
    const int ra = kindRank(a.kind);
    const int rb = kindRank(b.kind);
    // Different ranks settle the order alone, so any number comes before any text.
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 1:
        // Whole numbers and dates are compared as integers, because a double is exact only up to
        // 2^53: 9007199254740992 and 9007199254740993 would come out equal.
        if (a.kind != Kind::Real && b.kind != Kind::Real)
            return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
        return numberOf(a) < numberOf(b) ? -1 : (numberOf(a) > numberOf(b) ? 1 : 0);
    case 2:
        return compareNoCase(a.bytes, b.bytes);
    case 3: {
        // Compares the length both have in common, then puts the shorter first: 01 02 comes before
        // 01 02 00.
        const int c = std::memcmp(a.bytes.data(), b.bytes.data(), std::min(a.bytes.size(), b.bytes.size()));
        if (c != 0)
            return c < 0 ? -1 : 1;
        return a.bytes.size() < b.bytes.size() ? -1 : (a.bytes.size() > b.bytes.size() ? 1 : 0);
    }
    default:
        return 0;
    }
}

// A text typed for a field, as the value the file stores for the field's type.
SqlValue convertText(const Field& field, const std::string& text, const LocaleFacts& locale)
{
    const AdoType type = field.adoType();
    // Blank text becomes null for Booleans, numbers, dates, GUIDs and binary fields. Text fields
    // ignore this flag, so an empty string stays an empty string there.
    const bool blank = trim(text).empty();
    switch (type) {
    case AdoType::Boolean: {
        if (blank)
            return std::monostate{};
        const auto value = parseUserBoolean(text, locale);
        if (!value)
            conversionError(field, text, "True or False");
        return std::int64_t{*value ? 1 : 0};
    }
    case AdoType::SmallInt:
    case AdoType::Integer:
    case AdoType::TinyInt:
    case AdoType::UnsignedTinyInt:
    case AdoType::BigInt: {
        if (blank)
            return std::monostate{};
        const auto value = parseUserInteger(text, locale);
        if (!value)
            conversionError(field, text, "a whole number");
        // The full range stands for BigInt, and the narrower types replace it. For a SmallInt,
        // 40000 is above 32767 and throws.
        std::int64_t low = INT64_MIN, high = INT64_MAX;
        if (type == AdoType::SmallInt)
            low = -32768, high = 32767;
        else if (type == AdoType::Integer)
            low = INT32_MIN, high = INT32_MAX;
        else if (type == AdoType::TinyInt)
            low = -128, high = 127;
        else if (type == AdoType::UnsignedTinyInt)
            low = 0, high = 255;
        if (*value < low || *value > high)
            throw PlatformError("The value '" + text + "' is out of range for the field '" + field.Name() + "' (" +
                                std::to_string(low) + " to " + std::to_string(high) + ").");
        return *value;
    }
    case AdoType::Single:
    case AdoType::Double:
    case AdoType::Currency:
    case AdoType::Numeric:
    case AdoType::Decimal: {
        if (blank)
            return std::monostate{};
        auto value = parseUserNumber(text, locale);
        if (!value)
            conversionError(field, text, "a number");
        // The limit is the largest finite float; fabs applies it to negative values too.
        if (type == AdoType::Single && std::fabs(*value) > 3.402823466e38)
            throw PlatformError("The value '" + text + "' is out of range for the field '" + field.Name() + "'.");
        // The same rounding as in FieldTextWriter::append, so the stored amount has the four
        // decimals that are shown.
        if (type == AdoType::Currency)
            *value = std::round(*value * 10000.0) / 10000.0;
        return *value;
    }
    case AdoType::Date: {
        if (blank)
            return std::monostate{};
        const auto seconds = parseUserDate(text, locale);
        if (!seconds)
            conversionError(field, text, "a date (for example " + dateExample(locale) + ")");
        // Dates are stored as text, which typedValueOf and valueOfSql turn back into seconds
        // through parseStorageDate.
        return storageDateText(*seconds);
    }
    case AdoType::Guid: {
        if (blank)
            return std::monostate{};
        std::string hex;
        // Braces, dashes and spaces are dropped wherever they stand, so only the count of 32
        // digits is checked, not the grouping. The digits are put in upper case.
        for (char c : text)
            if (std::isxdigit(static_cast<unsigned char>(c)))
                hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            else if (c != '{' && c != '}' && c != '-' && c != ' ')
                conversionError(field, text, "a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
        if (hex.size() != 32)
            conversionError(field, text, "a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
        // {8-4-4-4-12}, written into one string rather than joined from pieces.
        std::string guid;
        // 32 digits, 4 dashes and 2 braces make 38.
        guid.reserve(38);
        guid += '{';
        static constexpr std::size_t kGroups[] = {8, 4, 4, 4, 12};
        std::size_t from = 0;
        for (const std::size_t length : kGroups) {
            // from is 0 only for the first group, so a dash goes between groups but not after the
            // opening brace.
            if (from != 0)
                guid += '-';
            guid.append(hex, from, length);
            from += length;
        }
        guid += '}';
        return guid;
    }
    case AdoType::Binary:
    case AdoType::LongVarBinary: {
        if (blank)
            return std::monostate{};
        std::string bytes;
        std::string_view digits = trim(text);
        // The prefix is optional. "0x" alone is not blank, so it gives an empty blob rather than
        // null.
        if (digits.starts_with("0x") || digits.starts_with("0X"))
            digits.remove_prefix(2);
        // Checked before the loop, which reads digits[i + 1] and would otherwise run past the end.
        if (digits.size() % 2 != 0)
            conversionError(field, text, "an even number of hexadecimal digits");
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            auto nibble = [&](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                conversionError(field, text, "hexadecimal digits");
            };
            // Each pair makes one byte: "4F" is 4 * 16 + 15 = 79.
            bytes += static_cast<char>(nibble(digits[i]) * 16 + nibble(digits[i + 1]));
        }
        // Only Binary has a limit here, and a defined size of 0 or less means none; LongVarBinary
        // is not limited.
        if (type == AdoType::Binary && field.DefinedSize() > 0 && static_cast<std::int64_t>(bytes.size()) > field.DefinedSize())
            throw PlatformError("The value for the field '" + field.Name() + "' is too long (at most " +
                                std::to_string(field.DefinedSize()) + " bytes).");
        return SqlBlob{std::move(bytes)};
    }
    case AdoType::WChar:
    case AdoType::VarWChar:
        // The size counts characters, not bytes, hence utf8Length. 536870910 is the size that
        // sizeOfType gives the long types, and from there on no limit is applied.
        if (field.DefinedSize() > 0 && field.DefinedSize() < 536870910 &&
            static_cast<std::int64_t>(utf8Length(text)) > field.DefinedSize())
            throw PlatformError("The text '" + text + "' is too long for the field '" + field.Name() + "' (at most " +
                                std::to_string(field.DefinedSize()) + " characters).");
        return text;
    // Types without a case of their own, LongVarWChar among them, take the text unchanged and with
    // no length check.
    default:
        return text;
    }
}

} // namespace tamsel::data
