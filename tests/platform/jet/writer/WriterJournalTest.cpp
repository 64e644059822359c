// All-or-nothing transactions: a writer stopped at any write of a commit (killed, or failing
// as on a full disk) leaves, once the engine opens the file again, exactly the last committed
// state; and readers that do not know the journal never miss a committed row.
#include "platform/jet/writer/WriterFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

namespace tamsel::jet::writer {
namespace {

using namespace tamsel::jet::testing;
using format::ColumnType;
using test::TempFolder;

constexpr std::int64_t kRows = 400;

RowTexts rowsOf(const std::string& file) { return rowTextsOf(file, "Rows"); }

// A file of kRows short rows on several pages, and where each row is.
std::vector<RowAddress> makeFile(const std::string& file)
{
    DatabaseWriter::createDatabase(file);
    auto writer = DatabaseWriter::open(file);
    writer->createTable(NewTable{"Rows", {{"Id", ColumnType::Long}, {"Text", ColumnType::Text, 200}}});
    std::vector<RowAddress> addresses;
    writer->begin();
    for (std::int64_t i = 0; i < kRows; ++i)
        addresses.push_back(writer->insertRow("Rows", {i, "r" + std::to_string(i)}));
    writer->commit();
    return addresses;
}

struct Statement {
    const char* name;
    // Runs one transaction on an open writer.
    void (*run)(DatabaseWriter&, const std::vector<RowAddress>&);
    // What the rows look like after it committed.
    std::map<std::int64_t, std::string> (*after)();
};

std::map<std::int64_t, std::string> original()
{
    std::map<std::int64_t, std::string> rows;
    for (std::int64_t i = 0; i < kRows; ++i)
        rows[i] = "r" + std::to_string(i);
    return rows;
}

// Every row grows past what its page can hold, so most of them move to other pages, and the
// last page both receives moved rows and loses rows of its own.
const Statement kWidenEveryRow{
    "update moving rows",
    [](DatabaseWriter& writer, const std::vector<RowAddress>& addresses) {
        writer.begin();
        for (std::int64_t i = 0; i < kRows; ++i)
            writer.updateRow("Rows", addresses[std::size_t(i)], {i, std::string(150, char('a' + i % 26))});
        writer.commit();
    },
    [] {
        std::map<std::int64_t, std::string> rows;
        for (std::int64_t i = 0; i < kRows; ++i)
            rows[i] = std::string(150, char('a' + i % 26));
        return rows;
    }};

const Statement kDeleteEveryThird{
    "delete",
    [](DatabaseWriter& writer, const std::vector<RowAddress>& addresses) {
        writer.begin();
        for (std::int64_t i = 0; i < kRows; i += 3)
            writer.deleteRow("Rows", addresses[std::size_t(i)]);
        writer.commit();
    },
    [] {
        auto rows = original();
        for (std::int64_t i = 0; i < kRows; i += 3)
            rows.erase(i);
        return rows;
    }};

// Opens the file (which writes nothing to a clean file) and runs the statement in a child
// process stopped at its step stopAt (0: never).
int runInChild(const std::string& file, const std::vector<RowAddress>& addresses, const Statement& statement, int stopAt)
{
    return test::runStoppedAtStep(stopAt, [&] {
        auto writer = DatabaseWriter::open(file);
        statement.run(*writer, addresses);
    });
}

TEST(WriterJournal, AStatementKilledAtAnyWriteIsAllOrNothing)
{
    for (const Statement* statement : {&kWidenEveryRow, &kDeleteEveryThird}) {
        SCOPED_TRACE(statement->name);
        TempFolder folder;
        const std::string pristine = folder.file("pristine.mdb");
        const std::vector<RowAddress> addresses = makeFile(pristine);
        const std::string dry = folder.file("dry.mdb");
        std::filesystem::copy_file(pristine, dry);
        const int steps = runInChild(dry, addresses, *statement, 0);
        ASSERT_GT(steps, 10);
        ASSERT_EQ(rowsOf(dry).byId, statement->after());

        // Kill points spread over the whole commit, every one of the last steps included.
        std::vector<int> stops;
        for (int k = 1; k < steps - 8; k += std::max(1, steps / 16))
            stops.push_back(k);
        for (int k = std::max(1, steps - 8); k <= steps; ++k)
            stops.push_back(k);
        int oldStates = 0;
        int newStates = 0;
        for (const int stop : stops) {
            SCOPED_TRACE("killed at step " + std::to_string(stop) + " of " + std::to_string(steps));
            const std::string file = folder.file("killed.mdb");
            std::filesystem::remove(file);
            std::filesystem::copy_file(pristine, file);
            ASSERT_EQ(runInChild(file, addresses, *statement, stop), -1) << "the child was not killed";

            // What a reader that does not know the journal sees in the file as the kill left
            // it: every row at least once (a moved row at most twice).
            const std::string unaware = folder.file("as-left.mdb");
            std::filesystem::remove(unaware);
            std::filesystem::copy_file(file, unaware);
            const RowTexts asLeft = rowsOf(unaware);
            if (statement == &kWidenEveryRow) {
                EXPECT_EQ(asLeft.byId.size(), std::size_t(kRows)) << "a reader unaware of the journal misses rows";
                // mdbtools, which knows no journal, sees the same.
                if (test::haveMdbTools() && stop == stops[stops.size() / 3]) {
                    EXPECT_EQ(test::mdbExport(unaware, "Rows").size(), std::size_t(kRows + asLeft.repeats) + 1);
                }
            }

            // Opened again (by the reader, or by a writer, in turn): exactly one of the two states.
            if (stop % 2 == 0)
                DatabaseWriter::open(file);
            const RowTexts recovered = rowsOf(file);
            EXPECT_EQ(recovered.repeats, 0);
            EXPECT_FALSE(std::filesystem::exists(journalPathOf(file)));
            if (recovered.byId == original()) {
                ++oldStates;
                EXPECT_EQ(readFile(file), readFile(pristine)) << "rolled back, but not to the very same file";
            } else {
                ++newStates;
                EXPECT_EQ(recovered.byId, statement->after()) << "neither the old rows nor the new ones";
            }
            if (test::haveMdbTools() && stop == stops[stops.size() / 2]) {
                EXPECT_EQ(test::mdbExport(file, "Rows").size(), recovered.byId.size() + 1);
            }
        }
        EXPECT_GT(oldStates, 0);
        EXPECT_GT(newStates, 0) << "a kill after the journal was removed keeps the commit";
    }
}

// What a commit does to the disk, in order: the journal (with the image of every page that
// existed before) on the disk before that page changes, the file on the disk before the
// journal goes; and a bulk insert keeps only a few images.
TEST(WriterJournal, CommitFlushesTheJournalBeforePagesAndPagesBeforeRemovingIt)
{
    TempFolder folder;
    const std::string file = folder.file("ordered.mdb");
    makeFile(file);
    auto writer = DatabaseWriter::open(file);
    const std::uint32_t pagesBefore = std::uint32_t(std::filesystem::file_size(file) / format::kPageSize);
    std::vector<std::pair<DiskStep, std::uint32_t>> steps;
    std::uintmax_t journalRecords = 0;
    setDiskStepHook([&](DiskStep step, std::uint32_t page) {
        if (step == DiskStep::RemoveJournal)
            journalRecords = (std::filesystem::file_size(journalPathOf(file)) - 32) / (16 + format::kPageSize);
        steps.emplace_back(step, page);
        return 0;
    });
    writer->begin();
    for (std::int64_t i = 0; i < 5000; ++i)
        writer->insertRow("Rows", {kRows + i, "bulk " + std::to_string(i)});
    writer->commit();
    setDiskStepHook({});

    bool journalDurable = false;      // header, images and folder entry flushed
    bool imagesDurable = true;        // no journal write since the last journal flush
    std::size_t lastPageWrite = 0;
    std::size_t fileSync = 0;
    std::size_t removal = 0;
    int existingPagesWritten = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto [step, page] = steps[i];
        switch (step) {
        case DiskStep::WriteJournal: imagesDurable = false; break;
        case DiskStep::SyncJournal: imagesDurable = true; break;
        case DiskStep::SyncFolder: journalDurable = journalDurable || imagesDurable; break;
        case DiskStep::WritePage:
            // Appended pages are reached by nothing until the commit; the others wait for the journal.
            if (page < pagesBefore) {
                EXPECT_TRUE(journalDurable) << "page " << page << " overwritten before the journal was on the disk";
                EXPECT_TRUE(imagesDurable) << "page " << page << " overwritten before its image was flushed";
                ++existingPagesWritten;
            }
            lastPageWrite = i;
            break;
        case DiskStep::SyncFile: fileSync = i; break;
        case DiskStep::RemoveJournal: removal = i; break;
        case DiskStep::Truncate: ADD_FAILURE() << "a commit cut the file"; break;
        }
    }
    EXPECT_GT(existingPagesWritten, 0);
    EXPECT_GT(fileSync, lastPageWrite) << "the journal may go only once every page is on the disk";
    EXPECT_GT(removal, fileSync);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().first, DiskStep::SyncFolder) << "the removal of the journal is flushed";
    EXPECT_FALSE(std::filesystem::exists(journalPathOf(file)));
    // 5,000 rows fill about a hundred new pages; only the pages that existed are kept.
    EXPECT_LE(journalRecords, 6u);
    EXPECT_GE(journalRecords, 1u);
}

