/*
 * Splits CSV bytes, from a file or from a string in memory, into records whose text is UTF-8
 * whatever the input encoding. next() drives it: each field is read by readQuoted() or
 * readUnquoted(), which append decoded text to one shared record_, and the fields are cut out of
 * it once the record is complete. All reading goes through available(), which may call refill()
 * and move the buffered bytes, so after it only pos_ and end_ are right and an index saved earlier
 * is stale. Input that cannot be read or decoded ends in a PlatformError.
 */
#include "tools/tamsel-mdb/CsvReader.h"

#include "platform/common/PlatformError.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamsel::tools {

namespace {

// Size of the read buffer for files. It must stay well above the longest look-ahead, the 4 bytes
// of a UTF-8 character, or refill() could find no room to read into.
constexpr std::size_t kBlockSize = std::size_t(1) << 20;

// Bytes a field's text stops at, outside quotes and inside them.
constexpr std::array<bool, 256> stopBytes(char fieldEnd)
{
    std::array<bool, 256> stops{};
    // Bytes from 0x80 up stop the scan because they need decoding or checking; plain ASCII runs
    // are copied in one piece.
    for (int b = 0x80; b < 256; ++b)
        stops[std::size_t(b)] = true;
    stops[0] = true;
    stops['\r'] = true;
    stops['\n'] = true;
    stops[static_cast<unsigned char>(fieldEnd)] = true;
    return stops;
}
// A quote is no stop here, so one in the middle of an unquoted field is kept as ordinary text.
constexpr std::array<bool, 256> kUnquotedStops = stopBytes(',');
constexpr std::array<bool, 256> kQuotedStops = stopBytes('"');

// Windows-1252's characters for 0x80..0x9F; 0 where it has none.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes, so it covers code points up to U+FFFF, enough for both single-byte
// encodings. Windows-1252 byte 0x80 maps to 0x20AC and comes out as E2 82 AC.
void appendUtf8(char32_t code, std::string& out)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

} // namespace

// Case is ignored for ASCII letters. An unknown name returns false and leaves out as it was.
bool csvEncodingFromName(std::string_view name, CsvEncoding& out)
{
    const std::string lower = lowerAscii(name);
    if (lower == "utf-8" || lower == "utf8")
        out = CsvEncoding::Utf8;
    else if (lower == "latin1" || lower == "latin-1" || lower == "iso-8859-1" || lower == "iso8859-1")
        out = CsvEncoding::Latin1;
    else if (lower == "windows-1252" || lower == "cp1252")
        out = CsvEncoding::Windows1252;
    else
        return false;
    return true;
}

CsvReader::CsvReader(const std::string& path, CsvEncoding encoding) : name_(path), encoding_(encoding)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw PlatformError("Cannot read the CSV file '" + path + "': " + std::strerror(errno) + ".");
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd_);
        // The destructor does not run when a constructor throws, so the descriptor is closed by
        // hand here.
        fd_ = -1;
        throw PlatformError("Cannot read the CSV file '" + path + "': it is a folder.");
    }
    // Only a regular file can be read a second time; for a pipe, rewind() returns false.
    seekable_ = S_ISREG(info.st_mode);
    buffer_.resize(kBlockSize);
}

CsvReader::CsvReader(std::string text, std::string name, CsvEncoding encoding)
    : name_(std::move(name)), encoding_(encoding), buffer_(std::move(text))
{
    // The whole text counts as already read: with eof_ set, refill() returns at once and never
    // touches the descriptor or moves the buffer.
    end_ = buffer_.size();
    eof_ = true;
}

CsvReader::~CsvReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string CsvReader::where(std::size_t line) const
{
    return "Line " + std::to_string(line) + " of '" + name_ + "'";
}

// Goes back to the first byte, so that next() returns the first record again. Text in memory keeps
// end_ and eof_, since its buffer still holds everything; a file drops its buffer and reads anew.
// Clearing started_ has the byte-order mark skipped again.
bool CsvReader::rewind()
{
    if (fd_ >= 0) {
        if (!seekable_ || ::lseek(fd_, 0, SEEK_SET) != 0)
            return false;
        end_ = 0;
        eof_ = false;
        consumed_ = 0;
    }
    pos_ = 0;
    lineStart_ = 0;
    line_ = 1;
    started_ = false;
    return true;
}

