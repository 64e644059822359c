#pragma once
// The one error type of the platform contracts (grid surface, data provider, Jet engine,
// host services). Its description is a sentence a user understands: what failed, and on
// which file, table, field or cell.

#include <stdexcept>
#include <string>

namespace tamsel {

class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

} // namespace tamsel
