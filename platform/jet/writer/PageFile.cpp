#include "platform/jet/writer/PageFile.h"

#include "platform/common/PlatformError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamsel::jet::writer {
namespace {

std::string systemReason() { return std::strerror(errno); }

int lockOrClose(int fd, const std::string& path)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    const bool busy = errno == EWOULDBLOCK;
    const std::string reason = systemReason();
    ::close(fd);
    if (busy)
        throw PlatformError("The database file '" + path +
                            "' is being written by another program; try again when it has finished.");
    throw PlatformError("Cannot lock the database file '" + path + "': " + reason + ".");
}

} // namespace

PageFile PageFile::openExisting(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw PlatformError("Cannot open the database file '" + path + "' for writing: " + systemReason() + ".");
    lockOrClose(fd, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const std::string reason = systemReason();
        ::close(fd);
        throw PlatformError("Cannot read the size of the database file '" + path + "': " + reason + ".");
    }
    if (info.st_size <= 0 || info.st_size % static_cast<off_t>(format::kPageSize) != 0) {
        ::close(fd);
        throw PlatformError("The database file '" + path + "' is not a whole number of Jet 4 pages.");
    }
    return PageFile(path, fd, static_cast<std::uint32_t>(info.st_size / static_cast<off_t>(format::kPageSize)));
}

PageFile PageFile::createNew(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            throw PlatformError("Cannot create the database file '" + path + "': a file of that name exists.");
        throw PlatformError("Cannot create the database file '" + path + "': " + systemReason() + ".");
    }
    lockOrClose(fd, path);
    return PageFile(path, fd, 0);
}

PageFile::PageFile(std::string path, int fd, std::uint32_t pageCount)
    : path_(std::move(path)), fd_(fd), pageCount_(pageCount)
{
}

PageFile::PageFile(PageFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), pageCount_(other.pageCount_),
      writeDepth_(other.writeDepth_), state_(other.state_)
{
    other.fd_ = -1;
}

PageFile& PageFile::operator=(PageFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        pageCount_ = other.pageCount_;
        writeDepth_ = other.writeDepth_;
        state_ = other.state_;
        other.fd_ = -1;
    }
    return *this;
}

PageFile::~PageFile()
{
    if (fd_ >= 0)
        ::close(fd_); // also releases the lock
}

void PageFile::requireUsable(const char* what) const
{
    if (fd_ < 0)
        throw PlatformError(std::string("Cannot ") + what + ": the database file is closed.");
    if (state_ == State::Failed)
        throw PlatformError(std::string("Cannot ") + what + " '" + path_ +
                            "': an earlier write to it failed; close and reopen it.");
}

void PageFile::fail(const std::string& what)
{
    state_ = State::Failed;
    throw PlatformError(what);
}

void PageFile::readPage(std::uint32_t number, Page& page) const
{
    requireUsable("read the database file");
    if (number >= pageCount_)
        throw PlatformError("The database file '" + path_ + "' has no page " + std::to_string(number) + ".");
    std::size_t done = 0;
    const off_t base = static_cast<off_t>(number) * static_cast<off_t>(format::kPageSize);
    while (done < page.size()) {
        const ssize_t got = ::pread(fd_, page.data() + done, page.size() - done, base + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw PlatformError("Cannot read page " + std::to_string(number) + " of '" + path_ + "'.");
        done += static_cast<std::size_t>(got);
    }
}

void PageFile::writePage(std::uint32_t number, const Page& page)
{
    requireUsable("write the database file");
    // A page write outside a logical write is a programming error of the engine.
    if (state_ != State::Writing)
        throw PlatformError("Internal error: page " + std::to_string(number) + " of '" + path_ +
                            "' written outside a logical write.");
    if (number > pageCount_)
        throw PlatformError("Internal error: page " + std::to_string(number) + " of '" + path_ +
                            "' written past the end of the file.");
    if (number > format::kMaxPageNumber)
        fail("The database file '" + path_ + "' has reached the largest size the Jet 4 format allows.");
    std::size_t done = 0;
    const off_t base = static_cast<off_t>(number) * static_cast<off_t>(format::kPageSize);
    while (done < page.size()) {
        const ssize_t put = ::pwrite(fd_, page.data() + done, page.size() - done, base + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            fail("Cannot write page " + std::to_string(number) + " of '" + path_ + "': " + systemReason() + ".");
        done += static_cast<std::size_t>(put);
    }
    if (number == pageCount_)
        ++pageCount_;
}

void PageFile::truncate(std::uint32_t count)
{
    requireUsable("shorten the database file");
    if (count >= pageCount_)
        return;
    if (::ftruncate(fd_, static_cast<off_t>(count) * static_cast<off_t>(format::kPageSize)) != 0)
        fail("Cannot shorten the database file '" + path_ + "': " + systemReason() + ".");
    pageCount_ = count;
}

void PageFile::beginWrite()
{
    requireUsable("write the database file");
    ++writeDepth_;
    state_ = State::Writing;
}

void PageFile::endWrite()
{
    if (writeDepth_ == 0 || state_ == State::Failed)
        return;
    if (--writeDepth_ == 0)
        state_ = State::Idle;
}

void PageFile::sync()
{
    requireUsable("flush the database file");
    if (::fdatasync(fd_) != 0)
        fail("Cannot flush the database file '" + path_ + "' to disk: " + systemReason() + ".");
}

void syncParentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // best effort: some file systems do not let a folder be opened
    ::fsync(fd);
    ::close(fd);
}

} // namespace tamsel::jet::writer
