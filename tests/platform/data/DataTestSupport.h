#pragma once
// Small SQLite fixtures made by the tests themselves, in a fresh folder per test.

#include "platform/common/PlatformError.h"
#include "platform/data/Connection.h"
#include "platform/data/Recordset.h"
#include "platform/data/SnapshotTexts.h"
#include "platform/data/ValueText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace tamsel::data::test {

using tamsel::test::TempFolder;

// Runs SQL on a file with SQLite directly (making it when missing).
inline void runSql(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// One value read with SQLite directly, as text ("<null>" for null).
inline std::string queryOne(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    std::string result = "<no row>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(stmt, 0);
        result = text ? reinterpret_cast<const char*>(text) : "<null>";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

inline std::string jetString(const std::string& file) { return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";"; }

inline std::shared_ptr<Connection> openConnection(const std::string& file, int cursorLocation = adUseServer)
{
    auto connection = std::make_shared<Connection>();
    connection->SetCursorLocation(cursorLocation);
    connection->Open(jetString(file), "", "", -1);
    return connection;
}

// The people table most tests use: five records of mixed types.
inline void makePeople(const std::string& file)
{
    runSql(file, R"sql(
        CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(50) NOT NULL, age INTEGER, height DOUBLE,
                             born DATETIME, member BOOLEAN, note LONGTEXT);
        INSERT INTO people (name, age, height, born, member, note) VALUES
          ('Ann', 31, 1.68, '1993-04-05 00:00:00', 1, 'first'),
          ('Bob', 25, 1.80, '1999-12-31 13:45:10', 0, NULL),
          ('Cid', 47, NULL, NULL, 1, 'third'),
          ('Dee', 25, 1.55, '2001-02-03 00:00:00', 0, 'fourth'),
          ('Eve', 39, 1.72, '1985-07-08 08:00:00', 1, 'fifth');
        CREATE VIEW adults AS SELECT name, age FROM people WHERE age > 30;
    )sql");
}

// Every value of one field from the first record to the end.
inline std::string column(Recordset& rs, const std::string& field)
{
    std::string out;
    if (rs.RecordCount() == 0)
        return out;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        out += (out.empty() ? "" : ",") + rs.Fields().Item(field).Value();
    return out;
}

// The description of the PlatformError a call throws ("" when it throws none).
template <typename F> std::string errorOf(F&& call)
{
    try {
        call();
    } catch (const PlatformError& error) {
        return error.description();
    }
    return "";
}

} // namespace tamsel::data::test
