/*
 * Reads and writes a database file page by page, with a journal that makes a group of page writes
 * take effect whole or not at all. After beginWrite, the original image of a page that already
 * existed is flushed to the journal before the page is overwritten. endWrite flushes the file and
 * then removes the journal, which is the commit. abandonWrite, a failed step or the next open
 * instead copies the images back and cuts the file to its former size. An exclusive flock on the
 * database, held as long as a PageFile or ReadLock is open, keeps cooperating processes apart.
 */
#include "platform/jet/writer/PageFile.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/writer/Encoding.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamsel::jet::writer {
namespace {

// ---- journal layout ---------------------------------------------------------------------------
// Header: magic (8), page size (4), page count when the write began (4), reserved (8),
// checksum of the bytes before it (8). Each record: page number (4), reserved (4), checksum of
// number and image (8), the page's original image. A record whose checksum does not match was
// cut short by a crash before its page was touched, and ends the journal.
constexpr char kJournalMagic[8] = {'T', 'a', 'm', 's', 'e', 'l', 'J', '1'};
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kRecordHeaderSize = 16;
// Records follow the header without gaps, so record n, counted from 0, starts at kHeaderSize + n *
// kRecordSize.
constexpr std::size_t kRecordSize = kRecordHeaderSize + format::kPageSize;
constexpr char kJournalSuffix[] = "-journal";
constexpr char kTemporaryMark[] = ".tmp-";

std::string systemReason() { return std::strerror(errno); }

// One hook for the whole process, created on first use. Disk steps ask it through allowed() before
// they act, so a test can make a chosen step fail.
std::function<int(DiskStep, std::uint32_t)>& diskStepHook()
{
    static std::function<int(DiskStep, std::uint32_t)> hook;
    return hook;
}

// False, with errno set, when the test hook fails the step.
bool allowed(DiskStep step, std::uint32_t page)
{
    const auto& hook = diskStepHook();
    if (!hook)
        return true;
    if (const int error = hook(step, page); error != 0) {
        errno = error;
        return false;
    }
    return true;
}

// Passing an earlier result as hash continues the sum over a second buffer. The journal uses this
// to cover a page number and its image while skipping the bytes between them.
std::uint64_t checksum(const std::uint8_t* data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325ull)
{
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 0x100000001b3ull;
    return hash;
}

// The low half is stored first, at p, and the high half at p + 4.
std::uint64_t getU64(const std::uint8_t* p) { return std::uint64_t(getU32(p)) | (std::uint64_t(getU32(p + 4)) << 32); }

// Writes all size bytes or returns false with errno set. The hook is asked once per call, not once
// per pwrite, and a failure part way can leave some of the bytes written.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size, off_t at, DiskStep step, std::uint32_t page)
{
    if (!allowed(step, page))
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        // Without this a write that makes no progress would loop forever, and errno would hold no
        // reason for the caller's message.
        if (put == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// The number of bytes read (short at the end of the file); -1 on error.
ssize_t readAll(int fd, std::uint8_t* data, std::size_t size, off_t at)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size - done, at + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// fdatasync also flushes a changed file size, so appended pages can be read back after a crash.
bool syncData(int fd, DiskStep step) { return allowed(step, 0) && ::fdatasync(fd) == 0; }

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Flushes the folder that holds path, not path itself, so that a file created, renamed or removed
// there stays so after a power failure.
bool syncFolder(const std::string& path)
{
    if (!allowed(DiskStep::SyncFolder, 0))
        return false;
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // some file systems do not let a folder be opened; nothing more can be done
    // EINVAL means that the file system cannot sync a folder, which is accepted like a folder that
    // cannot be opened.
    const bool done = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return done;
}

// The file itself when path is a symbolic link (its journal and temporary copies live beside
// the real file, where every path to it finds them).
std::string realPathOf(const std::string& path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

// Compares device and inode, since a name can come to stand for another file while the descriptor
// keeps the old one.
bool sameFile(int fd, const std::string& path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Opens path and takes the writers' lock, making sure the lock is on the file the path names
// now (a compaction may have renamed a new file over it while this process waited).
int openLocked(const std::string& path, int flags, const std::string& busyMessage, const std::string& openFailure)
{
    for (int attempt = 0;; ++attempt) {
        // O_NONBLOCK keeps the open from hanging on a named pipe, which the check for a regular
        // file then turns away.
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            throw PlatformError(openFailure + systemReason() + ".");
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            throw PlatformError("'" + path + "' is not a regular file.");
        }
        // The lock belongs to the open file and goes when its descriptor is closed. LOCK_NB
        // reports a busy file at once instead of waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            const std::string reason = systemReason();
            ::close(fd);
            if (busy)
                throw PlatformError(busyMessage);
            throw PlatformError("Cannot lock the database file '" + path + "': " + reason + ".");
        }
        if (sameFile(fd, path) || attempt == 3)
            return fd;
        ::close(fd);
    }
}

// After Failed, errno still tells the reason, and callers read it before they make another system
// call.
enum class Restore { Done, NothingChanged, Failed };

// Puts the images of the journal back into the file and cuts the file back to the size the
// write began with. NothingChanged: the journal's header never reached the disk, so no page
// of the file was touched.
Restore restoreFromJournal(int fileFd, int journalFd)
{
    std::uint8_t header[kHeaderSize];
    // The header counts only if it is complete and its magic, page size and checksum all match.
    // Its checksum covers bytes 0 to 23 and is stored at 24.
    if (readAll(journalFd, header, kHeaderSize, 0) != static_cast<ssize_t>(kHeaderSize) ||
        std::memcmp(header, kJournalMagic, sizeof kJournalMagic) != 0 || getU32(header + 8) != format::kPageSize ||
        getU64(header + 24) != checksum(header, 24))
        return Restore::NothingChanged;
    // The size to return to. Pages from this number on were appended by the write and have no
    // image in the journal.
    const std::uint32_t pagesAtBegin = getU32(header + 12);
    std::vector<std::uint8_t> record(kRecordSize);
    // Restoring only copies images and sets a size, and the journal itself is not altered. If it
    // is interrupted, running it again from the start gives the same result.
    for (off_t at = kHeaderSize;; at += static_cast<off_t>(kRecordSize)) {
        const ssize_t got = readAll(journalFd, record.data(), kRecordSize, at);
        if (got < 0)
            return Restore::Failed;
        if (got != static_cast<ssize_t>(kRecordSize))
            break;
        const std::uint32_t page = getU32(record.data());
        // Sums the 4 bytes of the number and then the image, leaving out the reserved bytes and
        // the stored checksum.
        std::uint64_t sum = checksum(record.data(), 4);
        sum = checksum(record.data() + kRecordHeaderSize, format::kPageSize, sum);
        if (sum != getU64(record.data() + 8) || page >= pagesAtBegin)
            break;
        if (!writeAll(fileFd, record.data() + kRecordHeaderSize, format::kPageSize,
                      static_cast<off_t>(page) * static_cast<off_t>(format::kPageSize), DiskStep::WritePage, page))
            return Restore::Failed;
    }
    // Cuts off what the write appended: if it began with 10 pages and reached 14, pages 10 to 13
    // go.
    if (!allowed(DiskStep::Truncate, pagesAtBegin) ||
        ::ftruncate(fileFd, static_cast<off_t>(pagesAtBegin) * static_cast<off_t>(format::kPageSize)) != 0)
        return Restore::Failed;
    // The restored pages must be on the disk before a caller removes the journal, or a power
    // failure could lose both.
    return syncData(fileFd, DiskStep::SyncFile) ? Restore::Done : Restore::Failed;
}

// With the file's lock held: undoes what a journal beside it records, then removes it.
void recoverLocked(int fileFd, const std::string& path)
{
    // The lock is what shows that the journal is a leftover: a live writer would hold the lock
    // itself.
    const std::string journal = journalPathOf(path);
    const int journalFd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (journalFd < 0) {
        if (errno == ENOENT)
            return;
        throw PlatformError("Cannot read '" + journal + "', which holds an interrupted change of '" + path +
                            "': " + systemReason() + ".");
    }
    const Restore restored = restoreFromJournal(fileFd, journalFd);
    const std::string reason = systemReason();
    ::close(journalFd);
    if (restored == Restore::Failed)
        throw PlatformError("Cannot undo the interrupted change of '" + path + "' recorded in '" + journal +
                            "': " + reason + ".");
    // Reached for NothingChanged as well: a journal without a valid header has nothing to undo and
    // is just removed. The folder is flushed so that the journal cannot come back after a crash
    // and undo later changes.
    if (!allowed(DiskStep::RemoveJournal, 0) || ::unlink(journal.c_str()) != 0 || !syncFolder(journal))
        throw PlatformError("Cannot remove '" + journal + "' after undoing the interrupted change it recorded: " +
                            systemReason() + ".");
}

} // namespace

// Removes temporary copies left beside path by processes that no longer run. It works from names
// made by temporaryNameBeside, and a file it cannot open, lock or remove is passed over without an
// error.
void removeStaleTemporaries(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = folderOf(path);
    // For "/d/name.mdb" the prefix is ".name.mdb.tmp-", and the process id must follow it
    // directly.
    const std::string prefix = "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + kTemporaryMark;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        // Skips names without a positive number followed by '-', and the copies this process may
        // still be using.
        if (end == name.c_str() + prefix.size() || *end != '-' || pid <= 0 || pid == ::getpid())
            continue;
        // Signal 0 sends nothing and only tests whether the process exists. Only ESRCH proves that
        // it is gone; a permission error means it is running under another user.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        stale.push_back(folder + "/" + name);
    }
    ::closedir(listing);
    for (const std::string& file : stale) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        // A process id can be out of date or reused, so the file must also be unlocked, and the
        // name must still lead to the file that was locked.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            sameFile(fd, file))
            ::unlink(file.c_str());
        ::close(fd);
    }
}

