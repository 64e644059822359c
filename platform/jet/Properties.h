#pragma once
// The properties Access keeps for an object (its "LvProp" field in MSysObjects): for a table,
// its own (ValidationRule, ValidationText, Description...) and those of each column (Required,
// AllowZeroLength, ValidationRule, DefaultValue, Format...).
//
// Layout (Jet 4): "MR2\0", then blocks of (4-byte length, counting itself; 2-byte kind).
// Kind 0x80 lists the property names (2-byte byte length, UCS-2 each); kinds 0x00 (the object
// itself), 0x01 (a column) and 0x02 (an index) start with (4-byte header length, 2-byte name
// length, UCS-2 name) and hold properties of (2-byte length, counting itself; flags; type code
// of the value; 2-byte number of its name; 2-byte value length; value).

#include "platform/jet/Types.h"

#include <map>
#include <string>

namespace tamsel::jet {

class Database;

struct ObjectProperties {
    using Values = std::map<std::string, Value>;   // property name as stored -> value
    Values object;
    std::map<std::string, Values> columns;          // column name as stored -> its properties
};

// PlatformError when the bytes are not properties or their blocks run past their end.
ObjectProperties parseProperties(const Bytes& blob);

// The properties of every table of the file that has any, by TDEF page. Tables whose
// properties cannot be read are left out.
std::map<std::uint32_t, ObjectProperties> readTableProperties(const Database& database);

// A property by name, compared as Access compares names (without regard to case); null
// when absent.
Value propertyValue(const ObjectProperties::Values& values, const std::string& name);

} // namespace tamsel::jet