// A write that fails part way (a full disk while the file grows, an I/O error while pages are
// overwritten) leaves the very file the transaction started from: no half change, no pages
// nothing reaches; and the engine goes on writing it after a reopen.
TEST(WriterJournal, AFailedCommitLeavesTheFileAsItWas)
{
    struct Case {
        const char* name;
        int error;
        bool growth;                     // fail writes that extend the file, or else ones that overwrite
        int failAt;                      // the n-th write of that kind fails
    };
    const Case cases[] = {
        {"disk full while growing", ENOSPC, true, 20},
        {"I/O error overwriting a page", EIO, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder.file("failing.mdb");
        const std::vector<RowAddress> addresses = makeFile(file);
        const auto before = readFile(file);
        {
            auto writer = DatabaseWriter::open(file);
            const std::uint32_t pagesBefore = std::uint32_t(before.size() / format::kPageSize);
            int seen = 0;
            setDiskStepHook([&](DiskStep step, std::uint32_t page) {
                if (step != DiskStep::WritePage || (page >= pagesBefore) != c.growth)
                    return 0;
                return ++seen == c.failAt ? c.error : 0;
            });
            const std::string refusal = refusalOf(
                [&] {
                    writer->begin();
                    for (std::int64_t i = 0; i < kRows; ++i)
                        writer->updateRow("Rows", addresses[std::size_t(i)], {i, std::string(150, 'x')});
                    for (std::int64_t i = 0; i < 3000; ++i)
                        writer->insertRow("Rows", {kRows + i, std::string(100, 'y')});
                    writer->commit();
                },
                "the failing write was not reported");
            EXPECT_NE(refusal.find(std::strerror(c.error)), std::string::npos) << refusal;
            setDiskStepHook({});
            EXPECT_THROW(writer->insertRow("Rows", {std::int64_t(-1), std::string("z")}), PlatformError)
                << "a writer goes on after a failed write";
        }
        EXPECT_EQ(readFile(file), before);
        EXPECT_FALSE(std::filesystem::exists(journalPathOf(file)));
        DatabaseWriter::open(file)->insertRow("Rows", {kRows, std::string("after")});
        EXPECT_EQ(rowsOf(file).byId.size(), std::size_t(kRows + 1));
    }
}

// A reader in the same process as a live writer (the provider does this) must not take the
// writer's journal for an interrupted one.
TEST(WriterJournal, AReaderLeavesTheJournalOfALiveWriterAlone)
{
    TempFolder folder;
    const std::string file = folder.file("live.mdb");
    const std::vector<RowAddress> addresses = makeFile(file);
    auto writer = DatabaseWriter::open(file);
    const std::uint32_t pagesBefore = std::uint32_t(std::filesystem::file_size(file) / format::kPageSize);
    bool looked = false;
    setDiskStepHook([&](DiskStep step, std::uint32_t page) {
        if (step == DiskStep::WritePage && page < pagesBefore && !looked) {
            looked = true;
            EXPECT_TRUE(std::filesystem::exists(journalPathOf(file)));
            EXPECT_NO_THROW(Database::open(file));
            EXPECT_TRUE(std::filesystem::exists(journalPathOf(file)));
        }
        return 0;
    });
    writer->begin();
    for (std::int64_t i = 0; i < kRows; i += 2)
        writer->deleteRow("Rows", addresses[std::size_t(i)]);
    writer->commit();
    setDiskStepHook({});
    EXPECT_TRUE(looked);
    EXPECT_EQ(rowsOf(file).byId.size(), std::size_t(kRows / 2));
}

} // namespace
} // namespace tamsel::jet::writer
