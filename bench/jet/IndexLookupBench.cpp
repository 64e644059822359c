// An equality lookup through the provider ("SELECT * FROM t WHERE id = ?") on a 1,000,000-row
// Jet table: on a Long column with an index, and on a column with the same values and none.
//
//   jet_index_bench --benchmark_counters_tabular=true
//
// TAMSEL_BENCH_ROWS overrides the number of rows. The file is written by the engine's writer;
// the index is then added to it here (the writer does not make indexes yet): its entries laid
// out by the writer's index builder on pages after the table's, and the table definition
// given the index's blocks. The file is made once per run in the temporary folder and removed
// at the end.
#include "platform/data/JetStorage.h"
#include "platform/jet/Database.h"
#include "platform/jet/IndexKey.h"
#include "platform/jet/writer/DatabaseWriter.h"
#include "platform/jet/writer/IndexBuilder.h"
#include "platform/jet/writer/PageFile.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using namespace tamsel;
using namespace tamsel::jet;
using namespace tamsel::jet::writer;

std::int64_t rowCount()
{
    const char* text = std::getenv("TAMSEL_BENCH_ROWS");
    return text ? std::atoll(text) : 1000000;
}

void putU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
std::uint16_t getU16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t getU32(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24); }

// Gives a one-page table definition without indexes an ascending index over one column.
writer::Page definitionWithIndex(const writer::Page& page, const std::string& name, std::uint16_t columnNumber, std::uint32_t firstPage,
                         std::uint32_t rows)
{
    namespace td = format::tdef;
    if (getU32(page.data() + td::kNextPageOffset) != 0 || getU32(page.data() + td::kRealIndexCountOffset) != 0)
        throw std::runtime_error("the bench table's definition is not one page without indexes");
    std::vector<std::uint8_t> b(page.begin(), page.end());
    const std::size_t end = td::kDefinitionLengthOffset + getU32(page.data() + td::kDefinitionLengthOffset);
    b.resize(end);
    const std::size_t columns = getU16(page.data() + td::kColumnCountOffset);
    // Physical index statistics come right after the header.
    std::vector<std::uint8_t> stat(td::kRealIndexStatSize, 0);
    putU32(stat, 4, rows);
    b.insert(b.begin() + std::ptrdiff_t(td::kRealIndexStatsOffset), stat.begin(), stat.end());
    // Past the column blocks and names: the physical block, the logical block, the name.
    std::size_t at = td::kRealIndexStatsOffset + td::kRealIndexStatSize + columns * format::column::kBlockSize;
    for (std::size_t c = 0; c < columns; ++c)
        at += td::kNameLengthSize + getU16(b.data() + at);
    std::vector<std::uint8_t> real(format::index::kRealBlockSize, 0);
    putU32(real, 0, 1923);
    for (std::size_t slot = 0; slot < format::index::kRealColumnSlots; ++slot) {
        const std::size_t s = format::index::kRealColumnsOffset + slot * format::index::kRealColumnSlotSize;
        putU16(real, s, slot == 0 ? columnNumber : format::index::kNoColumn);
        real[s + 2] = slot == 0 ? format::index::kAscending : 0;
    }
    putU32(real, format::index::kRealFirstPageOffset, firstPage);
    real[format::index::kRealFlagsOffset] = format::IndexFlag::Jet4;
    std::vector<std::uint8_t> logical(format::index::kLogicalBlockSize, 0);
    putU32(logical, 0, td::kStructureTag);
    putU32(logical, format::index::kLogicalRelatedIndexOffset, 0xFFFFFFFF);
    std::vector<std::uint8_t> indexName;
    indexName.push_back(std::uint8_t(name.size() * 2));
    indexName.push_back(0);
    for (char c : name) {
        indexName.push_back(std::uint8_t(c));
        indexName.push_back(0);
    }
    std::vector<std::uint8_t> blocks = real;
    blocks.insert(blocks.end(), logical.begin(), logical.end());
    blocks.insert(blocks.end(), indexName.begin(), indexName.end());
    b.insert(b.begin() + std::ptrdiff_t(at), blocks.begin(), blocks.end());
    if (b.size() > format::kPageSize)
        throw std::runtime_error("the bench table's definition does not fit one page with an index");
    putU32(b, td::kDefinitionLengthOffset, std::uint32_t(b.size() - td::kDefinitionLengthOffset));
    putU32(b, td::kLogicalIndexCountOffset, 1);
    putU32(b, td::kRealIndexCountOffset, 1);
    putU16(b, 2, std::uint16_t(format::kPageSize - b.size()));
    writer::Page result{};
    std::copy(b.begin(), b.end(), result.begin());
    return result;
}

