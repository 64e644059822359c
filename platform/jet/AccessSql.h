#pragma once
// Access SQL of saved queries turned into SQL that SQLite runs: string and date literals,
// the & operator, DISTINCTROW, TOP n, True/False, LIKE wildcards. What has no SQLite form
// (PARAMETERS, TOP n PERCENT, TRANSFORM) is reported, not guessed.

#include <optional>
#include <string>

namespace tamsel::jet {

struct TranslatedSql {
    std::string sql;                  // set when the translation succeeded
    std::string problem;              // otherwise what could not be translated
};

TranslatedSql accessSqlToSqlite(const std::string& accessSql);

} // namespace tamsel::jet
