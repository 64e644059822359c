#include "tools/tamsel-mdb/WriteCommands.h"

#include "platform/common/PlatformError.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Connection.h"
#include "platform/data/CreateTable.h"
#include "platform/data/Recordset.h"
#include "platform/jet/Text.h"
#include "platform/jet/writer/Compaction.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <unistd.h>

namespace tamsel::tools {

const char kWriteUsage[] =
    "       tamsel-mdb create FILE\n"
    "       tamsel-mdb sql FILE \"CREATE TABLE ...\"\n"
    "       tamsel-mdb import FILE TABLE CSVFILE\n"
    "       tamsel-mdb compact FILE\n";

namespace {

using jet::format::ColumnType;

bool parseWhole(const std::string& text, std::int64_t& out)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, out);
    return begin != end && result.ec == std::errc() && result.ptr == end;
}

bool parseNumber(const std::string& text, double& out)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, out);
    return begin != end && result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

int importCsv(const std::string& file, const std::string& table, const std::string& csvFile)
{
    std::ifstream in(csvFile, std::ios::binary);
    if (!in)
        throw PlatformError("Cannot read the CSV file '" + csvFile + "'.");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::vector<std::string>> rows = parseCsv(text);
    if (rows.empty() || rows.front().empty())
        throw PlatformError("The CSV file '" + csvFile + "' has no header line with column names.");
    const std::vector<std::string> header = rows.front();
    rows.erase(rows.begin());
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].size() > header.size())
            throw PlatformError("Line " + std::to_string(r + 2) + " of '" + csvFile + "' has more fields than the header.");

    jet::writer::NewTable newTable;
    newTable.name = table;
    std::vector<ImportType> types;
    for (std::size_t c = 0; c < header.size(); ++c) {
        jet::writer::NewColumn column;
        column.name = header[c].empty() ? "Field " + std::to_string(c + 1) : header[c];
        types.push_back(importTypeOf(rows, c));
        switch (types.back()) {
        case ImportType::Long: column.type = ColumnType::Long; break;
        case ImportType::Double: column.type = ColumnType::Double; break;
        case ImportType::Text: column.type = ColumnType::Text; column.size = 255; break;
        case ImportType::Memo: column.type = ColumnType::Memo; break;
        }
        newTable.columns.push_back(column);
    }
    if (::access(file.c_str(), F_OK) != 0)
        jet::writer::DatabaseWriter::createDatabase(file);
    auto writer = jet::writer::DatabaseWriter::open(file);
    writer->begin();
    try {
        writer->createTable(newTable);
        std::vector<jet::Value> values(header.size());
        for (const auto& row : rows) {
            for (std::size_t c = 0; c < header.size(); ++c) {
                const std::string cell = c < row.size() ? row[c] : std::string();
                if (cell.empty()) {
                    values[c] = std::monostate{};
                    continue;
                }
                switch (types[c]) {
                case ImportType::Long: {
                    std::int64_t whole = 0;
                    parseWhole(cell, whole);
                    values[c] = whole;
                    break;
                }
                case ImportType::Double: {
                    double number = 0;
                    parseNumber(cell, number);
                    values[c] = number;
                    break;
                }
                case ImportType::Text:
                case ImportType::Memo: values[c] = cell; break;
                }
            }
            writer->insertRow(table, values);
        }
        writer->commit();
    } catch (...) {
        writer->rollback();
        throw;
    }
    writer->flush();
    std::cout << rows.size() << (rows.size() == 1 ? " row" : " rows") << " imported into " << table << "\n";
    return 0;
}

} // namespace

ImportType importTypeOf(const std::vector<std::vector<std::string>>& rows, std::size_t column)
{
    bool numeric = true;
    bool whole = true;
    bool longText = false;
    for (const auto& row : rows) {
        if (column >= row.size() || row[column].empty())
            continue;
        const std::string& cell = row[column];
        std::int64_t integer = 0;
        double number = 0;
        if (parseWhole(cell, integer)) {
            if (integer < std::numeric_limits<std::int32_t>::min() || integer > std::numeric_limits<std::int32_t>::max())
                whole = false;
        } else if (parseNumber(cell, number)) {
            whole = false;
        } else {
            numeric = false;
        }
        if (jet::toUtf16(cell).size() > jet::format::kMaxTextCharacters)
            longText = true;
    }
    if (numeric)
        return whole ? ImportType::Long : ImportType::Double;
    return longText ? ImportType::Memo : ImportType::Text;
}

std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    bool pending = false;
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; // a byte-order mark
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            pending = true;
        } else if (c == ',') {
            row.push_back(std::move(cell));
            cell.clear();
            pending = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
            pending = false;
        } else {
            cell += c;
            pending = true;
        }
    }
    if (quoted)
        throw PlatformError("The CSV text ends inside a quoted field.");
    if (pending || !cell.empty()) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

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
    if (command == "import" && args.size() == 4)
        return importCsv(args[1], args[2], args[3]);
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
