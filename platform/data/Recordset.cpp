#include "platform/data/Recordset.h"

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/SqlText.h"
#include "platform/data/SqliteStorage.h"
#include "platform/data/SqliteSupport.h"
#include "platform/data/ValueText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

namespace tamsel::data {

namespace {

using Kind = TypedValue::Kind;

bool isDateType(AdoType type) { return type == AdoType::Date; }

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

// A value of a statement's column, in the form the snapshot keeps for the field's type.
// A value as the snapshot keeps it, from the form it crossed the storage seam in.
TypedValue typedValueOf(const StorageValue& stored, AdoType type)
{
    TypedValue v;
    switch (stored.kind) {
    case StorageValue::Kind::Integer:
        v.integer = stored.integer;
        v.kind = Kind::Integer;
        if (isDateType(type)) {
            v.kind = Kind::Date;
            v.integer = secondsFromStorageNumber(static_cast<double>(v.integer));
        }
        break;
    case StorageValue::Kind::Real:
        v.real = stored.real;
        v.kind = Kind::Real;
        if (isDateType(type) && std::isfinite(v.real) && std::fabs(v.real) < 1e9) {
            v.kind = Kind::Date;
            v.integer = secondsFromStorageNumber(v.real);
        }
        break;
    case StorageValue::Kind::Text:
        v.bytes = stored.bytes;
        v.kind = Kind::Text;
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
    case StorageValue::Kind::Null:
        break;
    }
    return v;
}

TypedValue valueOfColumn(sqlite3_stmt* stmt, int column, AdoType type)
{
    StorageValue stored;
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        stored.kind = StorageValue::Kind::Integer;
        stored.integer = sqlite3_column_int64(stmt, column);
        break;
    case SQLITE_FLOAT:
        stored.kind = StorageValue::Kind::Real;
        stored.real = sqlite3_column_double(stmt, column);
        break;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        stored.kind = StorageValue::Kind::Text;
        stored.bytes = std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
        break;
    }
    case SQLITE_BLOB:
        stored.kind = StorageValue::Kind::Blob;
        stored.bytes = std::string_view(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                        static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
        break;
    default:
        break;
    }
    return typedValueOf(stored, type);
}

// The table a statement reads whole, when it is "SELECT * FROM name" and nothing more.
std::optional<std::string> wholeTableRead(std::string_view sql)
{
    std::string_view rest = skipLeadingSpaceAndComments(sql);
    const auto take = [&](std::string_view word, bool blankAfter) {
        if (rest.size() <= word.size() || !equalsNoCase(rest.substr(0, word.size()), word))
            return false;
        const std::string_view after = rest.substr(word.size());
        if (blankAfter && !std::isspace(static_cast<unsigned char>(after.front())))
            return false;
        rest = trim(after);
        return true;
    };
    if (!take("SELECT", true) || !take("*", false) || !take("FROM", true))
        return std::nullopt;
    std::string_view after;
    std::string name = takeName(rest, after);
    if (name.empty() || !trim(after).empty())
        return std::nullopt;
    return name;
}

// The same for a value held in memory (edit buffers, schema rows).
TypedValue valueOfSql(const SqlValue& value, AdoType type)
{
    TypedValue v;
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        v.kind = isDateType(type) ? Kind::Date : Kind::Integer;
        v.integer = isDateType(type) ? secondsFromStorageNumber(static_cast<double>(*i)) : *i;
    } else if (const auto* d = std::get_if<double>(&value)) {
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

void appendHex(std::string& out, std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
}

// Appends the value's text as Field::Value shows it.
void appendValueText(std::string& out, const TypedValue& v, AdoType type, const LocaleFacts& locale,
                     const DateTextWriter& dates)
{
    switch (v.kind) {
    case Kind::Null:
        break;
    case Kind::Integer:
        if (type == AdoType::Boolean)
            out += v.integer != 0 ? "True" : "False";
        else
            appendIntegerText(out, v.integer);
        break;
    case Kind::Real:
        if (type == AdoType::Boolean)
            out += v.real != 0 ? "True" : "False";
        else if (type == AdoType::Single)
            appendNumberText(out, static_cast<float>(v.real), 7, locale);
        else if (type == AdoType::Currency)
            appendNumberText(out, std::round(v.real * 10000.0) / 10000.0, 15, locale);
        else
            appendNumberText(out, v.real, 15, locale);
        break;
    case Kind::Date:
        dates.append(out, v.integer);
        break;
    case Kind::Text:
        out.append(v.bytes);
        break;
    case Kind::Blob:
        if (type == AdoType::Guid && v.bytes.size() == 16) {
            // Microsoft's GUID layout: the first three groups little-endian.
            const auto* b = reinterpret_cast<const unsigned char*>(v.bytes.data());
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

double numberOf(const TypedValue& v)
{
    switch (v.kind) {
    case Kind::Integer:
    case Kind::Date: return static_cast<double>(v.integer);
    case Kind::Real: return v.real;
    default: return 0;
    }
}

int compareValues(const TypedValue& a, const TypedValue& b)
{
    const int ra = kindRank(a.kind);
    const int rb = kindRank(b.kind);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 1:
        if (a.kind != Kind::Real && b.kind != Kind::Real)
            return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
        return numberOf(a) < numberOf(b) ? -1 : (numberOf(a) > numberOf(b) ? 1 : 0);
    case 2:
        return compareNoCase(a.bytes, b.bytes);
    case 3: {
        const int c = std::memcmp(a.bytes.data(), b.bytes.data(), std::min(a.bytes.size(), b.bytes.size()));
        if (c != 0)
            return c < 0 ? -1 : 1;
        return a.bytes.size() < b.bytes.size() ? -1 : (a.bytes.size() > b.bytes.size() ? 1 : 0);
    }
    default:
        return 0;
    }
}

std::size_t utf8Length(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// "Find" criteria: the field, the operator, the value.
struct Criterion {
    int field = -1;
    std::string op;
    TypedValue literal;
    std::string literalText;
};

bool likeMatch(std::string_view text, std::string_view pattern)
{
    // Iterative wildcard match: '*' or '%' any run, '?' or '_' one character; no case.
    std::size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == '_' || lower(pattern[p]) == lower(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%'))
        ++p;
    return p == pattern.size();
}

[[noreturn]] void conversionError(const Field& field, const std::string& text, const std::string& expected)
{
    throw PlatformError("The value '" + text + "' cannot be written to the field '" + field.Name() + "': " + expected +
                        " is expected.");
}

std::string dateExample(const LocaleFacts& locale)
{
    std::string out;
    appendDateText(out, secondsFromCivil(CivilDateTime{2024, 3, 31, 0, 0, 0}), locale);
    return out;
}

// A text typed for a field, as the value the file stores for the field's type.
SqlValue convertText(const Field& field, const std::string& text, const LocaleFacts& locale)
{
    const AdoType type = field.adoType();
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
        if (type == AdoType::Single && std::fabs(*value) > 3.402823466e38)
            throw PlatformError("The value '" + text + "' is out of range for the field '" + field.Name() + "'.");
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
        return storageDateText(*seconds);
    }
    case AdoType::Guid: {
        if (blank)
            return std::monostate{};
        std::string hex;
        for (char c : text)
            if (std::isxdigit(static_cast<unsigned char>(c)))
                hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            else if (c != '{' && c != '}' && c != '-' && c != ' ')
                conversionError(field, text, "a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
        if (hex.size() != 32)
            conversionError(field, text, "a GUID ({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX})");
        return "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
               hex.substr(20) + "}";
    }
    case AdoType::Binary:
    case AdoType::LongVarBinary: {
        if (blank)
            return std::monostate{};
        std::string bytes;
        std::string_view digits = trim(text);
        if (digits.starts_with("0x") || digits.starts_with("0X"))
            digits.remove_prefix(2);
        if (digits.size() % 2 != 0)
            conversionError(field, text, "an even number of hexadecimal digits");
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            auto nibble = [&](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                conversionError(field, text, "hexadecimal digits");
            };
            bytes += static_cast<char>(nibble(digits[i]) * 16 + nibble(digits[i + 1]));
        }
        if (type == AdoType::Binary && field.DefinedSize() > 0 && static_cast<std::int64_t>(bytes.size()) > field.DefinedSize())
            throw PlatformError("The value for the field '" + field.Name() + "' is too long (at most " +
                                std::to_string(field.DefinedSize()) + " bytes).");
        return SqlBlob{std::move(bytes)};
    }
    case AdoType::WChar:
    case AdoType::VarWChar:
        if (field.DefinedSize() > 0 && field.DefinedSize() < 536870910 &&
            static_cast<std::int64_t>(utf8Length(text)) > field.DefinedSize())
            throw PlatformError("The text '" + text + "' is too long for the field '" + field.Name() + "' (at most " +
                                std::to_string(field.DefinedSize()) + " characters).");
        return text;
    default:
        return text;
    }
}

// The statement with the base table's rowid added as its first column, when the
// statement reads rows of one table in a way where a row of the result is a row of it.
std::string withRowId(const std::string& sql)
{
    const std::vector<std::string> words = topLevelWords(sql);
    if (words.size() < 2 || words[0] != "SELECT" || words[1] == "DISTINCT" || words[1] == "ALL")
        return {};
    for (const std::string& word : words)
        if (word == "UNION" || word == "INTERSECT" || word == "EXCEPT" || word == "GROUP" || word == "HAVING" ||
            word == "WINDOW" || word == "VALUES" || word == "DISTINCT")
            return {};
    const std::string_view start = skipLeadingSpaceAndComments(sql);
    const std::size_t at = sql.size() - start.size() + 6;  // just after SELECT
    return "SELECT rowid AS [~rowid], " + sql.substr(at);
}

} // namespace

// ---- Field / Fields -----------------------------------------------------------------

std::string Field::Value() const { return owner_->fieldText(index_); }
void Field::SetValue(const std::string& text) { owner_->writeField(index_, &text); }
bool Field::IsNull() const { return owner_->fieldIsNull(index_); }
void Field::SetNull() { owner_->writeField(index_, nullptr); }

Field& Fields::Item(int index) { return const_cast<Field&>(std::as_const(*this).Item(index)); }

const Field& Fields::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw PlatformError("The recordset has no field number " + std::to_string(index) + " (it has " +
                            std::to_string(Count()) + " fields, numbered from 0).");
    return fields_[static_cast<std::size_t>(index)];
}

Field& Fields::Item(const std::string& name) { return const_cast<Field&>(std::as_const(*this).Item(name)); }

const Field& Fields::Item(const std::string& name) const
{
    const int index = indexOf(name);
    if (index < 0)
        throw PlatformError("The recordset has no field named '" + name + "'.");
    return fields_[static_cast<std::size_t>(index)];
}

int Fields::indexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (equalsNoCase(fields_[i].name_, name))
            return static_cast<int>(i);
    return -1;
}

// ---- Recordset: opening and closing ---------------------------------------------------

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

int Recordset::CursorLocation() const { return cursorLocation_; }

void Recordset::SetCursorLocation(int location)
{
    if (location != adUseServer && location != adUseClient)
        throw PlatformError("The cursor location " + std::to_string(location) +
                            " is not known; use 2 (server) or 3 (client).");
    if (open_)
        throw PlatformError("The cursor location of an open recordset cannot be changed; close it first.");
    cursorLocation_ = location;
    cursorLocationSet_ = true;
}

void Recordset::SetLocale(const LocaleFacts& locale)
{
    locale_ = locale;
    localeSet_ = true;
}

int Recordset::State() const { return open_ ? adStateOpen : adStateClosed; }

void Recordset::Open(const std::string& source, std::shared_ptr<Connection> connection, int, int lockType, int,
                     const Parameters& parameters)
{
    if (open_)
        throw PlatformError("The recordset is already open; close it before opening it again.");
    if (!connection)
        connection = connection_;
    if (!connection)
        throw PlatformError("The recordset cannot be opened on '" + source + "': no connection was given.");
    if (connection->State() != adStateOpen)
        throw PlatformError("The recordset cannot be opened: its connection is not open.");
    openOnConnection(source, std::move(connection), lockType, parameters);
}

void Recordset::Open(const std::string& source, const std::string& connectionString, int, int lockType, int,
                     const Parameters& parameters)
{
    if (open_)
        throw PlatformError("The recordset is already open; close it before opening it again.");
    auto connection = std::make_shared<Connection>();
    if (localeSet_)
        connection->SetLocale(locale_);
    if (cursorLocationSet_)
        connection->SetCursorLocation(cursorLocation_);
    connection->Open(connectionString);
    openOnConnection(source, std::move(connection), lockType, parameters);
}

void Recordset::openOnConnection(const std::string& source, std::shared_ptr<Connection> connection, int lockType,
                                 const Parameters& parameters)
{
    if (trim(source).empty())
        throw PlatformError("The recordset cannot be opened: no SQL statement or table name was given.");
    if (!cursorLocationSet_)
        cursorLocation_ = connection->CursorLocation();
    if (!localeSet_)
        locale_ = connection->Locale();
    std::shared_ptr<Connection> previous = std::exchange(connection_, std::move(connection));
    source_ = source;
    parameters_ = parameters;
    lockType_ = lockType;
    sort_.clear();
    try {
        load(parameters_);
    } catch (...) {
        connection_ = std::move(previous);
        throw;
    }
    open_ = true;
}

void Recordset::load(const Parameters& parameters)
{
    Storage* storage = connection_->storage();
    sqlite3* db = storage->connection();
    const std::string& file = storage->path();

    std::string sql = source_;
    const std::string_view bare = trim(source_);
    if (bare.find_first_of(" \t\r\n") == std::string_view::npos || (bare.starts_with("[") && bare.ends_with("]"))) {
        std::string_view rest;
        const std::string name = takeName(bare, rest);
        if (trim(rest).empty())
            for (const TableInfo& table : storage->tables())
                if (equalsNoCase(table.name, name))
                    sql = "SELECT * FROM " + bracketName(table.name, "table");
    }

    Statement statement(db, sql, file);
    const int columnCount = sqlite3_column_count(statement.get());
    if (columnCount == 0)
        throw PlatformError("The statement returns no records, so no recordset can be opened on it (file '" + file +
                            "'); run it with the connection's Execute.");

    // Fields, from what SQLite knows of each result column and the storage's catalogue.
    std::vector<Field> fields(static_cast<std::size_t>(columnCount));
    std::vector<bool> typeFromValues(fields.size(), false);
    std::map<std::string, std::vector<ColumnInfo>> catalogue;
    std::vector<std::string> baseTables;
    for (int i = 0; i < columnCount; ++i) {
        Field& field = fields[static_cast<std::size_t>(i)];
        field.owner_ = this;
        field.index_ = i;
        const char* name = sqlite3_column_name(statement.get(), i);
        field.name_ = name ? name : "";
        const char* table = sqlite3_column_table_name(statement.get(), i);
        const char* origin = sqlite3_column_origin_name(statement.get(), i);
        const char* declared = sqlite3_column_decltype(statement.get(), i);
        bool nullable = true;
        bool autoIncrement = false;
        bool typed = false;
        if (table && origin) {
            field.baseTable_ = table;
            field.baseColumn_ = origin;
            auto found = catalogue.find(field.baseTable_);
            if (found == catalogue.end()) {
                std::vector<ColumnInfo> columns;
                try {
                    columns = storage->columns(field.baseTable_);
                } catch (const PlatformError&) {
                    // A table the catalogue cannot describe: its fields take their types
                    // from SQLite's declared types.
                }
                found = catalogue.emplace(field.baseTable_, std::move(columns)).first;
            }
            for (const ColumnInfo& info : found->second)
                if (equalsNoCase(info.name, field.baseColumn_)) {
                    field.type_ = info.type;
                    field.definedSize_ = sizeOfType(info.type, info.maxLength);
                    nullable = info.nullable;
                    autoIncrement = info.autoIncrement;
                    typed = true;
                    break;
                }
            if (std::none_of(baseTables.begin(), baseTables.end(),
                             [&](const std::string& t) { return equalsNoCase(t, field.baseTable_); }))
                baseTables.push_back(field.baseTable_);
        }
        if (!typed && declared) {
            const DeclaredType type = adoTypeFromDeclaredType(declared);
            field.type_ = type.type;
            field.definedSize_ = sizeOfType(type.type, type.size);
            typed = true;
        }
        if (!typed) {
            typeFromValues[static_cast<std::size_t>(i)] = true;
            field.type_ = AdoType::VarWChar;
            field.definedSize_ = 255;
        }
        field.attributes_ = adFldMayBeNull | (nullable ? adFldIsNullable : 0) |
                            (isFixedType(field.type_) ? adFldFixed : 0) |
                            (field.type_ == AdoType::LongVarWChar || field.type_ == AdoType::LongVarBinary ? adFldLong : 0);
        if (autoIncrement)
            field.attributes_ |= 0x1000000;  // remembered below; cleared before the field is shown
    }

    // Rows can be changed when every field that reads a table reads the same writable
    // table and the statement can carry that table's rowid along.
    baseTable_.clear();
    hasRowId_ = false;
    Statement withId;
    if (baseTables.size() == 1 && lockType_ != adLockReadOnly && storage->canWrite(baseTables[0])) {
        const std::string augmented = withRowId(sql);
        if (!augmented.empty()) {
            std::string error;
            withId = tryPrepare(db, augmented, error);
            if (withId && sqlite3_column_count(withId.get()) == columnCount + 1) {
                const char* table = sqlite3_column_table_name(withId.get(), 0);
                if (table && equalsNoCase(table, baseTables[0])) {
                    hasRowId_ = true;
                    baseTable_ = baseTables[0];
                }
            }
        }
    }
    for (Field& field : fields) {
        const bool autoIncrement = (field.attributes_ & 0x1000000) != 0;
        field.attributes_ &= ~0x1000000;
        if (hasRowId_ && !autoIncrement && equalsNoCase(field.baseTable_, baseTable_))
            field.attributes_ |= adFldUpdatable;
    }

    Statement& run = hasRowId_ ? withId : statement;
    const int first = hasRowId_ ? 1 : 0;
    run.bindAll(parameters);

    auto snapshot = std::make_unique<Snapshot>(columnCount);
    RowEncoder encoder;
    std::vector<Kind> seenKind(fields.size(), Kind::Null);
    std::vector<bool> wide(fields.size(), false);
    const auto add = [&](std::size_t f, const TypedValue& value) {
        if (typeFromValues[f] && value.kind != Kind::Null) {
            if (seenKind[f] == Kind::Null)
                seenKind[f] = value.kind;
            if (value.kind == Kind::Integer && (value.integer < INT32_MIN || value.integer > INT32_MAX))
                wide[f] = true;
        }
        encoder.add(value);
    };
    // A whole table is read past SQL when the storage can do so; the fields and the rowid
    // plan above come from the statement all the same.
    std::unique_ptr<TableRows> wholeTable;
    if (parameters.empty())
        if (const auto table = wholeTableRead(sql))
            wholeTable = storage->scanTable(*table);
    if (wholeTable && wholeTable->columnCount() != columnCount)
        wholeTable.reset();
    if (wholeTable) {
        while (wholeTable->next()) {
            encoder.clear(hasRowId_ ? wholeTable->rowId() : 0);
            for (int i = 0; i < columnCount; ++i) {
                const std::size_t f = static_cast<std::size_t>(i);
                add(f, typedValueOf(wholeTable->value(i), fields[f].type_));
            }
            snapshot->append(encoder);
        }
    } else {
        while (run.step()) {
            sqlite3_stmt* stmt = run.get();
            encoder.clear(hasRowId_ ? sqlite3_column_int64(stmt, 0) : 0);
            for (int i = 0; i < columnCount; ++i) {
                const std::size_t f = static_cast<std::size_t>(i);
                add(f, valueOfColumn(stmt, i + first, fields[f].type_));
            }
            snapshot->append(encoder);
        }
    }
    snapshot->shrink();

    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (!typeFromValues[f])
            continue;
        switch (seenKind[f]) {
        case Kind::Integer: fields[f].type_ = wide[f] ? AdoType::BigInt : AdoType::Integer; break;
        case Kind::Real: fields[f].type_ = AdoType::Double; break;
        case Kind::Blob: fields[f].type_ = AdoType::LongVarBinary; break;
        default: fields[f].type_ = AdoType::VarWChar; break;
        }
        fields[f].definedSize_ = sizeOfType(fields[f].type_, 255);
        fields[f].attributes_ = adFldMayBeNull | adFldIsNullable | (isFixedType(fields[f].type_) ? adFldFixed : 0);
    }