class Fixture {
public:
    Fixture()
    {
        path_ = (std::filesystem::temp_directory_path() / ("tamsel-index-bench-" + std::to_string(::getpid()) + ".mdb")).string();
        DatabaseWriter::createDatabase(path_);
        {
            auto writer = DatabaseWriter::open(path_);
            auto column = [](const char* name, format::ColumnType type, std::uint16_t size = 0) {
                NewColumn c;
                c.name = name;
                c.type = type;
                c.size = size;
                return c;
            };
            writer->createTable(NewTable{"t", {column("id", format::ColumnType::Long), column("plain", format::ColumnType::Long),
                                               column("name", format::ColumnType::Text, 40)}});
            writer->begin();
            std::vector<Value> values(3);
            for (std::int64_t i = 0; i < rowCount(); ++i) {
                values[0] = i;
                values[1] = i;
                values[2] = "Row " + std::to_string(i);
                writer->insertRow("t", values);
            }
            writer->commit();
            writer->flush();
        }
        // The index over id.
        std::vector<IndexEntry> entries;
        std::uint32_t tdefPage = 0;
        std::uint16_t columnNumber = 0;
        {
            const auto database = Database::open(path_);
            const auto table = database->table("t");
            tdefPage = table->tdefPage;
            columnNumber = table->columns[0].number;
            TableScan scan(*database, table);
            while (scan.next()) {
                IndexEntry entry;
                appendColumnKey(entry.key, table->columns[0], scan.value(0), true);
                entry.row = scan.address();
                entries.push_back(std::move(entry));
            }
        }
        std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; });
        PageFile file = PageFile::openExisting(path_);
        file.beginWrite();
        std::uint32_t next = file.pageCount();
        const LaidOutIndex index = layOutIndex(entries, tdefPage, [&] { return next++; });
        for (const auto& [number, page] : index.pages)
            file.writePage(number, page);
        writer::Page definition;
        file.readPage(tdefPage, definition);
        file.writePage(tdefPage, definitionWithIndex(definition, "id", columnNumber, index.root, std::uint32_t(entries.size())));
        file.endWrite();
        file.sync();
        storage_ = data::openJetStorage(path_, {});
    }
    ~Fixture()
    {
        storage_.reset();
        std::filesystem::remove(path_);
    }
    sqlite3* connection() { return storage_->connection(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<data::Storage> storage_;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void lookup(benchmark::State& state, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(fixture().connection(), sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(fixture().connection()));
    std::mt19937 random(7);
    std::int64_t found = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(statement, 1, std::int64_t(random() % std::uint64_t(rowCount())));
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++found;
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    if (found != std::int64_t(state.iterations()))
        state.SkipWithError("a lookup did not find exactly its row");
    state.counters["rows"] = double(rowCount());
}

void BM_EqualityOnIndexedColumn(benchmark::State& state) { lookup(state, "SELECT * FROM t WHERE id = ?"); }
void BM_EqualityOnColumnWithoutIndex(benchmark::State& state) { lookup(state, "SELECT * FROM t WHERE plain = ?"); }

BENCHMARK(BM_EqualityOnIndexedColumn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqualityOnColumnWithoutIndex)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
