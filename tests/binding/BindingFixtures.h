#pragma once
// Small database files the binding tests make for themselves: SQLite files written with
// SQLite directly (the provider opens them by their signature), and a scripted host whose
// unscripted boxes and dialogs fail the test.

#include "platform/host/ScriptedHost.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <initializer_list>
#include <ostream>
#include <memory>
#include <string>

// QStrings in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tamsel::binding::testing {

// Runs the statements on a new SQLite file at path; any failure fails the test.
inline void MakeSqliteFile(const QString& path, std::initializer_list<const char*> statements)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    for (const char* sql : statements) {
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    sqlite3_close(db);
}

// A scripted host on which a box or dialog that no script expects fails the test.
inline std::shared_ptr<host::ScriptedHost> StrictHost()
{
    auto host = std::make_shared<host::ScriptedHost>();
    host->SetFailureHandler([](const QString& description) { ADD_FAILURE() << description.toStdString(); });
    host->SetTwipsPerPixel(15);
    return host;
}

inline QString FixturePath(const QTemporaryDir& dir, const char* name)
{
    return dir.filePath(QString::fromLatin1(name));
}

} // namespace tamsel::binding::testing