    // Field references a caller holds stay valid through Requery when the fields keep their number.
    if (fields_.fields_.size() == fields.size())
        std::move(fields.begin(), fields.end(), fields_.fields_.begin());
    else
        fields_.fields_ = std::move(fields);
    snapshot_ = std::move(snapshot);
    editMode_ = adEditNone;
    editBuffer_.clear();
    editTouched_.clear();
    currentDeleted_ = false;
    cachedRow_ = -1;
    rebuildOrder();
    if (!sort_.empty() && cursorLocation_ == adUseClient)
        applySort();
    position_ = 0;
}

void Recordset::Close()
{
    if (!open_)
        return;
    // Like a form closing on an unsaved edit, closing drops a change not yet updated.
    editMode_ = adEditNone;
    editBuffer_.clear();
    editTouched_.clear();
    snapshot_.reset();
    fields_.fields_.clear();
    order_.clear();
    order_.shrink_to_fit();
    positionOfRow_.clear();
    positionOfRow_.shrink_to_fit();
    rowCache_.clear();
    cachedRow_ = -1;
    sort_.clear();
    open_ = false;
    position_ = -1;
    currentDeleted_ = false;
}

std::unique_ptr<Recordset> Recordset::fromRows(std::vector<Field> fields, const std::vector<std::vector<SqlValue>>& rows,
                                               std::shared_ptr<Connection> connection, const std::string& source)
{
    auto rs = std::make_unique<Recordset>();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i].owner_ = rs.get();
        fields[i].index_ = static_cast<int>(i);
        fields[i].definedSize_ = sizeOfType(fields[i].type_, fields[i].definedSize_);
        fields[i].attributes_ |= adFldMayBeNull | adFldIsNullable | (isFixedType(fields[i].type_) ? adFldFixed : 0);
    }
    rs->snapshot_ = std::make_unique<Snapshot>(static_cast<int>(fields.size()));
    RowEncoder encoder;
    for (const auto& row : rows) {
        encoder.clear(0);
        for (std::size_t i = 0; i < fields.size(); ++i)
            encoder.add(i < row.size() ? valueOfSql(row[i], fields[i].type_) : TypedValue{});
        rs->snapshot_->append(encoder);
    }
    rs->fields_.fields_ = std::move(fields);
    rs->cursorLocation_ = adUseClient;
    rs->cursorLocationSet_ = true;
    rs->lockType_ = adLockReadOnly;
    if (connection)
        rs->locale_ = connection->Locale();
    rs->connection_ = std::move(connection);
    rs->source_ = source;
    rs->open_ = true;
    rs->rebuildOrder();
    rs->position_ = 0;
    return rs;
}

