// libFuzzer target over what the PostgreSQL back end reads from outside: connection strings
// and URIs (as the control keeps them: a saved one must not hold the password, as libpq itself
// reads it), and the server's text and binary forms of values turned into the provider's
// values. The first byte picks the reader; for values it also picks the column's server type
// and binary form. Only a PlatformError may come back; crashes, sanitizer reports, other
// exceptions and a password left in a saved string are findings.
#include "platform/common/PlatformError.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/FieldValues.h"
#include "platform/data/PostgresStorage.h"
#include "platform/data/PostgresStorageValues.h"

#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace tamsel::data;

// The password libpq reads from a connection text; nullopt when libpq refuses the text.
std::optional<std::string> libpqPassword(const std::string& text)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
    PQfreemem(error);
    if (!options)
        return std::nullopt;
    std::string password;
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        if (std::strcmp(option->keyword, "password") == 0 && option->val)
            password = option->val;
    PQconninfoFree(options);
    return password;
}

bool hasPasswordKeyword(const ServerSettings& settings)
{
    for (const auto& [keyword, value] : settings.keywords)
        if (keyword == "password")
            return true;
    return false;
}

void readUri(const std::string& text)
{
    (void)isServerConnectionString(text);
    if (!isPostgresUri(text))
        return;
    const std::string saved = uriWithoutPassword(text);
    if (text.find('\0') != std::string::npos)
        return;
    const auto given = libpqPassword(text);
    if (!given || given->empty())
        return;
    const auto kept = libpqPassword(saved);
    if (kept && !kept->empty()) {
        std::fprintf(stderr, "the saved URI '%s' keeps the password '%s'\n", saved.c_str(), kept->c_str());
        std::abort();
    }
}

void readConnectionString(const std::string& text)
{
    ConnectionSettings settings = parseConnectionString(text);
    (void)namesPostgresProvider(settings);
    const ServerSettings server = serverSettingsOf(settings, false);
    const std::string saved = settings.text(false);
    const ServerSettings reread = serverSettingsOf(parseConnectionString(saved), false);
    if (hasPasswordKeyword(server) && hasPasswordKeyword(reread)) {
        std::fprintf(stderr, "the saved connection string '%s' keeps the password\n", saved.c_str());
        std::abort();
    }
    // Every value joined into another string reads back as it was and adds no key.
    for (const auto& item : settings.items) {
        const ConnectionSettings joined =
            parseConnectionString("Data Source=" + connectionStringValue(item.second) + ";Mode=Read");
        if (joined.items.size() != 2 || joined.dataSource() != item.second) {
            std::fprintf(stderr, "the value '%s' does not read back from '%s'\n", item.second.c_str(),
                         connectionStringValue(item.second).c_str());
            std::abort();
        }
    }
}

struct FormCase {
    ServerForm form;
    AdoType type;
};

constexpr FormCase kForms[] = {
    {ServerForm::Text, AdoType::LongVarWChar}, {ServerForm::Integer, AdoType::BigInt},
    {ServerForm::Integer, AdoType::SmallInt},  {ServerForm::Real, AdoType::Double},
    {ServerForm::Real, AdoType::Single},       {ServerForm::Boolean, AdoType::Boolean},
    {ServerForm::Decimal, AdoType::Numeric},   {ServerForm::Decimal, AdoType::Currency},
    {ServerForm::Date, AdoType::Date},         {ServerForm::Bytea, AdoType::LongVarBinary},
    {ServerForm::Uuid, AdoType::Guid},
};

void readValue(std::uint8_t selector, std::string_view text)
{
    const FormCase& c = kForms[selector % std::size(kForms)];
    std::string scratch;
    const StorageValue value = serverValue(c.form, text, scratch);
    if (value.kind == StorageValue::Kind::Blob && (c.form != ServerForm::Bytea || value.bytes.size() != text.size() / 2 - 1))
        std::abort();
    if (value.kind == StorageValue::Kind::Null)
        std::abort();  // the server's nulls never reach the text reader
    (void)typedValueOf(value, c.type);

    // The same bytes as a value of the server's binary form, of a column the form is made for
    // (the forms and the provider's type of one server type).
    struct BinaryCase {
        BinaryForm binary;
        ServerForm form;
        AdoType type;
    };
    constexpr BinaryCase kBinaryCases[] = {
        {BinaryForm::Text, ServerForm::Text, AdoType::LongVarWChar},
        {BinaryForm::Text, ServerForm::Decimal, AdoType::Numeric},
        {BinaryForm::Int2, ServerForm::Integer, AdoType::SmallInt},
        {BinaryForm::Int4, ServerForm::Integer, AdoType::Integer},
        {BinaryForm::Int8, ServerForm::Integer, AdoType::BigInt},
        {BinaryForm::Oid, ServerForm::Integer, AdoType::BigInt},
        {BinaryForm::Float4, ServerForm::Real, AdoType::Single},
        {BinaryForm::Float8, ServerForm::Real, AdoType::Double},
        {BinaryForm::Boolean, ServerForm::Boolean, AdoType::Boolean},
        {BinaryForm::Date, ServerForm::Date, AdoType::Date},
        {BinaryForm::Timestamp, ServerForm::Date, AdoType::Date},
        {BinaryForm::Bytea, ServerForm::Bytea, AdoType::LongVarBinary},
        {BinaryForm::Uuid, ServerForm::Uuid, AdoType::Guid},
    };
    const BinaryCase& b = kBinaryCases[selector % std::size(kBinaryCases)];
    const StorageValue read = binaryServerValue(b.binary, b.form, text, scratch);
    if (read.kind == StorageValue::Kind::Null)
        std::abort();
    if (b.binary == BinaryForm::Bytea && (read.kind != StorageValue::Kind::Blob || read.bytes != text))
        std::abort();  // bytes come as they are
    const TypedValue typed = typedValueOf(read, b.type);
    // A date handed over as its day number reads as the same second as its text.
    if (const auto time = serverTimeOf(b.binary, text)) {
        const TypedValue fromNumber = typedValueOf(StorageValue{StorageValue::Kind::Real, 0, time->dayNumber, {}}, b.type);
        if (typed.kind != TypedValue::Kind::Date || fromNumber.kind != TypedValue::Kind::Date ||
            fromNumber.integer != typed.integer)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (selector % 3) {
        case 0: readUri(text); break;
        case 1: readConnectionString(text); break;
        default: readValue(static_cast<std::uint8_t>(selector / 3), text); break;
        }
    } catch (const tamsel::PlatformError&) {
    }
    return 0;
}