bool CsvReader::refill()
{
    if (eof_)
        return false;
    // Keep what is not consumed yet at the front.
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        // consumed_ counts the bytes dropped from the front, so consumed_ + pos_ remains the
        // absolute offset in the input across moves.
        consumed_ += pos_;
        pos_ = 0;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got > 0) {
            end_ += std::size_t(got);
            return true;
        }
        if (got == 0) {
            eof_ = true;
            return false;
        }
        if (errno != EINTR)
            throw PlatformError("Cannot read the CSV file '" + name_ + "': " + std::strerror(errno) + ".");
    }
}

// Makes count unread bytes available at pos_, reading as often as needed because one read may
// bring fewer. False means the input ends first; what is left stays unread.
bool CsvReader::available(std::size_t count)
{
    while (end_ - pos_ < count)
        if (!refill())
            return false;
    return true;
}

void CsvReader::startInput()
{
    started_ = true;
    if (encoding_ != CsvEncoding::Utf8 || !available(2))
        return;
    const auto b0 = static_cast<unsigned char>(buffer_[pos_]);
    const auto b1 = static_cast<unsigned char>(buffer_[pos_ + 1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
        throw PlatformError("The CSV file '" + name_ + "' is UTF-16 text (it starts with a UTF-16 byte-order mark); "
                            "save it as UTF-8.");
    if (available(3) && buffer_.compare(pos_, 3, "\xEF\xBB\xBF") == 0) {
        pos_ += 3;
        // Positions in messages count from after the mark.
        lineStart_ = consumed_ + pos_;
    }
}

void CsvReader::refuseByte(const char* why) const
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(buffer_[pos_]));
    // A 1-based count of bytes, not characters. Both sides are absolute offsets, so it holds even
    // when the line began in an earlier block: consumed_ 1048576, pos_ 4 and lineStart_ 1048570
    // give 11.
    const std::uint64_t column = consumed_ + pos_ - lineStart_ + 1;
    throw PlatformError(where(line_) + " " + why + " (byte " + hex + " at position " + std::to_string(column) +
                        " of the line).");
}

void CsvReader::checkRecordSize() const
{
    if (record_.size() > kMaxRecordBytes)
        throw PlatformError(where(recordLine_) + " starts a record longer than " +
                            std::to_string(kMaxRecordBytes >> 20) +
                            " MiB; is a quoted field missing its closing quote?");
}

void CsvReader::takeLineBreak(bool keep)
{
    // At '\r' or '\n'; CRLF is one line break.
    const char first = buffer_[pos_++];
    if (keep)
        record_.push_back(first);
    // The '\n' may lie in the next block, hence available() before the look. A '\r' without it is
    // a line break of its own.
    if (first == '\r' && available(1) && buffer_[pos_] == '\n') {
        ++pos_;
        if (keep)
            record_.push_back('\n');
    }
    ++line_;
    lineStart_ = consumed_ + pos_;
}