// ---- connection --------------------------------------------------------------------

std::string Recordset::ActiveConnection() const { return connection_ ? connection_->ConnectionString() : std::string(); }

void Recordset::SetActiveConnection(std::shared_ptr<Connection> connection)
{
    if (open_ && cursorLocation_ != adUseClient)
        throw PlatformError("The connection of an open recordset with a server-side cursor cannot be changed; only a "
                            "client-side cursor (CursorLocation 3) can be disconnected.");
    if (connection && connection->State() != adStateOpen)
        throw PlatformError("The recordset cannot be joined to a connection that is not open.");
    if (open_)
        finishPendingEdit();
    connection_ = std::move(connection);
}

void Recordset::requireOpen(const char* operation) const
{
    if (!open_)
        throw PlatformError(std::string("The recordset is closed; ") + operation + " needs an open recordset.");
}

void Recordset::requireConnected(const char* operation) const
{
    if (!connection_ || connection_->State() != adStateOpen)
        throw PlatformError(std::string(operation) + " is not possible: the recordset is not connected to its database.");
}

// ---- positions -----------------------------------------------------------------------

void Recordset::rebuildOrder()
{
    order_.clear();
    const std::uint32_t rows = snapshot_->rowCount();
    order_.reserve(rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        if (!snapshot_->isDeleted(r))
            order_.push_back(r);
    positionsDirty_ = true;
}

long long Recordset::positionOf(std::uint32_t row) const
{
    if (positionsDirty_) {
        positionOfRow_.assign(snapshot_->rowCount(), -1);
        for (std::size_t i = 0; i < order_.size(); ++i)
            positionOfRow_[order_[i]] = static_cast<std::int32_t>(i);
        positionsDirty_ = false;
    }
    return row < positionOfRow_.size() ? positionOfRow_[row] : -1;
}

bool Recordset::IsBOF() const
{
    requireOpen("reading BOF");
    if (editMode_ == adEditAdd || currentDeleted_)
        return false;
    return order_.empty() || position_ < 0;
}

bool Recordset::IsEOF() const
{
    requireOpen("reading EOF");
    if (editMode_ == adEditAdd || currentDeleted_)
        return false;
    return order_.empty() || position_ >= static_cast<long long>(order_.size());
}

long long Recordset::RecordCount() const
{
    requireOpen("RecordCount");
    return static_cast<long long>(order_.size());
}

void Recordset::finishPendingEdit()
{
    if (editMode_ != adEditNone)
        Update();
}

void Recordset::MoveFirst()
{
    requireOpen("MoveFirst");
    finishPendingEdit();
    currentDeleted_ = false;
    if (order_.empty())  // as ADO: moving to an end of an empty recordset is an error
        throw PlatformError("MoveFirst is not possible: the recordset holds no records.");
    position_ = 0;
}

void Recordset::MoveLast()
{
    requireOpen("MoveLast");
    finishPendingEdit();
    currentDeleted_ = false;
    if (order_.empty())  // as ADO: moving to an end of an empty recordset is an error
        throw PlatformError("MoveLast is not possible: the recordset holds no records.");
    position_ = static_cast<long long>(order_.size()) - 1;
}

void Recordset::MoveNext()
{
    requireOpen("MoveNext");
    finishPendingEdit();
    if (currentDeleted_) {
        // The record after the deleted one already sits at its position.
        currentDeleted_ = false;
        return;
    }
    if (IsEOF())
        throw PlatformError("MoveNext is not possible: the recordset is already past its last record (EOF).");
    ++position_;
}

void Recordset::MovePrevious()
{
    requireOpen("MovePrevious");
    finishPendingEdit();
    if (currentDeleted_) {
        currentDeleted_ = false;
        --position_;
        return;
    }
    if (IsBOF())
        throw PlatformError("MovePrevious is not possible: the recordset is already before its first record (BOF).");
    --position_;
}

long long Recordset::AbsolutePosition() const
{
    requireOpen("AbsolutePosition");
    if (editMode_ == adEditAdd)
        return adPosUnknown;
    if (order_.empty())
        return adPosUnknown;
    if (currentDeleted_)
        return std::min<long long>(position_, static_cast<long long>(order_.size()) - 1) + 1;
    if (position_ < 0)
        return adPosBOF;
    if (position_ >= static_cast<long long>(order_.size()))
        return adPosEOF;
    return position_ + 1;
}

void Recordset::SetAbsolutePosition(long long position)
{
    requireOpen("AbsolutePosition");
    if (position < 1 || position > static_cast<long long>(order_.size()))
        throw PlatformError("The position " + std::to_string(position) + " is outside the recordset, which holds " +
                            std::to_string(order_.size()) + " record(s) at positions 1 to " +
                            std::to_string(order_.size()) + ".");
    finishPendingEdit();
    currentDeleted_ = false;
    position_ = position - 1;
}

void Recordset::requireCurrent(const char* operation) const
{
    requireOpen(operation);
    if (currentDeleted_)
        throw PlatformError(std::string(operation) + " is not possible: the current record was deleted.");
    if (order_.empty() || position_ < 0 || position_ >= static_cast<long long>(order_.size()))
        throw PlatformError(std::string(operation) + " is not possible: there is no current record (BOF or EOF).");
}

Bookmark Recordset::GetBookmark() const
{
    if (editMode_ == adEditAdd)
        throw PlatformError("The new record has no bookmark until it is updated.");
    requireCurrent("Reading the bookmark");
    return static_cast<Bookmark>(order_[static_cast<std::size_t>(position_)]) + 1;
}

void Recordset::SetBookmark(Bookmark bookmark)
{
    requireOpen("Setting the bookmark");
    const long long position =
        bookmark >= 1 && bookmark <= snapshot_->rowCount() ? positionOf(static_cast<std::uint32_t>(bookmark - 1)) : -1;
    if (position < 0)
        throw PlatformError("The bookmark " + std::to_string(bookmark) + " does not name a record of this recordset.");
    finishPendingEdit();
    currentDeleted_ = false;
    position_ = position;
}

std::uint32_t Recordset::currentRow() const
{
    return currentDeleted_ ? deletedRow_ : order_[static_cast<std::size_t>(position_)];
}

const std::vector<TypedValue>& Recordset::decodedRow(std::uint32_t row) const
{
    if (cachedRow_ != static_cast<std::int64_t>(row)) {
        snapshot_->decode(row, rowCache_, cachedRowId_);
        cachedRow_ = row;
    }
    return rowCache_;
}

// ---- values ------------------------------------------------------------------------

TypedValue Recordset::currentValue(int field) const
{
    const auto f = static_cast<std::size_t>(field);
    if (editMode_ != adEditNone && editTouched_[f])
        return valueOfSql(editBuffer_[f], fields_.fields_[f].type_);
    if (editMode_ == adEditAdd)
        return TypedValue{};
    if (currentDeleted_ || position_ < 0 || position_ >= static_cast<long long>(order_.size()))
        requireCurrent("Reading a field");
    return decodedRow(currentRow())[f];
}

void Recordset::requireFieldReadable(int field) const
{
    const bool current = currentDeleted_ || (position_ >= 0 && position_ < static_cast<long long>(order_.size()));
    if (editMode_ == adEditNone && (!open_ || !current || currentDeleted_))
        requireCurrent(("Reading the field '" + fields_.fields_[static_cast<std::size_t>(field)].name_ + "'").c_str());
}

const DateTextWriter& Recordset::dateWriter() const
{
    if (!dateWriter_ || !dateWriter_->madeFor(locale_))
        dateWriter_ = std::make_unique<DateTextWriter>(locale_);
    return *dateWriter_;
}

std::string Recordset::fieldText(int field) const
{
    requireFieldReadable(field);
    std::string out;
    appendValueText(out, currentValue(field), fields_.fields_[static_cast<std::size_t>(field)].type_, locale_,
                    dateWriter());
    return out;
}

void Recordset::AppendCurrentTexts(std::string& out, std::vector<std::size_t>& ends) const
{
    const int count = static_cast<int>(fields_.fields_.size());
    ends.resize(fields_.fields_.size());
    if (count == 0)
        return;
    requireFieldReadable(0);
    const DateTextWriter& dates = dateWriter();
    for (int f = 0; f < count; ++f) {
        const auto i = static_cast<std::size_t>(f);
        appendValueText(out, currentValue(f), fields_.fields_[i].type_, locale_, dates);
        ends[i] = out.size();
    }
}

RecordTextReader::RecordTextReader(const Recordset& recordset)
    : recordset_(recordset), dates_(std::make_unique<DateTextWriter>(recordset.locale_))
{
    recordset_.requireOpen("Reading records");
    for (int f = 0; f < recordset.Fields().Count(); ++f)
        types_.push_back(recordset.Fields().Item(f).adoType());
}

RecordTextReader::~RecordTextReader() = default;

long long RecordTextReader::RecordCount() const { return static_cast<long long>(recordset_.order_.size()); }

void RecordTextReader::Append(long long position, std::string& out, std::vector<std::size_t>& ends)
{
    if (position < 0 || position >= RecordCount())
        throw PlatformError("There is no record at position " + std::to_string(position + 1) + " of "
                            + std::to_string(RecordCount()) + ".");
    std::int64_t rowId = 0;
    recordset_.snapshot_->decode(recordset_.order_[static_cast<std::size_t>(position)], values_, rowId);
    ends.resize(types_.size());
    for (std::size_t f = 0; f < types_.size(); ++f) {
        appendValueText(out, values_[f], types_[f], recordset_.locale_, *dates_);
        ends[f] = out.size();
    }
}

bool Recordset::fieldIsNull(int field) const { return currentValue(field).kind == Kind::Null; }

void Recordset::requireWritable(const Field& field) const
{
    if ((field.attributes_ & adFldUpdatable) == 0) {
        if (field.baseTable_.empty())
            throw PlatformError("The field '" + field.name_ + "' cannot be changed: it is computed by the query, not a column of a table.");
        throw PlatformError("The field '" + field.name_ + "' cannot be changed: the recordset is read-only for it.");
    }
    if (!connection_ || connection_->State() != adStateOpen)
        throw PlatformError("The field '" + field.name_ + "' cannot be changed: the recordset is not connected to its database.");
}

void Recordset::writeField(int field, const std::string* text)
{
    const Field& target = fields_.fields_[static_cast<std::size_t>(field)];
    if (editMode_ != adEditAdd)
        requireCurrent(("Writing the field '" + target.name_ + "'").c_str());
    requireWritable(target);
    SqlValue value = text ? convertText(target, *text, locale_) : SqlValue{};
    if (editMode_ == adEditNone) {
        editMode_ = adEditInProgress;
        editBuffer_.assign(fields_.fields_.size(), SqlValue{});
        editTouched_.assign(fields_.fields_.size(), false);
    }
    editBuffer_[static_cast<std::size_t>(field)] = std::move(value);
    editTouched_[static_cast<std::size_t>(field)] = true;
}

// ---- changes -------------------------------------------------------------------------

std::uint32_t Recordset::storeRow(std::int64_t rowId, std::int64_t replaceRow)
{
    // Read the row back from the file, so that defaults, numbering and the file's own
    // conversions show as the file holds them.
    Storage* storage = connection_->storage();
    std::vector<int> fromTable;
    std::string columns;
    for (std::size_t i = 0; i < fields_.fields_.size(); ++i) {
        const Field& field = fields_.fields_[i];
        if (!field.baseColumn_.empty() && equalsNoCase(field.baseTable_, baseTable_)) {
            columns += (columns.empty() ? "" : ", ") + bracketName(field.baseColumn_, "column");
            fromTable.push_back(static_cast<int>(i));
        }
    }
    std::vector<TypedValue> values(fields_.fields_.size());
    if (replaceRow >= 0)
        values = decodedRow(static_cast<std::uint32_t>(replaceRow));
    else
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!editTouched_.empty() && editTouched_[i])
                values[i] = valueOfSql(editBuffer_[i], fields_.fields_[i].type_);
    RowEncoder encoder;
    encoder.clear(rowId);
    Statement reread;
    if (!columns.empty()) {
        reread = Statement(storage->connection(),
                           "SELECT " + columns + " FROM " + bracketName(baseTable_, "table") + " WHERE rowid = ?",
                           storage->path());
        reread.bind(1, rowId);
        if (reread.step())
            for (std::size_t k = 0; k < fromTable.size(); ++k) {
                const auto f = static_cast<std::size_t>(fromTable[k]);
                values[f] = valueOfColumn(reread.get(), static_cast<int>(k), fields_.fields_[f].type_);
            }
    }
    for (const TypedValue& value : values)
        encoder.add(value);
    cachedRow_ = -1;
    if (replaceRow >= 0) {
        snapshot_->replace(static_cast<std::uint32_t>(replaceRow), encoder);
        return static_cast<std::uint32_t>(replaceRow);
    }
    return snapshot_->append(encoder);
}

