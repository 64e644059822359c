/*
 * Reads Access files through outside command-line tools and turns their printed output into values
 * that tests can compare. Each dump or export call quotes its file and table names for the shell,
 * runs one command, throws on a non-zero exit status, and only then parses the text: JSON from the
 * node script, CSV or plain lines from mdbtools. The two probes at the top run nothing but a
 * lookup, so a test can ask them first and skip a reader that is not installed. Separately, the
 * last function forks a child that runs work and may kill itself at a chosen disk step, with a
 * pipe carrying the step count back.
 */
#include "platform/jet/writer/OracleSupport.h"

#include "platform/jet/writer/PageFile.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tamsel::test {

bool haveMdbTools()
{
    int status = 0;
    runCommand("command -v mdb-export >/dev/null 2>&1", &status);
    return status == 0;
}

bool haveMdbReader()
{
    int status = 0;
    runCommand("command -v node >/dev/null 2>&1", &status);
    // Node alone is not enough: the package must also be installed under the source tree, where
    // the dump script lives.
    return status == 0 && std::filesystem::exists(std::string(TAMSEL_SOURCE_DIR) + "/tests/oracle/node_modules/mdb-reader");
}

namespace {

// A recursive-descent parser over one shared cursor, i. Each parsing method starts at its first
// character and leaves i just past what it consumed, which is what lets value() call itself for
// nested items. The text is held by reference, so it must outlive the parser.
struct JsonParser {
    const std::string& s;
    std::size_t i = 0;

    void blanks()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t' || s[i] == '\r'))
            ++i;
    }
    [[noreturn]] void fail() { throw std::runtime_error("bad JSON near " + s.substr(i, 40)); }
    // Spreads the code point over one to four bytes, six bits to each continuation byte. For
    // example, 0x540D takes the three-byte branch and becomes E5 90 8D.
    void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    // Expects i on the opening quote and leaves it after the closing one.
    std::string string()
    {
        std::string out;
        ++i;
        while (i < s.size() && s[i] != '"') {
            if (s[i] != '\\') {
                out += s[i++];
                continue;
            }
            ++i;
            const char e = s[i++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned code = std::stoul(s.substr(i, 4), nullptr, 16);
                i += 4;
                // Characters above 0xFFFF come as two escapes, which must be joined before
                // encoding. For D83D followed by DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                // Here i is already past the first four digits, so the second escape takes six
                // more characters.
                if (code >= 0xD800 && code < 0xDC00 && s.compare(i, 2, "\\u") == 0) {
                    const unsigned low = std::stoul(s.substr(i + 2, 4), nullptr, 16);
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
                appendUtf8(out, code);
                break;
            }
            // An escaped quote, backslash or slash stands for itself.
            default: out += e;
            }
        }
        ++i;
        return out;
    }
    Json value()
    {
        blanks();
        if (i >= s.size())
            fail();
        Json out;
        const char c = s[i];
        if (c == '{') {
            // Containers sit behind shared pointers because a Json cannot hold itself by value;
            // copying a Json therefore shares its children. A repeated key keeps the last value.
            auto object = std::make_shared<Json::Object>();
            ++i;
            blanks();
            while (i < s.size() && s[i] != '}') {
                blanks();
                const std::string key = string();
                blanks();
                ++i; // ':'
                (*object)[key] = value();
                blanks();
                if (s[i] == ',')
                    ++i;
                blanks();
            }
            ++i;
            out.value = object;
        } else if (c == '[') {
            auto array = std::make_shared<Json::Array>();
            ++i;
            blanks();
            while (i < s.size() && s[i] != ']') {
                array->push_back(value());
                blanks();
                if (s[i] == ',')
                    ++i;
                blanks();
            }
            ++i;
            out.value = array;
        } else if (c == '"') {
            out.value = string();
        } else if (s.compare(i, 4, "true") == 0) {
            i += 4;
            out.value = true;
        } else if (s.compare(i, 5, "false") == 0) {
            i += 5;
            out.value = false;
        } else if (s.compare(i, 4, "null") == 0) {
            i += 4;
            out.value = nullptr;
        } else {
            std::size_t used = 0;
            // stod takes the longest number it can read and reports its length in used, which
            // moves the cursor. Text that starts no number makes it throw. Integers become doubles
            // too, so they are exact only up to 2^53.
            out.value = std::stod(s.substr(i, 40), &used);
            i += used;
        }
        return out;
    }
};

} // namespace

