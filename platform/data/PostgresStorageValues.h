#pragma once
// The PostgreSQL back end's reading of what the server sends: values in the server's text
// form as the storage seam carries them, and the settings a connection string or URI gives,
// checked without connecting. Kept apart from the connection so that they can be tried on
// any input alone.

#include "platform/data/Storage.h"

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