void Recordset::Update()
{
    requireOpen("Update");
    if (editMode_ == adEditNone)
        return;
    requireConnected("Saving the record");
    Storage* storage = connection_->storage();
    sqlite3* db = storage->connection();
    const std::string table = bracketName(baseTable_, "table");
    Parameters values;
    std::vector<std::string> columns;
    for (std::size_t i = 0; i < editTouched_.size(); ++i)
        if (editTouched_[i]) {
            columns.push_back(bracketName(fields_.fields_[i].baseColumn_, "column"));
            values.push_back(editBuffer_[i]);
        }

    if (editMode_ == adEditInProgress) {
        const std::uint32_t row = currentRow();
        decodedRow(row);
        const std::int64_t rowId = cachedRowId_;
        if (!columns.empty()) {
            std::string sql = "UPDATE " + table + " SET ";
            for (std::size_t i = 0; i < columns.size(); ++i)
                sql += (i ? ", " : "") + columns[i] + " = ?";
            sql += " WHERE rowid = ?";
            values.emplace_back(rowId);
            Statement statement(db, sql, storage->path());
            statement.bindAll(values);
            statement.step();
            if (sqlite3_changes(db) == 0)
                throw PlatformError("The record can no longer be found in the table '" + baseTable_ + "' of '" +
                                    storage->path() + "'; another user may have deleted it.");
            storeRow(rowId, row);
        }
    } else {
        std::string sql = "INSERT INTO " + table;
        if (columns.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            sql += " (";
            for (std::size_t i = 0; i < columns.size(); ++i)
                sql += (i ? ", " : "") + columns[i];
            sql += ") VALUES (";
            for (std::size_t i = 0; i < columns.size(); ++i)
                sql += i ? ", ?" : "?";
            sql += ")";
        }
        Statement statement(db, sql, storage->path());
        statement.bindAll(values);
        statement.step();
        const std::uint32_t row = storeRow(sqlite3_last_insert_rowid(db), -1);
        order_.push_back(row);
        positionsDirty_ = true;
        position_ = static_cast<long long>(order_.size()) - 1;
        currentDeleted_ = false;
    }
    editMode_ = adEditNone;
    editBuffer_.clear();
    editTouched_.clear();
}

