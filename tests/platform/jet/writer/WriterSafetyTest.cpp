// Safety of writing: one writer at a time, and a writer killed at any moment leaves a file
// that still opens with every row whose insert had returned.
#include "platform/jet/writer/WriterFixtures.h"

#include "platform/jet/writer/Compaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamsel::jet::writer {
namespace {

using namespace tamsel::jet::testing;
using test::TempFolder;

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
    const std::string refusal = refusalOf([&] { DatabaseWriter::open(file); }, "a second writer was let in");
    ASSERT_NE(refusal.find("being written by another program"), std::string::npos) << refusal;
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
        // Reports the rows whose insert returned.
        ReportingChild child([&](const ReportingChild::Report& report) {
            auto writer = DatabaseWriter::open(file);
            for (std::int64_t i = 0;; ++i) {
                writer->insertRow("Rows", rowValues(i));
                report(i + 1);
            }
        });
        ASSERT_TRUE(child.started());
        child.readUntil(std::uniform_int_distribution<std::int64_t>(20, 400)(random));
        ::usleep(std::uniform_int_distribution<unsigned>(0, 3000)(random));
        const int status = child.kill();
        const std::int64_t reported = child.last();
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
    if (!test::haveMdbTools())
        GTEST_SKIP() << "mdbtools (mdb-export) is not installed; only the engine's reader checked the files";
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
        // Reports the last step of each commit.
        ReportingChild child([&](const ReportingChild::Report& report) {
            auto writer = DatabaseWriter::open(file);
            // Ten changes a transaction (each commit waits for the disk).
            for (std::int64_t step = 0;; ++step) {
                if (step % 10 == 0)
                    writer->begin();
                const std::size_t k = std::size_t(step % kRowsInTable);
                // Texts grow to 120 characters, so rows keep outgrowing their pages.
                const std::string text(std::size_t(1 + (step / kRowsInTable) * 7 % 120), char('a' + step % 26));
                addresses[k] = writer->updateRow("Rows", addresses[k], {std::int64_t(k), text, "m" + std::to_string(step)});
                if (step % 10 == 9) {
                    writer->commit();
                    report(step);
                }
            }
        });
        ASSERT_TRUE(child.started());
        child.readUntil(std::uniform_int_distribution<std::int64_t>(100, 1500)(random));
        ASSERT_TRUE(WIFSIGNALED(child.kill())) << "the updater ended before it was killed";

        const auto database = Database::open(file);
        TableScan scan(*database, database->table("Rows"));
        std::map<std::int64_t, int> seen;
        while (scan.next())
            ++seen[std::get<std::int64_t>(scan.values()[0])];
        // The interrupted transaction is rolled back: every row exactly once.
        ASSERT_EQ(seen.size(), std::size_t(kRowsInTable));
        for (const auto& [n, times] : seen)
            EXPECT_EQ(times, 1) << n;
    }
}

// A file of rows, a third of them deleted again (so its compacted copy differs), and the
// rows it holds.
std::int64_t makeFileWithDeletedRows(const std::string& file)
{
    DatabaseWriter::createDatabase(file);
    auto writer = DatabaseWriter::open(file);
    writer->createTable(rowsTable());
    writer->begin();
    std::vector<RowAddress> addresses;
    for (std::int64_t i = 0; i < 300; ++i)
        addresses.push_back(writer->insertRow("Rows", rowValues(i)));
    for (std::size_t i = 0; i < addresses.size(); i += 3)
        writer->deleteRow("Rows", addresses[i]);
    writer->commit();
    return 200;
}

std::vector<std::int64_t> idsOf(const std::string& file)
{
    const auto database = Database::open(file);
    TableScan scan(*database, database->table("Rows"));
    std::vector<std::int64_t> ids;
    while (scan.next()) {
        const auto values = scan.values();
        EXPECT_EQ(values, rowValues(std::get<std::int64_t>(values[0])));
        ids.push_back(std::get<std::int64_t>(values[0]));
    }
    return ids;
}

