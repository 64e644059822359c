#pragma once
// Page I/O of the Jet writer: the one gate every page write of the engine passes.
//
// A PageFile is a Jet file opened for writing. It holds an exclusive advisory lock on the
// file for its whole life (flock; a second writer, in this process or another, is refused
// with a clear error), reads and writes whole pages, and refuses any page write outside a
// logical write (beginWrite/endWrite, which nest). A failed write or flush moves it to the
// Failed state, in which it refuses all further work: after an I/O error the writer does not
// know what is on disk, so it stops rather than build on it.
//
//   Closed ──open/create──▶ Idle ──beginWrite──▶ Writing ──endWrite (outermost)──▶ Idle
//                            │                    │
//                            └──────── any I/O error ──────▶ Failed (refuses everything)

#include "platform/jet/Format.h"

#include <array>
#include <cstdint>
#include <string>

namespace tamsel::jet::writer {

using Page = std::array<std::uint8_t, format::kPageSize>;

class PageFile {
public:
    enum class State { Idle, Writing, Failed };

    // Opens an existing file for writing; PlatformError when it cannot be opened or locked.
    static PageFile openExisting(const std::string& path);
    // Creates a new file (which must not exist) and locks it.
    static PageFile createNew(const std::string& path);

    PageFile(PageFile&& other) noexcept;
    PageFile& operator=(PageFile&& other) noexcept;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    ~PageFile();

    const std::string& path() const { return path_; }
    State state() const { return state_; }
    std::uint32_t pageCount() const { return pageCount_; }

    void readPage(std::uint32_t number, Page& page) const;
    // Writes a page at number (at most pageCount(): the next page extends the file).
    void writePage(std::uint32_t number, const Page& page);
    // The number the next appended page gets.
    std::uint32_t appendPageNumber() const { return pageCount_; }

    // Cuts the file back to count pages (pages no committed structure reaches).
    void truncate(std::uint32_t count);

    void beginWrite();
    void endWrite();
    // Flushes everything written so far to the disk (fsync).
    void sync();

private:
    PageFile(std::string path, int fd, std::uint32_t pageCount);
    void requireUsable(const char* what) const;
    [[noreturn]] void fail(const std::string& what);

    std::string path_;
    int fd_ = -1;
    std::uint32_t pageCount_ = 0;
    int writeDepth_ = 0;
    State state_ = State::Idle;
};

// Makes sure a folder entry created or renamed in path's folder reaches the disk.
void syncParentFolder(const std::string& path);

} // namespace tamsel::jet::writer