void Recordset::CancelUpdate()
{
    requireOpen("CancelUpdate");
    if (editMode_ == adEditAdd)
        position_ = positionBeforeAdd_;
    editMode_ = adEditNone;
    editBuffer_.clear();
    editTouched_.clear();
}

void Recordset::AddNew()
{
    requireOpen("AddNew");
    finishPendingEdit();
    if (!hasRowId_ || lockType_ == adLockReadOnly)
        throw PlatformError("No record can be added: the recordset is read-only (its rows are not those of one table "
                            "that can be written).");
    requireConnected("Adding a record");
    if (currentDeleted_) {
        currentDeleted_ = false;
    }
    positionBeforeAdd_ = position_;
    editMode_ = adEditAdd;
    editBuffer_.assign(fields_.fields_.size(), SqlValue{});
    editTouched_.assign(fields_.fields_.size(), false);
}

void Recordset::Delete(int affectRecords)
{
    requireOpen("Delete");
    if (affectRecords != adAffectCurrent)
        throw PlatformError("Delete removes the current record only (argument 1).");
    if (editMode_ == adEditAdd) {
        // The new record was never saved: dropping it is its deletion.
        CancelUpdate();
        return;
    }
    requireCurrent("Deleting the record");
    if (!hasRowId_ || lockType_ == adLockReadOnly)
        throw PlatformError("The record cannot be deleted: the recordset is read-only (its rows are not those of one "
                            "table that can be written).");
    requireConnected("Deleting the record");
    editMode_ = adEditNone;
    editBuffer_.clear();
    editTouched_.clear();
    const std::uint32_t row = currentRow();
    decodedRow(row);
    Storage* storage = connection_->storage();
    Statement statement(storage->connection(), "DELETE FROM " + bracketName(baseTable_, "table") + " WHERE rowid = ?",
                        storage->path());
    statement.bind(1, cachedRowId_);
    statement.step();
    if (sqlite3_changes(storage->connection()) == 0)
        throw PlatformError("The record can no longer be found in the table '" + baseTable_ + "' of '" +
                            storage->path() + "'; another user may have deleted it.");
    snapshot_->markDeleted(row);
    order_.erase(order_.begin() + position_);
    positionsDirty_ = true;
    currentDeleted_ = true;
    deletedRow_ = row;
}

