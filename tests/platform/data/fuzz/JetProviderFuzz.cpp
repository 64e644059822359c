// libFuzzer target over the provider: any bytes, written to a file and opened as a Jet
// connection, then its tables listed and described and a few rows of each read, by name and
// through SQL. This reaches what the reader's own target does not: presenting the file's
// tables and queries to SQLite. Only a PlatformError may come back; crashes, sanitizer
// reports and other exceptions are findings.
#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tamsel::data;

const std::string& scratchFile()
{
    static const std::string path = [] {
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return (std::filesystem::temp_directory_path()
                / ("tamsel-provider-fuzz-" + std::to_string(::getpid()) + ".mdb"))
            .string();
    }();
    return path;
}

bool writeScratch(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(scratchFile().c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void readSomeRows(Recordset& records)
{
    const int fields = records.Fields().Count();
    int rows = 0;
    for (records.MoveFirst(); !records.IsEOF() && rows < 20; records.MoveNext(), ++rows)
        for (int f = 0; f < fields; ++f)
            records.Fields().Item(f).Value();
}

void readThroughTheProvider()
{
    try {
        auto connection = std::make_shared<Connection>();
        connection->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + scratchFile() + ";Mode=Read");
        std::vector<std::string> names;
        auto tables = connection->OpenSchema(adSchemaTables);
        for (tables->MoveFirst(); !tables->IsEOF(); tables->MoveNext())
            names.push_back(tables->Fields().Item("TABLE_NAME").Value());
        connection->OpenSchema(adSchemaColumns);
        for (const std::string& name : names) {
            if (name.find(']') != std::string::npos)
                continue;
            for (const auto& [source, options] : {std::pair{name, int(adCmdTable)},
                                                  std::pair{"SELECT * FROM [" + name + "] WHERE 1 = 1", -1}}) {
                try {
                    Recordset records;
                    records.Open(source, connection, adOpenStatic, adLockReadOnly, options);
                    readSomeRows(records);
                } catch (const tamsel::PlatformError&) {
                    // One table that cannot be read leaves the others readable.
                }
            }
        }
    } catch (const tamsel::PlatformError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Cut to whole pages, as the reader accepts no other length: mutations reach the pages.
    const std::size_t whole = size - size % 4096;
    if (whole == 0 || !writeScratch(data, whole))
        return 0;
    readThroughTheProvider();
    return 0;
}
