// tamsel-mdb as a user runs it: its export in mdbtools' conventions equals mdb-export's output
// for every user table of every fixture, its table list equals mdb-tables', and its failures
// go to standard error with a non-zero status.
#include "platform/jet/Database.h"
#include "platform/jet/Format.h"
#include "support/FixtureCopies.h"
#include "support/ShellCommands.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tests start the built program as a separate process from the build tree, so what they see is
// its real exit status, standard output and standard error. TAMSEL_BINARY_DIR has to be a string
// literal given by the build.
const std::string kTool = std::string(TAMSEL_BINARY_DIR) + "/tools/tamsel-mdb/tamsel-mdb";

using tamsel::test::shellQuoted;

// What one finished command left behind. The status starts at -1, which no test here expects, so a
// result that was never filled in cannot pass for a success.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a command; standard error is gathered through a file of its own.
ToolRun run(const std::vector<std::string>& args)
{
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // commands of one program apart. In process 4711 the first call writes to
    // tamsel-mdb-test-4711-0.err and the second to tamsel-mdb-test-4711-1.err.
    static int counter = 0;
    const fs::path errFile = fs::path(TAMSEL_BINARY_DIR) / ("tamsel-mdb-test-" + std::to_string(::getpid()) + "-"
                                                           + std::to_string(counter++) + ".err");
    // The command goes through a shell, so each argument is quoted by itself. Without that, SQL
    // holding spaces, brackets, quotes or semicolons would be split up or acted on by the shell
    // instead of reaching the tool as one argument.
    std::string command;
    for (const std::string& arg : args)
        command += shellQuoted(arg) + " ";
    // The 2> stays outside the quotes because the shell itself has to act on it. Only the path
    // behind it is quoted.
    command += "2>" + shellQuoted(errFile.string());
    ToolRun result;
    // The command must have ended before the error file is read, or the text could be cut short.
    // Standard output comes back as the return value and the exit status through the pointer.
    result.out = tamsel::test::runCommand(command, &result.status);
    // Binary mode and stream buffer iterators take the bytes as they are, white space and line
    // ends included. If the file cannot be opened, err is simply empty.
    std::ifstream err(errFile, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    err.close();
    fs::remove(errFile);
    return result;
}

// command -v is part of the shell, not a program, hence the sh -c. The && makes the status 0 only
// when both programs are found, so a test that needs either one skips unless both are there.
bool haveMdbTools() { return run({"sh", "-c", "command -v mdb-export >/dev/null && command -v mdb-tables >/dev/null"}).status == 0; }

// Copies of the shared fixtures, made once a run: tamsel-mdb opens its files for writing, and a
// stale binary must not change the shared ones.
const tamsel::test::TempFolder& fixtureCopies()
{
    // Statics inside a function are set up once, at the first call, in the order they are written.
    // The folder has to stand before the copying, which uses it.
    static const tamsel::test::TempFolder folder;
    // The comma operator runs the copying for its effect and then yields true to initialise the
    // flag. That ties the copying to the static's single initialisation, so later calls return the
    // same filled folder at no further cost.
    static const bool copied = (tamsel::test::copiesOfSharedFixtures(folder), true);
    (void)copied;
    return folder;
}

// The copy of one shared fixture; empty when the shared fixtures are not here.
std::string fixtureCopy(const std::string& name)
{
    // A path that does not exist is turned into an empty string, so a caller can ask empty() and
    // skip instead of handing the tool a missing file. The first call also triggers the copying of
    // the fixtures.
    const std::string copy = fixtureCopies().file(name);
    return fs::exists(copy) ? copy : std::string();
}

// The .mdb files among the fixture copies. An empty list is how the tests learn that the shared
// fixtures are absent.
std::vector<fs::path> fixtures()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fixtureCopies().path()))
        if (entry.path().extension() == ".mdb")
            files.push_back(entry.path());
    // A directory is listed in no particular order. Sorting makes the loops, and so the order of
    // reported failures, the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// Splits at each newline and drops it. A newline at the very end adds no empty line: "a\nb\n"
