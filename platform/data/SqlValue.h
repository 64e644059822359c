#pragma once
// A value travelling to SQLite as a bound parameter: null, a whole number, a real number,
// a text (UTF-8) or bytes. Values are always bound, never spliced into SQL text.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tamsel::data {

struct SqlBlob {
    std::string bytes;
};

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, SqlBlob>;
using Parameters = std::vector<SqlValue>;

} // namespace tamsel::data