Json parseJson(const std::string& text)
{
    JsonParser parser{text};
    return parser.value();
}

Json mdbReaderDump(const std::string& file, const std::string& table)
{
    int status = 0;
    // With no table name the argument is left out altogether, rather than passed as an empty one.
    const std::string out = runCommand("node " + shellQuoted(std::string(TAMSEL_SOURCE_DIR) + "/tests/oracle/dump-table.mjs") +
                                           " " + shellQuoted(file) + (table.empty() ? "" : " " + shellQuoted(table)),
                                       &status);
    if (status != 0)
        throw std::runtime_error("mdb-reader failed on " + file);
    return parseJson(out);
}

std::vector<std::vector<std::string>> mdbExport(const std::string& file, const std::string& table)
{
    int status = 0;
    const std::string out = runCommand("mdb-export -b hex -T '%Y-%m-%d %H:%M:%S' " + shellQuoted(file) + " " +
                                           shellQuoted(table) + " 2>/dev/null",
                                       &status);
    if (status != 0)
        throw std::runtime_error("mdb-export failed on " + file);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, so "a""b" gives a"b. Commas and
            // line breaks in there belong to the cell.
            if (c == '"' && i + 1 < out.size() && out[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
            // Marks that a cell has begun even if it stays empty, so a final "" without a line
            // break still counts as a row.
            any = true;
        } else if (c == ',') {
            row.push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            row.push_back(cell);
            cell.clear();
            rows.push_back(row);
            row.clear();
            any = false;
        } else {
            cell += c;
            any = true;
        }
    }
    // Output that does not end in a line break still has its last row pending here.
    if (any || !row.empty()) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> mdbTables(const std::string& file)
{
    int status = 0;
    const std::string out = runCommand("mdb-tables -1 " + shellQuoted(file) + " 2>/dev/null", &status);
    if (status != 0)
        throw std::runtime_error("mdb-tables failed on " + file);
    std::vector<std::string> names;
    std::string line;
    for (char c : out) {
        if (c == '\n') {
            if (!line.empty())
                names.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        names.push_back(line);
    return names;
}

int runStoppedAtStep(int stopAt, const std::function<void()>& work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -2;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        int steps = 0;
        // Set after the fork, so the hook and its count exist in the child alone. Counting starts
        // at 1, so a stopAt of 0 never matches. Returning 0 lets the step go ahead.
        jet::writer::setDiskStepHook([&](jet::writer::DiskStep, std::uint32_t) {
            if (++steps == stopAt)
                ::raise(SIGKILL);
            return 0;
        });
        // The child leaves through _exit on every path, so it never returns into the test runner
        // or runs the exit handlers and buffered output it inherited.
        try {
            work();
        } catch (...) {
            ::_exit(1);
        }
        if (::write(pipeEnds[1], &steps, sizeof steps) != sizeof steps)
            ::_exit(2);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // A killed child writes nothing, and the read then ends at once with 0 bytes. That depends on
    // the parent having closed its own write end first; otherwise the read would wait forever.
    int steps = -2;
    if (::read(pipeEnds[0], &steps, sizeof steps) != sizeof steps)
        steps = -2;
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // SIGKILL with stopAt 0 was not asked for, so it counts as a failure.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return stopAt > 0 ? -1 : -2;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? steps : -2;
}

} // namespace tamsel::test
