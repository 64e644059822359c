#pragma once
// What the writer's tests start from and check with: writable copies of the shared Access files,
// the small tables they write, the index check they end on, refusals read off as their message,
// and a writer in a child process that reports its progress through a pipe until it is killed.

#include "platform/jet/writer/OracleSupport.h"
#include "../JetFixtures.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexChecker.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tamsel::jet::testing {

// A copy of the shared Access file of that name in folder that the writer may change (the shared
// files may come without write bits).
inline std::string writableCopyOfFixture(const test::TempFolder& folder, const std::string& name)
{
    const std::filesystem::path copy = std::filesystem::path(folder.path()) / name;
    std::filesystem::copy_file(fixtureFolder() / name, copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    return copy.string();
}

// Table "Rows": a Long N, a Text and a Memo.
inline writer::NewTable rowsTable(std::uint16_t textSize = 120)
{
    using format::ColumnType;
    return {"Rows", {{"N", ColumnType::Long}, {"Text", ColumnType::Text, textSize}, {"Memo", ColumnType::Memo}}};
}

// A table of a Long Id and a Text Name.
inline writer::NewTable keyedTable(const std::string& name)
{
    using format::ColumnType;
    return {name, {{"Id", ColumnType::Long}, {"Name", ColumnType::Text, 120}}};
}

// Adds keyedTable(name) with a primary key on Id and an index on Name.
inline void createKeyedTable(writer::DatabaseWriter& writer, const std::string& name)
{
    writer.createTable(keyedTable(name));
    writer.createIndexes(name, {writer::NewIndex{"PrimaryKey", {{"Id", true}}, true, true},
                                writer::NewIndex{"ByName", {{"Name", true}}}});
}

// Every index of the file passes the checker, and there is at least one.
inline void expectIndexesRight(const std::string& path)
{
    const auto database = Database::open(path);
    const IndexCheckReport report = checkIndexes(*database);
    for (const std::string& problem : report.problems)
        ADD_FAILURE() << path << ": " << problem;
    EXPECT_GT(report.indexesChecked, 0u) << path;
}

// Id -> text (the first two columns) of every row of a table, and how many rows came with an id
// already seen.
struct RowTexts {
    std::map<std::int64_t, std::string> byId;
    int repeats = 0;
};

inline RowTexts rowTextsOf(const std::string& path, const std::string& table)
{
    const auto database = Database::open(path);
    TableScan scan(*database, database->table(table));
    RowTexts rows;
    while (scan.next()) {
        const auto values = scan.values();
        if (!rows.byId.emplace(std::get<std::int64_t>(values[0]), std::get<std::string>(values[1])).second)
            ++rows.repeats;
    }
    return rows;
}

// Runs a change that must be refused: the refusal's message, or an empty text (and a failure)
// when the change was taken.
template <typename Change>
std::string refusalOf(Change&& change, const std::string& taken = "the change was taken")
{
    try {
        change();
    } catch (const PlatformError& error) {
        return error.description();
    }
    ADD_FAILURE() << taken;
    return {};
}

// work run in a child process, which hands numbers (rows written, commits made) to the parent
// through a pipe. The child ends with 0 when work returns, 1 when it throws, 2 when the parent
// is gone; the parent reads the reports and kills it when it likes.
class ReportingChild {
public:
    using Report = std::function<void(std::int64_t)>;

    explicit ReportingChild(const std::function<void(const Report&)>& work)
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            ADD_FAILURE() << "no pipe for the child";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            const int out = ends[1];
            try {
                work([out](std::int64_t value) {
                    if (::write(out, &value, sizeof value) != sizeof value)
                        ::_exit(2);
                });
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(ends[1]);
        reports_ = ends[0];
        if (pid_ < 0)
            ADD_FAILURE() << "the child could not be started";
    }
    ~ReportingChild()
    {
        kill();
        if (reports_ >= 0)
            ::close(reports_);
    }
    ReportingChild(const ReportingChild&) = delete;
    ReportingChild& operator=(const ReportingChild&) = delete;

    bool started() const { return pid_ > 0; }
    // The last number the child reported (0 before the first).
    std::int64_t last() const { return last_; }

    // Reads reports until one reaches atLeast or the child closes the pipe; the last one.
    std::int64_t readUntil(std::int64_t atLeast)
    {
        std::int64_t value = 0;
        while (last_ < atLeast && ::read(reports_, &value, sizeof value) == sizeof value)
            last_ = value;
        return last_;
    }

    // Kills the child (if it still runs), reaps it and reads every report it wrote before; its
    // wait status.
    int kill()
    {
        if (pid_ <= 0 || waited_)
            return 0;
        ::kill(pid_, SIGKILL);
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_)
            ADD_FAILURE() << "the child could not be reaped";
        waited_ = true;
        std::int64_t value = 0;
        while (::read(reports_, &value, sizeof value) == sizeof value)
            last_ = value;
        return status;
    }

private:
    pid_t pid_ = -1;
    int reports_ = -1;
    bool waited_ = false;
    std::int64_t last_ = 0;
};

} // namespace tamsel::jet::testing
