#pragma once
// Reads CSV text (RFC 4180) record by record, from a file in blocks, so that a file of any
// size is read in bounded memory.
//
//  - Fields are separated by commas, records by CRLF, LF or a lone CR.
//  - A field that starts with a quote is quoted: it may hold commas, line breaks and quotes
//    (written twice), and its closing quote must be followed by a comma or the end of the
//    record. A quote anywhere else in a field is an ordinary character (`5" screen`).
//  - The text is UTF-8 (a leading byte-order mark is skipped) unless another encoding is
//    named. Bytes the encoding cannot read are refused with their line, never replaced.
//  - A NUL byte is refused: CSV text holds none, UTF-16 text and binary files do.
//  - A record is at most kMaxRecordBytes long, which bounds memory when a quote is never
//    closed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::tools {

enum class CsvEncoding { Utf8, Latin1, Windows1252 };

// "utf-8", "utf8", "latin1", "latin-1", "iso-8859-1", "windows-1252", "cp1252" (any case);
// false for any other name.
bool csvEncodingFromName(std::string_view name, CsvEncoding& out);

class CsvReader {
public:
    static constexpr std::size_t kMaxRecordBytes = std::size_t(64) << 20;
    static constexpr std::size_t kMaxFields = 4096;

    // Reads the file at path; PlatformError when it cannot be opened.
    CsvReader(const std::string& path, CsvEncoding encoding);
    // Reads text held in memory; name is what messages call it.
    CsvReader(std::string text, std::string name, CsvEncoding encoding);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Reads the next record; false at the end of the input. PlatformError naming the line
    // when the input is not CSV in its encoding. The fields are UTF-8 and stay valid until
    // the next call.
    bool next();
    const std::vector<std::string_view>& fields() const { return fields_; }
    // The line of the input the current record starts on, from 1.
    std::size_t line() const { return recordLine_; }

    // Back to the start of the input; false when it cannot be read again (a pipe).
    bool rewind();

    const std::string& name() const { return name_; }
    // "Line 12 of 'data.csv'", the start of a message about that line.
    std::string where(std::size_t line) const;

private:
    enum class FieldEnd { Comma, Record };

    bool available(std::size_t count);
    bool refill();
    void startInput();
    FieldEnd readUnquoted();
    FieldEnd readQuoted();
    void appendNonAscii();
    void takeLineBreak(bool keep);
    void checkRecordSize() const;
    [[noreturn]] void refuseByte(const char* why) const;

    std::string name_;
    CsvEncoding encoding_;
    int fd_ = -1;
    bool seekable_ = true;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::uint64_t consumed_ = 0;   // bytes of the input before buffer_[0]
    std::uint64_t lineStart_ = 0;  // offset in the input of the current line
    std::size_t line_ = 1;
    std::size_t recordLine_ = 0;
    bool started_ = false;

    std::string record_;
    std::vector<std::size_t> fieldEnds_;
    std::vector<std::string_view> fields_;
};

} // namespace tamsel::tools
