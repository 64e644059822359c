// The .ldb lock file beside a database being written: made with this program's entry while a
// writer has the file, cleared and removed after it, a stale one taken over, and a write refused
// with nothing changed while another process holds it.
#include "../JetFixtures.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/writer/DatabaseWriter.h"
#include "platform/jet/writer/LockFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamsel::jet::writer {
namespace {

using namespace tamsel::jet::testing;

std::string madeFile(const std::string& test)
{
    const auto path = (scratchFolder("lock_file_" + test) / "data.mdb").string();
    std::filesystem::remove(path);
    std::filesystem::remove(lockFilePathOf(path));
    DatabaseWriter::createDatabase(path);
    return path;
}

TEST(LockFile, AWriterHoldsItsEntryAndTheLastOneOutRemovesTheFile)
{
    const std::string path = madeFile("entry");
    const std::string ldb = lockFilePathOf(path);
    EXPECT_EQ(ldb.substr(ldb.size() - 9), "/data.ldb");
    {
        auto writer = DatabaseWriter::open(path);
        const auto bytes = readFile(ldb);
        ASSERT_EQ(bytes.size(), 64u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 32), "Admin");
        EXPECT_NE(bytes[0], 0);   // this computer's name
    }
    EXPECT_FALSE(std::filesystem::exists(ldb));

    // A lock file a crashed program left (an entry, no lock on it) is taken over, its entry kept.
    std::vector<std::uint8_t> stale(64, 0);
    std::memcpy(stale.data(), "OTHERPC", 7);
    std::memcpy(stale.data() + 32, "Admin", 5);
    writeFile(ldb, stale);
    {
        auto writer = DatabaseWriter::open(path);
        EXPECT_EQ(readFile(ldb).size(), 128u);
    }
    const auto left = readFile(ldb);
    ASSERT_EQ(left.size(), 128u);
    EXPECT_TRUE(std::equal(stale.begin(), stale.end(), left.begin()));
    EXPECT_TRUE(std::all_of(left.begin() + 64, left.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(LockFile, AWriteIsRefusedWhileAnotherProgramHoldsTheLockFile)
{
    const std::string path = madeFile("held");
    const std::string ldb = lockFilePathOf(path);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another program with the database open: a lock on its entry of the lock file.
        const int fd = ::open(ldb.c_str(), O_RDWR | O_CREAT, 0644);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 64;
        const char done = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
        [[maybe_unused]] const ssize_t sent = ::write(ready[1], &done, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    const auto before = readFile(path);
    try {
        DatabaseWriter::open(path);
        ADD_FAILURE() << "the file was opened for writing";
    } catch (const PlatformError& error) {
        EXPECT_NE(error.description().find("is open in another program"), std::string::npos) << error.description();
        EXPECT_NE(error.description().find("data.ldb"), std::string::npos) << error.description();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(readFile(path), before);
    // Once that program is gone, the write goes ahead.
    EXPECT_NO_THROW(DatabaseWriter::open(path));
}

} // namespace
} // namespace tamsel::jet::writer
