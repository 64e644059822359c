/*
 * Prints the findings of jet::checkIndexes for one database file, a line each, then a closing line
 * with the totals, and turns report.ok() into the exit status.
 */
#include "tools/tamsel-mdb/CheckCommand.h"

#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"

#include <cstdio>

namespace tamsel::tools {

int checkFile(const std::string& path)
{
    const auto database = jet::Database::open(path);
    const jet::IndexCheckReport report = jet::checkIndexes(*database);
    for (const std::string& problem : report.problems)
        std::printf("%s\n", problem.c_str());
    if (!report.ok()) {
        // The plural follows the first count only: 1 problem, 2 problems.
        std::printf("%zu problem%s in %zu indexes\n", report.problems.size(), report.problems.size() == 1 ? "" : "s",
                    report.indexesChecked);
        return 1;
    }
    std::printf("%zu indexes, %zu entries: no problems\n", report.indexesChecked, report.entriesChecked);
    return 0;
}

} // namespace tamsel::tools
