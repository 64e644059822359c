#pragma once
// Connection strings: "key=value;key=value;...". Keys compare without regard to letter
// case; values are kept as given, except that a value in "..." or '...' loses its quotes
// (and may then hold ";"; a doubled quote inside stands for one).

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamsel::data {

struct ConnectionSettings {
    std::vector<std::pair<std::string, std::string>> items;  // in the order given

    // The value of a key, or nullopt when absent.
    std::optional<std::string> value(const std::string& key) const;
    std::string provider() const;    // "Provider"
    std::string dataSource() const;  // "Data Source"
    std::string password() const;    // "Jet OLEDB:Database Password"
    bool persistSecurityInfo() const;

    // The text of every item, Provider and Data Source first; passwords only when asked.
    std::string text(bool withPasswords) const;
};

// A malformed text (an item without "=", an unclosed quote) is a PlatformError.
ConnectionSettings parseConnectionString(const std::string& text);

// A value from outside (a file name, a user name, a password) ready to be joined into a
// connection string after "key=": as given when it is plain; in "..." with inner quotes doubled
// when it holds ";", a quote or spaces at either end, so that it reads back exactly and can add
// no key of its own.
std::string connectionStringValue(const std::string& value);

// The provider of database files; another name (also PostgreSQL, which reaches a server and
// is told apart before this) is a PlatformError naming it.
void checkProvider(const ConnectionSettings& settings);

} // namespace tamsel::data
