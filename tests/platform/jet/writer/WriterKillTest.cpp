// A writer killed with SIGKILL at random moments of an indexed insert run into a file Access
// made: once the engine has opened the file again, every index is right, our reader, mdb-export
// and mdb-reader accept the file, and it holds exactly the rows of the transactions that
// committed (the one whose commit was under way when the kill came may land on either side,
// but whole).
#include "platform/jet/writer/WriterFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>

namespace tamsel::jet::writer {
namespace {

using namespace tamsel::jet::testing;

constexpr const char* kTable = "Table2";      // primary key on id, an index on its text
constexpr std::int64_t kFirstId = 1000;
constexpr std::int64_t kBatch = 25;           // rows per transaction
constexpr std::int64_t kMaxRowsPerRun = 4000;

std::string textOf(std::int64_t id) { return "row " + std::to_string(id * 7919 % 100003); }

std::map<std::int64_t, std::string> rowsOf(const std::string& file)
{
    const RowTexts rows = rowTextsOf(file, kTable);
    EXPECT_EQ(rows.repeats, 0) << "a row seen twice";
    return rows.byId;
}

// The child's side: transactions of kBatch rows (ids from next on, in an order that spreads
// them over the indexes), each commit reported as the number of rows committed so far in this
// run.
void insertUntilKilled(const std::string& file, std::int64_t next, const ReportingChild::Report& report)
{
    auto writer = DatabaseWriter::open(file);
    for (std::int64_t done = 0; done < kMaxRowsPerRun; done += kBatch) {
        writer->begin();
        for (std::int64_t i = 0; i < kBatch; ++i) {
            const std::int64_t id = next + done + (i * 7) % kBatch;
            writer->insertRow(kTable, {id, textOf(id)});
        }
        writer->commit();
        report(done + kBatch);
    }
}

TEST(WriterKill, AnIndexedInsertRunKilledAtRandomMomentsKeepsExactlyTheCommittedRows)
{
    TAMSEL_NEED_FIXTURES();
    test::TempFolder folder;
    const std::string file = writableCopyOfFixture(folder, "indexTestV2000.mdb");
    std::map<std::int64_t, std::string> expected = rowsOf(file);
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(Database::open(file)->table(kTable)->indexes.empty());

    std::mt19937 random(20261222);
    std::int64_t next = kFirstId;
    int killedMidRun = 0;
    int inFlightLanded = 0;
    constexpr int kRuns = 24;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ReportingChild child([&](const ReportingChild::Report& report) { insertUntilKilled(file, next, report); });
        ASSERT_TRUE(child.started());
        // From before the file is open to well into the run.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        const int status = child.kill();
        std::int64_t reported = child.last();
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the child failed before it was killed";
        } else {
            ++killedMidRun;
        }

        // Opened again, in turn by a writer and by the reader: the rollback happens either way.
        if (run % 2 == 0)
            DatabaseWriter::open(file);
        const std::map<std::int64_t, std::string> found = rowsOf(file);
        EXPECT_FALSE(std::filesystem::exists(journalPathOf(file)));
        std::map<std::int64_t, std::string> committed = expected;
        for (std::int64_t id = next; id < next + reported; ++id)
            committed[id] = textOf(id);
        if (found != committed) {
            // The commit under way when the kill came reached the disk.
            for (std::int64_t id = next + reported; id < next + reported + kBatch; ++id)
                committed[id] = textOf(id);
            ASSERT_EQ(found, committed) << "neither the reported commits nor one more (" << reported << " reported)";
            reported += kBatch;
            ++inFlightLanded;
        }
        expected = std::move(committed);
        next += reported;

        expectIndexesRight(file);
        if (test::haveMdbTools()) {
            EXPECT_EQ(test::mdbExport(file, kTable).size(), expected.size() + 1) << "mdb-export";
        }
        if (test::haveMdbReader() && run % 6 == 5) {
            EXPECT_EQ(test::mdbReaderDump(file, kTable)["rows"].array().size(), expected.size()) << "mdb-reader";
        }
    }
    EXPECT_GT(killedMidRun, kRuns / 2);
    EXPECT_GT(next, kFirstId + 10 * kBatch) << "the runs committed too little to test much";
    RecordProperty("inFlightCommitsLanded", inFlightLanded);
}

} // namespace
} // namespace tamsel::jet::writer
