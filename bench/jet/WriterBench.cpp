// Writing 1,000,000 rows of (boolean, text, date, long, double) into a new Jet 4 file, against
// SQLite inserting the same rows in one transaction into a new file; and reading them back
// with the engine's reader.
//
//   jet_writer_bench                        the Google Benchmark cases
//   jet_writer_bench --make FILE [ROWS [SQLITEFILE]]   writes the file(s), for whole commands
//   jet_writer_bench --read FILE            reads every row back with the engine and prints it
//                                           as CSV, to compare with mdb-export:
//     hyperfine 'jet_writer_bench --read FILE >/dev/null' 'mdb-export FILE Rows >/dev/null'
#include "platform/jet/Database.h"
#include "platform/jet/ValueCodec.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace tamsel::jet;
using namespace tamsel::jet::writer;

// Writes five-column rows computed from the row number, once through the Jet writer and once
// through SQLite, and times bulk writing, reading back, many small transactions and updates that
// lengthen rows. The benchmarks get their starting files from the same two write functions that
// the --make command uses, and each works on its own temporary file and unlinks it at the end. The
// --read command bypasses the benchmarks and prints a Jet table as CSV.
constexpr std::int64_t kRows = 1000000;

std::string benchPath(const char* name)
{
    // The process id in the name keeps two runs at the same time from sharing a file.
    return (std::filesystem::temp_directory_path() / (std::string("tamsel-bench-") + std::to_string(::getpid()) + "-" + name))
        .string();
}

std::string rowText(std::int64_t i) { return "Row number " + std::to_string(i); }

// Any file at the path is replaced, so repeated calls each start from an empty database. File
// creation, table creation and the final flush are part of the call, and so of the time in
// BM_JetWriteMillionRows.
void writeJetFile(const std::string& path, std::int64_t rows)
{
    ::unlink(path.c_str());
    DatabaseWriter::createDatabase(path);
    auto writer = DatabaseWriter::open(path);
    auto column = [](const char* name, format::ColumnType type, std::uint16_t size = 0) {
        NewColumn c;
        c.name = name;
        c.type = type;
        c.size = size;
        return c;
    };
    writer->createTable(NewTable{"Rows",
                                 {column("Flag", format::ColumnType::Boolean), column("Name", format::ColumnType::Text, 120),
                                  column("When", format::ColumnType::DateTime), column("Count", format::ColumnType::Long),
                                  column("Amount", format::ColumnType::Double)}});
    writer->begin();
    // One vector serves all rows; its positions follow the column order given to createTable.
    std::vector<Value> values(5);
    for (std::int64_t i = 0; i < rows; ++i) {
        values[0] = (i % 2) == 0;
        values[1] = rowText(i);
        // Days with the time of day as fraction, 1,000 rows to a day: row 500 gets 40000.5, noon
        // on 2009-07-06.
        values[2] = DateTime{40000.0 + double(i) / 1000.0};
        values[3] = i;
        values[4] = double(i) * 1.5;
        writer->insertRow("Rows", values);
    }
    writer->commit();
    writer->flush();
}

