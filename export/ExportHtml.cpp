/*
 * Copies one table of a temporary database into an .htm page and then deletes the database.
 * ExportHtml takes the file, folder and table from the process-wide save variables, which must be
 * filled beforehand, and asks HtmlColumnList for the select list. That function reads the schema
 * through the same open connection, drops the types IsHtmlExportedType refuses and renames columns
 * through HtmlAlias. An empty list skips the export, but the database is still deleted.
 */
#include "export/ExportHtml.h"

#include "core/ControlParts.h"
#include "core/ProcessWide.h"
#include "export/SaveGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/HtmlExport.h"
#include "platform/data/Recordset.h"
#include "platform/host/HostServices.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace tamsel::saving {

namespace {

struct SchemaColumn {
    long long position = 0;
    QString name;
    int type = 0;
};

} // namespace

QString HtmlExportFailedMessage(const QString& baseName)
{
    return QStringLiteral("Can't save ") + baseName + QStringLiteral(" to HTML file.");
}

bool IsHtmlExportedType(int adoType)
{
    switch (adoType) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 11: case 17: case 130: case 131: case 202: case 203:
        return true;
    default:
        return false;
    }
}

// An empty result makes HtmlColumnList add no AS clause. That happens for a name with none of the
// three characters, and also for one made only of dots and number signs, such as "#".
QString HtmlAlias(const QString& columnName)
{
    if (!columnName.contains(QLatin1Char('#')) && !columnName.contains(QLatin1Char('.')) &&
        !columnName.contains(QLatin1Char(' ')))
        return {};
    QString alias = columnName;
    alias.remove(QLatin1Char('.'));
    alias.replace(QLatin1Char(' '), QLatin1Char('_'));
    alias.remove(QLatin1Char('#'));
    return alias;
}

QString HtmlColumnList(ControlParts& parts, data::Connection& connection, const QString& table)
{
    // A failure anywhere, such as a position std::stoll cannot read, drops the whole list instead
    // of returning part of it; ExportHtml then skips the export.
    try {
        std::unique_ptr<data::Recordset> schema =
            connection.OpenSchema(data::adSchemaColumns, {"", "", table.toStdString()});
        // One pass over the schema rows, then the columns in the order of their positions.
        std::vector<SchemaColumn> columns;
        data::Fields& fields = schema->Fields();
        if (!schema->IsEOF() || !schema->IsBOF())
            schema->MoveFirst();
        for (; !schema->IsEOF(); schema->MoveNext()) {
            SchemaColumn column;
            column.position = std::stoll(fields.Item("ORDINAL_POSITION").Value());
            column.name = QString::fromStdString(fields.Item("COLUMN_NAME").Value());
            column.type = std::stoi(fields.Item("DATA_TYPE").Value());
            columns.push_back(column);
        }
        schema->Close();
        std::stable_sort(columns.begin(), columns.end(),
                         [](const SchemaColumn& a, const SchemaColumn& b) { return a.position < b.position; });
        QString list;
        for (const SchemaColumn& column : columns) {
            if (!IsHtmlExportedType(column.type))
                continue;
            // With Id of type 3, Photo of type 205 and Unit Price of type 6, the list grows to
            // "[Id],[Unit Price] AS [Unit_Price],", and the comma at its end is cut after the
            // loop.
            list += QLatin1Char('[') + column.name + QLatin1Char(']');
            const QString alias = HtmlAlias(column.name);
            // The alias is bracketed, so that no heading can be read as SQL.
            if (!alias.isEmpty())
                list += QStringLiteral(" AS [") + alias + QLatin1Char(']');
            list += QLatin1Char(',');
        }
        if (list.endsWith(QLatin1Char(',')))
            list.chop(1);
        return list;
    } catch (const std::exception& error) {
        parts.Warn(QString::fromStdString(error.what()));
        return {};
    }
}

void ExportHtml(ControlParts& parts)
{
    host::HostServices& host = parts.Host();
    const SaveVariables& save = ProcessSaveVariables();
    host.SetScreenPointer(host::ScreenPointer::Hourglass);
    host.Yield();
    auto connection = std::make_shared<data::Connection>();
    const auto removeTemporary = [&] {
        if (host.FileExists(save.SaveFilePath))
            host.DeleteFile(save.SaveFilePath);
    };
    try {
        connection->Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + DataSourceValue(save.SaveFilePath) + ";" +
                         "Persist Security Info=False");
        const QString columns = HtmlColumnList(parts, *connection, save.SaveTableName);
        if (!columns.isEmpty()) {
            // The statement's parts go to the export target as they are: the folder and the
            // file name are never read back out of SQL text.
            data::HtmlExportStatement statement;
            statement.columns = columns.toStdString();
            statement.folder = QFile::encodeName(save.SaveFolder).toStdString();
            statement.fileName = QFile::encodeName(save.SaveBaseName + QStringLiteral(".htm")).toStdString();
            statement.from = "[" + save.SaveTableName.toStdString() + "]";
            data::runHtmlExport(*connection, statement);
        }
        // The connection is closed before its file is deleted, here and in the failure path.
        connection->Close();
        removeTemporary();
        host.SetScreenPointer(host::ScreenPointer::Default);
    } catch (const std::exception&) {
        // The hourglass ends first, so that the warning does not appear under it.
        host.SetScreenPointer(host::ScreenPointer::Default);
        parts.Warn(HtmlExportFailedMessage(save.SaveBaseName));
        if (connection->State() == data::adStateOpen)
            connection->Close();
        // The failure has already been shown, so a second one while deleting is dropped; the
        // temporary database may then stay on disk.
        try {
            removeTemporary();
        } catch (const std::exception&) {
        }
        host.SetScreenPointer(host::ScreenPointer::Default);
    }
}

} // namespace tamsel::saving
