// An import of a CSV file larger than the address space the importing process may use: the
// file is read in blocks and the rows written as they come, so nothing grows with the file.
#include "platform/jet/Database.h"
#include "support/ShellCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// 64 MiB, used both as the limit on the import's address space and as the size that the CSV file
// must exceed.
constexpr std::size_t kLimitBytes = std::size_t(64) << 20;

TEST(ImportMemory, ACsvLargerThanTheAddressSpaceLimitIsImported)
{
    const fs::path folder = fs::temp_directory_path() / ("tamsel-import-memory-" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by an earlier run could still hold a database of
    // the same name.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string csv = (folder / "big.csv").string();
    const std::string database = (folder / "big.mdb").string();
    std::size_t rows = 0;
    {
        FILE* out = std::fopen(csv.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("id,name,price,day,note\n", out);
        char line[160];
        // Stops once the rows pass 80 MiB, the limit plus a quarter. The loop also counts the
        // rows, and that count is what the import's output and the finished table are checked
        // against.
        for (std::uint64_t written = 0; written < kLimitBytes + (kLimitBytes >> 2); ++rows) {
            // snprintf returns the untruncated length, which fwrite then trusts, so a row must fit
            // the buffer; even a 20-digit row number gives only about 100 characters. The day runs
            // from 10 to 27, always two digits and a valid date.
            const int length = std::snprintf(line, sizeof line, "%zu,Customer %zu,%zu.25,2024-01-%zu,\"a note, quoted, for row %zu\"\n",
                                              rows, rows % 5000, rows % 1000, 10 + rows % 18, rows);
            std::fwrite(line, 1, std::size_t(length), out);
            written += std::size_t(length);
        }
        std::fclose(out);
    }
    ASSERT_GT(fs::file_size(csv), kLimitBytes);

    using tamsel::test::shellQuoted;
    // ulimit -v counts in KiB, hence the shift: 65536. The limit applies to the shell started here
    // and survives exec, so it binds the import but not this test process.
    const std::string command = "ulimit -v " + std::to_string(kLimitBytes >> 10) + " && exec " +
                                shellQuoted(TAMSEL_IMPORT_PROGRAM) + " " + shellQuoted(database) + " Big " +
                                shellQuoted(csv) + " 2>&1";
    int status = -1;
    const std::string output = tamsel::test::runCommand(command, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, std::to_string(rows) + "\n");

    const auto big = tamsel::jet::Database::open(database)->table("Big");
    EXPECT_EQ(big->rowCount, rows);
    EXPECT_EQ(big->columns.size(), 5u);
    fs::remove_all(folder);
}

} // namespace
