/*
 * Recognises the file-writing commands by their name and argument count and runs them. A result of
 * 0 means the command was done and -1 that the arguments fit none of its forms, which lets the
 * caller try its other commands; real failures are thrown. CREATE TABLE and DROP TABLE go through
 * a provider connection, while other SQL text is left to the caller. Compaction and import report
 * progress while they run and print a summary once they have finished.
 */
#include "tools/tamsel-mdb/WriteCommands.h"

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"
#include "platform/data/CreateTable.h"
#include "platform/jet/writer/Compaction.h"
#include "tools/tamsel-mdb/CsvImport.h"
#include "tools/tamsel-mdb/Progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <iostream>

namespace tamsel::tools {

namespace {

namespace fs = std::filesystem;

// Gives -1 when the file cannot be examined, which keeps it apart from an empty file's 0.
std::int64_t fileSize(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? std::int64_t(status.st_size) : -1;
}

// The size of the copy a compaction of this process is writing: the hidden file it makes
// beside the target (".NAME.tmp-PID-..."); -1 while there is none.
std::int64_t compactionCopySize(const fs::path& target)
{
    // Links are resolved first so that the search looks in the real file's folder; if that fails,
    // the path is used as given. For /data/shop.mdb in process 4711 it looks in /data for names
    // starting with ".shop.mdb.tmp-4711-". The process number keeps out copies made by other
    // processes.
    std::error_code failed;
    const fs::path real = fs::weakly_canonical(target, failed);
    const fs::path& file = failed ? target : real;
    const std::string prefix = "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    // An unreadable folder sets failed and ends the loop, giving -1 rather than an exception.
    for (fs::directory_iterator entry(folder, failed), end; !failed && entry != end; entry.increment(failed))
        if (entry->path().filename().string().rfind(prefix, 0) == 0)
            return fileSize(entry->path().string());
    return -1;
}

// compact FILE [NEWFILE], with a progress line on a terminal.
void runCompact(const std::string& source, const std::string& target, jet::writer::TargetPolicy policy)
{
    // Measured first, because compacting in place replaces the source and its old size would be
    // lost.
    const std::int64_t before = fileSize(source);
    tools::FileProgress progress("compacting " + fs::path(source).filename().string(),
                                 [target] { return compactionCopySize(target); }, before);
    // A failure throws past finish, so no "compacted" summary is given for it.
    jet::writer::compactDatabase(source, target, policy);
    progress.finish("compacted " + fs::path(source).filename().string() + ": " + tools::byteSize(before) + " to " +
                    tools::byteSize(fileSize(target)));
}

// import [--append] [--encoding NAME] FILE TABLE CSVFILE; -1 when the arguments are not that.
int runImport(const std::vector<std::string>& args)
{
    CsvImportOptions options;
    std::vector<std::string> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Options may stand before, between or after the operands, as whatever is not an option is
        // collected in order.
        if (args[i] == "--append") {
            options.append = true;
        } else if (args[i] == "--encoding" && i + 1 < args.size()) {
            // The increment consumes the encoding's name, so args[i] in the message is that name.
            // An --encoding at the very end has no name to take and falls to the next branch,
            // which returns -1.
            if (!csvEncodingFromName(args[++i], options.encoding))
                throw PlatformError("Unknown encoding '" + args[i] + "'; the import reads utf-8, latin1 (ISO-8859-1) "
                                    "and windows-1252.");
        } else if (args[i].rfind("--", 0) == 0) {
            return -1;
        } else {
            operands.push_back(args[i]);
        }
    }
    if (operands.size() != 3)
        return -1;
    options.database = operands[0];
    options.table = operands[1];
    options.csv = operands[2];
    std::size_t rows = 0;
    {
        // The callback refers to this local object, so it must not be called after the block.
        // Leaving the block also ends the progress line before the result is printed.
        ProgressLine progress(options.append ? "added" : "imported");
        options.progress = [&progress](std::size_t written) { progress.at(written); };
        rows = importCsv(options);
    }
    std::cout << rows << (rows == 1 ? " row" : " rows") << (options.append ? " added to " : " imported into ")
              << options.table << "\n";
    return 0;
}

} // namespace

int runWriteCommand(const std::vector<std::string>& args)
{
    if (args.empty())
        return -1;
    const std::string& command = args[0];
    if (command == "create" && args.size() == 2) {
        data::createJetDatabase(args[1]);
        return 0;
    }
    // Source and target are the same path here, hence the Replace policy; the form with NEWFILE
    // demands a target that does not exist yet.
    if (command == "compact" && args.size() == 2) {
        runCompact(args[1], args[1], jet::writer::TargetPolicy::Replace);
        return 0;
    }
    if (command == "compact" && args.size() == 3) {
        runCompact(args[1], args[2], jet::writer::TargetPolicy::MustNotExist);
        return 0;
    }
    if (command == "import")
        return runImport(args);
    if (command == "sql" && args.size() == 3 && data::isPlainCreateTable(args[2])) {
        // Data definition runs through the provider's connection, which hands it to the storage.
        auto connection = std::make_shared<data::Connection>();
        // The path passes through connectionStringValue because a connection string gives
        // characters such as ';' a meaning of their own.
        connection->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + data::connectionStringValue(args[1]) + ";");
        connection->Execute(args[2]);
        // Parsed here just for the table's name, and reached only when Execute did not throw.
        std::cout << "table " << data::parseCreateTable(args[2]).table.name << " created\n";
        return 0;
    }
    if (command == "sql" && args.size() == 3) {
        // Any other statement leaves this block and returns -1, so the caller goes on to its own
        // handling of sql.
        if (const auto drop = data::parseDropTable(args[2])) {
            auto connection = std::make_shared<data::Connection>();
            connection->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + data::connectionStringValue(args[1]) + ";");
            connection->Execute(args[2]);
            std::cout << "table " << drop->name << " dropped\n";
            return 0;
        }
    }
    return -1;
}

} // namespace tamsel::tools
