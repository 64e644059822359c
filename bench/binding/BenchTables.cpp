/*
 * Makes the benchmark data files on demand and reads the process's memory use. BenchFile returns a
 * file that is already there, or has one filled under a temporary name and then renamed. Both
 * writers take their rows from valuesOf, which depends on nothing but the record number, so files
 * of the same size carry the same record values. Columns are matched by position: the table
 * definitions, the bind numbers and the value indexes must change together.
 */
#include "bench/binding/BenchTables.h"

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/data/ValueText.h"
#include "platform/jet/writer/DatabaseWriter.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tamsel::bench {

namespace {

// Deterministic field values of record i.
struct RecordValues {
    char name[48];
    char code[16];
    long long qty;
    long long stock;
    double price;
    double weight;
    char ordered[24];  // "YYYY-MM-DD 00:00:00"
    char shipped[24];  // with a time of day
    int paid;
    int active;
};

RecordValues valuesOf(int i)
{
    RecordValues v{};
    std::snprintf(v.name, sizeof v.name, "Customer %07d", i);
    std::snprintf(v.code, sizeof v.code, "C%05d", i % 100000);
    v.qty = i % 1000;
    // The LL widens the product before it can overflow an int: record 1,000,000 gives
    // 7,919,000,000. Record 13 gives 102,947 and so a stock of 2,947.
    v.stock = (i * 7919LL) % 100000;
    // Quarters plus an eighth are exact in binary, so no price is rounded as a double: record 10
    // gets 2.625.
    v.price = (i % 10000) / 4.0 + 0.125;
    v.weight = (i % 997) * 1.5;
    // Days stop at 28 so that every month has them; record 30 is ordered on 2005-07-03. The
    // shipping date is worked out separately and can fall before this one.
    std::snprintf(v.ordered, sizeof v.ordered, "%04d-%02d-%02d 00:00:00", 2000 + i % 25, 1 + i % 12, 1 + i % 28);
    std::snprintf(v.shipped, sizeof v.shipped, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + i % 25, 1 + (i / 3) % 12,
                  1 + (i / 5) % 28, i % 24, i % 60, (i / 7) % 60);
    v.paid = i % 2;
    v.active = i % 3 == 0;
    return v;
}

// Throws on every result code except OK, DONE and ROW, the last two being what a successful
// sqlite3_step returns. The message is the connection's latest error, so check must directly
// follow the call it judges.
void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw PlatformError(std::string(what) + ": " + sqlite3_errmsg(db));
}

void makeSqlite(const std::string& path, int rows)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    const auto exec = [db](const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); };
    exec("CREATE TABLE Bench (Name VARCHAR(40), Code VARCHAR(10), Qty INTEGER, Stock INTEGER, Price DOUBLE,"
         " Weight DOUBLE, Ordered DATETIME, Shipped DATETIME, Paid BOOLEAN, Active BOOLEAN)");
    // Without one transaction around the inserts, SQLite would commit each row on its own.
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO Bench VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr), db,
          "prepare");
    for (int i = 0; i < rows; ++i) {
        const RecordValues v = valuesOf(i);
        sqlite3_bind_text(insert, 1, v.name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, v.code, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, v.qty);
        sqlite3_bind_int64(insert, 4, v.stock);
        sqlite3_bind_double(insert, 5, v.price);
        sqlite3_bind_double(insert, 6, v.weight);
        sqlite3_bind_text(insert, 7, v.ordered, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 8, v.shipped, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 9, v.paid);
        sqlite3_bind_int(insert, 10, v.active);
        check(sqlite3_step(insert), db, "insert");
        // A stepped statement must be reset before its parameters can be bound for the next
        // record.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
    sqlite3_close(db);
}

// Written with the engine's writer in one transaction, as an import would: a million single
// INSERT statements through the provider would each be a transaction of their own.
void makeJet(const std::string& path, int rows)
{
    using jet::format::ColumnType;
    jet::writer::DatabaseWriter::createDatabase(path);
    auto writer = jet::writer::DatabaseWriter::open(path);
    const auto column = [](const char* name, ColumnType type, std::uint16_t size = 0) {
        jet::writer::NewColumn c;
        c.name = name;
        c.type = type;
        c.size = size;
        return c;
    };
    writer->createTable(jet::writer::NewTable{
        kBenchTable,
        {column("Name", ColumnType::Text, 40), column("Code", ColumnType::Text, 10), column("Qty", ColumnType::Long),
         column("Stock", ColumnType::Long), column("Price", ColumnType::Double), column("Weight", ColumnType::Double),
         column("Ordered", ColumnType::DateTime), column("Shipped", ColumnType::DateTime),
         column("Paid", ColumnType::Boolean), column("Active", ColumnType::Boolean)}});
    // Turns the date text into a day count whose fraction is the time of day: 06:00:00 adds 0.25.
    // A text that does not parse stops the making of the file.
    const auto days = [](const char* text) {
        const auto seconds = data::parseStorageDate(text);
        if (!seconds)
            throw PlatformError(std::string("bench date ") + text + " does not parse");
        return jet::DateTime{static_cast<double>(*seconds) / static_cast<double>(data::secondsPerDay)};
    };
    writer->begin();
    std::vector<jet::Value> values(10);
    for (int i = 0; i < rows; ++i) {
        const RecordValues v = valuesOf(i);
        values[0] = std::string(v.name);
        values[1] = std::string(v.code);
        values[2] = std::int64_t{v.qty};
        values[3] = std::int64_t{v.stock};
        values[4] = v.price;
        values[5] = v.weight;
        values[6] = days(v.ordered);
        values[7] = days(v.shipped);
        values[8] = v.paid != 0;
        values[9] = v.active != 0;
        writer->insertRow(kBenchTable, values);
    }
    writer->commit();
    writer->flush();
}

// field is 0 for the total program size or 1 for the resident part, both in pages: 25,600 pages of
// 4,096 bytes make 100 MiB. The result is 0 when the file cannot be read.
double statmMiB(int field)
{
    std::ifstream statm("/proc/self/statm");
    long pages[2] = {0, 0};
    statm >> pages[0] >> pages[1];
    return static_cast<double>(pages[field]) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

std::string BenchFolder()
{
    const char* folder = std::getenv("TAMSEL_BENCH_DIR");
    return folder && *folder ? folder : "/tmp/tamsel-bench";
}

std::string BenchFile(const std::string& folder, BenchFileKind kind, int rows)
{
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/bench-" + std::to_string(rows) + (kind == BenchFileKind::Jet ? ".mdb" : ".sqlite");
    // An existing file is accepted by name alone, so after a change to valuesOf or to the columns
    // the old files must be deleted by hand.
    if (std::filesystem::exists(path))
        return path;
    // An interrupted run leaves this name behind and not the final one. The leftover is removed
    // first, because its table could already exist.
    const std::string partial = path + ".partial";
    std::filesystem::remove(partial);
    if (kind == BenchFileKind::Jet)
        makeJet(partial, rows);
    else
        makeSqlite(partial, rows);
    std::filesystem::rename(partial, path);
    return path;
}

double PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

double CurrentRssMiB()
{
    return statmMiB(1);
}

} // namespace tamsel::bench
