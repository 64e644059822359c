// Makes the demo's sample database through the data provider: a Jet 4 file (Sample.mdb) when
// the Jet engine can write files, an SQLite file (Sample.sqlite) otherwise or when the Jet file
// cannot be made. Its tables show
// every class of field the grid dresses: text, whole and decimal numbers, a percent text
// column, dates with and without a time of day, booleans and nulls.
//
//   make_sample_db <output folder>
#include "platform/common/PlatformError.h"
#include "platform/data/Catalog.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"
#include "platform/data/SqliteStorage.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using tamsel::data::AdoType;

struct ColumnSpec {
    const char* name;
    AdoType type;
    int size;
    bool nullable;
};

const ColumnSpec kOrderColumns[] = {
    {"OrderId", AdoType::Integer, 0, false},
    {"Customer", AdoType::VarWChar, 60, false},
    {"Quantity", AdoType::Integer, 0, true},
    {"UnitPrice", AdoType::Double, 0, true},
    {"Discount", AdoType::VarWChar, 10, true},
    {"OrderDate", AdoType::Date, 0, true},
    {"ShippedAt", AdoType::Date, 0, true},
    {"Paid", AdoType::Boolean, 0, false},
    {"Notes", AdoType::VarWChar, 120, true},
};

const char* const kCustomers[] = {"Adler Trading", "Brook & Sons", "Cobalt Works", "Dunmore Ltd",
                                  "Elm Street Bakery", "Fjord Imports", "Granite Supply", "Harbor Foods"};
const char* const kNotes[] = {"Rush order", "", "Call before delivery", "", "Gift wrap", "", "Fragile"};

std::optional<std::string> orderValue(int column, int row)
{
    char text[64];
    switch (column) {
    case 0: return std::to_string(1001 + row);
    case 1: return kCustomers[row % 8];
    case 2:
        if (row % 11 == 7)
            return std::nullopt;
        return std::to_string(1 + (row * 7) % 40);
    case 3:
        if (row % 13 == 5)
            return std::nullopt;
        std::snprintf(text, sizeof text, "%d.%02d", 2 + (row * 37) % 180, (row * 53) % 100);
        return text;
    case 4:
        std::snprintf(text, sizeof text, "%d%%", (row * 5) % 30);
        return text;
    case 5:  // a date without a time of day
        if (row % 9 == 4)
            return std::nullopt;
        std::snprintf(text, sizeof text, "%d/%d/2024", 1 + row % 12, 1 + (row * 3) % 28);
        return text;
    case 6:  // a date with a time of day (and every fifth one exactly at midnight)
        if (row % 6 == 2)
            return std::nullopt;
        if (row % 5 == 0) {
            std::snprintf(text, sizeof text, "%d/%d/2024", 1 + row % 12, 2 + (row * 3) % 26);
            return text;
        }
        std::snprintf(text, sizeof text, "%d/%d/2024 %d:%02d:00 %s", 1 + row % 12, 2 + (row * 3) % 26,
                      1 + row % 12, (row * 17) % 60, row % 2 ? "PM" : "AM");
        return text;
    case 7: return row % 3 == 0 ? "False" : "True";
    case 8: {
        const char* note = kNotes[row % 7];
        if (*note == '\0')
            return std::nullopt;
        return note;
    }
    default: return std::nullopt;
    }
}

void appendTable(tamsel::data::Catalog& catalog, const char* name, const ColumnSpec* columns, std::size_t count)
{
    tamsel::data::Table table;
    table.SetName(name);
    for (std::size_t i = 0; i < count; ++i) {
        table.Columns().Append(columns[i].name, static_cast<int>(columns[i].type), columns[i].size);
        if (columns[i].nullable)
            table.Columns().Item(columns[i].name).SetAttributes(tamsel::data::adColNullable);
    }
    catalog.Tables().Append(table);
}

