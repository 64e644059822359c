#pragma once
// Small database files the binding tests make for themselves: SQLite files written with
// SQLite directly (the provider opens them by their signature), a scripted host whose
// unscripted boxes and dialogs fail the test, and a cell edit handed over as the editors do.

#include "control/VantrelGrid.h"
#include "core/ControlParts.h"
#include "core/ControlState.h"
#include "platform/grid/GridSurface.h"
#include "platform/host/ScriptedHost.h"
#include "support/QtPrinting.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <memory>
#include <string>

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

// A strict host with the short date "M/d/yyyy" and a point before decimals.
inline std::shared_ptr<host::ScriptedHost> UsDateHost()
{
    auto host = StrictHost();
    host->SetLocaleInfo(host::LocaleItem::ShortDate, QStringLiteral("M/d/yyyy"));
    host->SetLocaleInfo(host::LocaleItem::DecimalSeparator, QStringLiteral("."));
    return host;
}

// The edit of one cell of an existing record, handed over as the editors hand it.
inline void CommitCellEdit(VantrelGrid& grid, int row, int col, const QString& text)
{
    ControlState& state = grid.Parts().state;
    grid::GridSurface& surface = *grid.Parts().flxGrid;
    state.PendingRow = row;
    state.PendingCol = col;
    state.OldCellValue = surface.TextMatrix(row, col);
    state.NewCellValue = text;
    surface.SetTextMatrix(row, col, text);
    grid.CommitPendingEdit();
}

// Runs an action that must show exactly these warning boxes, each answered OK: their texts in
// order, each titled "Vantrel_Grid" with the exclamation icon and an OK button; afterwards the
// mouse pointer is the default one again.
inline void ExpectMessages(host::ScriptedHost& host, const std::function<void()>& action, const QStringList& texts)
{
    host.ClearMessages();
    for (qsizetype i = 0; i < texts.size(); ++i)
        host.QueueAnswer(host::MessageAnswer::Ok);
    action();
    EXPECT_EQ(host.MessageTexts(), texts);
    for (const auto& message : host.Messages()) {
        EXPECT_EQ(message.title, "Vantrel_Grid");
        EXPECT_EQ(message.icon, host::MessageIcon::Exclamation);
        EXPECT_EQ(message.buttons, host::MessageButtons::Ok);
    }
    EXPECT_EQ(host.CurrentScreenPointer(), host::ScreenPointer::Default);
}

inline QString FixturePath(const QTemporaryDir& dir, const char* name)
{
    return dir.filePath(QString::fromLatin1(name));
}

} // namespace tamsel::binding::testing
