#pragma once
// What a database file holds, as a fresh provider connection reads it, and the small files and
// fixture copies the tests that write records start from. Shared by the record editing, the
// editors' and the save tests, so that each reads the file back the same way.

#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/JetStorage.h"
#include "platform/data/Recordset.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace tamsel::testing {

inline std::string ConnectionStringOf(const QString& file)
{
    return "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + data::connectionStringValue(file.toStdString()) + ";";
}

// Every record the statement gives, fields joined by "|" (Null as <null>), read by a fresh
// read-only recordset.
inline std::vector<std::string> RecordsInFile(const QString& file, const std::string& sql)
{
    data::Recordset rs;
    rs.Open(sql, ConnectionStringOf(file), data::adOpenStatic, data::adLockReadOnly);
    std::vector<std::string> rows;
    if (rs.IsBOF() && rs.IsEOF())
        return rows;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        std::string row;
        for (int i = 0; i < rs.Fields().Count(); ++i)
            row += (i ? "|" : "") + (rs.Fields().Item(i).IsNull() ? std::string("<null>") : rs.Fields().Item(i).Value());
        rows.push_back(row);
    }
    return rows;
}

enum class Store { Jet, Sqlite };

inline const char* StoreName(Store store)
{
    return store == Store::Jet ? "Jet" : "Sqlite";
}

// A new file of that kind made by running the statements: a Jet file through the provider
// (the engine writes it), an SQLite file with SQLite itself. Any failure fails the test.
inline void MakeFileWith(Store store, const QString& file, const std::vector<std::string>& statements)
{
    if (store == Store::Sqlite) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        for (const std::string& sql : statements) {
            char* error = nullptr;
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
            sqlite3_free(error);
        }
        sqlite3_close(db);
        return;
    }
    data::createJetDatabase(file.toStdString());
    data::Connection connection;
    connection.Open(ConnectionStringOf(file));
    for (const std::string& sql : statements)
        connection.Execute(sql);
    connection.Close();
}

// A writable copy of one of the shared Access-made fixtures in dir, or an empty text when the
// shared fixtures are not here (the caller skips).
inline QString CopyOfAccessFixture(const QTemporaryDir& dir, const QString& name)
{
    const QString fixture = QString::fromUtf8(TAMSEL_SHARED_FIXTURES) + QLatin1Char('/') + name;
    if (!QFileInfo::exists(fixture))
        return {};
    const QString copy = dir.filePath(name);
    EXPECT_TRUE(QFile::copy(fixture, copy)) << copy.toStdString();
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

// The whole file, to show that a refused change left it byte for byte as it was.
inline QByteArray BytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace tamsel::testing