// Called at a NUL or a byte from 0x80 up, the only stops the two field readers leave to it; the
// table index below relies on that.
void CsvReader::appendNonAscii()
{
    const auto lead = static_cast<unsigned char>(buffer_[pos_]);
    if (lead == 0)
        refuseByte("holds a NUL byte, which CSV text does not (is the file UTF-16 or not text at all?)");
    if (encoding_ == CsvEncoding::Latin1) {
        appendUtf8(lead, record_);
        ++pos_;
        return;
    }
    if (encoding_ == CsvEncoding::Windows1252) {
        const char32_t code = lead < 0xA0 ? kWindows1252High[lead - 0x80] : lead;
        if (code == 0)
            refuseByte("holds a byte that has no character in Windows-1252");
        appendUtf8(code, record_);
        ++pos_;
        return;
    }
    // UTF-8: the shortest form of a code point up to U+10FFFF that is not a surrogate.
    std::size_t length = 0;
    // Bounds of the second byte, narrowed for four leads. ED A0 80 would be the surrogate U+D800,
    // and the limit 0x9F after ED refuses it.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    static const char kNotUtf8[] =
        "is not valid UTF-8; if the file has another encoding, name it with --encoding (latin1 or windows-1252)";
    if (length == 0 || !available(length))
        refuseByte(kNotUtf8);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(buffer_[pos_ + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            refuseByte(kNotUtf8);
    }
    record_.append(buffer_, pos_, length);
    pos_ += length;
}

CsvReader::FieldEnd CsvReader::readUnquoted()
{
    for (;;) {
        const std::size_t from = pos_;
        while (pos_ < end_ && !kUnquotedStops[static_cast<unsigned char>(buffer_[pos_])])
            ++pos_;
        record_.append(buffer_, from, pos_ - from);
        if (pos_ == end_) {
            // The size is tested where the buffer runs out, not at each byte, which keeps the scan
            // cheap.
            checkRecordSize();
            // The end of the input closes the record too, so a last line without a line break is
            // still returned.
            if (!available(1))
                return FieldEnd::Record;
            continue;
        }
        const char c = buffer_[pos_];
        if (c == ',') {
            ++pos_;
            return FieldEnd::Comma;
        }
        if (c == '\r' || c == '\n') {
            takeLineBreak(false);
            return FieldEnd::Record;
        }
        appendNonAscii();
    }
}

CsvReader::FieldEnd CsvReader::readQuoted()
{
    // line_ moves on with each line break inside the quotes, so the opening line is kept for the
    // message.
    const std::size_t openedOn = line_;
    ++pos_; // the opening quote
    for (;;) {
        const std::size_t from = pos_;
        while (pos_ < end_ && !kQuotedStops[static_cast<unsigned char>(buffer_[pos_])])
            ++pos_;
        record_.append(buffer_, from, pos_ - from);
        if (pos_ == end_) {
            checkRecordSize();
            if (!available(1))
                throw PlatformError(where(openedOn) + " opens a quoted field that is never closed.");
            continue;
        }
        const char c = buffer_[pos_];
        if (c == '\r' || c == '\n') {
            takeLineBreak(true);
            continue;
        }
        if (c != '"') {
            appendNonAscii();
            continue;
        }
        // A quote: doubled it is one quote of the text; alone it closes the field.
        ++pos_;
        if (!available(1))
            return FieldEnd::Record;
        const char after = buffer_[pos_];
        if (after == '"') {
            record_.push_back('"');
            ++pos_;
            continue;
        }
        if (after == ',') {
            ++pos_;
            return FieldEnd::Comma;
        }
        if (after == '\r' || after == '\n') {
            takeLineBreak(false);
            return FieldEnd::Record;
        }
        refuseByte("has text after the closing quote of a quoted field; a quote inside a quoted field is written "
                   "twice (\"\")");
    }
}

// Reads one record, or returns false with no fields at the end of the input. An empty line is a
// record of one empty field, and a comma just before the end is followed by an empty last field.
bool CsvReader::next()
{
    if (!started_)
        startInput();
    fields_.clear();
    if (!available(1))
        return false;
    record_.clear();
    fieldEnds_.clear();
    recordLine_ = line_;
    for (;;) {
        const bool quoted = available(1) && buffer_[pos_] == '"';
        const FieldEnd end = quoted ? readQuoted() : readUnquoted();
        // Ends are kept as offsets because record_ may reallocate while it grows. For `a,"b,c",`
        // record_ is `ab,c` and the ends are 1, 4, 4, which cut into `a`, `b,c` and an empty
        // field.
        fieldEnds_.push_back(record_.size());
        if (fieldEnds_.size() > kMaxFields)
            throw PlatformError(where(recordLine_) + " has more than " + std::to_string(kMaxFields) + " fields.");
        if (end == FieldEnd::Record)
            break;
    }
    std::size_t start = 0;
    for (const std::size_t fieldEnd : fieldEnds_) {
        fields_.emplace_back(record_.data() + start, fieldEnd - start);
        start = fieldEnd;
    }
    return true;
}

} // namespace tamsel::tools
