#pragma once
// The values of a recordset's fields, per provider type: from the forms they arrive in
// (a storage's direct read, an SQLite result column, a value held in memory) to the form the
// snapshot keeps, from that form to the text Field::Value shows, and from a text a user typed
// to the value the file stores. Comparison is the order Sort and Find use.

#include "platform/data/Fields.h"
#include "platform/data/LocaleFacts.h"
#include "platform/data/Snapshot.h"
#include "platform/data/SqlValue.h"
#include "platform/data/Storage.h"

#include <cstdint>
#include <string>

struct sqlite3_stmt;

namespace tamsel::data {

class DateTextWriter;

// False for the types whose values vary in length (texts, long values, variants).
bool isFixedType(AdoType type);
// Field::DefinedSize for a column of the type; maxLength applies to texts and binaries.
std::int64_t sizeOfType(AdoType type, std::int64_t maxLength);

// A value as the snapshot keeps it for a field of the type; dates become seconds when their
// stored form (a number, or a text in the storage's date form) can be read as one.
TypedValue typedValueOf(const StorageValue& stored, AdoType type);
TypedValue valueOfColumn(sqlite3_stmt* statement, int column, AdoType type);
TypedValue valueOfSql(const SqlValue& value, AdoType type);

// Makes the texts Field::Value shows for the values of one field: what the field's type asks
// for is settled once, so readers of many values make one writer per field. The locale and the
// date writer must outlive it.
class FieldTextWriter {
public:
    FieldTextWriter(AdoType type, const LocaleFacts& locale, const DateTextWriter& dates);
    void append(std::string& out, const TypedValue& value) const;
    // The same text as a view: of the value's own bytes for a text, of a constant for a
    // boolean, else of `buffer`, which is given the text.
    std::string_view text(const TypedValue& value, std::string& buffer) const;

private:
    enum class Numbers : std::uint8_t { Plain, Boolean, Single, Currency };
    Numbers numbers_;
    bool guid_;
    const LocaleFacts* locale_;
    const DateTextWriter* dates_;
};

// Appends the value's text as Field::Value shows it.
void appendValueText(std::string& out, const TypedValue& value, AdoType type, const LocaleFacts& locale,
                     const DateTextWriter& dates);

// True for the kinds that compare as numbers (integers, reals, dates).
bool isNumberKind(TypedValue::Kind kind);
// Nulls first, then numbers, texts (without regard to letter case), bytes. -1, 0 or 1.
int compareValues(const TypedValue& a, const TypedValue& b);

// A text typed for a field, as the value the file stores for the field's type; a text that
// does not convert, is out of range or too long is a PlatformError naming the field.
SqlValue convertText(const Field& field, const std::string& text, const LocaleFacts& locale);

} // namespace tamsel::data
