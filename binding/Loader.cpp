#include "binding/Loader.h"

#include "binding/FieldClasses.h"
#include "binding/GridFill.h"
#include "binding/LoadMessages.h"
#include "binding/ProviderLocale.h"
#include "core/ControlParts.h"
#include "core/Lifecycle.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/Recordset.h"
#include "platform/data/StorageFactory.h"
#include "platform/grid/GridSurface.h"

#include <QFontMetrics>
#include <QScreen>

#include <algorithm>

#include <memory>
#include <optional>

namespace tamsel::binding {

namespace {

enum class LoadKind { Table, Sql, Query };

// What tells the three loads apart.
struct LoadRules {
    int providerReadOnly;
    bool quietReloadApplies;  // an empty or missing file returns silently once after GetNewTable
    int cursorLocation;
    QString emptySecondArgument;
    QString openFailed;
};

LoadRules rulesFor(LoadKind kind)
{
    switch (kind) {
    case LoadKind::Table:
        return {0, true, data::adUseServer, QStringLiteral("No table was given."),
                QStringLiteral("No table was given.\nPlease verify the correct table name.")};
    case LoadKind::Sql:
        return {0, true, data::adUseServer, QStringLiteral("No SQL statement was given."),
                QStringLiteral("SQL statement not correct.\nPlease verify the correct SQL statement.")};
    case LoadKind::Query:
        return {1, false, data::adUseClient, QStringLiteral("No table or SQL was given."),
                QStringLiteral("The table or SQL not found in the file was given.\n"
                               "Please verify the correct table name or SQL.")};
    }
    return {};
}

// Records enough for the grid's first screen and a page more: what a streamed load reads
// before the grid is filled.
long long firstScreenRecords(const ControlParts& parts)
{
    const grid::GridSurface& g = *parts.flxGrid;
    const int rowPixels = std::max(1, QFontMetrics(g.font()).height());
    const int inView = std::max(g.height(), g.screen() ? g.screen()->size().height() : 0) / rowPixels + 1;
    return std::max(2 * inView, 100);
}

// The file check: false when the load stops here (silently or with the message).
bool fileIsUsable(ControlParts& parts, const LoadRules& rules, const QString& file)
{
    ControlState& state = parts.state;
    // A database server is reached by its connection string: there is no file to look for.
    if (data::namesDatabaseServer(file.toStdString()))
        return true;
    const bool missing = file.isEmpty() || !parts.Host().FileExists(file);
    if (!missing)
        return true;
    if (rules.quietReloadApplies && state.QuietReload) {
        state.QuietReload = false;
        return false;
    }
    parts.Warn(file.isEmpty() ? kNoDatabaseFile : kFileNotFound);
    state.LoadOk = false;
    return false;
}

// A statement's parameters asked for through the host, one input box each, in order: the
// connection opened to learn them (none when it could not open) and their values; nullopt
// when the user cancels one.
struct AskedStatement {
    std::shared_ptr<data::Connection> connection;
    data::Parameters values;
};

std::optional<AskedStatement> askParameters(ControlParts& parts, const QString& file, const QString& statement,
                                            int cursorLocation)
{
    AskedStatement asked;
    std::vector<std::string> prompts;
    try {
        auto connection = std::make_shared<data::Connection>();
        connection->SetLocale(LocaleFactsFor(parts.state, parts.Host()));
        connection->SetCursorLocation(cursorLocation);
        connection->Open(LoadConnectionString(file).toStdString());
        prompts = connection->StatementParameters(statement.toStdString());
        asked.connection = std::move(connection);
    } catch (const std::exception&) {
        return asked;  // the load fails as it would have without parameters, and says so
    }
    for (const std::string& prompt : prompts) {
        const std::optional<QString> value = parts.Host().ShowInputBox(
            {QString::fromStdString(prompt), QStringLiteral("Enter Parameter Value"), QString()}, &parts.owner);
        if (!value)
            return std::nullopt;
        asked.values.emplace_back(value->toStdString());
    }
    return asked;
}

void load(ControlParts& parts, LoadKind kind, const QString& file, const QString& second)
{
    ControlState& state = parts.state;
    host::HostServices& host = parts.Host();
    const LoadRules rules = rulesFor(kind);
    const LoadReportsReachCaller reported(parts);
    // A load a host starts from an event of the user's move is no part of that move.
    const CellMoveScope notByUser(state, false);

    state.ProviderReadOnly = rules.providerReadOnly;
    state.LoadOk = true;
    if (!fileIsUsable(parts, rules, file))
        return;
    if (second.isEmpty()) {
        parts.Warn(rules.emptySecondArgument);
        state.LoadOk = false;
        return;
    }
    // The table name goes into SQL inside brackets, which a "]" would close: such a name is
    // refused before any SQL runs, and the grid keeps what it shows (Jet forbids the
    // character in object names anyway).
    if (kind == LoadKind::Table && second.contains(QLatin1Char(']'))) {
        parts.WarnWithReason(rules.openFailed,
                             QStringLiteral("The name '%1' contains ']', which Access does not allow in names.").arg(second));
        state.LoadOk = false;
        return;
    }

    try {
        // A query's parameters are asked for before anything changes: a cancel leaves the grid
        // and its data source as they were.
        std::optional<AskedStatement> asked;
        if (kind == LoadKind::Query) {
            asked = askParameters(parts, file, second, rules.cursorLocation);
            if (!asked) {
                state.LoadOk = false;
                parts.PassToCaller(QStringLiteral("The load was cancelled at a parameter prompt."));
                return;
            }
        }
        host.SetScreenPointer(host::ScreenPointer::Hourglass);
        host.Yield();
        CloseDataSource(parts);

        const QString connectionString = LoadConnectionString(file);
        const bool opened = asked && asked->connection;
        std::shared_ptr<data::Connection> connection = opened ? asked->connection : nullptr;
        if (!opened) {
            connection = std::make_shared<data::Connection>();
            connection->SetLocale(LocaleFactsFor(state, host));
            connection->SetCursorLocation(rules.cursorLocation);
        }
        state.Connection = connection;
        if (kind != LoadKind::Query)
            state.ConnectionString = connectionString;
        state.ReopenConnectionString = connectionString;
        if (!opened)
            connection->Open(connectionString.toStdString());

        QString source = second;
        if (kind == LoadKind::Table)
            source = QStringLiteral("SELECT * FROM ") + QLatin1Char('[') + second + QLatin1Char(']');
        if (kind != LoadKind::Query)
            state.SourceSql = source;
        auto recordset = std::make_shared<data::Recordset>();
        recordset->SetCursorLocation(rules.cursorLocation);
        // Tables and statements are read in steps: the first screen's records at Open, the
        // rest while the grid is already shown (binding/RowStream.h). A query is disconnected
        // at once below, which reads it whole.
        const int options = kind == LoadKind::Table ? data::adCmdTable | data::adAsyncFetch
                            : kind == LoadKind::Sql ? static_cast<int>(data::adCmdText) | data::adAsyncFetch
                                                    : data::adCmdUnspecified;
        recordset->SetInitialFetchSize(firstScreenRecords(parts));
        state.Recordset = recordset;
        // The provider runs a statement as Access SQL on an Access file, the values bound.
        recordset->Open(second.toStdString(), connection, data::adOpenStatic, data::adLockOptimistic, options,
                        asked ? asked->values : data::Parameters{});
        if (kind == LoadKind::Query) {
            state.ConnectionString = QString::fromStdString(recordset->ActiveConnection());
            state.SourceSql = QString::fromStdString(recordset->Source());
            recordset->SetActiveConnection(nullptr);  // the rows stay; the connection stays open
        }

        ClassifyFields(parts);
        if (kind != LoadKind::Query)
            state.QuietReload = false;
        host.SetScreenPointer(host::ScreenPointer::Default);
    } catch (const std::exception& error) {
        host.SetScreenPointer(host::ScreenPointer::Default);
        // The box keeps its fixed text; the caller also gets the provider's reason.
        parts.WarnWithReason(rules.openFailed, QString::fromUtf8(error.what()));
        state.LoadOk = false;
        return;
    }
    FillGrid(parts);  // reports its own failures; LoadOk stays true
}

} // namespace

QString LoadConnectionString(const QString& mdbDataFile)
{
    if (data::namesDatabaseServer(mdbDataFile.toStdString()))
        return mdbDataFile;
    return QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=") +
           QString::fromStdString(data::connectionStringValue(mdbDataFile.toStdString())) + QLatin1Char(';');
}

void LoadGridFromTable(ControlParts& parts, const QString& mdbDataFile, const QString& mdbTable)
{
    load(parts, LoadKind::Table, mdbDataFile, mdbTable);
}

void LoadGridFromSQL(ControlParts& parts, const QString& mdbDataFile, const QString& strSql)
{
    load(parts, LoadKind::Sql, mdbDataFile, strSql);
}

void LoadGridByQuery(ControlParts& parts, const QString& mdbDataFile, const QString& strSql)
{
    load(parts, LoadKind::Query, mdbDataFile, strSql);
}

void LoadGridAfterErr(ControlParts& parts)
{
    ControlState& state = parts.state;
    host::HostServices& host = parts.Host();
    const LoadReportsReachCaller reported(parts);
    const CellMoveScope notByUser(state, false);
    try {
        host.SetScreenPointer(host::ScreenPointer::Hourglass);
        host.Yield();
        state.RecordDirty = false;
        // The old recordset is let go without closing it; the new one opens a connection of
        // its own from the text the load opened (a password included), with the provider's
        // default cursor location.
        state.Recordset.reset();
        auto recordset = std::make_shared<data::Recordset>();
        recordset->SetLocale(LocaleFactsFor(state, host));
        state.Recordset = recordset;
        recordset->Open(state.SourceSql.toStdString(), state.ReopenConnectionString.toStdString(), data::adOpenStatic,
                        data::adLockOptimistic);
        host.SetScreenPointer(host::ScreenPointer::Default);
    } catch (const std::exception& error) {
        host.SetScreenPointer(host::ScreenPointer::Default);
        parts.Warn(QString::fromStdString(error.what()));
        return;
    }
    RefillGrid(parts);
}

} // namespace tamsel::binding
