#pragma once
// Page I/O of the Jet writer: the one gate every page write of the engine passes.
//
// A PageFile is a Jet file opened for writing. It holds an exclusive advisory lock on the
// file for its whole life (flock; a second writer, in this process or another, is refused
// with a clear error), reads and writes whole pages, and refuses any page write outside a
// logical write (beginWrite/endWrite, which nest).
//
// Rollback journal. While a logical write changes an existing file, the original image of
// every page it overwrites is kept in "<file>-journal" beside the file (beside the real file
// when the path is a symbolic link). The journal is created with the write's first page and
// flushed, with its folder entry, before the first page that existed changes (pages appended
// meanwhile are reached by nothing); each image is flushed before its page is overwritten; the file is
// flushed and the journal removed when the outermost endWrite returns, which is the moment
// the write is committed. Pages appended to the file need no image: the journal records the
// page count the write started from, and rolling back cuts the file back to it. Whoever opens
// the file next (writer or reader, see rollBackInterruptedWrite) and finds a journal without a
// live writer puts the images back, so a killed process or a power cut leaves the file as
// the last commit left it. Files made by createNew are not journaled: they get their name only
// once complete and flushed, and are thrown away when anything fails before.
//
//   Closed ──open/create──▶ Idle ──beginWrite──▶ Writing ──endWrite (outermost)──▶ Idle
//                            ▲                    │   (file flushed, journal removed)
//                            │                    │
//                            └── abandonWrite ────┤   (images put back, file cut back)
//                                                 │
//                          any I/O error ─────────┴──▶ Failed (refuses everything)
//
// On entering Failed the page file puts the journal's images back at once, so that a failure
// such as a full disk leaves neither a half-written change nor pages nothing reaches; when
// that fails too, the journal stays for the next open to finish.

#include "platform/jet/Format.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tamsel::jet::writer {

using Page = std::array<std::uint8_t, format::kPageSize>;

class PageFile {
public:
    enum class State { Idle, Writing, Failed };

    // Opens an existing file for writing; PlatformError when it cannot be opened or locked.
    // Rolls back a write a killed writer left, and removes stale temporary copies
    // this engine left beside the file.
    static PageFile openExisting(const std::string& path);
    // As openExisting, for a writer taking back a file it let go between two transactions:
    // the temporary copies beside the file were looked at when it was first opened.
    static PageFile reopenExisting(const std::string& path);
    // Creates a new file (which must not exist) with the given permissions, and locks it.
    static PageFile createNew(const std::string& path, mode_t mode = 0644);

    PageFile(PageFile&& other) noexcept;
    PageFile& operator=(PageFile&& other) noexcept;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    ~PageFile();

    const std::string& path() const { return path_; }
    State state() const { return state_; }
    std::uint32_t pageCount() const { return pageCount_; }

    void readPage(std::uint32_t number, Page& page) const;
    // Whether page `number` may hold other bytes than when the file was opened: written since,
    // put back by a rollback, or not in the file then.
    bool changedSinceOpen(std::uint32_t number) const;
    // Writes a page at number (at most pageCount(): the next page extends the file).
    void writePage(std::uint32_t number, const Page& page);
    // The number the next appended page gets.
    std::uint32_t appendPageNumber() const { return pageCount_; }

    void beginWrite();
    // The outermost one commits: everything written reaches the disk, then the journal goes.
    void endWrite();
    // Ends the outermost logical write leaving the file as it was when it began.
    void abandonWrite();
    // Cuts pages appended in the running write off again: the file keeps pageCount pages (at
    // least as many as it had when the write began).
    void cutBack(std::uint32_t pageCount);
    // Saves the original images of these pages in the journal with one flush, ahead of
    // changing them (writePage saves any page not saved yet itself, one flush each).
    void preserve(const std::vector<std::uint32_t>& pages);
    // Flushes everything written so far to the disk (fsync).
    void sync();

private:
    PageFile(std::string path, int fd, std::uint32_t pageCount, bool journaled);
    static PageFile openForWriting(const std::string& path, bool tidyBeside);
    void requireUsable(const char* what) const;
    void requireWriting(std::uint32_t number) const;
    [[noreturn]] void fail(const std::string& what);
    void startJournal();
    void finishJournal();
    void close() noexcept;

    std::string path_;
    std::string journalPath_;
    int fd_ = -1;
    int journalFd_ = -1;
    std::uint32_t pageCount_ = 0;
    std::uint32_t pagesAtBegin_ = 0;
    std::vector<bool> saved_;            // pages below pagesAtBegin_ whose image is in the journal
    bool journaled_ = false;
    bool journalFolderSynced_ = false;   // the journal's folder entry is on the disk
    int writeDepth_ = 0;
    State state_ = State::Idle;
    std::vector<bool> writtenSinceOpen_;  // by page, of the pages the file had when opened
    bool restoredSinceOpen_ = false;     // a rollback put images back: any page may differ
};

// The journal of the database file at path.
std::string journalPathOf(const std::string& path);

// Rolls back a write that a killed writer left half done (a journal beside the file and no
// writer holding the file's lock); does nothing when there is none, or when a writer is at
// work. PlatformError when it is needed but cannot be done (e.g. no write permission).
void rollBackInterruptedWrite(const std::string& path);

// Holds off writers and compactions of a file while it is read for a copy (the writers'
// exclusive lock, without opening the file for writing).
class ReadLock {
public:
    // what names the job for the error ("compact"); PlatformError when a writer is at work.
    ReadLock(const std::string& path, const std::string& what);
    ~ReadLock();
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    int fd_ = -1;
};

// Makes sure a folder entry created or renamed in path's folder reaches the disk.
void syncParentFolder(const std::string& path);

// A name for a temporary file in the same folder as path (same file system, so that a rename
// onto path is atomic), unique in this process and among processes. Opening the file at path
// for writing removes such files that no running process is writing.
std::string temporaryNameBeside(const std::string& path);

// Removes the temporary copies of this engine beside path (".<name>.tmp-<pid>-…") whose
// process has ended and that nobody holds locked: what a killed compaction or creation left.
void removeStaleTemporaries(const std::string& path);

// What the page file is about to do to the disk, for tests that stop or fail a writer at a
// chosen step: the hook is called before each step with the page concerned (0 when none) and
// returns 0 to go on, or an errno value the step then fails with. Empty: no hook.
enum class DiskStep { WritePage, WriteJournal, SyncFile, SyncJournal, SyncFolder, Truncate, RemoveJournal };
void setDiskStepHook(std::function<int(DiskStep, std::uint32_t page)> hook);

} // namespace tamsel::jet::writer
