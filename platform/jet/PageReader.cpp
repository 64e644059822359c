#include "platform/jet/PageReader.h"

#include "platform/common/PlatformError.h"
#include "platform/jet/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamsel::jet {

namespace {

// Pages read with pread, a run of pages at a time, into memory of our own reserved for the
// whole file and kept while the image lives (so the pointers the reader holds stay good). A
// file that becomes shorter while it is read gives a clear error where a mapping of the file
// would end the process with SIGBUS.
class FileReadImage final : public FileImage {
public:
    FileReadImage(int fd, std::string path, std::size_t size)
        : fd_(fd), path_(std::move(path)), size_(size), pages_(size / format::kPageSize),
          loaded_(std::make_unique<std::atomic<bool>[]>((pages_ + kPagesPerRun - 1) / kPagesPerRun))
    {
        if (pages_ == 0)
            return;
        // Reserved, not committed: only the runs read take memory. Large pages make the first
        // touch of a large file cheaper where the system offers them.
        void* memory = ::mmap(nullptr, pages_ * format::kPageSize, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) {
            const int error = errno;
            ::close(fd_);
            throw PlatformError("Cannot read the database file '" + path_ + "': " + std::strerror(error) + ".");
        }
        ::madvise(memory, pages_ * format::kPageSize, MADV_HUGEPAGE);
        memory_ = static_cast<std::uint8_t*>(memory);
    }
    ~FileReadImage() override
    {
        if (memory_)
            ::munmap(memory_, pages_ * format::kPageSize);
        ::close(fd_);
    }
    FileReadImage(const FileReadImage&) = delete;
    FileReadImage& operator=(const FileReadImage&) = delete;

    std::size_t size() const override { return size_; }

    const std::uint8_t* page(std::uint32_t number) const override
    {
        const std::size_t run = number / kPagesPerRun;
        if (!loaded_[run].load(std::memory_order_acquire))
            readRun(run);
        return memory_ + std::size_t(number) * format::kPageSize;
    }

    std::size_t readStart(std::uint8_t* out, std::size_t length) const override
    {
        return readAt(out, std::min(length, size_), 0);
    }