std::vector<std::string> temporariesIn(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

// Compaction in place killed at its n-th step to the disk, for steps spread over the whole
// run: every round leaves the old file untouched or the complete compacted one, and the next
// open for writing removes the temporary copy a killed round left.
TEST(WriterCrash, KilledCompactionLeavesTheOldFileOrTheCompleteNewOne)
{
    TempFolder folder;
    const std::string pristine = folder.file("pristine.mdb");
    const std::int64_t rows = makeFileWithDeletedRows(pristine);
    const std::vector<std::uint8_t> pristineBytes = readFile(pristine);
    const std::string file = folder.file("compacted.mdb");
    const auto compactInChild = [&](int stopAt) {
        return test::runStoppedAtStep(stopAt, [&] { compactDatabase(file, file, TargetPolicy::Replace); });
    };
    const auto restore = [&] {
        std::filesystem::remove(file);
        std::filesystem::copy_file(pristine, file);
    };
    restore();
    const int steps = compactInChild(0);
    ASSERT_GT(steps, 20);
    const auto compactedSize = std::filesystem::file_size(file);
    ASSERT_LT(compactedSize, pristineBytes.size());

    int oldFiles = 0;
    int newFiles = 0;
    for (int stop = 1; stop <= steps; stop += std::max(1, steps / 9)) {
        for (const int at : {stop, steps - (stop - 1) / 4}) {
            SCOPED_TRACE("killed at step " + std::to_string(at) + " of " + std::to_string(steps));
            restore();
            EXPECT_EQ(compactInChild(at), -1) << "the compaction was not killed";
            const auto size = std::filesystem::file_size(file);
            if (readFile(file) == pristineBytes) {
                ++oldFiles;
            } else {
                ++newFiles;
                EXPECT_EQ(size, compactedSize) << "the file is neither the old one nor the complete new one";
                EXPECT_EQ(std::int64_t(idsOf(file).size()), rows);
            }
            DatabaseWriter::open(file);
            EXPECT_TRUE(temporariesIn(folder.path()).empty()) << "a killed compaction's copy stayed";
        }
    }
    EXPECT_GT(oldFiles, 0);
    EXPECT_GT(newFiles, 0);
}

// Compaction and writers exclude each other, whichever comes first.
TEST(WriterCompactionSafety, RefusedBesideAWriterAndRefusesWritersWhileItRuns)
{
    TempFolder folder;
    const std::string file = folder.file("busy.mdb");
    makeFileWithDeletedRows(file);
    const auto before = std::filesystem::file_size(file);
    {
        auto writer = DatabaseWriter::open(file);
        for (const TargetPolicy policy : {TargetPolicy::Replace, TargetPolicy::MustNotExist}) {
            const std::string refusal = refusalOf(
                [&] { compactDatabase(file, policy == TargetPolicy::Replace ? file : folder.file("copy.mdb"), policy); },
                "compaction ran beside a writer");
            EXPECT_NE(refusal.find("being written by another program"), std::string::npos) << refusal;
        }
        writer->insertRow("Rows", rowValues(1000));
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("copy.mdb")));
    EXPECT_GE(std::filesystem::file_size(file), before);

    // While the copy is written, a writer (here, in another process) is refused.
    int refused = 0;
    int asked = 0;
    setDiskStepHook([&](DiskStep step, std::uint32_t) {
        if (step == DiskStep::WritePage && asked++ % 40 == 0) {
            const pid_t child = ::fork();
            if (child == 0) {
                try {
                    DatabaseWriter::open(file);
                    ::_exit(0);
                } catch (const PlatformError& error) {
                    ::_exit(error.description().find("being written by another program") != std::string::npos ? 3 : 4);
                }
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            refused += WIFEXITED(status) && WEXITSTATUS(status) == 3;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "a writer was let in during compaction";
        }
        return 0;
    });
    compactDatabase(file, file, TargetPolicy::Replace);
    setDiskStepHook({});
    EXPECT_GT(refused, 0);
    EXPECT_EQ(idsOf(file).size(), 201u);
}

// Compaction in place keeps what the file is: its permissions and owner, the link that names
// it, and its other names (by refusing); the copy is never readable by others while written.
TEST(WriterCompactionSafety, KeepsTheFilesIdentity)
{
    TempFolder folder;
    struct Case {
        const char* name;
        mode_t mode;
    };
    for (const Case c : {Case{"private", 0600}, Case{"group-readable", 0640}, Case{"shared", 0664}}) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.file(std::string(c.name) + ".mdb");
        makeFileWithDeletedRows(file);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(file.c_str(), 4321, 8765), 0);
        }
        bool sawCopy = false;
        setDiskStepHook([&](DiskStep, std::uint32_t) {
            for (const std::string& copy : temporariesIn(folder.path())) {
                struct stat info {};
                if (::stat(copy.c_str(), &info) == 0) {
                    sawCopy = true;
                    EXPECT_EQ(info.st_mode & 0077, 0u) << copy << " is readable by others while written";
                }
            }
            return 0;
        });
        compactDatabase(file, file, TargetPolicy::Replace);
        setDiskStepHook({});
        EXPECT_TRUE(sawCopy);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        if (root) { // only root may give a file to another user
            EXPECT_EQ(info.st_uid, 4321u);
            EXPECT_EQ(info.st_gid, 8765u);
        }
        EXPECT_EQ(idsOf(file).size(), 200u);
    }

    // Through a symbolic link: the file it names is compacted, the link stays a link.
    const std::string real = folder.file("real.mdb");
    const std::string link = folder.file("link.mdb");
    makeFileWithDeletedRows(real);
    const auto bigger = std::filesystem::file_size(real);
    std::filesystem::create_symlink("real.mdb", link);
    compactDatabase(link, link, TargetPolicy::Replace);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_LT(std::filesystem::file_size(real), bigger);
    EXPECT_EQ(idsOf(link).size(), 200u);
    EXPECT_TRUE(temporariesIn(folder.path()).empty());

    // Refused, and the file left as it was: several hard links, or read-only.
    const std::string linked = folder.file("linked.mdb");
    makeFileWithDeletedRows(linked);
    std::filesystem::create_hard_link(linked, folder.file("other-name.mdb"));
    const std::string readOnly = folder.file("read-only.mdb");
    makeFileWithDeletedRows(readOnly);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    for (const auto& [path, expected] : {std::pair{linked, "2 hard links"}, std::pair{readOnly, "read-only"}}) {
        SCOPED_TRACE(path);
        const auto size = std::filesystem::file_size(path);
        const std::string refusal = refusalOf([&] { compactDatabase(path, path, TargetPolicy::Replace); }, "compacted in place");
        EXPECT_NE(refusal.find(expected), std::string::npos) << refusal;
        EXPECT_EQ(std::filesystem::file_size(path), size);
    }
    EXPECT_EQ(std::filesystem::hard_link_count(linked), 2u);
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
}

