/*
 * Marks a database as in use by taking a 64-byte entry in the lock file beside it. The constructor
 * opens the file, refuses if another process holds a lock on it, picks an entry, locks its bytes
 * and then writes the computer and user name there. The destructor clears that entry and removes
 * the file if what is left is all zero and unlocked. The descriptor must stay open in between,
 * because closing it drops the locks.
 */
#include "platform/jet/writer/LockFile.h"

#include "platform/common/PlatformError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tamsel::jet::writer {

namespace {

constexpr std::size_t kNameSize = 32;
constexpr std::size_t kEntrySize = 2 * kNameSize;
constexpr const char* kUserName = "Admin";

// F_SETLK does not wait: a range that another process has locked makes this return false at once.
bool lockRange(int fd, short type, off_t start, off_t length)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

// Whether another process holds a lock on any byte of the file.
bool heldElsewhere(int fd)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;   // the whole file, however long
    // The kernel overwrites probe with a conflicting lock, or sets l_type to F_UNLCK if there is
    // none. Locks of this process are not reported.
    return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool allZero(const std::uint8_t* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

std::string lockFilePathOf(const std::string& database)
{
    const std::size_t dot = database.find_last_of('.');
    const std::size_t slash = database.find_last_of('/');
    // A dot counts only after the last slash: "/a.b/name" becomes "/a.b/name.ldb", not "/a.ldb".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return database.substr(0, dot) + ".ldb";
    return database + ".ldb";
}

LockFile::LockFile(const std::string& database) : path_(lockFilePathOf(database))
{
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0)
        throw PlatformError("Cannot open the lock file '" + path_ + "' beside the database: " + std::strerror(errno)
                            + ". Nothing was changed.");
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw PlatformError("The lock file '" + path_ + "' beside the database is not a regular file. Nothing was changed.");
    }
    if (heldElsewhere(fd_)) {
        ::close(fd_);
        fd_ = -1;
        throw PlatformError("The database '" + database + "' is open in another program (it holds the lock file '"
                            + path_ + "'). Nothing was changed.");
    }
    // The first entry no one uses, else a new one at the end.
    std::array<std::uint8_t, kEntrySize> entry{};
    const off_t size = info.st_size;
    // Rounds down to a whole entry: with 150 bytes a new entry goes to 128, over the incomplete
    // tail, unless the one at 0 or 64 is all zero.
    entry_ = (size / off_t(kEntrySize)) * off_t(kEntrySize);
    for (off_t at = 0; at + off_t(kEntrySize) <= size; at += off_t(kEntrySize))
        if (::pread(fd_, entry.data(), entry.size(), at) == ssize_t(entry.size()) && allZero(entry.data(), entry.size())) {
            entry_ = at;
            break;
        }
    entry.fill(0);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        std::strcpy(host, "localhost");
    // A host name of 32 bytes or more fills its field with no zero after it.
    std::memcpy(entry.data(), host, std::min(std::strlen(host), kNameSize));
    std::memcpy(entry.data() + kNameSize, kUserName, std::strlen(kUserName));
    if (!lockRange(fd_, F_WRLCK, off_t(entry_), off_t(kEntrySize))
        || ::pwrite(fd_, entry.data(), entry.size(), off_t(entry_)) != ssize_t(entry.size())) {
        // Taken before close, which may change errno.
        const std::string reason = std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        throw PlatformError("Cannot take an entry in the lock file '" + path_ + "': " + reason + ". Nothing was changed.");
    }
}

LockFile::~LockFile()
{
    if (fd_ < 0)
        return;
    const std::array<std::uint8_t, kEntrySize> cleared{};
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, cleared.data(), cleared.size(), off_t(entry_));
    // The last one out removes the file, unless another program came in meanwhile.
    struct stat info {};
    bool empty = ::fstat(fd_, &info) == 0;
    std::array<std::uint8_t, kEntrySize> other{};
    for (off_t at = 0; empty && at < info.st_size; at += off_t(kEntrySize)) {
        const ssize_t got = ::pread(fd_, other.data(), other.size(), at);
        // A short last entry is judged by the bytes it has.
        empty = got >= 0 && allZero(other.data(), std::size_t(got));
    }
    if (empty && !heldElsewhere(fd_))
        ::unlink(path_.c_str());
    ::close(fd_);   // releases this process's locks on it
}

} // namespace tamsel::jet::writer