void Recordset::Requery(int)
{
    requireOpen("Requery");
    requireConnected("Requery");
    finishPendingEdit();
    load(parameters_);
}

// ---- sorting and finding -------------------------------------------------------------

void Recordset::SetSort(const std::string& criteria)
{
    requireOpen("Sort");
    if (cursorLocation_ != adUseClient)
        throw PlatformError("Sorting needs a client-side cursor (CursorLocation 3); this recordset uses a server-side "
                            "cursor.");
    finishPendingEdit();
    const std::string previous = sort_;
    sort_ = std::string(trim(criteria));
    try {
        applySort();
    } catch (...) {
        sort_ = previous;
        throw;
    }
    currentDeleted_ = false;
    cachedRow_ = -1;
    position_ = 0;
}

void Recordset::applySort()
{
    struct Key {
        int field;
        bool descending;
    };
    std::vector<Key> keys;
    if (!sort_.empty())
        for (const std::string& part : splitTopLevel(sort_, ',')) {
            std::string_view rest;
            const std::string name = takeName(part, rest);
            const std::string direction = upperAscii(trim(rest));
            if (name.empty() || (!direction.empty() && direction != "ASC" && direction != "DESC" &&
                                 direction != "ASCENDING" && direction != "DESCENDING"))
                throw PlatformError("The sort order '" + sort_ + "' is not understood; write \"[field] Asc\" or "
                                    "\"[field] Desc\", several separated by commas.");
            const int field = fields_.indexOf(name);
            if (field < 0)
                throw PlatformError("The sort order names the field '" + name + "', which the recordset does not have.");
            keys.push_back({field, direction.starts_with("DESC")});
        }
    rebuildOrder();
    if (keys.empty())
        return;
    // Each record's sort values are decoded once, then the order is sorted by them.
    std::vector<std::vector<TypedValue>> values(keys.size(), std::vector<TypedValue>(snapshot_->rowCount()));
    std::vector<TypedValue> row;
    std::int64_t rowId = 0;
    for (std::uint32_t r : order_) {
        snapshot_->decode(r, row, rowId);
        for (std::size_t k = 0; k < keys.size(); ++k)
            values[k][r] = row[static_cast<std::size_t>(keys[k].field)];
    }
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const int c = compareValues(values[k][a], values[k][b]);
            if (c != 0)
                return keys[k].descending ? c > 0 : c < 0;
        }
        return false;
    });
    positionsDirty_ = true;
}

