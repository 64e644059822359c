#pragma once
// tamsel-mdb import: the rows of a CSV file (first line: the field names) into a Jet table,
// written by the engine's writer in one transaction.
//
// A new table gets, per column, the narrowest field type that holds every cell exactly as it
// was read: Yes/No (true/false), Long, Double, Decimal (numbers of more significant digits
// than the 15 a Double keeps, whole numbers past a Long), Date/Time (ISO 8601 dates, with hours and minutes or seconds),
// otherwise Text (255) or Memo. A number written in a form it would not print back in
// (`007`, `+5`, `-0`, `.5`) keeps its column as text. The types are decided from a first block
// of rows; when a later row needs a wider type, the rest of the file is read for its types and
// the import starts again from the beginning with them (the writer's transaction is rolled
// back, so nothing of the first attempt stays).
//
// With append, the rows go to an existing table: each CSV column names a field of the table,
// and each cell must fit its field exactly (a number a Double would round, or text in a
// number field, is refused with its line).
//
// Failure leaves the database as it was; a database file the import was to create is not
// created at all.

#include "platform/jet/Types.h"
#include "tools/tamsel-mdb/CsvReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tamsel::tools {

enum class CsvFieldKind { Boolean, Long, Double, Decimal, DateTime, Text, Memo };

// What the cells of one CSV column have been so far, and the field type that holds them.
class CsvColumnProfile {
public:
    // Returns true when the cell changed what the column has been.
    bool add(std::string_view cell);
    // The cell added when it leaves the column's field as it is (the common case once the field
    // is chosen), with its value as that field takes it; false, with nothing added, otherwise.
    bool addKeepingField(std::string_view cell, jet::Value& value);
    CsvFieldKind kind() const;
    // Digits after the point of a Decimal field.
    std::uint8_t scale() const { return std::uint8_t(scale_); }
    bool sameField(const CsvColumnProfile& other) const
    {
        return kind() == other.kind() && (kind() != CsvFieldKind::Decimal || scale_ == other.scale_);
    }

private:
    bool any_ = false;        // a cell with text
    bool empty_ = false;      // an empty cell
    bool boolean_ = true;     // every cell true or false
    bool number_ = true;      // every cell a number in the form it prints back in
    bool integer_ = true;     // ... and a whole one
    bool int32_ = true;       // ... that a Long holds
    bool doubleExact_ = true; // ... of at most the 15 significant digits a Double keeps
    bool plain_ = true;       // ... without an exponent
    bool date_ = true;        // every cell an ISO date
    unsigned integerDigits_ = 0;
    unsigned scale_ = 0;
    std::size_t longest_ = 0; // UTF-16 units of the longest cell
};

struct CsvImportOptions {
    std::string database;
    std::string table;
    std::string csv;
    CsvEncoding encoding = CsvEncoding::Utf8;
    bool append = false;
    // Told the count of rows written after each row (it starts again from zero when a new
    // table's fields have to be widened and the rows written again).
    std::function<void(std::size_t rows)> progress;
};

// Returns the number of rows written; PlatformError (naming the line where the CSV is at
// fault) otherwise.
std::size_t importCsv(const CsvImportOptions& options);

} // namespace tamsel::tools
