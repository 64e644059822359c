#pragma once
// The PostgreSQL back end's reading of what the server sends: values in the server's text
// form as the storage seam carries them, and the settings a connection string or URI gives,
// checked without connecting. Kept apart from the connection so that they can be tried on
// any input alone.

#include "platform/data/Storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsel::data {

struct ConnectionSettings;

// How a column's server text becomes a value of the storage seam.
enum class ServerForm : std::uint8_t { Text, Integer, Real, Boolean, Decimal, Date, Bytea, Uuid };

// The form of a column of the server type (its base type's name, as pg_type gives it).
ServerForm serverFormOf(std::string_view typeName);

// One value of the server's text form (never null) as the seam carries it: whole numbers as
// Integer, floats as Real, numeric/money as Real while a double shows the same digits and
// as the server's text beyond, booleans as 0/1, bytea ("\x..." hex) as Blob, uuids as
// "{XXXXXXXX-...}" Text, dates and everything else as the server's text. A text the form
// cannot read is kept as Text. What the value views is the text or scratch.
StorageValue serverValue(ServerForm form, std::string_view text, std::string& scratch);

// How a column travels in a read of the server's binary form: the binary form of its own
// type, or (Text) its text as bytes, for the text types as they are and for every other type
// cast to text when selected.
enum class BinaryForm : std::uint8_t { Text, Int2, Int4, Int8, Oid, Float4, Float8, Boolean, Date, Timestamp, Bytea, Uuid };

// The binary form of a column of the server type (its base type's name).
BinaryForm binaryFormOf(std::string_view typeName);
// True when the column's bytes come as they are in binary reads (else it is cast to text).
bool sentAsItsOwnBinary(std::string_view typeName);

// One value of the server's binary form (never null) as serverValue gives the same value
// from its text form: dates and times as the server's ISO text, floats as their shortest
// text reads. Bytes of a length the form does not have are kept as Text.
StorageValue binaryServerValue(BinaryForm binary, ServerForm form, std::string_view bytes, std::string& scratch);

// A date (days from 2000-01-01) or timestamp (microseconds from 2000-01-01) of the binary
// form, with its day number (days from 1899-12-30, the time of day as the fraction, as the
// provider's dates read).
struct ServerTime {
    std::int64_t value = 0;
    double dayNumber = 0;
};
// The date or timestamp of the bytes, when they are one and its day number stands for the same
// second as the server's text of it: from 0100-01-01 and below day 1,000,000 (larger numbers
// read as Julian days).
std::optional<ServerTime> serverTimeOf(BinaryForm binary, std::string_view bytes);

// The server's text of a date (days from 2000-01-01) and of a timestamp (microseconds from
// 2000-01-01 00:00:00), in the ISO style the session asks for: "2024-01-15", "0044-03-15 BC",
// "2024-01-15 10:30:00.25", "infinity".
void appendServerDateText(std::string& out, std::int32_t days);
void appendServerTimestampText(std::string& out, std::int64_t microseconds);

// What a provider connection string asks of libpq, found without connecting.
struct ServerSettings {
    std::vector<std::pair<std::string, std::string>> keywords;  // libpq's names, the password included
    std::string where;  // "the PostgreSQL server at host:port (database 'name')", for messages
    std::string user;
    bool readOnly = false;
    int fetchSize = 5000;           // rows a batch of a read brings
    std::string statementTimeout;   // milliseconds, empty for none
};

// The settings of a connection string naming the provider; a PlatformError for a fetch size
// or a command timeout that is not a number in range.
ServerSettings serverSettingsOf(const ConnectionSettings& settings, bool readOnly);

} // namespace tamsel::data
