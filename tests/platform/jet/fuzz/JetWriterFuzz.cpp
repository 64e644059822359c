// libFuzzer target over the Jet writer: any bytes, written to a file, opened for writing and
// changed (a row inserted, changed and deleted in each table, changes at addresses taken from
// the input, one transaction rolled back) may only ever end in a PlatformError, and what the
// writer leaves must open in the reader without anything worse. Crashes, sanitizer reports,
// assertions and other exceptions are findings.
//
// Set TAMSEL_FUZZ_SEEDS to a folder to have files this writer made put there as seeds before
// the run starts.
#include "platform/common/PlatformError.h"
#include "platform/jet/Database.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tamsel::jet;
using namespace tamsel::jet::writer;
using format::ColumnType;

// The input beyond the file's pages: choices read one byte at a time, 0 when used up.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t next32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | next();
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

Value valueFor(const ColumnDefinition& column, Choices& choices)
{
    const std::uint8_t pick = choices.next();
    if (pick % 5 == 0 && column.isNullable())
        return std::monostate{};
    switch (column.type) {
    case ColumnType::Boolean: return pick % 2 == 0;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: return std::int64_t(pick);
    case ColumnType::Currency: return Currency{std::int64_t(pick) * 10000};
    case ColumnType::Single:
    case ColumnType::Double: return double(pick) / 4;
    case ColumnType::DateTime: return DateTime{36000.0 + pick};
    case ColumnType::Guid: return Guid{};
    case ColumnType::Numeric: return Decimal{};
    case ColumnType::Text: return std::string(pick % 40, char('a' + pick % 26));
    case ColumnType::Memo: return std::string(std::size_t(pick) * 40, char('A' + pick % 26));
    case ColumnType::Binary: return Bytes(pick % 40, pick);
    case ColumnType::Ole: return Bytes(std::size_t(pick) * 30, pick);
    case ColumnType::Unsupported:
    case ColumnType::BigBinary:
    case ColumnType::Complex:
    case ColumnType::BigInt:
    case ColumnType::ExtDateTime: break;
    }
    return std::monostate{};
}

std::vector<Value> rowFor(const TableDefinition& table, Choices& choices)
{
    std::vector<Value> row;
    for (const ColumnDefinition& column : table.columns)
        row.push_back(column.isAutoNumber() ? Value{} : valueFor(column, choices));
    return row;
}

template <typename Work>
void tolerate(Work&& work)
{
    try {
        work();
    } catch (const tamsel::PlatformError&) {
        // Refusing a change is fine; anything else is a finding.
    }
}

void changeEverything(const std::string& path, Choices& choices)
{
    std::unique_ptr<DatabaseWriter> writer;
    try {
        writer = DatabaseWriter::open(path);
    } catch (const tamsel::PlatformError&) {
        return;
    }
    std::vector<std::string> names = writer->tableNames();
    if (names.size() > 4)
        names.resize(4);
    for (const std::string& name : names) {
        tolerate([&] {
            const TableDefinition& table = writer->table(name);
            const RowAddress added = writer->insertRow(name, rowFor(table, choices));
            const RowAddress moved = writer->updateRow(name, added, rowFor(table, choices));
            if (choices.next() % 2)
                writer->deleteRow(name, moved);
        });
        // Addresses from the input: rows that may not exist, on pages of any kind.
        const RowAddress somewhere = RowAddress::fromPointer(choices.next32() % (writer->table(name).tdefPage + 64) << 8 | choices.next());
        tolerate([&] { writer->updateRow(name, somewhere, rowFor(writer->table(name), choices)); });
        tolerate([&] { writer->deleteRow(name, somewhere); });
        tolerate([&] {
            writer->begin();
            writer->insertRow(name, rowFor(writer->table(name), choices));
            writer->rollback();
        });
    }
    tolerate([&] {
        NewColumn column;
        column.name = "Added";
        column.type = ColumnType::Memo;
        writer->createTable(NewTable{"Fuzzed", {column}});
        writer->insertRow("Fuzzed", {std::string(5000, 'x')});
    });
    writer.reset();

    tolerate([&] {
        auto database = Database::open(path);
        for (const CatalogEntry* entry : database->tableEntries())
            tolerate([&] {
                TableScan scan(*database, database->table(entry->name));
                for (int rows = 0; rows < 10000 && scan.next(); ++rows)
                    scan.values();
            });
    });
}

std::string workFile()
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/tamsel-writer-fuzz-" + std::to_string(::getpid()) + ".mdb";
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// Files this writer made: an empty database, and one with a table of every type it writes.
void writeSeeds(const std::string& folder)
{
    const std::string empty = folder + "/empty.mdb";
    const std::string full = folder + "/every-type.mdb";
    std::remove(empty.c_str());
    std::remove(full.c_str());
    DatabaseWriter::createDatabase(empty);
    DatabaseWriter::createDatabase(full);
    auto writer = DatabaseWriter::open(full);
    NewTable table{"Everything", {}};
    const ColumnType types[] = {ColumnType::Long,   ColumnType::Boolean,  ColumnType::Byte, ColumnType::Integer,
                                ColumnType::Currency, ColumnType::Single, ColumnType::Double, ColumnType::DateTime,
                                ColumnType::Guid,   ColumnType::Numeric,  ColumnType::Text, ColumnType::Memo,
                                ColumnType::Binary, ColumnType::Ole};
    for (ColumnType type : types) {
        NewColumn column;
        column.name = "C" + std::to_string(table.columns.size());
        column.type = type;
        column.autoNumber = table.columns.empty();
        table.columns.push_back(column);
    }
    writer->createTable(table);
    const std::uint8_t picks[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 200, 14, 15};
    for (int row = 0; row < 30; ++row) {
        Choices choices(picks + row % 3, sizeof picks - row % 3);
        writer->insertRow("Everything", rowFor(writer->table("Everything"), choices));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = std::getenv("TAMSEL_FUZZ_SEEDS"))
        writeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The file is the input cut to whole pages; what is left over steers the changes.
    const std::size_t whole = size - size % format::kPageSize;
    if (whole == 0)
        return 0;
    const std::string path = workFile();
    writeFile(path, data, whole);
    Choices choices(data + whole, size - whole);
    changeEverything(path, choices);
    std::remove(path.c_str());
    return 0;
}