namespace {

std::string busyMessage(const std::string& path)
{
    return "The database file '" + path + "' is being written by another program; try again when it has finished.";
}

} // namespace

// Resolving links first gives every path to a database the same journal: if "a.mdb" links to
// "/data/b.mdb", both use "/data/b.mdb-journal".
std::string journalPathOf(const std::string& path) { return realPathOf(path) + kJournalSuffix; }

// Lets a reader see the file as it was before a write that never finished. Without a journal it
// returns before opening the file, so write permission is needed only when there is something to
// undo.
void rollBackInterruptedWrite(const std::string& path)
{
    if (::access(journalPathOf(path).c_str(), F_OK) != 0)
        return;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw PlatformError("The database file '" + path + "' holds a change that was interrupted (recorded in '" +
                            journalPathOf(path) + "'); undoing it before the file is read needs permission to write it: " +
                            systemReason() + ".");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd); // not a database file: opening it reports that
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A writer is at work and its journal is live: the file reads as the phases it wrote so far allow.
        ::close(fd);
        return;
    }
    try {
        // Looks for the journal again under the lock. If its writer finished in the meantime, the
        // journal is gone and nothing is done.
        recoverLocked(fd, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

PageFile PageFile::openExisting(const std::string& path) { return openForWriting(path, true); }

PageFile PageFile::reopenExisting(const std::string& path) { return openForWriting(path, false); }

// Takes the lock, undoes an interrupted write and only then measures the file. On success the
// descriptor and its lock pass to the PageFile; on each failure after the lock they are closed
// here.
PageFile PageFile::openForWriting(const std::string& path, bool tidyBeside)
{
    struct stat info {};
    const int fd = openLocked(path, O_RDWR, busyMessage(path),
                              "Cannot open the database file '" + path + "' for writing: ");
    try {
        recoverLocked(fd, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // The size is read after recovery because recovery can shorten the file, and an interrupted
    // append may have left part of a page at its end.
    if (::fstat(fd, &info) != 0) {
        const std::string reason = systemReason();
        ::close(fd);
        throw PlatformError("Cannot read the size of the database file '" + path + "': " + reason + ".");
    }
    if (info.st_size <= 0 || info.st_size % static_cast<off_t>(format::kPageSize) != 0) {
        ::close(fd);
        throw PlatformError("The database file '" + path + "' is not a whole number of Jet 4 pages.");
    }
    if (tidyBeside)
        removeStaleTemporaries(realPathOf(path));
    return PageFile(path, fd, static_cast<std::uint32_t>(info.st_size / static_cast<off_t>(format::kPageSize)), true);
}

// O_EXCL makes this fail rather than open a file that exists. The new file starts with 0 pages and
// without a journal, so endWrite does not flush it; sync does.
PageFile PageFile::createNew(const std::string& path, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST)
            throw PlatformError("Cannot create the database file '" + path + "': a file of that name exists.");
        throw PlatformError("Cannot create the database file '" + path + "': " + systemReason() + ".");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const std::string reason = systemReason();
        ::close(fd);
        throw PlatformError("Cannot lock the database file '" + path + "': " + reason + ".");
    }
    return PageFile(path, fd, 0, false);
}

// Takes over fd, whose lock the caller already holds. writtenSinceOpen_ keeps the size the file
// had at open; changedSinceOpen counts pages past it as changed.
PageFile::PageFile(std::string path, int fd, std::uint32_t pageCount, bool journaled)
    : path_(std::move(path)), fd_(fd), pageCount_(pageCount), journaled_(journaled), writtenSinceOpen_(pageCount, false)
{
    if (journaled_)
        journalPath_ = journalPathOf(path_);
}

PageFile::PageFile(PageFile&& other) noexcept
    : path_(std::move(other.path_)), journalPath_(std::move(other.journalPath_)), fd_(other.fd_),
      journalFd_(other.journalFd_), pageCount_(other.pageCount_), pagesAtBegin_(other.pagesAtBegin_),
      saved_(std::move(other.saved_)), journaled_(other.journaled_),
      journalFolderSynced_(other.journalFolderSynced_), writeDepth_(other.writeDepth_),
      state_(other.state_), writtenSinceOpen_(std::move(other.writtenSinceOpen_)),
      restoredSinceOpen_(other.restoredSinceOpen_)
{
    // With both descriptors at -1, the destructor of the moved-from object neither closes them nor
    // tries to undo a write that now belongs to this one.
    other.fd_ = -1;
    other.journalFd_ = -1;
}

PageFile& PageFile::operator=(PageFile&& other) noexcept
{
    if (this != &other) {
        // Undoes a write still open on this object and releases its file before the other's state
        // is taken over.
        close();
        path_ = std::move(other.path_);
        journalPath_ = std::move(other.journalPath_);
        fd_ = other.fd_;
        journalFd_ = other.journalFd_;
        pageCount_ = other.pageCount_;
        pagesAtBegin_ = other.pagesAtBegin_;
        saved_ = std::move(other.saved_);
        journaled_ = other.journaled_;
        journalFolderSynced_ = other.journalFolderSynced_;
        writeDepth_ = other.writeDepth_;
        state_ = other.state_;
        writtenSinceOpen_ = std::move(other.writtenSinceOpen_);
        restoredSinceOpen_ = other.restoredSinceOpen_;
        other.fd_ = -1;
        other.journalFd_ = -1;
    }
    return *this;
}

PageFile::~PageFile() { close(); }

// Can be called more than once, since the descriptors are -1 afterwards. It must not throw, as the
// destructor and the move assignment rely on it.
void PageFile::close() noexcept
{
    // A write still open is not committed: undo it now rather than leave it to the next open.
    if (state_ == State::Writing && fd_ >= 0) {
        try {
            writeDepth_ = 1;
            abandonWrite();
        } catch (...) {
            // The journal stays; the next open of the file undoes the write.
        }
    }
    if (journalFd_ >= 0)
        ::close(journalFd_);
    if (fd_ >= 0)
        ::close(fd_); // also releases the lock
    journalFd_ = -1;
    fd_ = -1;
}

void PageFile::requireUsable(const char* what) const
{
    if (fd_ < 0)
        throw PlatformError(std::string("Cannot ") + what + ": the database file is closed.");
    if (state_ == State::Failed)
        throw PlatformError(std::string("Cannot ") + what + " '" + path_ +
                            "': an earlier write to it failed; close and reopen it.");
}

void PageFile::requireWriting(std::uint32_t number) const
{
    requireUsable("write the database file");
    // A page write outside a logical write is a programming error of the engine.
    if (state_ != State::Writing)
        throw PlatformError("Internal error: page " + std::to_string(number) + " of '" + path_ +
                            "' written outside a logical write.");
}

// Never returns normally, so callers need no return after it. Callers build the message first,
// because the restore below makes system calls that overwrite errno.
void PageFile::fail(const std::string& what)
{
    // Failed stays until the file is reopened, and requireUsable refuses reads and writes from
    // here on. If the restore does not succeed, the journal is left for the next open.
    state_ = State::Failed;
    restoredSinceOpen_ = true;
    // Put the file back as the write found it, so that nothing half written and no page nothing
    // reaches stays behind (a full disk has room for this: it only overwrites and shortens).
    if (journalFd_ >= 0 && restoreFromJournal(fd_, journalFd_) == Restore::Done) {
        ::close(journalFd_);
        journalFd_ = -1;
        if (allowed(DiskStep::RemoveJournal, 0) && ::unlink(journalPath_.c_str()) == 0)
            syncFolder(journalPath_);
    }
    throw PlatformError(what);
}

// Pages appended by the write in progress can be read too, since pageCount_ grows with each one.
void PageFile::readPage(std::uint32_t number, Page& page) const
{
    requireUsable("read the database file");
    if (number >= pageCount_)
        throw PlatformError("The database file '" + path_ + "' has no page " + std::to_string(number) + ".");
    const off_t base = static_cast<off_t>(number) * static_cast<off_t>(format::kPageSize);
    if (readAll(fd_, page.data(), page.size(), base) != static_cast<ssize_t>(page.size()))
        throw PlatformError("Cannot read page " + std::to_string(number) + " of '" + path_ + "'.");
}

// Tells whether a copy of the page taken at open may be out of date. After any undo the answer is
// true for every page, as the images put back are not tracked one by one.
bool PageFile::changedSinceOpen(std::uint32_t number) const
{
    return restoredSinceOpen_ || number >= writtenSinceOpen_.size() || writtenSinceOpen_[number];
}

// Called on the first change of a write, once beginWrite has set pagesAtBegin_. A failure at any
// step ends in fail().
void PageFile::startJournal()
{
    // O_NOFOLLOW refuses a symbolic link at the journal's name, so O_TRUNC cannot empty a file
    // somewhere else.
    const int fd = ::open(journalPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        fail("Cannot create the journal '" + journalPath_ + "' of '" + path_ + "': " + systemReason() + ".");
    journalFd_ = fd;
    // The journal is read by whoever may read and write the database.
    struct stat info {};
    // Copies only the read and write bits; a journal needs no execute permission.
    if (::fstat(fd_, &info) == 0)
        ::fchmod(journalFd_, info.st_mode & 0666);
    std::uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kJournalMagic, sizeof kJournalMagic);
    putU32(header + 8, format::kPageSize);
    putU32(header + 12, pagesAtBegin_);
    putU64(header + 24, checksum(header, 24));
    // The header is flushed with the first images, before any page that existed changes. Pages
    // appended before that are reached by nothing; should the power fail before the header is
    // on the disk, they are all that stays of the write.
    if (!writeAll(journalFd_, header, kHeaderSize, 0, DiskStep::WriteJournal, 0))
        fail("Cannot write the journal '" + journalPath_ + "' of '" + path_ + "': " + systemReason() + ".");
    journalFolderSynced_ = false;
    // One flag for each page that existed at the start: with 10 pages these are 0 to 9, and page
    // 10 needs no image because undoing cuts it off.
    saved_.assign(pagesAtBegin_, false);
}

// Saves the original images of pages about to change. Passing many at once costs one flush of the
// journal, while leaving it to writePage costs one for each page.
void PageFile::preserve(const std::vector<std::uint32_t>& pages)
{
    if (!journaled_)
        return;
    requireWriting(pages.empty() ? 0 : pages.front());
    std::vector<std::uint8_t> records;
    for (const std::uint32_t number : pages) {
        // saved_ has its flags only once the journal is open, so journalFd_ is tested first. With
        // 10 pages at the start, {3, 3, 12} gives one record: the second 3 is already marked and
        // 12 is new.
        if (number >= pagesAtBegin_ || (journalFd_ >= 0 && saved_[number]))
            continue;
        if (journalFd_ < 0)
            startJournal();
        // An offset is kept rather than a pointer, because resize may move the records already
        // gathered.
        const std::size_t at = records.size();
        records.resize(at + kRecordSize);
        std::uint8_t* record = records.data() + at;
        putU32(record, number);
        // The page is as the write found it: a saved page is never overwritten before this.
        if (readAll(fd_, record + kRecordHeaderSize, format::kPageSize,
                    static_cast<off_t>(number) * static_cast<off_t>(format::kPageSize)) !=
            static_cast<ssize_t>(format::kPageSize))
            fail("Cannot read page " + std::to_string(number) + " of '" + path_ + "' for its journal.");
        std::uint64_t sum = checksum(record, 4);
        sum = checksum(record + kRecordHeaderSize, format::kPageSize, sum);
        putU64(record + 8, sum);
        // Marked before the record is on the disk; if writing it fails below, fail() ends the
        // write, so the flag is not relied on.
        saved_[number] = true;
    }
    if (records.empty())
        return;
    struct stat info {};
    // Appends at the journal's current end, then flushes. Both must succeed before a page is
    // overwritten, and the first time the folder is flushed too, or a crash could leave changed
    // pages with no journal to be found.
    if (::fstat(journalFd_, &info) != 0 ||
        !writeAll(journalFd_, records.data(), records.size(), info.st_size, DiskStep::WriteJournal, 0) ||
        !syncData(journalFd_, DiskStep::SyncJournal) || (!journalFolderSynced_ && !syncFolder(journalPath_)))
        fail("Cannot write the journal '" + journalPath_ + "' of '" + path_ + "': " + systemReason() + ".");
    journalFolderSynced_ = true;
}

// Overwrites an existing page, or appends one when number equals pageCount_. A larger number is
// refused, so the file never gets a gap.
void PageFile::writePage(std::uint32_t number, const Page& page)
{
    requireWriting(number);
    if (number > pageCount_)
        throw PlatformError("Internal error: page " + std::to_string(number) + " of '" + path_ +
                            "' written past the end of the file.");
    if (number > format::kMaxPageNumber)
        fail("The database file '" + path_ + "' has reached the largest size the Jet 4 format allows.");
    // Also done for an appended page, so that the old size is recorded before the file grows.
    if (journaled_ && journalFd_ < 0)
        startJournal();
    // Does nothing more for a page the caller already passed to preserve in this write.
    if (journaled_ && number < pagesAtBegin_ && !saved_[number])
        preserve({number});
    // Marked before the write, since a failed write may still have changed part of the page.
    if (number < writtenSinceOpen_.size())
        writtenSinceOpen_[number] = true;
    if (!writeAll(fd_, page.data(), page.size(), static_cast<off_t>(number) * static_cast<off_t>(format::kPageSize),
                  DiskStep::WritePage, number))
        fail("Cannot write page " + std::to_string(number) + " of '" + path_ + "': " + systemReason() + ".");
    // The count grows only after the whole page has been written.
    if (number == pageCount_)
        ++pageCount_;
}

void PageFile::beginWrite()
{
    requireUsable("write the database file");
    // Only the outermost call fixes the point to return to. Nested calls join the same write and
    // must each be matched by endWrite.
    if (writeDepth_++ == 0) {
        pagesAtBegin_ = pageCount_;
        saved_.clear();
    }
    state_ = State::Writing;
}

void PageFile::finishJournal()
{
    // Commit: every page of the write on the disk, then the journal gone.
    if (journalFd_ < 0)
        return;
    // The pages must be on the disk before the journal goes. A crash before the removal makes the
    // next open undo the write; after it, the write stands.
    if (!syncData(fd_, DiskStep::SyncFile))
        fail("Cannot flush the database file '" + path_ + "' to disk: " + systemReason() + ".");
    ::close(journalFd_);
    journalFd_ = -1;
    if (!allowed(DiskStep::RemoveJournal, 0) || ::unlink(journalPath_.c_str()) != 0 || !syncFolder(journalPath_)) {
        // The change is on the disk but would be undone by the next open: refuse to go on.
        state_ = State::Failed;
        throw PlatformError("Cannot remove the journal '" + journalPath_ + "' of '" + path_ + "': " + systemReason() +
                            ".");
    }
}

// Only the call that matches the outermost beginWrite commits: after two begins the first end
// lowers the depth to 1 and the second finishes the journal. After a failure, or with no write
// open, it does nothing.
void PageFile::endWrite()
{
    if (writeDepth_ == 0 || state_ == State::Failed)
        return;
    if (writeDepth_ > 1) {
        --writeDepth_;
        return;
    }
    // Throws if the commit fails, and then the state stays Failed and is not set to Idle.
    finishJournal();
    writeDepth_ = 0;
    saved_.clear();
    state_ = State::Idle;
}

// Gives back pages at the end of the file that this write appended.
void PageFile::cutBack(std::uint32_t pageCount)
{
    requireWriting(pageCount);
    // With 10 pages at the start and 14 now, 10 to 14 are allowed. Going lower would drop pages
    // that existed before, which may have no image in the journal.
    if (pageCount < pagesAtBegin_ || pageCount > pageCount_)
        throw PlatformError("Internal error: '" + path_ + "' cut back to " + std::to_string(pageCount) + " pages.");
    if (pageCount == pageCount_)
        return;
    if (!allowed(DiskStep::Truncate, pageCount) ||
        ::ftruncate(fd_, static_cast<off_t>(pageCount) * static_cast<off_t>(format::kPageSize)) != 0)
        fail("Cannot shorten the database file '" + path_ + "': " + systemReason() + ".");
    pageCount_ = pageCount;
}

// Undoes the whole write however deeply it is nested. The endWrite calls of outer levels then find
// depth 0 and return.
void PageFile::abandonWrite()
{
    if (writeDepth_ == 0 || state_ == State::Failed)
        return;
    writeDepth_ = 0;
    restoredSinceOpen_ = true;
    if (journalFd_ >= 0) {
        // NothingChanged counts as a failure here: the journal is open, so startJournal has
        // written its header and it should be readable.
        if (restoreFromJournal(fd_, journalFd_) != Restore::Done)
            fail("Cannot undo the changes to '" + path_ + "': " + systemReason() + ".");
        ::close(journalFd_);
        journalFd_ = -1;
        if (!allowed(DiskStep::RemoveJournal, 0) || ::unlink(journalPath_.c_str()) != 0 || !syncFolder(journalPath_))
            fail("Cannot remove the journal '" + journalPath_ + "' of '" + path_ + "': " + systemReason() + ".");
    } else if (pageCount_ > pagesAtBegin_) {
        // Only pages appended by this write (a journal would exist for any other change).
        if (!allowed(DiskStep::Truncate, pagesAtBegin_) ||
            ::ftruncate(fd_, static_cast<off_t>(pagesAtBegin_) * static_cast<off_t>(format::kPageSize)) != 0)
            fail("Cannot shorten the database file '" + path_ + "': " + systemReason() + ".");
    }
    pageCount_ = pagesAtBegin_;
    saved_.clear();
    state_ = State::Idle;
}

// Flushes the file without ending a write. A failure here goes through fail() too, so a write in
// progress is undone.
void PageFile::sync()
{
    requireUsable("flush the database file");
    if (!syncData(fd_, DiskStep::SyncFile))
        fail("Cannot flush the database file '" + path_ + "' to disk: " + systemReason() + ".");
}

// Holds the file still while it is read. The rollback comes first because it needs the file open
// for writing, while the lock below uses a read-only descriptor. That lock is exclusive, so it
// also keeps out other ReadLocks.
ReadLock::ReadLock(const std::string& path, const std::string& what)
{
    rollBackInterruptedWrite(path);
    fd_ = openLocked(path, O_RDONLY,
                     "Cannot " + what + " '" + path +
                         "': it is being written by another program; try again when it has finished.",
                     "Cannot open the database file '" + path + "': ");
    // A journal now means a writer started and died between the two steps above.
    if (::access(journalPathOf(path).c_str(), F_OK) == 0) {
        ::close(fd_);
        throw PlatformError("Cannot " + what + " '" + path + "': it holds an interrupted change; open it once and try again.");
    }
}

ReadLock::~ReadLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void syncParentFolder(const std::string& path) { syncFolder(path); }

// Makes a hidden name in the same folder, so that the copy can later be renamed over path within
// one file system. For "/d/name.mdb" in process 4711 it begins "/d/.name.mdb.tmp-4711-";
// removeStaleTemporaries depends on this order.
std::string temporaryNameBeside(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter keeps names apart when two calls, even from different threads, read the same
    // clock value.
    return folder + "." + base + kTemporaryMark + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" +
           std::to_string(counter++);
}

// An empty function turns the hook off again.
void setDiskStepHook(std::function<int(DiskStep, std::uint32_t)> hook) { diskStepHook() = std::move(hook); }

} // namespace tamsel::jet::writer
