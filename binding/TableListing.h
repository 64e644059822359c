#pragma once
// The names the table chooser offers: the tables and views of a database file, read from the
// provider's table schema, sorted alphabetically.

#include <QString>
#include <QStringList>

#include <vector>

namespace tamsel::binding {

// One name the chooser offers, and whether it is a view (a saved query) rather than a table.
struct TableEntry {
    QString name;
    bool savedQuery = false;
};

// The entries of ListTablesAndViews, in its order.
std::vector<TableEntry> ListTableEntries(const QString& dataFile);

// Opens the file with the chooser's connection string, reads its table schema and returns the
// TABLE_NAME of every row whose TABLE_TYPE is exactly "TABLE" or "VIEW", sorted without regard
// to letter case. Throws PlatformError with the provider's description.
QStringList ListTablesAndViews(const QString& dataFile);

// The chooser's connection string for a file.
QString ChooserConnectionString(const QString& dataFile);

} // namespace tamsel::binding
