/*
 * Keeps the help text of the tool's commands in one table and lays it out on whatever stream the
 * caller passes. printToolHelp walks the whole table for its command list, while findCommandHelp
 * picks the single entry that printCommandUsage and printCommandHelp take. The table is constant
 * once built, so entries and the text they view can be held for as long as the program runs.
 * nearestName stands apart: it works only on the names its caller hands it and does not look at
 * the table.
 */
#include "tools/tamsel-mdb/Help.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#ifndef TAMSEL_VERSION_TEXT
// Has to be a string literal, because printVersion joins it to its neighbours by literal
// concatenation; a bare number or a variable would not compile there.
#define TAMSEL_VERSION_TEXT "unknown"
#endif

namespace tamsel::tools {

namespace {

// Streamed as it stands, without printLines, so it carries its own line breaks, including the last
// one.
constexpr std::string_view kDatabaseNote =
    "FILE is an Access (.mdb, Jet 4) file; for tables, schema, export, sql and copy also an SQLite\n"
    "file or a PostgreSQL connection string (\"Provider=PostgreSQL;Host=...;Database=...;\" or\n"
    "\"postgresql://USER@HOST/DATABASE\").\n";

// Prints text with indent before each line that holds something; blank lines stay empty rather
// than gaining trailing spaces. A final line break ends the last line and adds no blank one:
// "a\nb\n" and "a\nb" both print two lines.
void printLines(std::string_view text, std::string_view indent, std::ostream& out)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty())
            out << indent << line;
        out << '\n';
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

} // namespace

const std::vector<CommandHelp>& commandHelps()
{
    // Built on the first call and shared from then on. The order here is the order printToolHelp
    // lists. Forms in a synopsis are separated by a line break with none after the last, or
    // printCommandUsage would print an extra, empty form. A summary starts in lower case and has
    // no full stop, since printCommandHelp adds both.
    static const std::vector<CommandHelp> commands = {
        {"tables", "FILE", "lists the tables, then the saved queries as NAME<tab>KIND query", ""},
        {"schema", "[--dialect access|sqlite|postgres|mysql] FILE [TABLE]",
         "prints the tables (or one table) as CREATE TABLE statements",
         "--dialect NAME   the SQL of that database (default access: Access's own type names, the\n"
         "                 indexes as comments and the saved select queries as views)\n"},
        {"export",
         "[--mdbtools] FILE TABLE\n"
         "[--no-header] [--delimiter C] [--quote minimal|all|none] FILE TABLE [--param NAME=VALUE]...\n"
         "--json FILE TABLE [--param NAME=VALUE]...\n"
         "--insert sqlite|postgres|mysql FILE TABLE [--param NAME=VALUE]...",
         "writes a table or saved query to standard output (CSV unless told otherwise)",
         "--mdbtools       byte for byte as mdb-export writes it\n"
         "--no-header      no line of column names\n"
         "--delimiter C    C between fields (one character, or \"tab\"; default \",\")\n"
         "--quote HOW      minimal: fields holding the delimiter, a quote or a line break (default);\n"
         "                 all: every text field; none: no field\n"
         "--json           one JSON object per row (JSON lines)\n"
         "--insert NAME    one INSERT statement per row, in the SQL of that database\n"
         "--param N=V      a value for the saved query's parameter N\n"
         "Nothing is written when the table or query cannot be read.\n"},
        {"sql", "FILE STATEMENT [--param NAME=VALUE]...\n--write FILE STATEMENT... [--param NAME=VALUE]...",
         "runs a statement (Access SQL, or SQLite's) and prints its rows as CSV",
         "--write          runs INSERT, UPDATE and DELETE statements, all in one transaction, and\n"
         "                 prints the rows each changed; without it no file is ever changed\n"
         "--param N=V      a value for the parameter N ([N] in Access SQL, :N in SQLite's; :N in\n"
         "                 the statements of --write)\n"},
        {"check", "FILE", "checks every index of every table against the table's rows",
         "The exit status is 1 when a problem is found; each problem is printed.\n"},
        {"copy", "SOURCE TABLE TARGET", "copies a table with its rows into another database",
         "SOURCE and TARGET are each an .mdb file, an SQLite file or a PostgreSQL connection string;\n"
         "a missing target file is made.\n"},
        {"create", "FILE", "makes a new, empty Access (Jet 4) database", ""},
        {"import", "[--append] [--encoding utf-8|latin1|windows-1252] FILE TABLE CSVFILE",
         "makes a table from a CSV file (first line: the column names)",
         "Column types are taken from the values: whole numbers, decimals, ISO dates and booleans;\n"
         "text otherwise.\n"
         "--append         adds the rows to an existing table instead\n"
         "--encoding NAME  the CSV file's character set (default utf-8)\n"},
        {"compact", "FILE [NEWFILE]", "compacts FILE in place, or into NEWFILE, which must not exist",
         "The copy keeps every table with its rows and indexes, the saved queries, linked tables,\n"
         "relationships, access rights and properties, and Access's own objects.\n"},
    };
    return commands;
}

