#pragma once
// The one gate through which the reader touches the file: page numbers and every offset and
// length inside a page are checked here. Bad bytes become a PlatformError naming the file and
// the page ("damaged"), never an assertion or an out-of-bounds read.

#include "platform/jet/Format.h"
#include "platform/jet/Types.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tamsel::jet {

// The bytes of the file: a file read page by page, or an image held in memory.
class FileImage {
public:
    // Refuses anything but a regular file before reading it (a FIFO would block).
    static std::unique_ptr<FileImage> open(const std::string& path);
    static std::unique_ptr<FileImage> fromBytes(std::vector<std::uint8_t> bytes);
    virtual ~FileImage() = default;
    // The size the file had when it was opened.
    virtual std::size_t size() const = 0;
    // The whole page numbered number (below size() / page size). The bytes stay valid while the
    // image lives; a page that can no longer be read (the file became shorter) is a
    // PlatformError naming the file.
    virtual const std::uint8_t* page(std::uint32_t number) const = 0;
    // Up to length bytes from the start of the file; returns how many there were.
    virtual std::size_t readStart(std::uint8_t* out, std::size_t length) const = 0;
    // Reads these pages again (the caller wrote them, and nobody reads the image meanwhile).
    // False when that cannot be done in place: an image held in memory, or a file that is no
    // longer the same file or has another size now; the image must then be opened afresh.
    virtual bool rereadPages(const std::vector<std::uint32_t>& numbers) { (void)numbers; return false; }
};

// One page, bounds-checked. Reads past the end of the page throw a damaged-page error.
class Page {
public:
    Page(const std::uint8_t* bytes, std::uint32_t number, const std::string* fileName)
        : bytes_(bytes), number_(number), fileName_(fileName) {}

    std::uint32_t number() const { return number_; }
    const std::uint8_t* bytes() const { return bytes_; }
    static constexpr std::size_t size() { return format::kPageSize; }

    std::uint8_t u8(std::size_t offset) const { check(offset, 1); return bytes_[offset]; }
    std::uint16_t u16(std::size_t offset) const
    {
        check(offset, 2);
        return std::uint16_t(bytes_[offset] | (bytes_[offset + 1] << 8));
    }
    std::uint32_t u32(std::size_t offset) const
    {
        check(offset, 4);
        return std::uint32_t(bytes_[offset]) | (std::uint32_t(bytes_[offset + 1]) << 8)
            | (std::uint32_t(bytes_[offset + 2]) << 16) | (std::uint32_t(bytes_[offset + 3]) << 24);
    }
    // A range inside the page; throws when [offset, offset + length) leaves it.
    const std::uint8_t* range(std::size_t offset, std::size_t length) const
    {
        check(offset, length);
        return bytes_ + offset;
    }
    void check(std::size_t offset, std::size_t length) const
    {
        if (offset > format::kPageSize || length > format::kPageSize - offset)
            damaged("a field at offset " + std::to_string(offset) + " runs past the end of the page");
    }
    void expectType(format::PageType type, const char* what) const;
    [[noreturn]] void damaged(const std::string& what) const;

private:
    const std::uint8_t* bytes_;
    std::uint32_t number_;
    const std::string* fileName_;
};

class PageReader {
public:
    // Decodes the definition page; refuses formats and files the reader cannot open.
    PageReader(std::unique_ptr<FileImage> image, std::string fileName);

    const std::string& fileName() const { return fileName_; }
    const Header& header() const { return header_; }
    std::uint32_t pageCount() const { return pageCount_; }
    // The page numbered number; a damaged-file error when the file has no such page.
    Page page(std::uint32_t number) const;
    // A page that must be of the given kind.
    Page page(std::uint32_t number, format::PageType type, const char* what) const;
    [[noreturn]] void damaged(std::uint32_t page, const std::string& what) const;
    // See FileImage::rereadPages; the header page is not read again (false).
    bool rereadPages(const std::vector<std::uint32_t>& numbers);

private:
    void readHeader();

    std::unique_ptr<FileImage> image_;
    std::string fileName_;
    std::uint32_t pageCount_ = 0;
    Header header_;
};

// XORs data with the RC4 key stream of key (the definition page's masked block is coded so).
void applyRc4(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t length);

// Little-endian reads from checked ranges (callers have checked length already).
inline std::uint16_t readU16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t readU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t readU64(const std::uint8_t* p)
{
    return std::uint64_t(readU32(p)) | (std::uint64_t(readU32(p + 4)) << 32);
}
inline double readDouble(const std::uint8_t* p)
{
    std::uint64_t bits = readU64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline float readFloat(const std::uint8_t* p)
{
    std::uint32_t bits = readU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace tamsel::jet
