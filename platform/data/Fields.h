#pragma once
// Fields of a recordset's current record.
//
//   Fields& f = rs.Fields();
//   for (int i = 0; i < f.Count(); ++i)
//       std::cout << f.Item(i).Name() << " = " << f.Item(i).Value() << '\n';
//   rs.Fields().Item("Price").SetValue("12.50");   // converted to the column's type
//
// Value() is the value as text: null reads as the empty text; dates in the locale's
// short-date form, with the time of day appended (after a blank) when it is not midnight;
// booleans "True"/"False"; numbers in the locale's form (its decimal separator, no digit
// grouping, up to 15 significant digits; 7 for single); GUIDs as {XXXXXXXX-...}; bytes as
// hexadecimal digits. SetValue(text) converts the text to the column's type: a text that
// does not convert is a PlatformError naming the field; the empty text writes null into a
// column that is not text. Reading or writing without a current record is an error.
// Typed() is the value as the recordset holds it, with no text made: Null, Integer (whole
// numbers and booleans), Real, Date (seconds from 1899-12-30 00:00:00), Text (UTF-8) or Blob;
// the bytes of a Text or Blob are valid until the recordset moves, changes or closes.
// A Field& stays valid while its recordset is open (also through Requery, unless the
// statement's columns changed in number).

#include "platform/data/Snapshot.h"
#include "platform/data/Storage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamsel::data {

class Recordset;
class Connection;

// ADO's FieldAttributeEnum bits, as Attributes() reports them.
enum : int {
    adFldUpdatable = 0x4,    // maps to a writable column of a base table
    adFldFixed = 0x10,       // fixed-length type
    adFldIsNullable = 0x20,  // the column accepts null
    adFldMayBeNull = 0x40,   // a null may be read
    adFldLong = 0x80,        // long text or long binary
};

class Field {
public:
    const std::string& Name() const { return name_; }
    int Type() const { return static_cast<int>(type_); }
    AdoType adoType() const { return type_; }
    int Attributes() const { return attributes_; }
    // Characters for text, bytes for binary, the size of the type otherwise.
    std::int64_t DefinedSize() const { return definedSize_; }

    std::string Value() const;
    // Value's text without a string made for it: valid until the recordset moves, changes,
    // closes or takes another locale. Reading other fields of the record leaves it valid.
    std::string_view Text() const;
    TypedValue Typed() const;
    void SetValue(const std::string& text);
    bool IsNull() const;
    void SetNull();

    // The base table and column this field reads (empty for a computed field).
    const std::string& BaseTable() const { return baseTable_; }
    const std::string& BaseColumn() const { return baseColumn_; }

private:
    friend class Recordset;
    friend class Fields;
    friend class Connection;
    Recordset* owner_ = nullptr;
    int index_ = 0;
    std::string name_;
    AdoType type_ = AdoType::VarWChar;
    int attributes_ = 0;
    std::int64_t definedSize_ = 0;
    std::string baseTable_;
    std::string baseColumn_;
};

class Fields {
public:
    int Count() const { return static_cast<int>(fields_.size()); }
    // By index from 0; an index outside 0..Count-1 is an error.
    Field& Item(int index) { return const_cast<Field&>(std::as_const(*this).Item(index)); }
    const Field& Item(int index) const
    {
        if (index < 0 || index >= Count())
            throwNoField(index);
        return fields_[static_cast<std::size_t>(index)];
    }
    // By name, without regard to letter case; an unknown name is an error naming it.
    Field& Item(const std::string& name);
    const Field& Item(const std::string& name) const;
    Field& operator[](int index) { return Item(index); }
    Field& operator[](const std::string& name) { return Item(name); }
    // -1 when no field has that name.
    int indexOf(const std::string& name) const;

private:
    friend class Recordset;
    [[noreturn]] void throwNoField(int index) const;
    std::vector<Field> fields_;
};

} // namespace tamsel::data