// gives two entries, and an empty text gives none. It knows nothing of CSV quoting, so a quoted
// field holding a newline would count as two lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Two comparisons for each file: first the table lists, then the export of each table that
// mdb-tables names. The listing is compared as one string, so the order of the tables has to agree
// as well as their names.
TEST(TamselMdb, ExportsEveryUserTableOfEveryFixtureAsMdbExportDoes)
{
    if (fixtures().empty())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not there (" TAMSEL_SHARED_FIXTURES ")";
    if (!haveMdbTools())
        GTEST_SKIP() << "mdbtools (mdb-export, mdb-tables) is not installed";
    // Counts the pairs of exports compared. Without the check at the end, loops that found no
    // table at all would pass without having tested anything.
    int compared = 0;
    for (const fs::path& file : fixtures()) {
        SCOPED_TRACE(file.filename().string());
        const ToolRun ours = run({kTool, "tables", file.string()});
        // With -1 mdb-tables writes one name to a line, the same layout as the tool's own list, so
        // the two texts can be compared directly and split by lines().
        const ToolRun theirs = run({"mdb-tables", "-1", file.string()});
        ASSERT_EQ(ours.status, 0) << ours.err;
        // Saved queries follow the tables as NAME<tab>KIND query; mdb-tables lists tables only.
        std::string tablesOnly;
        for (const std::string& line : lines(ours.out))
            if (line.find('\t') == std::string::npos)
                tablesOnly += line + "\n";
        EXPECT_EQ(tablesOnly, theirs.out);
        // The loop walks the reference list, not the tool's own. A table the tool failed to list
        // is therefore still exported and compared, since the EXPECT above does not end the test.
        for (const std::string& table : lines(theirs.out)) {
            SCOPED_TRACE(table);
            const ToolRun exported = run({kTool, "export", "--mdbtools", file.string(), table});
            const ToolRun reference = run({"mdb-export", file.string(), table});
            ASSERT_EQ(exported.status, 0) << exported.err;
            EXPECT_TRUE(exported.err.empty()) << exported.err;
            ASSERT_EQ(reference.status, 0);
            // The whole output is compared byte for byte: header, quoting, number and date forms,
            // and line ends.
            EXPECT_EQ(exported.out, reference.out);
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

// Needs mdbtools but no fixtures, as it builds its own file. The same number goes through a SINGLE
// and a DOUBLE column in places, because the two types call for a different number of digits in
// the text.
TEST(TamselMdb, SinglesExportAsMdbExportWritesThem)
{
    if (!haveMdbTools())
        GTEST_SKIP() << "mdbtools (mdb-export, mdb-tables) is not installed";
    const fs::path file = fs::path(TAMSEL_BINARY_DIR) / ("singles-" + std::to_string(::getpid()) + ".mdb");
    // Clears what an earlier process with the same id may have left, so that create starts without
    // a file at this path.
    fs::remove(file);
    ASSERT_EQ(run({kTool, "create", file.string()}).status, 0);
    // CREATE TABLE is run without --write and must succeed, while the INSERT statements below are
    // given --write.
    ASSERT_EQ(run({kTool, "sql", file.string(), "CREATE TABLE t (x SINGLE, d DOUBLE)"}).status, 0);
    // In each pair the first number goes into the SINGLE column and the second into the DOUBLE
    // one. The singles include 3.4e38, just under the type's largest value, and 16777216, which is
    // 2 to the 24th, the end of the range in which a SINGLE holds each whole number exactly.
    for (const char* values : {"0.15, 0.15", "123456.7, 1e20", "3.4e38, -2.5e-10", "16777216, 0.1", "0.000123, 100",
                               "-1.1, 1234567.125"})
        ASSERT_EQ(run({kTool, "sql", "--write", file.string(), std::string("INSERT INTO t VALUES (") + values + ")"}).status, 0);
    const ToolRun ours = run({kTool, "export", "--mdbtools", file.string(), "t"});
    const ToolRun theirs = run({"mdb-export", file.string(), "t"});
    // Both outputs are in memory by now, so the file is removed before the assertions. A fatal
    // failure below then leaves nothing behind.
    fs::remove(file);
    ASSERT_EQ(ours.status, 0) << ours.err;
    EXPECT_EQ(ours.out, theirs.out);
    EXPECT_EQ(lines(ours.out).at(1), "0.15000001,0.15");
}

// Compares two routes through the tool itself, export and a SELECT of the whole table, and so
// needs no mdbtools. The routes must agree on column order, row order and the form of each value.
TEST(TamselMdb, PlainExportOfEveryFixtureTableGivesWhatSqlGives)
{
    if (fixtures().empty())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not there (" TAMSEL_SHARED_FIXTURES ")";
    int compared = 0;
    for (const fs::path& file : fixtures()) {
        SCOPED_TRACE(file.filename().string());
        for (const std::string& table : lines(run({kTool, "tables", file.string()}).out)) {
            if (table.find('\t') != std::string::npos)
                continue;  // a saved query
            SCOPED_TRACE(table);
            const ToolRun exported = run({kTool, "export", file.string(), table});
            // The square brackets let a table name hold spaces or be an SQL keyword without
            // breaking the statement.
            const ToolRun selected = run({kTool, "sql", file.string(), "SELECT * FROM [" + table + "]"});
            ASSERT_EQ(exported.status, 0) << exported.err;
            EXPECT_EQ(exported.out, selected.out);
            ++compared;
        }
    }
    // A floor on the number of tables compared, so the test cannot pass on just a few of them.
    EXPECT_GT(compared, 10);
}

// Fixed expectations on one known file, where the tests above compare one output with another. An
// error shared by two routes would show here.
TEST(TamselMdb, PlainExportSchemaAndSql)
{
    if (fixtures().empty())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not there (" TAMSEL_SHARED_FIXTURES ")";
    const std::string file = fixtureCopy("testV2000.mdb");

    const ToolRun exported = run({kTool, "export", file, "Table1"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const auto exportedLines = lines(exported.out);
    // A header and two rows. This is an ASSERT because the lines below index into the list.
    ASSERT_EQ(exportedLines.size(), 3u);
    EXPECT_EQ(exportedLines[0], "A,B,C,D,E,F,G,H,I");
    EXPECT_EQ(exportedLines[1], "abcdefg,hijklmnop,2,222,333333333,444.555,1974-09-21 00:00:00,3.5,1");

    const ToolRun schema = run({kTool, "schema", file, "Table1"});
    ASSERT_EQ(schema.status, 0) << schema.err;
    // Pins the layout as well as the names: brackets around identifiers, four spaces before a
    // column and a comma at the line's end. The next check pins the last column and the closing of
    // the statement.
    EXPECT_NE(schema.out.find("CREATE TABLE [Table1] (\n    [A] Text (50),\n"), std::string::npos) << schema.out;
    EXPECT_NE(schema.out.find("[I] Boolean NOT NULL\n);"), std::string::npos) << schema.out;
    // Without a table name, schema describes the whole file. The user table Table4 must be there,
    // and the catalog table MSysObjects must not.
    const ToolRun allSchema = run({kTool, "schema", file});
    EXPECT_NE(allSchema.out.find("CREATE TABLE [Table4]"), std::string::npos);
    EXPECT_EQ(allSchema.out.find("MSysObjects"), std::string::npos);

    // The first row has 2 in column C, so it passes C > 1 and gives 2 * 2 = 4 under the alias. The
    // expected output has no second row, so the table's other row does not pass the condition.
    const ToolRun sql = run({kTool, "sql", file, "SELECT A, C * 2 AS twice FROM [Table1] WHERE C > 1 ORDER BY A"});
    ASSERT_EQ(sql.status, 0) << sql.err;
    EXPECT_EQ(sql.out, "A,twice\nabcdefg,4\n");
    // The value is a,"b". The comma and the quotes force quoting, and each inner quote is doubled,
    // which gives "a,""b""" in the output.
    const ToolRun quoted = run({kTool, "sql", file, "SELECT 'a,\"b\"' AS x"});
    EXPECT_EQ(quoted.out, "x\n\"a,\"\"b\"\"\"\n");
}

TEST(TamselMdb, CheckPassesEveryAccessFileAndExitsWithOneOnADamagedIndex)
{
    if (fixtures().empty())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not there (" TAMSEL_SHARED_FIXTURES ")";
    // These are EXPECTs, so one bad file does not hide the result of the files after it.
    for (const fs::path& file : fixtures()) {
        const ToolRun checked = run({kTool, "check", file.string()});
        EXPECT_EQ(checked.status, 0) << file << ": " << checked.out << checked.err;
        EXPECT_NE(checked.out.find("no problems"), std::string::npos) << checked.out;
    }

    // Page 32 of compIndexTestV2000 is the first leaf of Table1's index CD_AGENTE: a wrong
    // free-space field there is a problem the checker names.
    const tamsel::test::TempFolder folder;
    // A separate copy takes the damage. The copies behind fixtureCopy() are shared by the whole
    // test program, and a change there would reach other tests.
    const fs::path damaged = tamsel::test::copyOfSharedFixture(folder, "compIndexTestV2000.mdb");
    // Opening with r+b needs write permission, which the copy may not have if its original is
    // read-only.
    fs::permissions(damaged, fs::perms::owner_read | fs::perms::owner_write);
    {
        std::FILE* file = std::fopen(damaged.c_str(), "r+b");
        ASSERT_TRUE(file);
        // The position is 32 * 4096 + 2 = 131074, byte 2 of page 32. In r+b mode the single byte
        // written replaces the one there, so the file keeps its length and nothing else moves.
        std::fseek(file, 32 * 4096 + 2, SEEK_SET);
        std::fputc(0, file);
        std::fclose(file);
    }
    const ToolRun checked = run({kTool, "check", damaged.string()});
    // What the checker finds is its regular output, so the text is looked for on standard output,
    // though the status is 1.
    EXPECT_EQ(checked.status, 1);
    EXPECT_NE(checked.out.find("table 'Table1', index 'CD_AGENTE': page 32: its free space"), std::string::npos)
        << checked.out;
}

// The test goes through three states of one file: a run that succeeds, a run that fails part way,
// and a run without --write. The last two must leave the file as the first one left it.
TEST(TamselMdb, SqlWriteAppliesAllItsStatementsOrNoneAndPlainSqlNeverWrites)
{
    const fs::path file = fs::path(TAMSEL_BINARY_DIR) / ("sql-write-" + std::to_string(::getpid()) + ".mdb");
    fs::remove(file);
    ASSERT_EQ(run({kTool, "create", file.string()}).status, 0);
    ASSERT_EQ(run({kTool, "sql", file.string(), "CREATE TABLE t (n LONG, s TEXT(10))"}).status, 0);
    // Each call starts the tool anew, so it shows what is stored in the file, not something a
    // running process still holds.
    const auto rows = [&] { return run({kTool, "sql", file.string(), "SELECT n, s FROM t ORDER BY n"}).out; };

    // Four statements in one run, with one line of output for each. The UPDATE finds a row that
    // the statement before it inserted, so later statements see the work of earlier ones. The
    // DELETE matches no row, which is reported as 0 rows and is not an error.
    const ToolRun written = run({kTool, "sql", "--write", file.string(), "INSERT INTO t VALUES (1, 'a')",
                                 "INSERT INTO t VALUES (2, 'b'), (3, 'c')", "UPDATE t SET s = 'B' WHERE n = 2",
                                 "DELETE FROM t WHERE n = 9"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "1 row changed\n2 rows changed\n1 row changed\n0 rows changed\n");
    EXPECT_EQ(rows(), "n,s\n1,a\n2,B\n3,c\n");

    // A failing statement takes the ones before it back with it.
    std::vector<std::uint8_t> before;
    // The character is kept in an int because EOF must stay distinct from the byte 0xFF. A file
    // that cannot be opened gives an empty vector.
    const auto bytes = [&] {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        std::vector<std::uint8_t> out;
        for (int c; in && (c = std::fgetc(in)) != EOF;)
            out.push_back(std::uint8_t(c));
        if (in)
            std::fclose(in);
        return out;
    };
    // Taken after the successful run and compared at the end of the test, so one comparison covers
    // both the failed run and the refused one.
    before = bytes();
    // The DELETE could succeed by itself and empty the table. The second statement then fails, so
    // the rows are still there only if the DELETE was undone. Statements are counted from 1 in the
    // message.
    const ToolRun failed = run({kTool, "sql", "--write", file.string(), "DELETE FROM t", "INSERT INTO nowhere VALUES (1)"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("statement 2: no such table: nowhere"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("Nothing was changed."), std::string::npos) << failed.err;
    EXPECT_EQ(rows(), "n,s\n1,a\n2,B\n3,c\n");

    // Without --write nothing changes.
    const ToolRun refused = run({kTool, "sql", file.string(), "DELETE FROM t"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--write"), std::string::npos) << refused.err;
    EXPECT_EQ(bytes(), before);
    fs::remove(file);
}

// Works on a file with indexes that it did not make itself. After the edit the tool's own checker
// goes over the file, and mdb-export, if present, reads it as an independent program.
TEST(TamselMdb, SqlWriteEditsAnAccessFileKeepingItsIndexesAndRefusesWhatItsTablesRefuse)
{
    if (fixtures().empty())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not there (" TAMSEL_SHARED_FIXTURES ")";
    const tamsel::test::TempFolder folder;
    const fs::path file = tamsel::test::copyOfSharedFixture(folder, "testV2000.mdb");
    // The copy may be read-only like its original, and sql --write has to change it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const auto rows = [&] { return run({kTool, "sql", file.string(), "SELECT A, C FROM [Table1] ORDER BY A"}).out; };
    const std::string before = rows();

    // The UPDATE changes the key of the row just inserted, so the primary key index has to drop
    // one entry and take another within the same run.
    const ToolRun written = run({kTool, "sql", "--write", file.string(), "INSERT INTO [Table1] (A, C, I) VALUES ('new', 7, 0)",
                                 "UPDATE [Table1] SET A = 'renamed', C = 8 WHERE A = 'new'"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "1 row changed\n1 row changed\n");
    EXPECT_NE(rows().find("renamed,8\n"), std::string::npos) << rows();
    // The rows alone would not show an index that no longer matches its table. The check command
    // looks at the indexes too.
    const ToolRun checked = run({kTool, "check", file.string()});
    EXPECT_EQ(checked.status, 0) << checked.out;
    if (haveMdbTools()) {
        const ToolRun theirs = run({"mdb-export", file.string(), "Table1"});
        EXPECT_NE(theirs.out.find("\"renamed\""), std::string::npos) << theirs.out;
    }

    // A key the primary key holds already, and a table whose GUID index the engine cannot keep.
    const std::string after = rows();
    // After the DELETE the table still holds its original rows, and the INSERT copies the key of
    // one of them, so it must collide. The DELETE before it was valid and has to be undone, which
    // the comparison with after shows, since the renamed row must be back.
    const ToolRun duplicate = run({kTool, "sql", "--write", file.string(), "DELETE FROM [Table1] WHERE A = 'renamed'",
                                   "INSERT INTO [Table1] (A, I) SELECT A, 0 FROM [Table1] LIMIT 1"});
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_NE(duplicate.err.find("primary key 'PrimaryKey' of table 'Table1' already holds the value"), std::string::npos)
        << duplicate.err;
    EXPECT_NE(duplicate.err.find("Nothing was changed."), std::string::npos) << duplicate.err;
    const ToolRun guid = run({kTool, "sql", "--write", file.string(), "INSERT INTO [Table4] (name) VALUES ('x')"});
    EXPECT_EQ(guid.status, 1);
    EXPECT_NE(guid.err.find("The table 'Table4'"), std::string::npos) << guid.err;
    EXPECT_NE(guid.err.find("GUID column 'data'"), std::string::npos) << guid.err;
    EXPECT_EQ(rows(), after);
    // Makes sure the equality above means something: had the first edit changed nothing, the two
    // texts would be the same anyway.
    EXPECT_NE(after, before);
}

// One table of failing commands, each with its status and a part of its message. Status 2 stands
// for wrong usage, status 1 for a command that was understood but could not be carried out.
TEST(TamselMdb, FailuresGoToStandardErrorWithANonZeroStatus)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string missing = std::string(TAMSEL_BINARY_DIR) + "/no-such-file.mdb";
    const std::string fixture = fixtureCopy("testV2000.mdb");
    // Kept for the comparison after the loop: none of the failing commands may change the
    // fixture's copy, the DELETE without --write included.
    const std::string fixtureBytes = tamsel::test::bytesOfFile(fixture);
    // The usage cases name files such as x that the test never makes. The message they expect is
    // about the arguments, so the tool has to judge these before it tries to open anything.
    std::vector<Case> cases = {
        {{kTool}, 2, "Usage: tamsel-mdb COMMAND"},
        {{kTool, "frobnicate", "x"}, 2, "unknown command 'frobnicate'"},
        {{kTool, "tabels", "x"}, 2, "unknown command 'tabels'; did you mean 'tables'?"},
        {{kTool, "--frobnicate"}, 2, "unknown option '--frobnicate'"},
        {{kTool, "export", "--mdbtools", "x"}, 2, "Usage: tamsel-mdb export [--mdbtools] FILE TABLE"},
        {{kTool, "export", "--json", "--insert", "sqlite", "x", "y"}, 2, "export takes one of --json and --insert"},
        {{kTool, "export", "--delimiter", "ab", "x", "y"}, 2, "--delimiter takes one character"},
        {{kTool, "export", "--mdbtools", "--no-header", "x", "y"}, 2, "--mdbtools writes mdb-export's own form"},
        {{kTool, "schema", "--dialect", "oracle", "x"}, 2, "--dialect takes access, sqlite, postgres or mysql"},
        {{kTool, "compact", "a", "b", "c"}, 2, "Usage: tamsel-mdb compact FILE [NEWFILE]"},
        {{kTool, "tables", missing}, 1, "Cannot open the database file"},
        {{kTool, "tables", TAMSEL_SOURCE_DIR "/CMakeLists.txt"}, 1, "is not a database file"},
    };
    if (!fixture.empty()) {
        // This case expects the whole sentence, with no suggestion, as no table has a similar
        // name. The ones after it misspell Table1 by swapped, added or dropped letters, one of
        // them in lower case too, and must each get the suggestion.
        cases.push_back({{kTool, "export", fixture, "NoSuchTable"}, 1,
                          fixture + ": there is no table or query named 'NoSuchTable'; 'tamsel-mdb tables' lists them."});
        cases.push_back({{kTool, "export", fixture, "Tabel1"}, 1, "named 'Tabel1'; did you mean 'Table1'?"});
        cases.push_back({{kTool, "export", "--mdbtools", fixture, "table1x"}, 1, "did you mean 'Table1'?"});
        cases.push_back({{kTool, "schema", fixture, "Tble1"}, 1, "did you mean 'Table1'?"});
        cases.push_back({{kTool, "sql", fixture, "SELEC nonsense"}, 1, "syntax error"});
        cases.push_back({{kTool, "sql", fixture, "DELETE FROM [Table1]"}, 1, "only when asked with 'tamsel-mdb sql --write"});
    }
    for (const Case& c : cases) {
        const ToolRun result = run(c.args);
        EXPECT_EQ(result.status, c.status) << c.args.back();
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args.back() << ": " << result.err;
        // A failing export writes nothing at all, not even its header line.
        EXPECT_EQ(result.out, "") << c.args.back();
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the tool's name. Usage errors, status 2, are not held to it here.
        if (c.status == 1) {
            EXPECT_EQ(result.err.rfind("tamsel-mdb: ", 0), 0u) << result.err;
        }
    }
    if (!fixture.empty()) {
        EXPECT_EQ(tamsel::test::bytesOfFile(fixture), fixtureBytes) << "a refused command changed the file";
    }
}

// Help that was asked for is a result, not a failure: status 0, on standard output. The same usage
// text after a mistake goes to standard error with status 2, as the test above expects.
TEST(TamselMdb, HelpAndVersionGoToStandardOutputForTheToolAndEachCommand)
{
    for (const std::string option : {"--help", "-h"}) {
        const ToolRun help = run({kTool, option});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        for (const char* text : {"Usage: tamsel-mdb COMMAND", "Exit status:", "2  usage error", "compact "})
            EXPECT_NE(help.out.find(text), std::string::npos) << text << " in\n" << help.out;
    }
    for (const char* command : {"tables", "schema", "export", "sql", "check", "copy", "create", "import", "compact"}) {
        // --help is not taken for a file name, wherever it stands.
        for (const std::vector<std::string>& args : {std::vector<std::string>{kTool, command, "--help"},
                                                     std::vector<std::string>{kTool, command, "some.mdb", "--help"}}) {
            // The file some.mdb is not made by this test, so the help must come without an attempt
            // to open it. The output has to start with the command's own usage line, and the space
            // after the name keeps one command's help from passing for that of a longer name.
            const ToolRun help = run(args);
            EXPECT_EQ(help.status, 0) << command;
            EXPECT_EQ(help.out.rfind(std::string("Usage: tamsel-mdb ") + command + " ", 0), 0u) << help.out;
        }
        const ToolRun version = run({kTool, command, "--version"});
        EXPECT_EQ(version.status, 0);
        // Asking a command for its version gives the same text as asking the tool.
        EXPECT_EQ(version.out, run({kTool, "--version"}).out);
    }
    EXPECT_EQ(run({kTool, "-V"}).out.rfind("tamsel-mdb 0.", 0), 0u);

    // The man page is made from the same help, and man reads it.
    const std::string manPage = std::string(TAMSEL_BINARY_DIR) + "/tools/tamsel-mdb/tamsel-mdb.1";
    // The page is checked only where the build has made it, so a build without it does not fail
    // here.
    if (fs::exists(manPage)) {
        // The width of 200 columns keeps man from breaking the synopsis over two lines, which
        // would split the text searched for below. The -l option makes man read the given file
        // instead of searching its own folders.
        const ToolRun man = run({"env", "MANWIDTH=200", "man", "-l", manPage});
        ASSERT_EQ(man.status, 0) << man.err;
        EXPECT_NE(man.out.find("tamsel-mdb COMMAND [OPTION]... ARGUMENT..."), std::string::npos) << man.out;
        EXPECT_NE(man.out.find("usage error"), std::string::npos);
    }
}

// An SQLite file made here serves the output forms, so this part needs no fixtures. The last part,
// moving an Access table into SQLite, does need them and is skipped without them.
TEST(TamselMdb, ExportFormsAndOtherDatabasesSchemas)
{
    const fs::path folder = fs::path(TAMSEL_BINARY_DIR) / "test-scratch" / "tamsel_mdb_forms";
    // The folder has a fixed name, so files of an earlier run may still be there. With an old
    // forms.db in place the CREATE TABLE below would fail.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = (folder / "forms.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The two rows hold what the forms treat differently: a single quote, a comma, double quotes,
    // a backslash, a newline, a blob that starts with a zero byte, and NULL in a number and in a
    // blob column.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (id INTEGER, name TEXT, price REAL, data BLOB);"
                               "INSERT INTO t VALUES (1, 'O''Brien, \"Jr\"', 2.5, x'00ff');"
                               "INSERT INTO t VALUES (2, 'back\\slash\nline', NULL, NULL);",
                           nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    struct Case {
        std::vector<std::string> options;
        std::string expected;
    };
    // The same rows in each form. NULL is an empty field in CSV, even with --quote all, but null
    // in JSON and NULL in SQL. The backslash stays single for PostgreSQL and is doubled for MySQL,
    // whose string literals treat it as an escape by default. The blob is written 0x00FF,
    // '\x00FF'::bytea or X'00FF', depending on the form.
    const std::vector<Case> cases = {
        {{}, "id,name,price,data\n1,\"O'Brien, \"\"Jr\"\"\",2.5,0x00FF\n2,\"back\\slash\nline\",,\n"},
        {{"--no-header", "--delimiter", "tab", "--quote", "all"},
         "1\t\"O'Brien, \"\"Jr\"\"\"\t2.5\t0x00FF\n2\t\"back\\slash\nline\"\t\t\n"},
        {{"--delimiter", ";", "--quote", "none"}, "id;name;price;data\n1;O'Brien, \"Jr\";2.5;0x00FF\n2;back\\slash\nline;;\n"},
        {{"--json"}, "{\"id\": 1, \"name\": \"O'Brien, \\\"Jr\\\"\", \"price\": 2.5, \"data\": \"0x00FF\"}\n"
                     "{\"id\": 2, \"name\": \"back\\\\slash\\nline\", \"price\": null, \"data\": null}\n"},
        {{"--insert", "postgres"},
         "INSERT INTO \"t\" (\"id\", \"name\", \"price\", \"data\") VALUES (1, 'O''Brien, \"Jr\"', 2.5, '\\x00FF'::bytea);\n"
         "INSERT INTO \"t\" (\"id\", \"name\", \"price\", \"data\") VALUES (2, 'back\\slash\nline', NULL, NULL);\n"},
        {{"--insert", "mysql"},
         "INSERT INTO `t` (`id`, `name`, `price`, `data`) VALUES (1, 'O''Brien, \"Jr\"', 2.5, X'00FF');\n"
         "INSERT INTO `t` (`id`, `name`, `price`, `data`) VALUES (2, 'back\\\\slash\nline', NULL, NULL);\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {kTool, "export"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file);
        args.push_back("t");
        const ToolRun result = run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.expected) << (c.options.empty() ? "csv" : c.options[0]);
    }

    // The SQLite statements run in SQLite and give back the same rows.
    const ToolRun inserts = run({kTool, "export", "--insert", "sqlite", file, "t"});
    const std::string copy = (folder / "copy.db").string();
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, ("CREATE TABLE t (id INTEGER, name TEXT, price REAL, data BLOB);" + inserts.out).c_str(),
                           nullptr, nullptr, nullptr), SQLITE_OK) << inserts.out;
    sqlite3_close(db);
    EXPECT_EQ(run({kTool, "export", copy, "t"}).out, run({kTool, "export", file, "t"}).out);

    // Yes/No columns are true and false where the other side has booleans.
    const std::string sample = std::string(TAMSEL_BINARY_DIR) + "/demo/sample/Sample.mdb";
    if (fs::exists(sample)) {
        // The closing brace in the searched text makes Active the last field of the object. For
        // the same reason the SQL check below looks for the value directly before the closing
        // bracket of a statement.
        EXPECT_NE(run({kTool, "export", "--json", sample, "Customers"}).out.find("\"Active\": true}"), std::string::npos);
        const std::string statements = run({kTool, "export", "--insert", "postgres", sample, "Customers"}).out;
        EXPECT_TRUE(statements.find(", TRUE);") != std::string::npos || statements.find(", FALSE);") != std::string::npos)
            << statements;
    }

    // An Access table's schema for SQLite makes a table the rows go into.
    const std::string fixture = fixtureCopy("indexTestV2000.mdb");
    // The skip stands this late on purpose of order: the checks above have run by now and need no
    // fixture, and a failure among them is still reported.
    if (fixture.empty())
        GTEST_SKIP() << "no shared fixtures";
    const std::string table = "Table1";
    const ToolRun schema = run({kTool, "schema", "--dialect", "sqlite", fixture, table});
    ASSERT_EQ(schema.status, 0) << schema.err;
    EXPECT_NE(schema.out.find("CREATE TABLE \"Table1\""), std::string::npos) << schema.out;
    const ToolRun rows = run({kTool, "export", "--insert", "sqlite", fixture, table});
    ASSERT_EQ(rows.status, 0) << rows.err;
    const std::string migrated = (folder / "migrated.db").string();
    ASSERT_EQ(sqlite3_open(migrated.c_str(), &db), SQLITE_OK);
    // Schema and rows run as one script, the schema first because the rows need its table. An
    // EXPECT is used so that the test goes on to close the database, and the error text is read
    // while the connection is still open.
    EXPECT_EQ(sqlite3_exec(db, (schema.out + rows.out).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << "\n" << schema.out;
    sqlite3_close(db);
    // Headers are left out on both sides, so this compares the rows alone.
    EXPECT_EQ(run({kTool, "export", "--no-header", migrated, table}).out,
              run({kTool, "export", "--no-header", fixture, table}).out);
    for (const char* dialect : {"postgres", "mysql"}) {
        // Without a table name the whole file is described, and a primary key has to be carried
        // over for both dialects.
        const ToolRun other = run({kTool, "schema", "--dialect", dialect, fixture});
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_NE(other.out.find("PRIMARY KEY"), std::string::npos) << dialect << ":\n" << other.out;
    }
}

TEST(TamselMdb, CompactsIntoANewFileAndBashCompletesCommandsAndTables)
{
    const fs::path folder = fs::path(TAMSEL_BINARY_DIR) / "test-scratch" / "tamsel_mdb_compact_new";
    // A compacted.mdb from an earlier run has to go, since the tool refuses a target that already
    // exists.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string source = fixtureCopy("queryTestV2000.mdb");
    if (source.empty())
        GTEST_SKIP() << "no shared fixtures";
    // A file with saved queries cannot be compacted in place, but into a new file it can.
    const std::string compacted = (folder / "compacted.mdb").string();
    const std::string sourceBytes = tamsel::test::bytesOfFile(source);
    const ToolRun compact = run({kTool, "compact", source, compacted});
    ASSERT_EQ(compact.status, 0) << compact.err;
    EXPECT_TRUE(fs::exists(compacted));
    // The same command again. The target now exists because of the first run, so this one must
    // fail.
    const ToolRun again = run({kTool, "compact", source, compacted});
    EXPECT_EQ(again.status, 1) << "an existing target is never replaced";
    EXPECT_EQ(tamsel::test::bytesOfFile(source), sourceBytes) << "compacting into a new file changed its source";

    const std::string completion = std::string(TAMSEL_SOURCE_DIR) + "/tools/tamsel-mdb/tamsel-mdb.bash";
    // Does what Bash does when Tab is pressed: it puts the words in COMP_WORDS and the index of
    // the last one in COMP_CWORD, calls the completion function and prints its replies one to a
    // line. For "tamsel-mdb ex" there are two words, so the index is 1. The tool's folder is put
    // first in PATH so that its name finds the built one. The line is pasted into the script, so
    // callers quote file names themselves.
    const auto complete = [&](const std::string& line) {
        const std::string script = "PATH=" + shellQuoted(fs::path(kTool).parent_path().string()) + ":$PATH; source "
                                   + shellQuoted(completion) + "; COMP_WORDS=(" + line + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1));"
                                   " _tamsel_mdb; printf '%s\\n' \"${COMPREPLY[@]}\"";
        return run({"bash", "-c", script}).out;
    };
    EXPECT_EQ(complete("tamsel-mdb ex"), "export\n");
    EXPECT_EQ(complete("tamsel-mdb co"), "copy\ncompact\n");
    EXPECT_EQ(complete("tamsel-mdb export --in"), "--insert\n");
    EXPECT_EQ(complete("tamsel-mdb export --insert p"), "postgres\n");
    // The empty word at the end stands for a cursor behind a space with nothing typed yet, so each
    // name in the file is a candidate.
    const std::string tables = complete("tamsel-mdb export --json " + shellQuoted(compacted) + " ''");
    const ToolRun listed = run({kTool, "tables", compacted});
    std::string expected;
    // This stream hides the function lines() for the rest of the test.
    std::istringstream lines(listed.out);
    // The part before the tab is the name: "SelectQuery<tab>select query" gives SelectQuery. A
    // table's line has no tab, find then returns npos, and substr takes the whole line. Saved
    // queries are thus expected among the completions.
    for (std::string line; std::getline(lines, line);)
        expected += line.substr(0, line.find('\t')) + "\n";
    EXPECT_EQ(tables, expected);
}

// ---- Files that are damaged, strange or hostile: an error naming the file, or the right result

fs::path scratch(const std::string& name)
{
    // A folder with a fixed name under the build tree, emptied at each call. Each test has to pass
    // a name of its own, as a second call with the same name deletes what the first caller put
    // there.
    const fs::path folder = fs::path(TAMSEL_BINARY_DIR) / "test-scratch" / ("tamsel_mdb_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement, and a command started next sees the complete file.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Binary, so that two reads can be compared byte for byte. A file that cannot be opened reads as
// empty.
std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A new file holding the table Base (two rows), made by the tool itself.
fs::path madeFile(const fs::path& folder, const std::string& name)
{
    // The CSV file stays in the folder next to the database, which matters to a caller that counts
    // entries. Checks in this function are EXPECTs because ASSERT can be used only in functions
    // that return nothing.
    const fs::path csv = folder / "base.csv";
    writeText(csv, "id,name\n1,one\n2,two\n");
    const fs::path file = folder / name;
    EXPECT_EQ(run({kTool, "create", file.string()}).status, 0);
    const ToolRun imported = run({kTool, "import", file.string(), "Base", csv.string()});
    EXPECT_EQ(imported.status, 0) << imported.err;
    return file;
}

// The first data page whose owner field names the table defined on page owner.
std::size_t dataPageOf(const std::string& bytes, std::uint32_t owner)
{
    namespace format = tamsel::jet::format;
    // The search starts at page 1, so a result of 0 always means not found. The condition asks for
    // the whole page to lie inside the bytes: a partial page at the end is never read.
    for (std::size_t page = 1; (page + 1) * format::kPageSize <= bytes.size(); ++page) {
        // The bytes are read as unsigned, otherwise one above 0x7F would turn negative and spoil
        // the number put together below.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + page * format::kPageSize);
        // Four bytes, lowest first: 2C 01 00 00 is 0x12C, page 300. The top byte is widened before
        // its shift because shifting it as an int could run into the sign bit.
        const std::uint32_t pageOwner = p[4] | (p[5] << 8) | (p[6] << 16) | (std::uint32_t(p[7]) << 24);
        if (p[0] == std::uint8_t(format::PageType::Data) && pageOwner == owner)
            return page;
    }
    // Marks the test as failed but returns, as a function with a result cannot use a fatal
    // assertion.
    ADD_FAILURE() << "no data page of the table at page " << owner;
    return 0;
}

std::uint32_t tablePage(const fs::path& file, const std::string& table)
{
    // Asks the database library, not the tool, for the table's id, which is the number of its
    // definition page. The opened database is a temporary that lasts to the end of the statement,
    // so the id is copied out while it is still open. The table has to exist.
    return std::uint32_t(tamsel::jet::Database::open(file.string())->findTable(table)->id);
}

// Three awkward names: one with the prefix SQLite reserves, one that is a keyword, and one that is
// SQLite's own table. The first two must work fully, and the third can be listed and exported with
// --mdbtools but not reached by a plain export.
TEST(TamselMdb, TablesNamedLikeSqlOrLikeSqlitesOwnAreListedAndReadOrRefusedClearly)
{
    const fs::path folder = scratch("names");
    const fs::path file = folder / "names.mdb";
    const fs::path csv = folder / "small.csv";
    writeText(csv, "id,name\n1,one\n2,two\n");
    ASSERT_EQ(run({kTool, "create", file.string()}).status, 0);
    for (const char* table : {"sqlite_t", "select", "sqlite_master"}) {
        const ToolRun imported = run({kTool, "import", file.string(), table, csv.string()});
        ASSERT_EQ(imported.status, 0) << table << ": " << imported.err;
    }
    const ToolRun tables = run({kTool, "tables", file.string()});
    ASSERT_EQ(tables.status, 0) << tables.err;
    // The order is that of the imports. Sorted by name, select would come first.
    EXPECT_EQ(tables.out, "sqlite_t\nselect\nsqlite_master\n");
    for (const char* table : {"sqlite_t", "select"}) {
        const ToolRun exported = run({kTool, "export", file.string(), table});
        EXPECT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exported.out, "id,name\n1,one\n2,two\n") << table;
    }
    // Unlike the export, which takes a bare name, SQL needs the brackets here because select is a
    // keyword.
    EXPECT_EQ(run({kTool, "sql", file.string(), "SELECT count(*) AS n FROM [select]"}).out, "n\n2\n");
    // SQLite's own table keeps its name; the Access table of that name says why SQL cannot reach it.
    const ToolRun own = run({kTool, "export", file.string(), "sqlite_master"});
    EXPECT_EQ(own.status, 1);
    EXPECT_NE(own.err.find("The table 'sqlite_master' of '" + file.string() + "' cannot be used here: SQLite keeps "
                           "the name for a table of its own."),
              std::string::npos)
        << own.err;
    // The table that the plain export refuses is readable in this form. The three lines are the
    // header and the two rows of the CSV.
    const ToolRun mdbTools = run({kTool, "export", "--mdbtools", file.string(), "sqlite_master"});
    EXPECT_EQ(mdbTools.status, 0) << mdbTools.err;
    EXPECT_EQ(lines(mdbTools.out).size(), 3u) << mdbTools.out;
}

// Parameters come from --param NAME=VALUE, bound as values, on Access and SQLite files alike;
// one that is missing, or asked for by nothing, is an error naming it.
TEST(TamselMdb, ParametersComeFromParamOptions)
{
    const fs::path folder = scratch("params");
    // The Access file and the SQLite file hold the same two rows, so the cases below can be read
    // side by side.
    const std::string jet = madeFile(folder, "base.mdb").string();
    const std::string sqlite = (folder / "base.sqlite").string();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(sqlite.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE Base (id INTEGER, name TEXT); INSERT INTO Base VALUES (1, 'one'), (2, 'two');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;  // standard output, or a part of standard error
    };
    // A name ends at the first equals sign, so a value may hold more of them. The value with OR in
    // it matches no name and gives the header alone; as SQL text it would have matched rows. Names
    // match without regard to case, as name? for [Name?] shows. For SQLite files the name is given
    // without its : or @.
    const std::vector<Case> cases = {
        {{"sql", jet, "SELECT name & \"!\" AS Shout FROM Base WHERE id = [Which id]", "--param", "Which id=2"}, 0,
         "Shout\ntwo!\n"},
        {{"sql", jet, "PARAMETERS [Name?] Text; SELECT id FROM Base WHERE name = [Name?]", "--param",
          "name?=one' OR 'x'='x"},
         0, "id\n"},
        {{"sql", jet, "SELECT id FROM Base WHERE id = [Forms]![Main]![Id]", "--param", "[Forms]![Main]![Id]=1"}, 0,
         "id\n1\n"},
        {{"sql", jet, "SELECT id FROM Base WHERE id = [Which id]"}, 1,
         "The parameter 'Which id' has no value; give it with --param \"Which id=VALUE\""},
        {{"sql", jet, "SELECT id FROM Base", "--param", "Stray=1"}, 1, "asks for no parameter named 'Stray'"},
        {{"sql", jet, "SELECT id FROM Base", "--param", "novalue"}, 1, "--param takes NAME=VALUE"},
        {{"sql", sqlite, "SELECT name FROM Base WHERE id = :id", "--param", "id=1"}, 0, "name\none\n"},
        {{"sql", sqlite, "SELECT id * 10 AS Ten FROM Base WHERE name = @name", "--param", "name=two"}, 0,
         "Ten\n20\n"},
        {{"sql", sqlite, "SELECT name FROM Base WHERE id = :id"}, 1, "The parameter 'id' has no value"},
        {{"tables", sqlite}, 0, "Base\n"},
        {{"export", sqlite, "Base"}, 0, "id,name\n1,one\n2,two\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{kTool};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun result = run(args);
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        EXPECT_EQ(result.status, c.status) << result.err;
        // A success must match the whole of standard output, a failure just a part of standard
        // error.
        if (c.status == 0)
            EXPECT_EQ(result.out, c.output);
        else
            EXPECT_NE(result.err.find(c.output), std::string::npos) << result.err;
    }
}

// sql --write binds --param values as values, a value may serve several statements, and a
// parameter without a value, a value nothing asks for or an unnamed parameter fails the whole
// run with the file unchanged.
TEST(TamselMdb, SqlWriteBindsParamValues)
{
    const fs::path folder = scratch("write_params");
    const std::string jet = madeFile(folder, "base.mdb").string();
    const auto rows = [&] { return run({kTool, "sql", jet, "SELECT id, name FROM Base ORDER BY id"}).out; };
    struct Case {
        std::vector<std::string> args;  // after "sql --write FILE"
        int status;
        std::string output;  // standard output, or a part of standard error
        std::string rowsAfter;
    };
    // Pasted between quotes, this text would end the string and add a DELETE. Bound as a value it
    // is plain text, and the first case expects to read it back from the row unchanged.
    const std::string hostile = "x'); DELETE FROM Base; --";
    // The cases share one file and build on each other, so their order matters. The first leaves
    // ids 1, 2 and 3. The second renames id 1 and deletes those above it, hence 2 rows changed,
    // with id=1 serving both :id and :ID. The remaining ones fail and must each leave the single
    // row 1,uno.
    const std::vector<Case> cases = {
        {{"INSERT INTO Base VALUES (:id, :name)", "--param", "id=3", "--param", "name=" + hostile}, 0,
         "1 row changed\n", "id,name\n1,one\n2,two\n3," + hostile + "\n"},
        {{"UPDATE Base SET name = :new WHERE id = :id", "DELETE FROM Base WHERE id > :ID", "--param", "new=uno",
          "--param", "id=1"},
         0, "1 row changed\n2 rows changed\n", "id,name\n1,uno\n"},
        {{"DELETE FROM Base", "INSERT INTO Base VALUES (:id, 'a')"}, 1,
         "statement 2: The parameter 'id' has no value; give it with --param \"id=VALUE\"", "id,name\n1,uno\n"},
        {{"DELETE FROM Base WHERE id = :id", "--param", "id=1", "--param", "Stray=1"}, 1,
         "asks for no parameter named 'Stray'", "id,name\n1,uno\n"},
        {{"DELETE FROM Base WHERE id = ?", "--param", "id=1"}, 1, "statement 1: The statement's parameter 1 has no name",
         "id,name\n1,uno\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args{kTool, "sql", "--write", jet};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun result = run(args);
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.status == 0) {
            EXPECT_EQ(result.out, c.output);
        } else {
            EXPECT_NE(result.err.find(c.output), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("Nothing was changed."), std::string::npos) << result.err;
        }
        // Read by a new process after each case, so a failed case that changed the file is caught
        // at once and not blamed on a later one.
        EXPECT_EQ(rows(), c.rowsAfter);
    }
}

// The saved queries of the query fixture: listed with their kinds; a parameter query runs with
// its values and says which one is missing.
TEST(TamselMdb, SavedQueriesAreListedAndExportedWithTheirParameters)
{
    const std::string file = fixtureCopy("queryTestV2000.mdb");
    if (file.empty())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not there (" TAMSEL_SHARED_FIXTURES ")";
    const ToolRun tables = run({kTool, "tables", file});
    // Tables come first, with their bare names, and then the queries, each with a tab and its
    // kind. The tests that want tables alone rely on that tab.
    EXPECT_EQ(tables.out, "Table1\nTable2\nTable3\nSelectQuery\tselect query\nUpdateQuery\tupdate query\n"
                          "AppendQuery\tappend query\nDeleteQuery\tdelete query\nMakeTableQuery\tmake-table query\n"
                          "CrosstabQuery\tcrosstab query\nUnionQuery\tunion query\n"
                          "PassthroughQuery\tpass-through query\nDataDefinitionQuery\tdata-definition query\n");
    std::vector<std::string> args{kTool, "export", file, "UnionQuery"};
    for (const char* pair : {"Table1.col1=foo", "Table1.col2=b", "Table2.col1=c", "Table2.col2=d", "Table3.col1=e",
                             "Table3.col2=f", "Table3.col3=zzz"}) {
        args.push_back("--param");
        args.push_back(pair);
    }
    const ToolRun united = run(args);
    EXPECT_EQ(united.status, 0) << united.err;
    // The rows are made of the values given: c,d from the Table2 pair, foo,b from Table1 and e,f
    // from Table3. The value zzz appears in none of them, but its parameter is still supplied.
    EXPECT_EQ(united.out, "col1,col2\nc,d\nfoo,b\ne,f\n");
    // Several values are missing here, and the message names Table1.col2, the next after the one
    // supplied.
    const ToolRun missing = run({kTool, "export", file, "UnionQuery", "--param", "Table1.col1=foo"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("The parameter 'Table1.col2' has no value"), std::string::npos) << missing.err;
    // Exporting runs the query, so one that would delete rows is refused, by name.
    const ToolRun action = run({kTool, "export", file, "DeleteQuery"});
    EXPECT_EQ(action.status, 1);
    EXPECT_NE(action.err.find("The query 'DeleteQuery'"), std::string::npos) << action.err;
    EXPECT_NE(action.err.find("never run here"), std::string::npos) << action.err;
}

// Each damaged file differs from a good one in one field, so the message can be traced to that
// change. The expected texts name the table or the page, and the tool must leave the damaged file
// as it is.
TEST(TamselMdb, DamagedFilesGiveAnErrorNamingTheFileAndTheDamage)
{
    const fs::path folder = scratch("damaged");
    const fs::path good = madeFile(folder, "good.mdb");
    const std::string bytes = readBytes(good);
    const std::uint32_t base = tablePage(good, "Base");
    const std::uint32_t catalog = tamsel::jet::format::catalog::kCatalogTdefPage;
    // Writes a changed copy and leaves the good bytes alone. The patch replaces as many bytes as
    // it has, so the file's length and the place of the other pages stay the same.
    auto damaged = [&](const std::string& name, std::size_t page, std::size_t offset, std::string patch) {
        std::string copy = bytes;
        copy.replace(page * tamsel::jet::format::kPageSize + offset, patch.size(), patch);
        writeText(folder / name, copy);
        return folder / name;
    };
    // The length is given because the text holds zero bytes: without it the string would end after
    // the first byte and the patch would be one byte long instead of four.
    const std::string ownerIsCatalog("\x02\x00\x00\x00", 4);
    // The page number in four bytes, lowest first, the same order in which dataPageOf reads the
    // owner field.
    const std::string ownerIsBase{char(base), char(base >> 8), char(base >> 16), char(base >> 24)};
    // Offset 4 is the owner field that dataPageOf compares. The page of Base now claims to belong
    // to the catalog, while the table's own list of pages still holds it, and that contradiction
    // is what has to be reported. The next file has the same fault the other way round.
    const fs::path foreignRows = damaged("foreign-rows.mdb", dataPageOf(bytes, base), 4, ownerIsCatalog);
    const fs::path foreignCatalog = damaged("foreign-catalog.mdb", dataPageOf(bytes, catalog), 4, ownerIsBase);
    // Byte 0 of a page is its type, so this page no longer passes for a table definition.
    const fs::path badDefinition = damaged("bad-definition.mdb", base, 0, std::string(1, '\x07'));
    const std::string listedButForeign = "lists it among the table's pages, but it holds rows of the table defined on page ";

    struct Case {
        std::vector<std::string> args;
        std::string expected;  // besides the file's name; empty: success
    };
    // The file must be the second argument in each case, as the loop takes it from there. Listing
    // the tables of bad-definition.mdb is expected to succeed, while reading Base from it fails.
    const std::vector<Case> cases = {
        {{"export", foreignRows.string(), "Base"}, "usage map of table 'Base' " + listedButForeign + "2"},
        {{"sql", foreignRows.string(), "SELECT count(*) FROM [Base]"}, "table 'Base' " + listedButForeign + "2"},
        {{"compact", foreignRows.string()}, "table 'Base' " + listedButForeign + "2"},
        {{"tables", foreignCatalog.string()}, "table 'MSysObjects' " + listedButForeign + std::to_string(base)},
        {{"schema", foreignCatalog.string()}, "table 'MSysObjects' " + listedButForeign},
        {{"compact", foreignCatalog.string()}, "table 'MSysObjects' " + listedButForeign},
        {{"tables", badDefinition.string()}, ""},
        {{"export", badDefinition.string(), "Base"}, "is damaged: page " + std::to_string(base)},
        {{"sql", badDefinition.string(), "SELECT * FROM [Base]"}, "is damaged: page " + std::to_string(base)},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{kTool};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string file = c.args[1];
        const std::string before = readBytes(file);
        const ToolRun result = run(args);
        SCOPED_TRACE(c.args[0] + " " + fs::path(file).filename().string());
        if (c.expected.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            continue;
        }
        EXPECT_EQ(result.status, 1) << result.out;
        EXPECT_NE(result.err.find("'" + file + "'"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        // Matters above all for compact, which is given no second file here and so would replace
        // the one it was given.
        EXPECT_EQ(readBytes(file), before) << "the damaged file was changed";
    }

    // A real file cut short: an error naming it, never a signal.
    const fs::path fixture = fs::path(TAMSEL_SHARED_FIXTURES) / "testV2000.mdb";
    if (fs::exists(fixture)) {
        const std::string real = readBytes(fixture);
        const fs::path cut = folder / "cut.mdb";
        // The first 16 pages of a real file, cut at a page border. Pages that the rest refers to
        // beyond that point are no longer there.
        writeText(cut, real.substr(0, 16 * tamsel::jet::format::kPageSize));
        for (const std::string command : {"tables", "schema"}) {
            const ToolRun result = run({kTool, command, cut.string()});
            // Either status is accepted, since it depends on whether the command needs one of the
            // lost pages. The export of Table1 below, in contrast, has to fail.
            ASSERT_TRUE(result.status == 0 || result.status == 1) << command << " ended by a signal";
            if (result.status == 1) {
                EXPECT_NE(result.err.find("'" + cut.string() + "' is damaged"), std::string::npos) << result.err;
            }
        }
        const ToolRun exported = run({kTool, "export", cut.string(), "Table1"});
        EXPECT_EQ(exported.status, 1);
        EXPECT_NE(exported.err.find("'" + cut.string() + "' is damaged"), std::string::npos) << exported.err;
    }
}

// Opening a FIFO for reading normally blocks until something opens it for writing, which nothing
// does here. The tool therefore has to look at the kind of file first.
TEST(TamselMdb, AFifoIsRefusedWithoutWaitingOnIt)
{
    const fs::path fifo = scratch("fifo") / "pipe.mdb";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"tables", fifo.string()}, {"schema", fifo.string()}, {"export", "--mdbtools", fifo.string(), "T"}}) {
        // The timeout program ends a tool that hangs after 20 seconds and then returns 124. A hang
        // thus becomes a failed check with its own message and does not stop the test run.
        std::vector<std::string> command{"timeout", "20", kTool};
        command.insert(command.end(), args.begin(), args.end());
        const ToolRun result = run(command);
        EXPECT_EQ(result.status, 1) << args[0] << (result.status == 124 ? ": it waited on the FIFO" : "");
        EXPECT_NE(result.err.find("'" + fifo.string() + "': it is not a regular file"), std::string::npos) << result.err;
    }
}

TEST(TamselMdb, SqlThatWouldNotChangeTheFileOrWouldReachOthersIsRefused)
{
    const fs::path folder = scratch("refused_sql");
    const fs::path file = madeFile(folder, "base.mdb");
    // The path named by ATTACH and VACUUM INTO. It is never created by the test, so its absence at
    // the end shows that neither statement reached outside the Access file.
    const std::string other = (folder / "other.db").string();
    struct Case {
        std::string sql;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"DROP TABLE main.Base", "DROP TABLE in this form is not carried out on Access files"},
        {"ALTER TABLE Base RENAME TO Other", "ALTER TABLE is not carried out on Access files"},
        {"ATTACH '" + other + "' AS other", "ATTACH, DETACH and VACUUM cannot be used on the Access file"},
        {"VACUUM INTO '" + other + "'", "ATTACH, DETACH and VACUUM cannot be used on the Access file"},
    };
    for (const Case& c : cases) {
        const ToolRun result = run({kTool, "sql", file.string(), c.sql});
        EXPECT_EQ(result.status, 1) << c.sql << ": " << result.out;
        // The message has to start with the tool's name and the reason, and further on it must
        // name the file.
        EXPECT_EQ(result.err.rfind(std::string("tamsel-mdb: ") + c.expected, 0), 0u) << c.sql << ": " << result.err;
        EXPECT_NE(result.err.find("'" + file.string() + "'"), std::string::npos) << c.sql << ": " << result.err;
    }
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(run({kTool, "export", file.string(), "Base"}).out, "id,name\n1,one\n2,two\n");
}

// The reading commands open a file for reading only: a read-only copy in a read-only folder is
// listed, described, exported, queried, checked and copied from, refuses what would change it,
// and stays byte for byte as it was, with nothing made beside it (no lock file, no journal).
TEST(TamselMdb, ReadingCommandsLeaveAReadOnlyFileInAReadOnlyFolderAsItWas)
{
    const std::string access = fixtureCopy("testV2000.mdb");
    if (access.empty())
        GTEST_SKIP() << "The shared Jet 4 fixtures are not there (" TAMSEL_SHARED_FIXTURES ")";
    const fs::path folder = scratch("read_only");
    const fs::path shelf = folder / "shelf";
    fs::create_directories(shelf);
    const fs::path mdb = shelf / "testV2000.mdb";
    fs::copy_file(access, mdb);
    const fs::path db = shelf / "people.db";
    {
        sqlite3* made = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &made), SQLITE_OK);
        // One of the two rows is deleted again, so the reads below expect Ann alone.
        ASSERT_EQ(sqlite3_exec(made,
                               "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);"
                               "INSERT INTO people VALUES (1, 'Ann'), (2, 'Bob'); DELETE FROM people WHERE id = 2;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(made);
    }
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(mdb, readOnly);
    fs::permissions(db, readOnly);
    // The folder comes last, because SQLite had to create files in it until now. The execute bits
    // stay: without them the files inside could not be reached at all.
    fs::permissions(shelf, readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    // One line for each file in the folder: its name, a hash of its content and its time of last
    // writing. A file made beside the others adds a line, and one rewritten with the same content
    // still shows by its time. Sorting makes two snapshots comparable.
    const auto shelved = [&] {
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(shelf))
            entries.push_back(entry.path().filename().string() + " bytes " +
                              std::to_string(std::hash<std::string>()(readBytes(entry.path()))) + " written " +
                              std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count()));
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const std::vector<std::string> before = shelved();
    // Just the two databases, so nothing left over from making them is taken for the normal state.
    ASSERT_EQ(before.size(), 2u);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // what the output starts with
    };
    const std::string m = mdb.string(), s = db.string();
    // The output is compared up to the length of the expected text, so an empty one accepts
    // anything. The copies are written to the outer folder, which is still writable.
    const std::vector<Case> cases = {
        {{"tables", m}, 0, "Table1\nTable2\n"},
        {{"schema", m, "Table1"}, 0, "CREATE TABLE [Table1] ("},
        {{"export", m, "Table1"}, 0, "A,B,C,D,E,F,G,H,I\nabcdefg,hijklmnop,"},
        {{"export", "--mdbtools", m, "Table1"}, 0, "A,B,C,D,E,F,G,H,I\n\"abcdefg\""},
        {{"sql", m, "SELECT count(*) AS n FROM Table1"}, 0, "n\n2\n"},
        {{"check", m}, 0, ""},
        {{"copy", m, "Table1", (folder / "copied.db").string()}, 0, "2 rows copied\n"},
        {{"tables", s}, 0, "people\n"},
        {{"export", s, "people"}, 0, "id,name\n1,Ann\n"},
        {{"sql", s, "SELECT name FROM people"}, 0, "name\nAnn\n"},
        {{"copy", s, "people", (folder / "copied.mdb").string()}, 0, "1 row copied\n"},
        // What would change the file is refused, even where the user could write it.
        {{"sql", s, "VACUUM"}, 1, ""},
        {{"sql", s, "DELETE FROM people"}, 1, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {kTool};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun result = run(args);
        const std::string shown = c.args[0] + " " + c.args[1] + ": " + result.err;
        EXPECT_EQ(result.status, c.status) << shown;
        EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << shown;
        // Compared after each command and not once at the end, so that a failure names the command
        // that caused it.
        EXPECT_EQ(shelved(), before) << shown;
    }
    // Gives the write permission back, without which the next run could not empty the folder. The
    // checks in the loop are EXPECTs, so a failed one does not keep the test from getting here.
    fs::permissions(shelf, fs::perms::owner_all);
}

// A file whose name reads like a server's connection string is that file, for reading, writing
// and as a copy's target.
TEST(TamselMdb, AFileNamedLikeAServersConnectionStringIsThatFile)
{
    const fs::path folder = scratch("server_named");
    // Equals signs, semicolons and spaces are all allowed in a file name here. Taken for a
    // connection string, it would lead to an attempt to reach a server and leave no file of that
    // name.
    const std::string name = "k=v;Provider=PostgreSQL;Host=127.0.0.1;Port=1;Connect Timeout=1";
    const fs::path file = madeFile(folder, name);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(run({kTool, "tables", file.string()}).out, "Base\n");
    const ToolRun written = run({kTool, "sql", "--write", file.string(), "INSERT INTO Base VALUES (3, 'three')"});
    EXPECT_EQ(written.out, "1 row changed\n") << written.err;
    EXPECT_EQ(run({kTool, "export", file.string(), "Base"}).out, "id,name\n1,one\n2,two\n3,three\n");
    const fs::path target = folder / ("a=b;Provider=PostgreSQL;Host=127.0.0.1;Port=1");
    // The target exists already but is empty, so the copy is expected to fail. The complaint that
    // it is not a database file shows that the name was looked up as a file.
    writeText(target, "");
    const ToolRun copied = run({kTool, "copy", file.string(), "Base", target.string()});
    EXPECT_NE(copied.err.find("not a database file"), std::string::npos) << copied.out << copied.err;
}

// Reading an SQLite file in WAL mode leaves nothing beside it (SQLite's -wal and -shm files are
// gone again) and changes nothing in it.
TEST(TamselMdb, ReadingCommandsLeaveNothingBesideAWalModeSqliteFile)
{
    const fs::path folder = scratch("wal_read");
    const fs::path db = folder / "wal.db";
    {
        sqlite3* made = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &made), SQLITE_OK);
        // The WAL setting is stored in the database file, so later connections use it too. Closing
        // the last connection moves the log into the file and removes the extra files, so the
        // bytes read next hold the row.
        ASSERT_EQ(sqlite3_exec(made, "PRAGMA journal_mode = WAL; CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(made);
    }
    const std::string before = readBytes(db);
    const std::vector<std::vector<std::string>> reads = {
        {"tables", db.string()}, {"export", db.string(), "t"}, {"sql", db.string(), "SELECT n FROM t"}};
    for (const auto& args : reads) {
        std::vector<std::string> command = {kTool};
        command.insert(command.end(), args.begin(), args.end());
        const ToolRun result = run(command);
        EXPECT_EQ(result.status, 0) << args[0] << ": " << result.err;
    }
    // VACUUM would rewrite the file, so it must be refused here as well. It runs before the folder
    // and the bytes are checked, and so is covered by both.
    EXPECT_EQ(run({kTool, "sql", db.string(), "VACUUM"}).status, 1);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"wal.db"});
    EXPECT_EQ(readBytes(db), before);
}

} // namespace