void fillOrders(const std::shared_ptr<tamsel::data::Connection>& connection, int rows)
{
    tamsel::data::Recordset orders;
    orders.Open("SELECT * FROM [Orders]", connection, tamsel::data::adOpenStatic, tamsel::data::adLockOptimistic);
    for (int row = 0; row < rows; ++row) {
        orders.AddNew();
        for (int column = 0; column < static_cast<int>(std::size(kOrderColumns)); ++column) {
            const auto value = orderValue(column, row);
            auto& field = orders.Fields().Item(column);
            if (value)
                field.SetValue(*value);
            else
                field.SetNull();
        }
        orders.Update();
    }
    orders.Close();
}

void fillCustomers(const std::shared_ptr<tamsel::data::Connection>& connection)
{
    tamsel::data::Recordset customers;
    customers.Open("SELECT * FROM [Customers]", connection, tamsel::data::adOpenStatic, tamsel::data::adLockOptimistic);
    const char* const cities[] = {"Aberdeen", "Bergen", "Cork", "Dover", "Exeter", "Faro", "Galway", "Hull"};
    for (int i = 0; i < 8; ++i) {
        customers.AddNew();
        customers.Fields().Item("Name").SetValue(kCustomers[i]);
        customers.Fields().Item("City").SetValue(cities[i]);
        customers.Fields().Item("Active").SetValue(i % 4 == 3 ? "False" : "True");
        customers.Update();
    }
    customers.Close();
}


// The sample's tables and records, made through the catalog's open connection.
void fillSample(tamsel::data::Catalog& catalog, const std::shared_ptr<tamsel::data::Connection>& connection)
{
    appendTable(catalog, "Orders", kOrderColumns, std::size(kOrderColumns));
    const ColumnSpec customerColumns[] = {
        {"Name", AdoType::VarWChar, 60, false},
        {"City", AdoType::VarWChar, 40, true},
        {"Active", AdoType::Boolean, 0, false},
    };
    appendTable(catalog, "Customers", customerColumns, std::size(customerColumns));
    fillOrders(connection, 60);
    fillCustomers(connection);
    connection->Close();
}

std::string connectionStringFor(const std::filesystem::path& file)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + tamsel::data::connectionStringValue(file.string()) + ";";
}

// A Jet 4 file, made by Catalog.Create (connection string C).
void writeJetSample(const std::filesystem::path& file)
{
    tamsel::data::Catalog catalog;
    const auto connection = catalog.Create(connectionStringFor(file) + "Jet OLEDB:Engine Type=5");
    fillSample(catalog, connection);
}

// An SQLite file, made empty and then given the same tables through the catalog.
void writeSqliteSample(const std::filesystem::path& file)
{
    tamsel::data::createSqliteDatabase(file.string());
    auto connection = std::make_shared<tamsel::data::Connection>();
    connection->Open(connectionStringFor(file));
    tamsel::data::Catalog catalog;
    catalog.SetActiveConnection(connection);
    fillSample(catalog, connection);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    const std::filesystem::path jetFile = folder / "Sample.mdb";
    const std::filesystem::path sqliteFile = folder / "Sample.sqlite";
    try {
        std::filesystem::create_directories(folder);
        std::filesystem::remove(jetFile);
        std::filesystem::remove(sqliteFile);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_sample_db: %s\n", error.what());
        return 1;
    }
    // Catalog.Create makes a Jet file when the engine can write one. Should that fail, the
    // sample is made as an SQLite file, so that the demo still has its data.
    if (tamsel::data::jetCanCreate()) {
        try {
            writeJetSample(jetFile);
            std::printf("make_sample_db: wrote %s (Jet 4)\n", jetFile.string().c_str());
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "make_sample_db: the Jet sample failed (%s); making an SQLite one\n", error.what());
            std::error_code ignored;
            std::filesystem::remove(jetFile, ignored);
        }
    }
    try {
        writeSqliteSample(sqliteFile);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_sample_db: %s\n", error.what());
        return 1;
    }
    std::printf("make_sample_db: wrote %s (SQLite)\n", sqliteFile.string().c_str());
    return 0;
}
