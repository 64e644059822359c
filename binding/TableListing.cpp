#include "binding/TableListing.h"

#include "platform/data/Connection.h"
#include "platform/data/PostgresStorage.h"
#include "platform/data/Recordset.h"

#include <algorithm>
#include <memory>

namespace tamsel::binding {

QString ChooserConnectionString(const QString& dataFile)
{
    if (data::isServerConnectionString(dataFile.toStdString()))
        return dataFile;
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;") + QStringLiteral("Data Source=") + dataFile
        + QStringLiteral(";") + QStringLiteral("Persist Security Info=False");
}

QStringList ListTablesAndViews(const QString& dataFile)
{
    auto connection = std::make_shared<data::Connection>();
    connection->Open(ChooserConnectionString(dataFile).toStdString());
    QStringList names;
    {
        const auto schema = connection->OpenSchema(data::adSchemaTables);
        if (!schema->IsEOF() || !schema->IsBOF())
            schema->MoveFirst();
        for (; !schema->IsEOF(); schema->MoveNext()) {
            const std::string kind = schema->Fields().Item("TABLE_TYPE").Value();
            if (kind == "TABLE" || kind == "VIEW")
                names << QString::fromStdString(schema->Fields().Item("TABLE_NAME").Value());
        }
        schema->Close();
    }
    connection->Close();
    // The list box shows its entries alphabetically; letter case only breaks ties.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

} // namespace tamsel::binding
