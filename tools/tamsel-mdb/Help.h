#pragma once
// The tool's help: one text per command, printed by --help and turned into the man page, and
// the nearest-name suggestion its errors give for a mistyped command or table.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::tools {

// Exit statuses, as the help documents them.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct CommandHelp {
    std::string_view name;
    std::string_view synopsis;   // the arguments after the command's name, one form per line
    std::string_view summary;    // one line
    std::string_view details;    // options and notes, already laid out
};

const std::vector<CommandHelp>& commandHelps();
const CommandHelp* findCommandHelp(std::string_view name);

// The whole tool's help (--help), in the layout help2man reads.
void printToolHelp(std::ostream& out);
// One command's help (COMMAND --help).
void printCommandHelp(const CommandHelp& command, std::ostream& out);
// One command's forms, as a usage error shows them.
void printCommandUsage(const CommandHelp& command, std::ostream& out);
// "tamsel-mdb VERSION".
void printVersion(std::ostream& out);

// The candidate nearest to name (case-insensitive edit distance), when near enough to be a
// likely typo; empty otherwise.
std::string nearestName(std::string_view name, const std::vector<std::string>& candidates);

} // namespace tamsel::tools
