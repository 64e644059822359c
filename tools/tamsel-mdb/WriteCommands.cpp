#include "tools/tamsel-mdb/WriteCommands.h"

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"
#include "platform/data/CreateTable.h"
#include "platform/jet/writer/Compaction.h"
#include "tools/tamsel-mdb/CsvImport.h"

#include <iostream>

namespace tamsel::tools {

namespace {

// import [--append] [--encoding NAME] FILE TABLE CSVFILE; -1 when the arguments are not that.
int runImport(const std::vector<std::string>& args)
{
    CsvImportOptions options;
    std::vector<std::string> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--append") {
            options.append = true;
        } else if (args[i] == "--encoding" && i + 1 < args.size()) {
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
    const std::size_t rows = importCsv(options);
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
    if (command == "compact" && args.size() == 2) {
        jet::writer::compactDatabase(args[1], args[1], jet::writer::TargetPolicy::Replace);
        return 0;
    }
    if (command == "compact" && args.size() == 3) {
        jet::writer::compactDatabase(args[1], args[2], jet::writer::TargetPolicy::MustNotExist);
        return 0;
    }
    if (command == "import")
        return runImport(args);
    if (command == "sql" && args.size() == 3 && data::isPlainCreateTable(args[2])) {
        // Data definition runs through the provider's connection, which hands it to the storage.
        auto connection = std::make_shared<data::Connection>();
        connection->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + args[1] + ";");
        connection->Execute(args[2]);
        std::cout << "table " << data::parseCreateTable(args[2]).table.name << " created\n";
        return 0;
    }
    return -1;
}

} // namespace tamsel::tools
