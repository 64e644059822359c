#pragma once
// The forms an export writes rows in: CSV (delimiter, quoting and header chosen), JSON lines,
// or INSERT statements for another database.

#include "platform/data/Storage.h"
#include "tools/tamsel-mdb/CsvFormat.h"
#include "tools/tamsel-mdb/SqlDialects.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace tamsel::tools {

struct ExportForm {
    enum class Kind { Csv, JsonLines, Insert };
    Kind kind = Kind::Csv;
    CsvStyle csv;
    bool header = true;
    SqlDialect dialect = SqlDialect::Sqlite; // for Insert
};

// Takes the export's form options out of args (--no-header, --delimiter C, --quote HOW, --json,
// --insert DIALECT); a malformed or conflicting one throws a usage error (UsageError).
ExportForm takeExportForm(std::vector<std::string>& args);

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes rows of one table in a form, cell by cell, into a text buffer.
class RowWriter {
public:
    RowWriter(const ExportForm& form, std::string table, std::vector<std::string> columns, std::string& out);
    // Columns whose whole numbers are Yes/No values: JSON and other databases' SQL write them
    // as true and false.
    void setBooleanColumns(std::vector<bool> booleans) { booleans_ = std::move(booleans); }
    void header();
    void cell(int column, const data::StorageValue& value);
    void endRow();

private:
    ExportForm form_;
    std::string table_;
    std::vector<std::string> columns_;
    std::vector<bool> booleans_;
    std::string insertHead_; // "INSERT INTO t (a, b) VALUES ("
    std::string& out_;
};

} // namespace tamsel::tools
