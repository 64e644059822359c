#include "bench/binding/BenchTables.h"

#include "platform/common/PlatformError.h"
#include "platform/data/Catalog.h"
#include "platform/data/Connection.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"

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
    v.stock = (i * 7919LL) % 100000;
    v.price = (i % 10000) / 4.0 + 0.125;
    v.weight = (i % 997) * 1.5;
    std::snprintf(v.ordered, sizeof v.ordered, "%04d-%02d-%02d 00:00:00", 2000 + i % 25, 1 + i % 12, 1 + i % 28);
    std::snprintf(v.shipped, sizeof v.shipped, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + i % 25, 1 + (i / 3) % 12,
                  1 + (i / 5) % 28, i % 24, i % 60, (i / 7) % 60);
    v.paid = i % 2;
    v.active = i % 3 == 0;
    return v;
}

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
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
    sqlite3_close(db);
}

void makeJet(const std::string& path, int rows)
{
    if (!data::jetCanCreate())
        throw PlatformError("The Jet engine cannot write files yet, so there is no Jet bench table.");
    data::Catalog catalog;
    const auto connection =
        catalog.Create("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Jet OLEDB:Engine Type=5");
    data::Table table;
    table.SetName(kBenchTable);
    const struct {
        const char* name;
        data::AdoType type;
        int size;
    } columns[] = {{"Name", data::AdoType::VarWChar, 40}, {"Code", data::AdoType::VarWChar, 10},
                   {"Qty", data::AdoType::Integer, 0},    {"Stock", data::AdoType::Integer, 0},
                   {"Price", data::AdoType::Double, 0},   {"Weight", data::AdoType::Double, 0},
                   {"Ordered", data::AdoType::Date, 0},   {"Shipped", data::AdoType::Date, 0},
                   {"Paid", data::AdoType::Boolean, 0},   {"Active", data::AdoType::Boolean, 0}};
    for (const auto& c : columns)
        table.Columns().Append(c.name, static_cast<int>(c.type), c.size);
    catalog.Tables().Append(table);
    for (int i = 0; i < rows; ++i) {
        const RecordValues v = valuesOf(i);
        connection->Execute("INSERT INTO [Bench] VALUES (?,?,?,?,?,?,?,?,?,?)",
                            data::Parameters{std::string(v.name), std::string(v.code), std::int64_t{v.qty},
                                             std::int64_t{v.stock}, v.price, v.weight, std::string(v.ordered),
                                             std::string(v.shipped), std::int64_t{v.paid}, std::int64_t{v.active}});
    }
    connection->Close();
}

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
    if (std::filesystem::exists(path))
        return path;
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
