// The writing commands of tamsel-mdb run as a user runs them.
#include "tools/tamsel-mdb/WriteCommands.h"

#include "platform/jet/Database.h"
#include "support/ShellCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tamsel::tools {
namespace {

// Runs the built tool through a shell and returns what it printed. Because stderr is merged into
// stdout, the tests can search the result for error messages, and an exact comparison also fails
// if the tool prints a warning. The arguments reach the shell as they are, so callers quote paths
// and SQL themselves.
std::string run(const std::string& arguments, int* status)
{
    return test::runCommand(std::string(TAMSEL_BINARY_DIR) + "/tools/tamsel-mdb/tamsel-mdb " + arguments + " 2>&1", status);
}

std::string quoted(const std::string& text) { return test::shellQuoted(text); }

// The steps build on one file: create, insert, import, compact. The result is then read through
// jet::Database instead of the tool, so a mistake shared by the tool's writing and printing cannot
// hide.
TEST(WriteCommands, CreateTableInsertImportAndCompactAFile)
{
    if (!std::filesystem::exists(std::string(TAMSEL_BINARY_DIR) + "/tools/tamsel-mdb/tamsel-mdb"))
        GTEST_SKIP() << "tamsel-mdb is not built in " << TAMSEL_BINARY_DIR;
    // The process id keeps test processes running at the same time apart, and each test has its
    // own prefix, so tests within one process don't share a folder either.
    const auto folder = std::filesystem::temp_directory_path() / ("tamsel-tool-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "tool.mdb").string();
    int status = 0;
    run("create " + quoted(file), &status);
    ASSERT_EQ(status, 0);
    // A second create on the same path must be refused, with a message and a nonzero status.
    EXPECT_NE(run("create " + quoted(file), &status).find("exists"), std::string::npos);
    EXPECT_NE(status, 0);

    run("sql " + quoted(file) + " 'CREATE TABLE People (Id COUNTER, Name TEXT(50) NOT NULL, Born DATETIME, Ok YESNO)'", &status);
    ASSERT_EQ(status, 0);
    // The SQL stands in double quotes for the shell so that its own single-quoted literals get
    // through. Id is left out, so the COUNTER column has to supply it; the value 1 is checked at
    // the end.
    const std::string inserted =
        run("sql --write " + quoted(file) + " \"INSERT INTO People (Name, Born, Ok) VALUES ('Ann', '1950-02-03 04:05:06', 1)\"", &status);
    EXPECT_EQ(status, 0) << inserted;

    const std::string csv = (folder / "sales.csv").string();
    // Each column leads to a different type: Units has whole numbers and a gap, Price has 2.5
    // among whole numbers, and Note has 300 characters where a Text column holds at most 255. The
    // temporary stream is closed at the end of this statement, so the file is complete before the
    // import reads it.
    std::ofstream(csv) << "Region,Units,Price,Note\nNorth,3,2.5,first\nSouth,,4,\"long, quoted\"\nEast,7,1," << std::string(300, 'n')
                       << "\n";
    const std::string imported = run("import " + quoted(file) + " Sales " + quoted(csv), &status);
    EXPECT_EQ(status, 0) << imported;

    // Compacting comes before the reads below, so they check the rewritten file and not just the
    // import.
    run("compact " + quoted(file), &status);
    EXPECT_EQ(status, 0);

    const auto database = jet::Database::open(file);
    const auto sales = database->table("Sales");
    // An ASSERT, because the lines after it index the four columns.
    ASSERT_EQ(sales->columns.size(), 4u);
    EXPECT_EQ(sales->columns[0].type, jet::format::ColumnType::Text);
    EXPECT_EQ(sales->columns[1].type, jet::format::ColumnType::Long);
    EXPECT_EQ(sales->columns[2].type, jet::format::ColumnType::Double);
    EXPECT_EQ(sales->columns[3].type, jet::format::ColumnType::Memo);
    jet::TableScan scan(*database, sales);
    std::vector<std::vector<jet::Value>> rows;
    while (scan.next())
        rows.push_back(scan.values());
    ASSERT_EQ(rows.size(), 3u);
    // Row 1 is South, whose Units field is empty: it must come back as null, not as 0 or an empty
    // string.
    EXPECT_EQ(rows[1][1], jet::Value(std::monostate{}));
    EXPECT_EQ(rows[1][3], jet::Value(std::string("long, quoted")));
    EXPECT_EQ(rows[2][3], jet::Value(std::string(300, 'n')));
    jet::TableScan people(*database, database->table("People"));
    ASSERT_TRUE(people.next());
    EXPECT_EQ(people.values()[1], jet::Value(std::string("Ann")));
    EXPECT_EQ(people.values()[0], jet::Value(std::int64_t(1)));
    // Nothing but the database and the CSV file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{}), 2);
    std::filesystem::remove_all(folder);
}

// The same commands on a file Access made: the new table and its rows are there for every
// reader, the file's saved queries stay, and after compacting in place every index checks.
TEST(WriteCommands, ATableAddedToAnAccessFileAndTheFileCompactedInPlace)
{
    const std::string fixture = std::string(TAMSEL_SHARED_FIXTURES) + "/queryTestV2000.mdb";
    if (!std::filesystem::exists(fixture) || !std::filesystem::exists(std::string(TAMSEL_BINARY_DIR) + "/tools/tamsel-mdb/tamsel-mdb"))
        GTEST_SKIP() << "the shared fixtures or tamsel-mdb are not there";
    const auto folder = std::filesystem::temp_directory_path() / ("tamsel-tool-access-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "access.mdb").string();
    std::filesystem::copy_file(fixture, file);
    // The copy can take over the fixture's permissions, and a read-only fixture would then make
    // every write below fail.
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    int status = 0;
    // Listed before any change, as the baseline for the queries after compacting.
    const std::string queriesBefore = run("tables " + quoted(file), &status);
    ASSERT_EQ(status, 0);

    EXPECT_EQ(run("sql " + quoted(file) + " 'CREATE TABLE Extra (Id LONG, Label TEXT(40))'", &status), "table Extra created\n");
    EXPECT_EQ(status, 0);
    // Two statements in one call run in order, and each reports its own line.
    EXPECT_EQ(run("sql --write " + quoted(file) + " \"INSERT INTO Extra VALUES (1, 'one')\" \"INSERT INTO Extra VALUES (2, 'two')\"",
                  &status),
              "1 row changed\n1 row changed\n");
    const std::string csv = (folder / "more.csv").string();
    std::ofstream(csv) << "Code,Amount\nA,1.5\nB,2\n";
    run("import " + quoted(file) + " More " + quoted(csv), &status);
    EXPECT_EQ(status, 0);
    run("compact " + quoted(file), &status);
    EXPECT_EQ(status, 0);

    const std::string tables = run("tables " + quoted(file), &status);
    EXPECT_NE(tables.find("Extra\n"), std::string::npos) << tables;
    EXPECT_NE(tables.find("More\n"), std::string::npos) << tables;
    // Every saved query of the file is still listed, after the tables.
    EXPECT_NE(tables.find(queriesBefore.substr(queriesBefore.find("SelectQuery"))), std::string::npos) << tables;
    EXPECT_EQ(run("export " + quoted(file) + " Extra", &status), "Id,Label\n1,one\n2,two\n");
    EXPECT_NE(run("check " + quoted(file), &status).find("no problems"), std::string::npos);
    EXPECT_EQ(status, 0);
    std::filesystem::remove_all(folder);
}

TEST(WriteCommands, DropTableOnACopyOfAnAccessFile)
{
    const std::string fixtures = TAMSEL_SHARED_FIXTURES;
    if (!std::filesystem::exists(fixtures + "/testV2000.mdb") || !std::filesystem::exists(std::string(TAMSEL_BINARY_DIR) + "/tools/tamsel-mdb/tamsel-mdb"))
        GTEST_SKIP() << "the shared fixtures or tamsel-mdb are not there";
    const auto folder = std::filesystem::temp_directory_path() / ("tamsel-tool-drop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Copies a fixture into the folder under its own name and returns the path. Each fixture can
    // be copied once per folder, as copy_file fails on an existing target.
    const auto copyOf = [&](const char* fixture) {
        const std::string file = (folder / fixture).string();
        std::filesystem::copy_file(fixtures + "/" + fixture, file);
        std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        return file;
    };
    const std::string file = copyOf("testV2000.mdb");
    int status = 0;
    // Kept to show that dropping Table3 leaves the rows of another table alone.
    const std::string table1 = run("export " + quoted(file) + " Table1", &status);
    EXPECT_EQ(run("sql --write " + quoted(file) + " 'DROP TABLE [Table3]'", &status), "table Table3 dropped\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run("tables " + quoted(file), &status).find("Table3"), std::string::npos);
    EXPECT_EQ(run("export " + quoted(file) + " Table1", &status), table1);
    EXPECT_NE(run("check " + quoted(file), &status).find("no problems"), std::string::npos);

    // A table a relationship names stays, and so does every byte of the file.
    const std::string related = copyOf("indexTestV2000.mdb");
    const std::string before = run("export " + quoted(related) + " Table2", &status);
    // Status 1 is a refusal by the command itself; the message has to name the relationship that
    // holds the table.
    const std::string refused = run("sql --write " + quoted(related) + " 'DROP TABLE Table2'", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(refused.find("relationship 'Table2Table1'"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Nothing was changed."), std::string::npos) << refused;
    EXPECT_EQ(run("export " + quoted(related) + " Table2", &status), before);
    std::filesystem::remove_all(folder);
}

TEST(WriteCommands, ImportOptionsAndRefusalsAsTheUserSeesThem)
{
    if (!std::filesystem::exists(std::string(TAMSEL_BINARY_DIR) + "/tools/tamsel-mdb/tamsel-mdb"))
        GTEST_SKIP() << "tamsel-mdb is not built in " << TAMSEL_BINARY_DIR;
    const auto folder = std::filesystem::temp_directory_path() / ("tamsel-tool-import-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Both paths are stored already quoted, ready to be joined into the argument strings below.
    const std::string file = quoted((folder / "t.mdb").string());
    const std::string latin = quoted((folder / "latin.csv").string());
    std::ofstream(latin.substr(1, latin.size() - 2), std::ios::binary) << "name,n\ncaf\xE9,1\n";
    struct Case {
        std::string arguments;
        int status;
        std::string output; // a part of it
    };
    // The order matters. The refusals run while t.mdb does not exist, which the plain --append
    // case needs. The latin1 import then creates T with one row, the windows-1252 one adds a
    // second, and the export shows both as UTF-8. Status 1 means the work was refused, 2 that the
    // command line was wrong. The first command appears twice because each case looks for one
    // piece of text.
    const Case cases[] = {
        {"import " + file + " T " + latin, 1, "Line 2 of '"},
        {"import " + file + " T " + latin, 1, "--encoding"},
        {"import --encoding ebcdic " + file + " T " + latin, 1, "Unknown encoding 'ebcdic'"},
        {"import --append " + file + " T " + latin, 1, "does not exist"},
        {"import --frobnicate " + file + " T " + latin, 2, "Usage: tamsel-mdb import"},
        {"import " + file + " T", 2, "Usage: tamsel-mdb import"},
        {"import --encoding latin1 " + file + " T " + latin, 0, "1 row imported into T"},
        {"import " + file + " T --encoding windows-1252 --append " + latin, 0, "1 row added to T"},
        {"export " + file + " T", 0, "caf\xC3\xA9,1\ncaf\xC3\xA9,1\n"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string output = run(c.arguments, &status);
        EXPECT_EQ(status, c.status) << c.arguments << "\n" << output;
        EXPECT_NE(output.find(c.output), std::string::npos) << c.arguments << "\n" << output;
    }
    // The refused imports into a new path left nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{}), 2);
    std::filesystem::remove_all(folder);
}

TEST(WriteCommands, ExportGivesBackAnImportedCsvAsItWasWritten)
{
    if (!std::filesystem::exists(std::string(TAMSEL_BINARY_DIR) + "/tools/tamsel-mdb/tamsel-mdb"))
        GTEST_SKIP() << "tamsel-mdb is not built in " << TAMSEL_BINARY_DIR;
    const auto folder = std::filesystem::temp_directory_path() / ("tamsel-tool-roundtrip-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Whole numbers past a Long (100000 would be 1e+05 in a double's shortest form), more
    // digits than a double keeps, numbers that are text, dates, quoted text.
    const std::string csv = "id,big,price,zip,day,note\n"
                            "1,100000,2.5,007,2024-01-05 10:30:00,\"a, b\"\n"
                            "2,3000000000,-0.1,+5,1999-12-31 23:59:59,\"5\"\" screen\"\n"
                            "3,99999999999999999999,1000,-0,,x\n"
                            "4,-9007199254740993,0,,2024-02-29 00:00:00,\xC3\xA9t\xC3\xA9\n";
    const std::string csvFile = (folder / "in.csv").string();
    std::ofstream(csvFile, std::ios::binary) << csv;
    const std::string file = quoted((folder / "t.mdb").string());
    int status = -1;
    const std::string imported = run("import " + file + " T " + quoted(csvFile), &status);
    ASSERT_EQ(status, 0) << imported;
    // Compares the whole output, so header, row order, empty fields and line ends count too.
    EXPECT_EQ(run("export " + file + " T", &status), csv);
    EXPECT_EQ(status, 0);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tamsel::tools
