// tamsel-mdb copy into a database file: the table and its rows arrive together or not at all.
// A copy the target refuses half way leaves a file it made removed and a file that was there
// byte for byte as it was, and a later copy into that file still works.
#include "tools/tamsel-mdb/CopyCommand.h"

#include "platform/common/PlatformError.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using tamsel::PlatformError;
using tamsel::tools::copyTable;

class CopyIntoFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "small" is a SmallInt column in Access: the third row's number does not fit it.
        source_ = (folder_ / "source.db").string();
        sql(source_, "CREATE TABLE t (id INTEGER PRIMARY KEY, small SMALLINT, name VARCHAR(20));"
                     "INSERT INTO t VALUES (1, 10, 'one'), (2, 20, 'two'), (3, 100000, 'three'), (4, 40, 'four');"
                     "CREATE TABLE fits (id INTEGER PRIMARY KEY, name VARCHAR(20));"
                     "INSERT INTO fits VALUES (1, 'a'), (2, 'b');");
    }

    static void sql(const std::string& file, const std::string& statements)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    static std::string bytes(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The failure's message, or a test failure when the copy passed.
    std::string failedCopy(const std::string& table, const std::string& target)
    {
        try {
            copyTable(source_, table, target);
        } catch (const PlatformError& error) {
            return error.what();
        }
        ADD_FAILURE() << "the copy of '" << table << "' into " << target << " passed";
        return {};
    }

    // Files of the folder other than the source.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            if (entry.path().filename() != "source.db")
                names.push_back(entry.path().filename().string());
        return names;
    }

    const tamsel::test::TempFolder scratch_;
    const fs::path folder_ = scratch_.path();
    std::string source_;
};

TEST_F(CopyIntoFile, ARefusedRowRemovesTheAccessFileTheCopyMade)
{
    const fs::path target = folder_ / "new.mdb";
    EXPECT_THAT(failedCopy("t", target.string()), ::testing::HasSubstr("100000"));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());  // no lock file or journal either
}

TEST_F(CopyIntoFile, ARefusedRowLeavesAnExistingAccessFileAsItWas)
{
    const fs::path target = folder_ / "kept.mdb";
    ASSERT_EQ(copyTable(source_, "fits", target.string()), 0);
    const std::string before = bytes(target);
    ASSERT_FALSE(before.empty());

    EXPECT_THAT(failedCopy("t", target.string()), ::testing::HasSubstr("100000"));
    EXPECT_TRUE(bytes(target) == before) << "the file changed";
    EXPECT_THAT(leftovers(), ::testing::ElementsAre("kept.mdb"));

    // The table is not half there: copying it again is refused by its row, not by its name,
    // and a table that fits still goes in beside the first.
    EXPECT_THAT(failedCopy("t", target.string()), ::testing::Not(::testing::HasSubstr("already exists")));
    sql(source_, "CREATE TABLE more (id INTEGER PRIMARY KEY, small SMALLINT); INSERT INTO more VALUES (1, 5), (2, 6);");
    ASSERT_EQ(copyTable(source_, "more", target.string()), 0);
    const std::string back = (folder_ / "back.db").string();
    ASSERT_EQ(copyTable(target.string(), "more", back), 0);
    ASSERT_EQ(copyTable(target.string(), "fits", back), 0);
    EXPECT_THAT(failedCopy("fits", target.string()), ::testing::HasSubstr("already exists"));
}

} // namespace