// The match is exact, case included. The pointer leads into the shared table, so the caller must
// not delete it; a name that is not there gives nullptr.
const CommandHelp* findCommandHelp(std::string_view name)
{
    for (const CommandHelp& command : commandHelps())
        if (command.name == name)
            return &command;
    return nullptr;
}

// The command list comes from the table, so a new entry shows up by itself. The options and exit
// statuses are written out by hand and have to be kept in step with the kExit constants.
void printToolHelp(std::ostream& out)
{
    out << "Usage: tamsel-mdb COMMAND [OPTION]... ARGUMENT...\n"
           "Reads, exports, imports, checks, compacts and queries Access (.mdb) databases.\n"
           "\n"
           "Commands:\n";
    for (const CommandHelp& command : commandHelps()) {
        std::string head = "  " + std::string(command.name);
        // Pads to 11 columns so that the summaries line up: "  copy" grows from 6 to 11. A name
        // too long for that still gets one space, so a 10-letter name makes a head of 12 and is
        // padded to 13.
        head.resize(std::max<std::size_t>(head.size() + 1, 11), ' ');
        out << head << command.summary << '\n';
    }
    out << "\n"
           "Options:\n"
           "  -h, --help     shows this help; COMMAND --help shows that command's\n"
           "  -V, --version  shows the version\n"
           "\n"
        << kDatabaseNote
        << "Long imports, exports and compactions report progress on standard error when it is a\n"
           "terminal.\n"
           "\n"
           "Exit status:\n"
           "  0  success\n"
           "  1  failure (the message names the file and the table)\n"
           "  2  usage error (a missing or unknown command, option or argument)\n";
}

void printCommandUsage(const CommandHelp& command, std::ostream& out)
{
    std::string_view forms = command.synopsis;
    // Both leads are seven characters wide, which puts the forms of a command such as sql directly
    // under each other.
    const char* lead = "Usage: ";
    while (true) {
        const std::size_t end = forms.find('\n');
        out << lead << "tamsel-mdb " << command.name << ' ' << forms.substr(0, end) << '\n';
        lead = "   or: ";
        if (end == std::string_view::npos)
            break;
        forms.remove_prefix(end + 1);
    }
}

void printCommandHelp(const CommandHelp& command, std::ostream& out)
{
    printCommandUsage(command, out);
    std::string summary(command.summary);
    // The table's text is read-only, hence the copy. The cast keeps a char with a negative value
    // from reaching toupper, where it would be undefined.
    summary[0] = char(std::toupper(static_cast<unsigned char>(summary[0])));
    out << summary << ".\n";
    if (!command.details.empty()) {
        out << '\n';
        printLines(command.details, "  ", out);
    }
}

void printVersion(std::ostream& out) { out << "tamsel-mdb " TAMSEL_VERSION_TEXT "\n"; }

// Measures the edit distance from name to each candidate in lower case and keeps the smallest one
// under a limit that grows with the length of name. Letters are compared byte by byte, so one
// mistyped non-ASCII letter can count as more than one edit.
std::string nearestName(std::string_view name, const std::vector<std::string>& candidates)
{
    const auto lower = [](unsigned char c) { return char(std::tolower(c)); };
    std::string wanted(name);
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), lower);
    std::string best;
    // One more than the largest distance accepted, as the test below is a strict "less than". Six
    // letters give max(2, 2) + 1 = 3, so "tabels" still finds "tables" at distance 2; twelve
    // letters allow 4 edits.
    std::size_t bestDistance = std::max<std::size_t>(2, wanted.size() / 3) + 1;
    std::vector<std::size_t> row;
    for (const std::string& candidate : candidates) {
        std::string other(candidate);
        std::transform(other.begin(), other.end(), other.begin(), lower);
        // Levenshtein distance, one row at a time.
        row.resize(other.size() + 1);
        // The row for an empty prefix of wanted: building the first j letters of other takes j
        // insertions.
        for (std::size_t j = 0; j <= other.size(); ++j)
            row[j] = j;
        for (std::size_t i = 1; i <= wanted.size(); ++i) {
            // Holds the previous row's value at j - 1, which the in-place update has already
            // overwritten by the time it is needed.
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= other.size(); ++j) {
                const std::size_t above = row[j];
                // At this point row[j] is still from the previous row (drop a letter of wanted),
                // row[j - 1] is already from this one (insert a letter), and diagonal costs one
                // more only when the two letters differ.
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (wanted[i - 1] != other[j - 1])});
                diagonal = above;
            }
        }
        // The last element is the distance between the two whole words. On a tie the earlier
        // candidate stays, and the result keeps the candidate's own spelling.
        if (row[other.size()] < bestDistance) {
            bestDistance = row[other.size()];
            best = candidate;
        }
    }
    return best;
}

} // namespace tamsel::tools
