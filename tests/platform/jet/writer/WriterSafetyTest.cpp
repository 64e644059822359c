// Safety of writing: one writer at a time, and a writer killed at any moment leaves a file
// that still opens with every row whose insert had returned.
#include "platform/jet/writer/OracleSupport.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/writer/Compaction.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace tamsel::jet::writer {
namespace {

using format::ColumnType;
using test::TempFolder;

NewTable rowsTable()
{
    NewColumn n;
    n.name = "N";
    n.type = ColumnType::Long;
    NewColumn text;
    text.name = "Text";
    text.type = ColumnType::Text;
    text.size = 120;
    NewColumn memo;
    memo.name = "Memo";
    memo.type = ColumnType::Memo;
    return NewTable{"Rows", {n, text, memo}};
}

std::vector<Value> rowValues(std::int64_t i)
{
    // Every seventh row carries a memo long enough for a chain of long-value pages.
    const std::string memo = i % 7 == 0 ? std::string(9000 + std::size_t(i % 50), char('A' + i % 26)) : "m" + std::to_string(i);
    return {i, "row " + std::to_string(i), memo};
}

TEST(WriterLock, SecondWriterIsRefusedWithAClearError)
{
    TempFolder folder;
    const std::string file = folder.file("locked.mdb");
    DatabaseWriter::createDatabase(file);
    auto first = DatabaseWriter::open(file);
    try {
        DatabaseWriter::open(file);
        FAIL() << "a second writer was let in";
    } catch (const PlatformError& error) {
        EXPECT_NE(error.description().find("being written by another program"), std::string::npos) << error.description();
    }
    // Another process is refused too.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            DatabaseWriter::open(file);
            ::_exit(0);
        } catch (const PlatformError&) {
            ::_exit(3);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    // Once the first writer is gone, the file can be written again.
    first.reset();
    EXPECT_NO_THROW(DatabaseWriter::open(file));
}

// The child writes rows one by one, reporting each whose insert returned; the parent kills it
// at a random moment and reads the file with the engine and with mdbtools.
TEST(WriterCrash, KilledWriterLeavesAReadableFileWithEveryReturnedRow)
{
    std::mt19937 random(12345);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        TempFolder folder;
        const std::string file = folder.file("killed.mdb");
        DatabaseWriter::createDatabase(file);
        DatabaseWriter::open(file)->createTable(rowsTable());
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            try {
                auto writer = DatabaseWriter::open(file);
                for (std::int64_t i = 0;; ++i) {
                    writer->insertRow("Rows", rowValues(i));
                    const std::int64_t done = i + 1;
                    if (::write(pipeEnds[1], &done, sizeof done) != sizeof done)
                        ::_exit(2);
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        ::close(pipeEnds[1]);
        const std::int64_t killAfter = std::uniform_int_distribution<std::int64_t>(20, 400)(random);
        std::int64_t reported = 0;
        std::int64_t value = 0;
        while (reported < killAfter && ::read(pipeEnds[0], &value, sizeof value) == sizeof value)
            reported = value;
        ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        while (::read(pipeEnds[0], &value, sizeof value) == sizeof value)
            reported = value;
        ::close(pipeEnds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";

        const auto database = Database::open(file);
        TableScan scan(*database, database->table("Rows"));
        std::int64_t count = 0;
        while (scan.next()) {
            const auto values = scan.values();
            const std::int64_t n = std::get<std::int64_t>(values[0]);
            ASSERT_EQ(n, count) << "rows out of order or missing";
            EXPECT_EQ(values, rowValues(n));
            ++count;
        }
        // Every returned row is there; at most the one being written when killed is extra.
        EXPECT_GE(count, reported);
        EXPECT_LE(count, reported + 1);
        if (test::haveMdbTools()) {
            const auto exported = test::mdbExport(file, "Rows");
            EXPECT_EQ(std::int64_t(exported.size()) - 1, count);
        }
        // And the engine can go on writing it.
        auto writer = DatabaseWriter::open(file);
        writer->insertRow("Rows", rowValues(count));
    }
}

// Rows changed until they no longer fit their page move; a kill at any moment loses none.
TEST(WriterCrash, KilledUpdaterNeverLosesARow)
{
    std::mt19937 random(4242);
    constexpr std::int64_t kRowsInTable = 60;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempFolder folder;
        const std::string file = folder.file("updated.mdb");
        DatabaseWriter::createDatabase(file);
        std::vector<RowAddress> addresses;
        {
            auto writer = DatabaseWriter::open(file);
            writer->createTable(rowsTable());
            for (std::int64_t i = 0; i < kRowsInTable; ++i)
                addresses.push_back(writer->insertRow("Rows", {i, std::string("x"), std::string("m")}));
        }
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            try {
                auto writer = DatabaseWriter::open(file);
                for (std::int64_t step = 0;; ++step) {
                    const std::size_t k = std::size_t(step % kRowsInTable);
                    // Texts grow to 120 characters, so rows keep outgrowing their pages.
                    const std::string text(std::size_t(1 + (step / kRowsInTable) * 7 % 120), char('a' + step % 26));
                    addresses[k] = writer->updateRow("Rows", addresses[k], {std::int64_t(k), text, "m" + std::to_string(step)});
                    if (::write(pipeEnds[1], &step, sizeof step) != sizeof step)
                        ::_exit(2);
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        ::close(pipeEnds[1]);
        const std::int64_t killAfter = std::uniform_int_distribution<std::int64_t>(100, 1500)(random);
        std::int64_t value = -1;
        while (value < killAfter && ::read(pipeEnds[0], &value, sizeof value) == sizeof value) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeEnds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the updater ended before it was killed";

        const auto database = Database::open(file);
        TableScan scan(*database, database->table("Rows"));
        std::map<std::int64_t, int> seen;
        while (scan.next())
            ++seen[std::get<std::int64_t>(scan.values()[0])];
        ASSERT_EQ(seen.size(), std::size_t(kRowsInTable));
        int twice = 0;
        for (const auto& [n, times] : seen) {
            EXPECT_GE(times, 1) << n;
            twice += times - 1;
        }
        EXPECT_LE(twice, 1) << "only the row being moved when killed may be seen twice";
    }
}

// Compaction killed at random moments: the target is either absent or complete.
TEST(WriterCrash, KilledCompactionNeverLeavesAHalfWrittenTarget)
{
    TempFolder folder;
    const std::string source = folder.file("source.mdb");
    DatabaseWriter::createDatabase(source);
    {
        auto writer = DatabaseWriter::open(source);
        writer->createTable(rowsTable());
        writer->begin();
        for (std::int64_t i = 0; i < 1000; ++i)
            writer->insertRow("Rows", rowValues(i));
        writer->commit();
    }
    // Kill times spread over twice what one compaction takes here.
    const auto started = std::chrono::steady_clock::now();
    compactDatabase(source, folder.file("timed.mdb"), TargetPolicy::MustNotExist);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::mt19937 random(777);
    bool sawComplete = false;
    bool sawAbsent = false;
    for (int round = 0; round < 6; ++round) {
        const std::string target = folder.file("target" + std::to_string(round) + ".mdb");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                compactDatabase(source, target, TargetPolicy::MustNotExist);
                ::_exit(0);
            } catch (...) {
                ::_exit(1);
            }
        }
        ::usleep(std::uniform_int_distribution<unsigned>(0, unsigned(2 * took.count()))(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!std::filesystem::exists(target)) {
            sawAbsent = true;
            continue;
        }
        sawComplete = true;
        const auto database = Database::open(target);
        TableScan scan(*database, database->table("Rows"));
        std::int64_t count = 0;
        while (scan.next())
            ++count;
        EXPECT_EQ(count, 1000) << "a target file exists but is not complete";
    }
    // Both outcomes are possible; the file is never in between.
    RecordProperty("complete_targets", sawComplete ? 1 : 0);
    RecordProperty("absent_targets", sawAbsent ? 1 : 0);
}

} // namespace
} // namespace tamsel::jet::writer
