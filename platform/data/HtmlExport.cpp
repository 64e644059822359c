/*
 * Carries out a SELECT whose INTO part names an HTML export, writing the rows as a table in a new
 * HTML file. parseHtmlExport recognises the statement and splits it into columns, folder, file
 * name and source; runHtmlExport puts a plain SELECT together from them, reads the rows and
 * escapes each name and value. The output goes through a buffered writer to a temporary file,
 * which gets its final name only after the last row, so a failed export leaves no half-written
 * file under that name.
 */
#include "platform/data/HtmlExport.h"

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/FileSupport.h"
#include "platform/data/Recordset.h"
#include "platform/data/SqlText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tamsel::data {

namespace {

// Index of a top-level keyword (outside quotes and brackets) at or after from, or npos.
std::size_t findKeyword(const std::string& sql, std::string_view keyword, std::size_t from)
{
    std::size_t i = from;
    while (i < sql.size()) {
        const char c = sql[i];
        // Quoted and bracketed parts are jumped over whole, so the INTO in [Put INTO] is not
        // found. A doubled quote needs no special case: 'it''s' is passed as two quoted parts side
        // by side. An unclosed part ends the search.
        if (c == '[' || c == '\'' || c == '"' || c == '`') {
            const char close = c == '[' ? ']' : c;
            const auto end = sql.find(close, i + 1);
            i = end == std::string::npos ? sql.size() : end + 1;
            continue;
        }
        // A keyword needs an edge on both sides: "a INTO [" and "[a]INTO [" count, while "a.INTO"
        // and "INTOX" do not.
        const bool boundaryBefore = i == 0 || std::isspace(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == ']' || sql[i - 1] == ')';
        if (boundaryBefore && i + keyword.size() <= sql.size() && equalsNoCase(std::string_view(sql).substr(i, keyword.size()), keyword)) {
            const std::size_t after = i + keyword.size();
            if (after == sql.size() || std::isspace(static_cast<unsigned char>(sql[after])) || sql[after] == '[')
                return i;
        }
        ++i;
    }
    return std::string::npos;
}

// Collects text in memory and writes it to a temporary file that becomes the target only in
// commit. An open fd_ means the work is unfinished: if an exception ends the export before commit,
// the destructor closes and removes the temporary file. commit must be the last call, since no
// descriptor is left after it.
class FileWriter {
public:
    explicit FileWriter(const std::string& target) : target_(target)
    {
        // The temporary file lies beside the target, so that the later rename stays within one
        // file system. mkstemp replaces the six X characters in place with the name it chose.
        temporary_ = target + ".XXXXXX";
        fd_ = ::mkstemp(temporary_.data());
        if (fd_ < 0)
            throw PlatformError("Cannot write the HTML file '" + target + "': " + std::strerror(errno) + ".");
    }
    ~FileWriter()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temporary_.c_str());
        }
    }
    void write(const std::string& text)
    {
        buffer_ += text;
        if (buffer_.size() >= 1 << 16)
            flush();
    }
    void commit()
    {
        flush();
        // mkstemp creates the file readable by its owner alone, hence the change of mode. The
        // contents are forced to disk before the file gets its name, so that the name does not
        // come to stand for data still unwritten.
        if (::fchmod(fd_, 0644) != 0 || ::fsync(fd_) != 0 || ::close(fd_) != 0) {
            fd_ = -1;
            ::unlink(temporary_.c_str());
            throw PlatformError("Cannot write the HTML file '" + target_ + "': " + std::strerror(errno) + ".");
        }
        // From here the destructor does nothing, so a failure to publish, such as a name already
        // taken, must remove the temporary file itself.
        fd_ = -1;
        try {
            publishNewFile(temporary_, target_, "the HTML file");
        } catch (...) {
            ::unlink(temporary_.c_str());
            throw;
        }
    }

private:
    void flush()
    {
        // write may take fewer bytes than offered: if 40000 of 65536 go out, the next round starts
        // at 40000. An interrupted call is simply repeated.
        std::size_t done = 0;
        while (done < buffer_.size()) {
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw PlatformError("Cannot write the HTML file '" + target_ + "': " + std::strerror(errno) + ".");
            }
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }
    std::string target_;
    std::string temporary_;
    std::string buffer_;
    int fd_ = -1;
};

} // namespace

