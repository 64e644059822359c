#pragma once
// The HTML export target of the provider:
//   SELECT [Name],[Unit Price] AS Unit_Price INTO [HTML Export;Database=/out].report.HTM FROM [Sales]
// writes /out/report.HTM: a complete UTF-8 HTML document with one table whose headings are
// the column names or aliases, one row per record, every text escaped.

#include <optional>
#include <string>

namespace tamsel::data {

class Connection;

struct HtmlExportStatement {
    std::string columns;  // the select list as written
    std::string folder;   // Database=...
    std::string fileName; // report.HTM
    std::string from;     // everything after FROM
};

// nullopt when the text is not an HTML export statement; an error when it is one that is
// malformed (no Database, a file name with a folder in it).
std::optional<HtmlExportStatement> parseHtmlExport(const std::string& sql);

// Writes the file (under a temporary name, then renamed into place); returns the number
// of records written.
long long runHtmlExport(Connection& connection, const HtmlExportStatement& statement);

// Text with & < > " ' written as character references.
std::string escapeHtml(const std::string& text);

} // namespace tamsel::data