    bool rereadPages(const std::vector<std::uint32_t>& numbers) override
    {
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd_, &opened) != 0 || ::stat(path_.c_str(), &named) != 0 || opened.st_dev != named.st_dev
            || opened.st_ino != named.st_ino || std::size_t(opened.st_size) != size_)
            return false;
        std::lock_guard lock(mutex_);
        for (const std::uint32_t number : numbers) {
            if (number >= pages_)
                return false;
            // A page of a run not read yet is read with its run when it is first wanted.
            if (!loaded_[number / kPagesPerRun].load(std::memory_order_relaxed))
                continue;
            const std::size_t offset = std::size_t(number) * format::kPageSize;
            if (readAt(memory_ + offset, format::kPageSize, offset) != format::kPageSize)
                return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kPagesPerRun = 32;

    // Reads up to length bytes at offset; fewer only at the end of the file.
    std::size_t readAt(std::uint8_t* out, std::size_t length, std::size_t offset) const
    {
        std::size_t got = 0;
        while (got < length) {
            const ssize_t n = ::pread(fd_, out + got, length - got, off_t(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw PlatformError("Cannot read the database file '" + path_ + "': " + std::strerror(errno) + ".");
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        return got;
    }

    void readRun(std::size_t run) const
    {
        std::lock_guard lock(mutex_);
        if (loaded_[run].load(std::memory_order_relaxed))
            return;
        const std::size_t first = run * kPagesPerRun;
        const std::size_t length = std::min(kPagesPerRun, pages_ - first) * format::kPageSize;
        const std::size_t got = readAt(memory_ + first * format::kPageSize, length, first * format::kPageSize);
        if (got < length) {
            struct stat info {};
            const std::string now = ::fstat(fd_, &info) == 0 ? std::to_string(info.st_size) : std::string("fewer");
            throw PlatformError("Cannot read the database file '" + path_ + "': it became shorter while it was read ("
                                + std::to_string(size_) + " bytes when opened, " + now + " now); page "
                                + std::to_string(first + got / format::kPageSize) + " is no longer there.");
        }
        loaded_[run].store(true, std::memory_order_release);
    }

    const int fd_;
    const std::string path_;
    const std::size_t size_;
    const std::size_t pages_;
    std::uint8_t* memory_ = nullptr;
    std::unique_ptr<std::atomic<bool>[]> loaded_;
    mutable std::mutex mutex_;
};

class MemoryImage final : public FileImage {
public:
    explicit MemoryImage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t size() const override { return bytes_.size(); }
    const std::uint8_t* page(std::uint32_t number) const override
    {
        return bytes_.data() + std::size_t(number) * format::kPageSize;
    }
    std::size_t readStart(std::uint8_t* out, std::size_t length) const override
    {
        const std::size_t count = std::min(length, bytes_.size());
        std::copy_n(bytes_.data(), count, out);
        return count;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

std::string quoted(const std::string& fileName) { return "'" + fileName + "'"; }

} // namespace

void applyRc4(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t length)
{
    std::uint8_t state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = std::uint8_t(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = std::uint8_t(j + state[i] + key[std::size_t(i) % keyLength]);
        std::swap(state[i], state[j]);
    }
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (std::size_t n = 0; n < length; ++n) {
        a = std::uint8_t(a + 1);
        b = std::uint8_t(b + state[a]);
        std::swap(state[a], state[b]);
        data[n] ^= state[std::uint8_t(state[a] + state[b])];
    }
}

std::unique_ptr<FileImage> FileImage::open(const std::string& path)
{
    // Opened without waiting, so that a FIFO is refused below instead of blocking here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw PlatformError("Cannot open the database file " + quoted(path) + ": " + std::strerror(errno) + ".");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw PlatformError("Cannot open the database file " + quoted(path) + ": it is not a regular file.");
    }
    return std::make_unique<FileReadImage>(fd, path, std::size_t(info.st_size));
}

std::unique_ptr<FileImage> FileImage::fromBytes(std::vector<std::uint8_t> bytes)
{
    return std::make_unique<MemoryImage>(std::move(bytes));
}

void Page::expectType(format::PageType type, const char* what) const
{
    if (bytes_[0] != std::uint8_t(type))
        damaged(std::string("it should hold ") + what + " but its kind is " + std::to_string(bytes_[0]));
}

void Page::damaged(const std::string& what) const
{
    throw PlatformError("The database file " + quoted(fileName_ ? *fileName_ : std::string()) + " is damaged: page "
                        + std::to_string(number_) + ": " + what + ".");
}

PageReader::PageReader(std::unique_ptr<FileImage> image, std::string fileName)
    : image_(std::move(image)), fileName_(std::move(fileName))
{
    readHeader();
}

void PageReader::damaged(std::uint32_t page, const std::string& what) const
{
    throw PlatformError("The database file " + quoted(fileName_) + " is damaged: page " + std::to_string(page) + ": "
                        + what + ".");
}

bool PageReader::rereadPages(const std::vector<std::uint32_t>& numbers)
{
    if (std::find(numbers.begin(), numbers.end(), 0u) != numbers.end())
        return false;
    return image_->rereadPages(numbers);
}

Page PageReader::page(std::uint32_t number) const
{
    if (number >= pageCount_)
        throw PlatformError("The database file " + quoted(fileName_) + " is damaged: page " + std::to_string(number)
                            + " is referred to, but the file has only " + std::to_string(pageCount_) + " pages.");
    return Page(image_->page(number), number, &fileName_);
}

Page PageReader::page(std::uint32_t number, format::PageType type, const char* what) const
{
    Page result = page(number);
    result.expectType(type, what);
    return result;
}

void PageReader::readHeader()
{
    namespace def = format::definition;
    const std::size_t size = image_->size();
    std::uint8_t bytes[format::kPageSize] = {};
    if (image_->readStart(bytes, sizeof bytes) < std::min(size, sizeof bytes))
        throw PlatformError("Cannot read the database file " + quoted(fileName_)
                            + ": it became shorter while it was opened.");
    const std::string notAccess = "The file " + quoted(fileName_) + " is not an Access database file";
    if (size < def::kMaskedOffset + def::kMaskedSize)
        throw PlatformError(notAccess + (size == 0 ? " (it is empty)." : " (it is too short)."));
    if (bytes[0] != std::uint8_t(format::PageType::Definition))
        throw PlatformError(notAccess + ".");

    const std::string_view engine(reinterpret_cast<const char*>(bytes + def::kEngineNameOffset), def::kEngineNameSize);
    const std::uint8_t version = bytes[def::kVersionOffset];
    if (engine == def::kAceEngineName || (engine == def::kJetEngineName && version >= def::kVersionAceFirst))
        throw PlatformError("Cannot open " + quoted(fileName_)
                            + ": it is in the ACE format of Access 2007 or later (.accdb); only Jet 4 files "
                              "(Access 2000 to 2003) can be read.");
    if (engine != def::kJetEngineName)
        throw PlatformError(notAccess + ".");
    if (version == def::kVersionJet3)
        throw PlatformError("Cannot open " + quoted(fileName_)
                            + ": it is in the Jet 3 format of Access 97; only Jet 4 files (Access 2000 to 2003) "
                              "can be read.");
    if (version != def::kVersionJet4)
        throw PlatformError("Cannot open " + quoted(fileName_) + ": its format version "
                            + std::to_string(version) + " is unknown.");

    if (size < format::kPageSize || size % format::kPageSize != 0)
        throw PlatformError("The database file " + quoted(fileName_) + " is damaged: it ends in the middle of page "
                            + std::to_string(size / format::kPageSize) + " (it may have been truncated).");
    pageCount_ = std::uint32_t(std::min<std::size_t>(size / format::kPageSize, format::kMaxPageNumber + 1));

    std::uint8_t block[def::kMaskedSize];
    std::memcpy(block, bytes + def::kMaskedOffset, def::kMaskedSize);
    applyRc4(def::kHeaderMaskKey, sizeof def::kHeaderMaskKey, block, def::kMaskedSize);
    auto at = [&](std::size_t offset) { return block + (offset - def::kMaskedOffset); };

    header_.version = version;
    header_.codePage = readU16(at(def::kCodePageOffset));
    header_.databaseKey = readU32(at(def::kDatabaseKeyOffset));
    header_.sortOrder = readU32(at(def::kSortOrderOffset));
    header_.creationDate = readDouble(at(def::kCreationDateOffset));
    if (header_.databaseKey != 0)
        throw PlatformError("Cannot open " + quoted(fileName_)
                            + ": the database is encoded (encrypted); encoded files cannot be read. Decode it "
                              "in Access first.");

    // The password is masked once more with the creation date's whole days.
    std::uint8_t mask[4] = {0, 0, 0, 0};
    const double date = header_.creationDate;
    if (std::isfinite(date) && date > -2147483648.0 && date < 2147483648.0) {
        const std::uint32_t days = std::uint32_t(std::int32_t(date));
        for (int i = 0; i < 4; ++i)
            mask[i] = std::uint8_t(days >> (8 * i));
    }
    const std::uint8_t* password = at(def::kPasswordOffset);
    for (std::size_t i = 0; i + 1 < def::kPasswordSize; i += 2) {
        const char16_t unit = char16_t((password[i] ^ mask[i % 4]) | ((password[i + 1] ^ mask[(i + 1) % 4]) << 8));
        if (unit == 0)
            break;
        header_.password.push_back(unit);
    }
}

} // namespace tamsel::jet
