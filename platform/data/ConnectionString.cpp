/*
 * Reads connection strings into an ordered list of key and value pairs and writes such a list back
 * as text. Parsing keeps repeated keys, and lookups search the list from its end, so the last
 * value given for a key counts; the accessors and the writer share that lookup. Writing quotes
 * values in the form that parsing unquotes. The provider check runs on the parsed settings and
 * throws for everything but the Jet provider.
 */
#include "platform/data/ConnectionString.h"

#include "platform/common/PlatformError.h"
#include "platform/data/SqlText.h"

namespace tamsel::data {

namespace {

const char* const jetProvider = "Microsoft.Jet.OLEDB.4.0";

// Decides which items text(false) leaves out, so a password key that is not matched here would be
// written into that text.
bool isPasswordKey(const std::string& key)
{
    return equalsNoCase(key, "Jet OLEDB:Database Password") || equalsNoCase(key, "Password") ||
           equalsNoCase(key, "Pwd") || equalsNoCase(key, "Jet OLEDB:New Database Password");
}

} // namespace

std::string connectionStringValue(const std::string& value)
{
    // An empty value is plain too, so its key is written with nothing after the "=".
    const bool plain = value.find_first_of(";\"'") == std::string::npos && trim(value) == value;
    if (plain)
        return value;
    std::string out = "\"";
    for (char c : value) {
        // The parser reads a doubled quote as one, so a"b is written as "a""b". Single quotes need
        // no doubling, because the enclosing quotes are double ones.
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::optional<std::string> ConnectionSettings::value(const std::string& key) const
{
    // Searching backwards makes the last of several equal keys win: "Pwd=a;pwd=b" gives b.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (equalsNoCase(it->first, key))
            return it->second;
    return std::nullopt;
}

std::string ConnectionSettings::provider() const { return value("Provider").value_or(""); }
std::string ConnectionSettings::dataSource() const { return value("Data Source").value_or(""); }
std::string ConnectionSettings::password() const { return value("Jet OLEDB:Database Password").value_or(""); }

bool ConnectionSettings::persistSecurityInfo() const
{
    const std::string text = value("Persist Security Info").value_or("False");
    return equalsNoCase(trim(text), "True") || equalsNoCase(trim(text), "Yes");
}

std::string ConnectionSettings::text(bool withPasswords) const
{
    std::string out;
    const auto add = [&](const std::string& key, const std::string& val) { out += key + "=" + connectionStringValue(val) + ";"; };
    if (const auto p = value("Provider"))
        add("Provider", *p);
    if (const auto d = value("Data Source"))
        add("Data Source", *d);
    // Keys are gathered from the back and written in reverse, so a repeated key stands where it
    // was last given: "A=1;B=2;a=3" becomes "B=2;a=3;".
    std::vector<std::string> written;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const std::string& key = it->first;
        if (equalsNoCase(key, "Provider") || equalsNoCase(key, "Data Source"))
            continue;
        if (isPasswordKey(key) && !withPasswords)
            continue;
        bool duplicate = false;
        for (const std::string& w : written)
            duplicate = duplicate || equalsNoCase(w, key);
        if (!duplicate)
            written.push_back(key);
    }
    // The lookup cannot be empty here, since each key was taken from items.
    for (auto it = written.rbegin(); it != written.rend(); ++it)
        add(*it, *value(*it));
    return out;
}

ConnectionSettings parseConnectionString(const std::string& text)
{
    ConnectionSettings settings;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t equals = text.find('=', i);
        const std::size_t semicolon = text.find(';', i);
        // A semicolon before the next "=" ends an item that has no "=". Blank items, as in
        // "a=1;;b=2", are skipped; other text throws.
        if (semicolon != std::string::npos && (equals == std::string::npos || semicolon < equals)) {
            if (!trim(std::string_view(text).substr(i, semicolon - i)).empty())
                throw PlatformError("The connection string item '" +
                                    std::string(trim(std::string_view(text).substr(i, semicolon - i))) +
                                    "' has no value (key=value expected).");
            i = semicolon + 1;
            continue;
        }
        if (equals == std::string::npos) {
            if (!trim(std::string_view(text).substr(i)).empty())
                throw PlatformError("The connection string item '" + std::string(trim(std::string_view(text).substr(i))) +
                                    "' has no value (key=value expected).");
            break;
        }
        // The key ends at the first "=", so a value may hold more of them: "a=b=c" gives the key a
        // and the value b=c.
        const std::string key(trim(std::string_view(text).substr(i, equals - i)));
        if (key.empty())
            throw PlatformError("The connection string has a value without a key.");
        std::size_t j = equals + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        std::string value;
        // A quote only encloses when it is the first character after the blanks; further inside an
        // unquoted value it is kept as an ordinary character.
        if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
            const char quote = text[j++];
            bool closed = false;
            while (j < text.size()) {
                if (text[j] == quote) {
                    if (j + 1 < text.size() && text[j + 1] == quote) {
                        value += quote;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += text[j++];
            }
            if (!closed)
                throw PlatformError("The value of '" + key + "' in the connection string has no closing quote.");
            // The search starts after the closing quote, so semicolons inside the quotes do not
            // end the item.
            const std::size_t next = text.find(';', j);
            if (!trim(std::string_view(text).substr(j, next == std::string::npos ? std::string::npos : next - j)).empty())
                throw PlatformError("The value of '" + key + "' in the connection string has text after its closing quote.");
            // Without a further semicolon, i moves to the end of the text and the loop stops.
            i = next == std::string::npos ? text.size() : next + 1;
        } else {
            const std::size_t next = text.find(';', j);
            value = std::string(trim(std::string_view(text).substr(j, next == std::string::npos ? std::string::npos : next - j)));
            i = next == std::string::npos ? text.size() : next + 1;
        }
        settings.items.emplace_back(key, value);
    }
    return settings;
}

void checkProvider(const ConnectionSettings& settings)
{
    const std::string provider(trim(settings.provider()));
    if (provider.empty())
        throw PlatformError("The connection string names no provider; use Provider=" + std::string(jetProvider) +
                            " (or Provider=PostgreSQL for a database server).");
    // Connections reach a server before they get here; what is left makes or reads files.
    if (equalsNoCase(provider, "PostgreSQL") || equalsNoCase(provider, "PostgreSQL.1"))
        throw PlatformError("The provider PostgreSQL reaches a database server, not a database file; making or "
                            "compacting a database file needs Provider=" + std::string(jetProvider) + ".");
    if (!equalsNoCase(provider, jetProvider))
        throw PlatformError("The data provider '" + provider + "' is not known; this library provides " +
                            std::string(jetProvider) + " and PostgreSQL.");
}

} // namespace tamsel::data
