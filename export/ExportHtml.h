#pragma once
// The HTML side of SaveGrid: the table of the temporary database SaveGrid has just written is
// copied into SaveFolder/SaveBaseName.htm by the provider's HTML export target, and the
// temporary database is deleted.

#include <QString>

namespace tamsel {
struct ControlParts;
}

namespace tamsel::data {
class Connection;
}

namespace tamsel::saving {

// Exports table SaveTableName of the database SaveFilePath (the process's save variables),
// then deletes that database; a failure is shown as "Can't save <base name> to HTML file.".
void ExportHtml(ControlParts& parts);

// The select list of the exportable columns of table, in the order of their positions:
// "[Name],[Unit Price] AS [Unit_Price]". Columns of types the page cannot show (GUID, binary)
// are left out. Empty when no column is left, or after a failure, which is shown.
QString HtmlColumnList(ControlParts& parts, data::Connection& connection, const QString& table);

// The heading a column name gets on the page: without ".", blanks as "_", without "#"
// ("Unit Price. #1" -> "Unit_Price_1"); empty when the name holds none of the three.
QString HtmlAlias(const QString& columnName);

// Whether the page shows columns of this provider type.
bool IsHtmlExportedType(int adoType);

QString HtmlExportFailedMessage(const QString& baseName);

} // namespace tamsel::saving
