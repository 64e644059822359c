#pragma once
// The two independent readers the writer's tests check against: mdbtools (mdb-export,
// mdb-tables) and the npm package mdb-reader (run with node), plus the small parsers their
// output needs.

#include "support/ShellCommands.h"
#include "support/TempFolder.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tamsel::test {

bool haveMdbTools();
bool haveMdbReader();

// A JSON value as mdb-reader's dump prints it.
struct Json {
    using Array = std::vector<Json>;
    using Object = std::map<std::string, Json>;
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>> value;

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    const Array& array() const { return *std::get<std::shared_ptr<Array>>(value); }
    const Object& object() const { return *std::get<std::shared_ptr<Object>>(value); }
    const Json& operator[](const std::string& key) const { return object().at(key); }
    const Json& operator[](std::size_t index) const { return array().at(index); }
    const std::string& text() const { return std::get<std::string>(value); }
    double number() const { return std::get<double>(value); }
    bool boolean() const { return std::get<bool>(value); }
};
Json parseJson(const std::string& text);

// mdb-reader's view of a file (and of one table when table is not empty).
Json mdbReaderDump(const std::string& file, const std::string& table = {});

// mdb-export's CSV of a table (dates as "YYYY-MM-DD HH:MM:SS", binary as hex), parsed.
std::vector<std::vector<std::string>> mdbExport(const std::string& file, const std::string& table);
// mdb-tables -1: user tables, one per line.
std::vector<std::string> mdbTables(const std::string& file);

// Runs work in a child process that kills itself (SIGKILL) at its stopAt-th step to the disk
// (counted by the page file's disk-step hook; 0: never). Returns the steps work took when it
// ran to its end, -1 when it was killed as asked, -2 when it failed or ended otherwise.
int runStoppedAtStep(int stopAt, const std::function<void()>& work);

} // namespace tamsel::test