void Recordset::Find(const std::string& criteria, long long skipRecords, int searchDirection)
{
    requireOpen("Find");
    finishPendingEdit();
    std::string_view rest;
    const std::string name = takeName(criteria, rest);
    Criterion criterion;
    criterion.field = fields_.indexOf(name);
    if (criterion.field < 0)
        throw PlatformError("The search '" + criteria + "' names the field '" + name +
                            "', which the recordset does not have.");
    rest = trim(rest);
    for (const char* op : {"<=", ">=", "<>", "=", "<", ">"})
        if (rest.starts_with(op)) {
            criterion.op = op;
            rest.remove_prefix(std::strlen(op));
            break;
        }
    if (criterion.op.empty() && rest.size() > 4 && equalsNoCase(rest.substr(0, 4), "LIKE")) {
        criterion.op = "LIKE";
        rest.remove_prefix(4);
    }
    if (criterion.op.empty())
        throw PlatformError("The search '" + criteria + "' has no comparison (=, <>, <, >, <=, >= or LIKE).");
    rest = trim(rest);
    if (rest.size() >= 2 && rest.front() == '\'' && rest.back() == '\'') {
        for (std::size_t i = 1; i + 1 < rest.size(); ++i) {
            criterion.literalText += rest[i];
            if (rest[i] == '\'' && i + 2 < rest.size() && rest[i + 1] == '\'')
                ++i;
        }
        criterion.literal.kind = Kind::Text;
    } else if (rest.size() >= 2 && rest.front() == '#' && rest.back() == '#') {
        criterion.literalText = std::string(rest.substr(1, rest.size() - 2));
        const auto seconds = parseUserDate(criterion.literalText, LocaleFacts{});
        if (!seconds)
            throw PlatformError("The date in the search '" + criteria + "' is not understood.");
        criterion.literal.kind = Kind::Date;
        criterion.literal.integer = *seconds;
    } else {
        criterion.literalText = std::string(rest);
        LocaleFacts plain;
        if (const auto number = parseUserNumber(rest, plain)) {
            criterion.literal.kind = Kind::Real;
            criterion.literal.real = *number;
        } else {
            criterion.literal.kind = Kind::Text;
        }
    }
    if (criterion.literal.kind == Kind::Text)
        criterion.literal.bytes = criterion.literalText;

    const Field& field = fields_.fields_[static_cast<std::size_t>(criterion.field)];
    std::string valueText;
    auto matches = [&](const TypedValue& value) {
        if (value.kind == Kind::Null)
            return false;
        if (criterion.op == "LIKE") {
            valueText.clear();
            appendValueText(valueText, value, field.type_, locale_, dateWriter());
            return likeMatch(valueText, criterion.literalText);
        }
        int c = 0;
        if (kindRank(value.kind) == 1 && criterion.literal.kind == Kind::Text) {
            const auto number = parseUserNumber(criterion.literalText, locale_);
            if (!number)
                return criterion.op == "<>";
            TypedValue literal;
            literal.kind = Kind::Real;
            literal.real = *number;
            c = compareValues(value, literal);
        } else if (value.kind == Kind::Text && criterion.literal.kind != Kind::Text) {
            c = compareNoCase(value.bytes, criterion.literalText);
        } else {
            c = compareValues(value, criterion.literal);
        }
        if (criterion.op == "=") return c == 0;
        if (criterion.op == "<>") return c != 0;
        if (criterion.op == "<") return c < 0;
        if (criterion.op == ">") return c > 0;
        if (criterion.op == "<=") return c <= 0;
        return c >= 0;
    };

    const auto count = static_cast<long long>(order_.size());
    const bool forward = searchDirection != adSearchBackward;
    long long start = position_;
    if (currentDeleted_)
        start = forward ? position_ : position_ - 1;
    else if (start < 0)
        start = forward ? 0 : -1;
    start += forward ? skipRecords : -skipRecords;
    currentDeleted_ = false;
    std::vector<TypedValue> row;
    std::int64_t rowId = 0;
    for (long long p = start; p >= 0 && p < count; p += forward ? 1 : -1) {
        snapshot_->decode(order_[static_cast<std::size_t>(p)], row, rowId);
        if (matches(row[static_cast<std::size_t>(criterion.field)])) {
            position_ = p;
            return;
        }
    }
    position_ = forward ? count : -1;
}

std::size_t Recordset::snapshotBytes() const
{
    if (!snapshot_)
        return 0;
    return snapshot_->bytes() + order_.capacity() * sizeof(std::uint32_t) +
           positionOfRow_.capacity() * sizeof(std::int32_t);
}

} // namespace tamsel::data