void writeSqliteFile(const std::string& path, std::int64_t rows)
{
    ::unlink(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // When is an SQL keyword, so the column name has to be quoted.
    sqlite3_exec(db, "CREATE TABLE Rows(Flag INTEGER, Name TEXT, \"When\" TEXT, Count INTEGER, Amount REAL)", nullptr, nullptr,
                 nullptr);
    // Without an explicit transaction SQLite would commit after each INSERT.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Rows VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (std::int64_t i = 0; i < rows; ++i) {
        const std::string text = rowText(i);
        char date[32];
        // The same dates as text, as the provider hands them to SQLite.
        const long long seconds = 1225497600LL /* 2008-11-01 */ + (i * 86400) / 1000;
        // The integer division above drops fractions of a second: row 1 lies 86 seconds after row
        // 0, row 500 exactly 43,200.
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        // Broken down as UTC, so the local time zone and its clock changes do not shift the text.
        gmtime_r(&t, &tm);
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
        sqlite3_bind_int(insert, 1, (i % 2) == 0);
        // SQLITE_TRANSIENT makes SQLite copy the text, since the binding outlives this pass's
        // local string and date buffer.
        sqlite3_bind_text(insert, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, i);
        sqlite3_bind_double(insert, 5, double(i) * 1.5);
        sqlite3_step(insert);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    // Finalize comes before close: sqlite3_close refuses with SQLITE_BUSY while a statement is
    // still open.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::uintmax_t fileSize(const std::string& path) { return std::filesystem::file_size(path); }

void BM_JetWriteMillionRows(benchmark::State& state)
{
    const std::string path = benchPath("write.mdb");
    for (auto _ : state)
        writeJetFile(path, kRows);
    // Measures the file left by the last iteration, so it must come before the unlink.
    state.counters["file_MiB"] = double(fileSize(path)) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * kRows);
    ::unlink(path.c_str());
}
BENCHMARK(BM_JetWriteMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteWriteMillionRows(benchmark::State& state)
{
    const std::string path = benchPath("write.sqlite");
    for (auto _ : state)
        writeSqliteFile(path, kRows);
    state.counters["file_MiB"] = double(fileSize(path)) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * kRows);
    ::unlink(path.c_str());
}
BENCHMARK(BM_SqliteWriteMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JetReadMillionRows(benchmark::State& state)
{
    const std::string path = benchPath("read.mdb");
    writeJetFile(path, kRows);
    for (auto _ : state) {
        // Opening the database is timed with the scan; the file itself was written once, before
        // the loop.
        const auto database = Database::open(path);
        TableScan scan(*database, database->table("Rows"));
        std::int64_t rows = 0;
        while (scan.next()) {
            benchmark::DoNotOptimize(scan.values());
            ++rows;
        }
        if (rows != kRows)
            state.SkipWithError("row count differs");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    ::unlink(path.c_str());
}
BENCHMARK(BM_JetReadMillionRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Changes to a file that already holds rows, where every transaction rewrites pages that
// existed before it: 1,000 transactions of 100 inserts each into a 100,000-row file, and one
// transaction that widens 20,000 rows so that they move to new pages.
void BM_JetInsertInSmallTransactions(benchmark::State& state)
{
    const std::string path = benchPath("small-transactions.mdb");
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration doubles the file from 100,000 to 200,000 rows, so it is rebuilt, untimed,
        // to give all iterations the same start.
        writeJetFile(path, 100000);
        state.ResumeTiming();
        // Opening the writer is timed, and so is its destruction, as it leaves scope at the end of
        // the iteration with the clock running.
        auto writer = DatabaseWriter::open(path);
        std::vector<Value> values{true, std::string("added"), DateTime{40000.0}, std::int64_t(0), 0.5};
        for (int transaction = 0; transaction < 1000; ++transaction) {
            writer->begin();
            for (int i = 0; i < 100; ++i) {
                // Only the Count value changes between rows: transaction 3, insert 7 stores 307.
                values[3] = std::int64_t(transaction * 100 + i);
                writer->insertRow("Rows", values);
            }
            writer->commit();
        }
    }
    // Items here are transactions, not rows, so the reported rate is commits per second.
    state.SetItemsProcessed(state.iterations() * 1000);
    ::unlink(path.c_str());
}
BENCHMARK(BM_JetInsertInSmallTransactions)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same in SQLite with its defaults (a rollback journal deleted at commit, full syncs).
void BM_SqliteInsertInSmallTransactions(benchmark::State& state)
{
    const std::string path = benchPath("small-transactions.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        writeSqliteFile(path, 100000);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* insert = nullptr;
        // Prepared once for all transactions, with Count as the only parameter. The date literal
        // is the day that 40000.0 stands for in the Jet case.
        sqlite3_prepare_v2(db, "INSERT INTO Rows VALUES (1, 'added', '2009-07-06 00:00:00', ?, 0.5)", -1, &insert, nullptr);
        for (int transaction = 0; transaction < 1000; ++transaction) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (int i = 0; i < 100; ++i) {
                sqlite3_bind_int64(insert, 1, transaction * 100 + i);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    ::unlink(path.c_str());
}
BENCHMARK(BM_SqliteInsertInSmallTransactions)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_JetUpdateMovingRows(benchmark::State& state)
{
    const std::string path = benchPath("update.mdb");
    constexpr std::int64_t rows = 20000;
    for (auto _ : state) {
        state.PauseTiming();
        writeJetFile(path, rows);
        // The addresses are gathered untimed, and the inner scope closes the reader before the
        // writer opens the file.
        std::vector<RowAddress> addresses;
        {
            const auto database = Database::open(path);
            TableScan scan(*database, database->table("Rows"));
            while (scan.next())
                addresses.push_back(scan.address());
        }
        state.ResumeTiming();
        auto writer = DatabaseWriter::open(path);
        writer->begin();
        // 100 characters replace at most 16 ("Row number 19999"), so every row grows, yet the text
        // stays within the column's size of 120.
        std::vector<Value> values{true, std::string(100, 'w'), DateTime{40000.0}, std::int64_t(0), 0.5};
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            values[3] = std::int64_t(i);
            // Each address was read before the transaction and is used once, so the loop depends
            // on an update leaving the addresses of the rows still to come valid.
            writer->updateRow("Rows", addresses[i], values);
        }
        writer->commit();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    ::unlink(path.c_str());
}
BENCHMARK(BM_JetUpdateMovingRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// "YYYY-MM-DD HH:MM:SS" of a date from 1900 on, without the C library's formatting.
void appendDate(double days, std::string& out)
{
    // Rounds to the nearest second: 40000.001 is 86.4 seconds into its day and gives 00:01:26.
    // Adding a half and truncating rounds properly only for positive values, which printTable
    // ensures.
    const auto seconds = static_cast<long long>(days * 86400.0 + 0.5);
    // 25569 is the day number of 1970-01-01. Day 40000 gives z = 733899. Counting from 1 March
    // puts the leap day at the end of a year, so it does not disturb the month arithmetic.
    long long z = seconds / 86400 - 25569 + 719468; // days since 0000-03-01
    // The calendar repeats every 400 years, or 146,097 days: z = 733899 gives era 5 and day 3414
    // within it.
    const long long era = z / 146097;
    const long long doe = z - era * 146097;
    // Takes out the leap days before dividing by 365: (3414 - 2 + 0 - 0) / 365 gives year 9 of the
    // era.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Day of the year counted from 1 March: 3414 - (3285 + 2 - 0) = 127.
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, month lengths repeat in groups of five months with 153 days. Day 127 gives mp
    // = 637 / 153 = 4, and the next line gives 127 - 122 + 1 = 6, the sixth of July.
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year. July adds nothing: 9 + 5 * 400 = 2009.
    const long long year = yoe + era * 400 + (month <= 2);
    const long long rest = seconds % 86400;
    const long long fields[] = {year, month, day, rest / 3600, rest / 60 % 60, rest % 60};
    const char separators[] = {'-', '-', ' ', ':', ':', 0};
    for (int i = 0; i < 6; ++i) {
        char digits[8];
        const int width = i == 0 ? 4 : 2;
        long long v = fields[i];
        // Fills from the right, which pads with zeros: 7 becomes "07".
        for (int k = width - 1; k >= 0; --k, v /= 10)
            digits[k] = char('0' + v % 10);
        out.append(digits, std::size_t(width));
        if (separators[i])
            out += separators[i];
    }
}

// Every row of table Rows as CSV on standard output.
int printTable(const std::string& path)
{
    const auto database = Database::open(path);
    TableScan scan(*database, database->table("Rows"));
    std::string out;
    char number[64];
    while (scan.next()) {
        const std::vector<Value> values = scan.values();
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i)
                out += ',';
            // A value that matches none of the branches below adds nothing and leaves its field
            // empty, while the comma keeps the columns aligned.
            const Value& v = values[i];
            if (const auto* b = std::get_if<bool>(&v)) {
                out += *b ? '1' : '0';
            } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
                // to_chars writes no terminating zero, so the text is bounded by the end pointer
                // it returns.
                out.append(number, std::to_chars(number, number + sizeof number, *n).ptr);
            } else if (const auto* d = std::get_if<double>(&v)) {
                out.append(number, std::to_chars(number, number + sizeof number, *d).ptr);
            } else if (const auto* t = std::get_if<std::string>(&v)) {
                out += '"';
                out += *t;
                out += '"';
            } else if (const auto* dt = std::get_if<DateTime>(&v)) {
                // appendDate needs a positive day count; values below 1, such as a bare time of
                // day, go through isoDateTime.
                if (dt->days >= 1.0)
                    appendDate(dt->days, out);
                else
                    out += isoDateTime(*dt);
            }
        }
        out += '\n';
        // Output goes out in blocks of a little over 64 KiB, so there is no write per row and
        // memory does not grow with the table.
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    // Writes the rows left since the last full block.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0)
        return printTable(argv[2]);
    // Optional arguments go by position: a SQLite file can be named only after a row count, and
    // without a count kRows is used.
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0) {
        const std::int64_t rows = argc >= 4 ? std::stoll(argv[3]) : kRows;
        writeJetFile(argv[2], rows);
        if (argc >= 5)
            writeSqliteFile(argv[4], rows);
        return 0;
    }
    // All other command lines, including --read with a wrong number of arguments, reach the
    // benchmark library.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