// Works on each character of the input once, so an ampersand it has put out is not escaped again.
// Bytes outside the five special characters pass unchanged, which keeps UTF-8 text whole.
std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// An empty result means that the statement is no HTML export and may be handled as something else.
// Once the marker after INTO has been seen, the statement is taken as an export, and each missing
// part is an error.
std::optional<HtmlExportStatement> parseHtmlExport(const std::string& sql)
{
    if (!startsWithWords(sql, {"SELECT"}))
        return std::nullopt;
    const std::size_t into = findKeyword(sql, "INTO", 0);
    if (into == std::string::npos)
        return std::nullopt;
    std::size_t target = into + 4;
    while (target < sql.size() && std::isspace(static_cast<unsigned char>(sql[target])))
        ++target;
    constexpr std::string_view marker = "[HTML Export;";
    if (sql.size() < target + marker.size() || !equalsNoCase(std::string_view(sql).substr(target, marker.size()), marker))
        return std::nullopt;
    const std::size_t close = sql.find(']', target);
    if (close == std::string::npos)
        throw PlatformError("The HTML export statement is not correct: the bracket after \"HTML Export\" is not closed.");
    HtmlExportStatement statement;
    const std::string_view select = skipLeadingSpaceAndComments(sql);
    // select is the tail of sql, so the difference in size is the offset of SELECT, and 6 is the
    // length of that word. With two leading blanks the column list starts at 2 + 6 = 8.
    const std::size_t listStart = sql.size() - select.size() + 6;
    statement.columns = std::string(trim(std::string_view(sql).substr(listStart, into - listStart)));
    const std::string options = sql.substr(target + marker.size(), close - target - marker.size());
    // Options other than Database are passed over, and a repeated Database replaces the earlier
    // one.
    for (const std::string& item : splitTopLevel(options, ';')) {
        const auto equals = item.find('=');
        if (equals != std::string::npos && equalsNoCase(trim(std::string_view(item).substr(0, equals)), "Database"))
            statement.folder = std::string(trim(std::string_view(item).substr(equals + 1)));
    }
    if (statement.folder.empty())
        throw PlatformError("The HTML export statement names no folder (Database=...).");
    if (close + 1 >= sql.size() || sql[close + 1] != '.')
        throw PlatformError("The HTML export statement names no file after the folder (\"].name.HTM\").");
    // The search starts just after the dot, which is no keyword edge, so a file called from.HTM is
    // not mistaken for the FROM part.
    const std::size_t from = findKeyword(sql, "FROM", close + 2);
    if (from == std::string::npos)
        throw PlatformError("The HTML export statement has no FROM part.");
    statement.fileName = std::string(trim(std::string_view(sql).substr(close + 2, from - close - 2)));
    if (statement.fileName.size() >= 2 && statement.fileName.front() == '[' && statement.fileName.back() == ']')
        statement.fileName = statement.fileName.substr(1, statement.fileName.size() - 2);
    // A name with a separator could lead out of the folder, and joining an absolute path to the
    // folder would drop the folder altogether.
    if (statement.fileName.empty() || statement.fileName.find('/') != std::string::npos ||
        statement.fileName.find('\\') != std::string::npos || statement.fileName == "." || statement.fileName == "..")
        throw PlatformError("The HTML export file name '" + statement.fileName +
                            "' is not a plain file name; the folder belongs in Database=.");
    statement.from = std::string(trim(std::string_view(sql).substr(from + 4)));
    if (statement.columns.empty() || statement.from.empty())
        throw PlatformError("The HTML export statement needs columns and a table.");
    return statement;
}

long long runHtmlExport(Connection& connection, const HtmlExportStatement& statement)
{
    std::error_code error;
    // With the error code argument, a folder that cannot be examined gives false instead of a
    // filesystem exception, and so ends in the same message.
    if (!std::filesystem::is_directory(statement.folder, error))
        throw PlatformError("Cannot write the HTML file '" + statement.fileName + "': the folder '" + statement.folder +
                            "' does not exist.");
    const std::string path = (std::filesystem::path(statement.folder) / statement.fileName).string();

    Recordset rows;
    rows.SetLocale(connection.Locale());
    rows.SetCursorLocation(adUseClient);
    // The query is opened before the writer is made, so a statement that fails creates no
    // temporary file.
    rows.Open("SELECT " + statement.columns + " FROM " + statement.from, connection.shared(), adOpenStatic,
              adLockReadOnly);

    std::string title = statement.fileName;
    // Only the last extension goes: "sales.north.HTM" gives "sales.north". A name whose only dot
    // is its first character stays whole.
    if (const auto dot = title.rfind('.'); dot != std::string::npos && dot > 0)
        title.resize(dot);
    FileWriter file(path);
    file.write("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + escapeHtml(title) +
               "</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\">\n<thead>\n<tr>");
    // The same Field objects serve the header and the rows; Value() follows the current record as
    // MoveNext advances. With no rows the file still gets its header and an empty table body.
    Fields& fields = rows.Fields();
    for (int i = 0; i < fields.Count(); ++i)
        file.write("<th>" + escapeHtml(fields.Item(i).Name()) + "</th>");
    file.write("</tr>\n</thead>\n<tbody>\n");
    long long written = 0;
    std::string line;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        line = "<tr>";
        for (int i = 0; i < fields.Count(); ++i)
            line += "<td>" + escapeHtml(fields.Item(i).Value()) + "</td>";
        line += "</tr>\n";
        file.write(line);
        ++written;
    }
    file.write("</tbody>\n</table>\n</body>\n</html>\n");
    // An existing target is noticed only here, after the rows have been written; the count is
    // returned only if publishing succeeds.
    file.commit();
    return written;
}

} // namespace tamsel::data