// Copies left by a process that has ended are removed when the file is next opened for
// writing; a copy whose process still runs is left alone.
TEST(WriterCompactionSafety, StaleTemporaryCopiesGoOnTheNextOpenForWriting)
{
    TempFolder folder;
    const std::string file = folder.file("data.mdb");
    makeFileWithDeletedRows(file);
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string stale = folder.file(".data.mdb.tmp-" + std::to_string(ended) + "-1-0");
    const std::string live = folder.file(".data.mdb.tmp-" + std::to_string(::getppid()) + "-1-0");
    const std::string foreign = folder.file(".data.mdb.tmp-notours");
    for (const std::string& path : {stale, live, foreign})
        std::ofstream(path) << "copy";
    DatabaseWriter::open(file);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(foreign));
    // A compaction into a new file killed before the file got its name left a copy beside a
    // name that never came to be: the next compaction to that name removes it.
    const std::string strayCopy = folder.file(".copy.mdb.tmp-" + std::to_string(ended) + "-1-0");
    std::ofstream(strayCopy) << "copy";
    compactDatabase(file, folder.file("copy.mdb"), TargetPolicy::MustNotExist);
    EXPECT_FALSE(std::filesystem::exists(strayCopy));
}

// ---- a writer that lets go of the file between transactions --------------------------------

std::vector<Value> keyedRow(std::int64_t id) { return {id, "name " + std::to_string(id) + std::string(60, 'x')}; }

