// tamsel-mdb's progress lines: a long import and a long compaction show theirs on standard
// error when it is a terminal (a pseudo-terminal here), and write nothing there otherwise.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(TAMSEL_BINARY_DIR) + "/tools/tamsel-mdb/tamsel-mdb";

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;  // what reached the terminal or the file standard error went to
};

// Runs the tool with standard output to a pipe and standard error to a pseudo-terminal
// (onTerminal) or to a pipe.
ToolRun runTool(const std::vector<std::string>& args, bool onTerminal)
{
    ToolRun result;
    int errRead = -1;
    int errWrite = -1;
    if (onTerminal) {
        if (::openpty(&errRead, &errWrite, nullptr, nullptr, nullptr) != 0)
            return result;
    } else {
        int fds[2];
        if (::pipe(fds) != 0)
            return result;
        errRead = fds[0];
        errWrite = fds[1];
    }
    int out[2];
    if (::pipe(out) != 0)
        return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(errWrite, STDERR_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::close(errRead);
        ::close(errWrite);
        std::vector<char*> argv{const_cast<char*>(kTool.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(kTool.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(errWrite);
    // Both are read as the tool writes, so neither fills up and stops it.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {errRead, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else {  // end of the pipe, or EIO once the terminal's last writer has gone
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class ProgressTest : public ::testing::Test {
protected:
    // A CSV long enough that importing and compacting it (in this sanitizer build) takes well
    // over the quarter second before a progress line shows.
    std::string bigCsv(int rows)
    {
        const std::string path = (dir_ / "big.csv").string();
        std::ofstream csv(path);
        csv << "Id,Name,Amount,Notes\n";
        const std::string notes(150, 'n');
        for (int i = 1; i <= rows; ++i)
            csv << i << ",Customer number " << i << "," << i % 997 << ".25," << notes << "\n";
        return path;
    }

    const tamsel::test::TempFolder scratch_;
    const fs::path dir_ = scratch_.path();
};

TEST_F(ProgressTest, LongImportsAndCompactionsShowProgressOnATerminalOnly)
{
    const std::string csv = bigCsv(8000);
    const std::string db = (dir_ / "Shop.mdb").string();

    const ToolRun import = runTool({"import", db, "Orders", csv}, true);
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(import.out, "8000 rows imported into Orders\n");
    EXPECT_NE(import.err.find("rows..."), std::string::npos) << import.err;
    // The last count stands on its own line, before anything else.
    EXPECT_NE(import.err.find("\rimported 8000 rows\r\n"), std::string::npos) << import.err;

    const std::string copy = (dir_ / "Compacted.mdb").string();
    const ToolRun compact = runTool({"compact", db, copy}, true);
    ASSERT_EQ(compact.status, 0) << compact.err;
    EXPECT_TRUE(compact.out.empty()) << compact.out;
    // While it runs: how far the copy has grown, from the size of the file it copies.
    EXPECT_NE(compact.err.find("compacting Shop.mdb..."), std::string::npos) << compact.err;
    EXPECT_NE(compact.err.find(" written (of "), std::string::npos) << compact.err;
    EXPECT_NE(compact.err.find("compacted Shop.mdb: "), std::string::npos) << compact.err;
    EXPECT_TRUE(fs::is_regular_file(copy));

    // Into a pipe: the same work, and not a byte on standard error.
    const ToolRun quietImport = runTool({"import", (dir_ / "Quiet.mdb").string(), "Orders", csv}, false);
    EXPECT_EQ(quietImport.status, 0);
    EXPECT_EQ(quietImport.err, "");
    const ToolRun quietCompact = runTool({"compact", db, (dir_ / "Quiet2.mdb").string()}, false);
    EXPECT_EQ(quietCompact.status, 0);
    EXPECT_EQ(quietCompact.err, "");
}

TEST_F(ProgressTest, AFailedImportShowsItsMessageAndNoFinalCount)
{
    // The bad record comes late, after progress has been shown.
    const std::string csv = bigCsv(8000);
    std::ofstream(csv, std::ios::app) << "1,2,3,4,5\n";
    const ToolRun run = runTool({"import", (dir_ / "Shop.mdb").string(), "Orders", csv}, true);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("rows..."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("imported 8000 rows\r\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\r\ntamsel-mdb: "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "Shop.mdb"));
}

} // namespace
