/*
 * Reads the table schema of a database through a short-lived connection and turns it into a sorted
 * list of names. ListTableEntries does the work; ListTablesAndViews keeps just its names, so both
 * share one order.
 */
#include "binding/TableListing.h"

#include "platform/data/Connection.h"
#include "platform/data/ConnectionString.h"
#include "platform/data/Recordset.h"
#include "platform/data/StorageFactory.h"

#include <algorithm>
#include <memory>

namespace tamsel::binding {

QString ChooserConnectionString(const QString& dataFile)
{
    // Text that names a database server is already a connection string and is used as it stands.
    if (data::namesDatabaseServer(dataFile.toStdString()))
        return dataFile;
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;") + QStringLiteral("Data Source=") +
           QString::fromStdString(data::connectionStringValue(dataFile.toStdString()))
        + QStringLiteral(";") + QStringLiteral("Persist Security Info=False");
}

std::vector<TableEntry> ListTableEntries(const QString& dataFile)
{
    auto connection = std::make_shared<data::Connection>();
    connection->Open(ChooserConnectionString(dataFile).toStdString());
    std::vector<TableEntry> entries;
    {
        const auto schema = connection->OpenSchema(data::adSchemaTables);
        // Both flags are set only for an empty schema, which has no first row to move to.
        if (!schema->IsEOF() || !schema->IsBOF())
            schema->MoveFirst();
        for (; !schema->IsEOF(); schema->MoveNext()) {
            const std::string kind = schema->Fields().Item("TABLE_TYPE").Value();
            if (kind == "TABLE" || kind == "VIEW")
                entries.push_back({QString::fromStdString(schema->Fields().Item("TABLE_NAME").Value()), kind == "VIEW"});
        }
        schema->Close();
    }
    connection->Close();
    // The list box shows its entries alphabetically; letter case only breaks ties.
    std::sort(entries.begin(), entries.end(), [](const TableEntry& a, const TableEntry& b) {
        // "Orders" and "orders" compare equal here, so the case-sensitive test decides and puts
        // "Orders" first, giving such pairs a fixed order.
        const int folded = QString::compare(a.name, b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    return entries;
}

QStringList ListTablesAndViews(const QString& dataFile)
{
    QStringList names;
    for (const TableEntry& entry : ListTableEntries(dataFile))
        names << entry.name;
    return names;
}

} // namespace tamsel::binding