// Every Id of a table, as the engine's reader finds them.
std::vector<std::int64_t> idsOf(const std::string& file, const std::string& table)
{
    const auto database = Database::open(file);
    TableScan scan(*database, database->table(table));
    std::vector<std::int64_t> ids;
    while (scan.next())
        ids.push_back(std::get<std::int64_t>(scan.value(0)));
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<std::int64_t> idRange(std::int64_t first, std::int64_t last)
{
    std::vector<std::int64_t> ids;
    for (std::int64_t id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// Another process writes while the first writer is released: new data and index pages, a new
// table. The first writer's next change goes from the file as it is now, not as it knew it.
TEST(WriterRelease, LetsOtherWritersInAndWritesOnFromWhatTheyWrote)
{
    TempFolder folder;
    const std::string file = folder.file("shared.mdb");
    DatabaseWriter::createDatabase(file);
    auto first = DatabaseWriter::open(file);
    createKeyedTable(*first, "t");
    first->begin();
    for (std::int64_t id = 0; id < 50; ++id)
        first->insertRow("t", keyedRow(id));
    first->commit();

    // Held, in a transaction, it keeps others out; released, it lets them in.
    first->begin();
    EXPECT_THROW(DatabaseWriter::open(file), PlatformError);
    first->commit();
    first->release();
    EXPECT_TRUE(first->released());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            auto other = DatabaseWriter::open(file);
            other->begin();
            for (std::int64_t id = 50; id < 1050; ++id)
                other->insertRow("t", keyedRow(id));
            other->commit();
            other->createTable(keyedTable("u"));
            other->insertRow("u", keyedRow(1));
            ::_exit(0);
        } catch (...) {
            ::_exit(3);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first->insertRow("t", keyedRow(1050));
    EXPECT_FALSE(first->released());
    // The other process's keys are known: a second 700 is refused, and so is the new table's
    // row count kept right.
    EXPECT_THROW(first->insertRow("t", keyedRow(700)), PlatformError);
    first->insertRow("u", keyedRow(2));
    EXPECT_EQ(first->table("t").rowCount, 1051u);
    first->release();

    EXPECT_EQ(idsOf(file, "t"), idRange(0, 1050));
    EXPECT_EQ(idsOf(file, "u"), idRange(1, 2));
    EXPECT_EQ(Database::open(file)->table("u")->rowCount, 2u);
    expectIndexesRight(file);
    // A writer that holds the file again keeps others out until it lets go.
    first->begin();
    EXPECT_THROW(DatabaseWriter::open(file), PlatformError);
    first->rollback();
    first->release();
    EXPECT_NO_THROW(DatabaseWriter::open(file));
}

// Many short transactions, each followed by a release, with another writer of this process
// changing a record now and then between them: every row and index entry ends up right.
TEST(WriterRelease, ShortTransactionsBetweenOtherWritersKeepEveryRowAndIndexRight)
{
    TempFolder folder;
    const std::string file = folder.file("turns.mdb");
    DatabaseWriter::createDatabase(file);
    auto first = DatabaseWriter::open(file);
    createKeyedTable(*first, "t");
    first->release();
    std::map<std::int64_t, RowAddress> rows;
    for (std::int64_t id = 0; id < 400; ++id) {
        rows[id] = first->insertRow("t", keyedRow(id));
        first->release();
        if (id % 50 == 49) {
            auto other = DatabaseWriter::open(file);
            rows[id - 10] = other->updateRow("t", rows[id - 10], {id - 10, std::string("other")});
        }
    }
    for (std::int64_t id = 0; id < 400; id += 3) {
        first->deleteRow("t", rows[id]);
        first->release();
    }
    std::vector<std::int64_t> kept;
    for (std::int64_t id = 0; id < 400; ++id)
        if (id % 3 != 0)
            kept.push_back(id);
    EXPECT_EQ(idsOf(file, "t"), kept);
    EXPECT_EQ(Database::open(file)->table("t")->rowCount, kept.size());
    expectIndexesRight(file);
}


} // namespace
} // namespace tamsel::jet::writer
