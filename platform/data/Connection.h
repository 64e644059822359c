#pragma once
// Connection: an open database file, reached through a connection string such as
//   "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=/data/sales.mdb;"
// Keys are matched without regard to letter case, values are taken as given (a value may
// be quoted with "..." or '...' when it holds a ";"). Known keys: Provider (must be
// Microsoft.Jet.OLEDB.4.0), Data Source (the file), Jet OLEDB:Database Password,
// Persist Security Info, Jet OLEDB:Engine Type, Mode, User ID, Password; others are kept
// and ignored. The file itself decides how it is read: an Access (Jet 4) file goes to the
// Jet engine, an SQLite database file to SQLite. "Provider=PostgreSQL;Host=...;Port=...;
// Database=...;User ID=...;Password=..." or a "postgresql://" URI reaches a PostgreSQL server
// instead (PostgresStorage.h), with the same SQL, recordsets and schemas.
//
//   auto conn = std::make_shared<Connection>();
//   conn->SetLocale(hostLocale);
//   conn->SetCursorLocation(2);
//   conn->Open("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";", "", "", -1);
//   auto tables = conn->OpenSchema(20);                      // TABLE_NAME, TABLE_TYPE, ...
//   auto columns = conn->OpenSchema(4, {"", "", "Sales"});   // COLUMN_NAME, DATA_TYPE, ...
//   long long changed = 0;
//   conn->Execute("UPDATE [Sales] SET [Qty] = ? WHERE [Id] = ?", {std::int64_t{3}, std::int64_t{7}}, &changed);
//
// Every failure throws tamsel::PlatformError with a sentence naming the file, table or field.
// Recordsets share the connection (std::shared_ptr); a connection made any other way still
// works, its recordsets then sharing its open file with a twin connection.

#include "platform/data/LocaleFacts.h"
#include "platform/data/SqlValue.h"

#include <memory>
#include <string>
#include <vector>

namespace tamsel::data {

class Recordset;
class Storage;
struct ConnectionSettings;
struct HtmlExportStatement;

// ADO's numbers, as the published API uses them.
enum : int {
    adStateClosed = 0,
    adStateOpen = 1,
    adUseServer = 2,
    adUseClient = 3,
    adCmdText = 1,
    adSchemaColumns = 4,
    adSchemaTables = 20,
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // 2 = server cursor (the default), 3 = client cursor. Recordsets opened on this
    // connection take it unless their own was set.
    int CursorLocation() const { return cursorLocation_; }
    void SetCursorLocation(int location);

    // Regional facts for value texts (dates, numbers); the default is LocaleFacts{}.
    const LocaleFacts& Locale() const { return locale_; }
    void SetLocale(const LocaleFacts& locale) { locale_ = locale; }

    // The text given to SetConnectionString or Open; once open, the full connection string
    // (provider, data source and the other keys given; a password only when
    // "Persist Security Info=True" was given).
    std::string ConnectionString() const;
    void SetConnectionString(const std::string& connectionString);

    // Open(text, "", "", -1), or Open() after SetConnectionString. Opening an open
    // connection is an error; so is a file that is missing, not a database, or locked.
    void Open(const std::string& connectionString = {}, const std::string& userId = {},
              const std::string& password = {}, int options = -1);
    // Opens on a storage made elsewhere (a tool's or a test's own); connectionString is
    // what ConnectionString reports. The file's signature is not looked at.
    void OpenStorage(std::shared_ptr<Storage> storage, const std::string& connectionString);
    void Close();
    int State() const { return storage_ ? adStateOpen : adStateClosed; }

    // Runs one SQL statement (options 1 = text command). A statement that returns rows
    // gives an open, read-only static recordset; any other gives a closed recordset and
    // recordsAffected the number of rows it changed. "CREATE TABLE ..." is carried out by
    // the storage (so it makes the same table on every kind of file); the HTML export
    // statement "SELECT cols INTO [HTML Export;Database=folder].name.HTM FROM [table]"
    // writes the HTML file folder/name.HTM and reports the number of records written.
    // On an Access file, SQL reaches that file's tables only: ATTACH, DETACH, VACUUM,
    // load_extension, PRAGMAs given a value, and schema changes the engine does not carry
    // into the file (DROP TABLE, ALTER TABLE, CREATE VIEW, ...) are refused with an error.
    std::unique_ptr<Recordset> Execute(const std::string& commandText, long long* recordsAffected = nullptr,
                                       int options = adCmdText);
    std::unique_ptr<Recordset> Execute(const std::string& commandText, const Parameters& parameters,
                                       long long* recordsAffected = nullptr, int options = adCmdText);

    // Schema 20 (tables): TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE ("TABLE",
    // "VIEW", "SYSTEM TABLE", ...), TABLE_GUID, DESCRIPTION; restrictions (catalog, schema,
    // table name, table type). Schema 4 (columns): TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME,
    // COLUMN_NAME, ORDINAL_POSITION, COLUMN_HASDEFAULT, COLUMN_FLAGS, IS_NULLABLE,
    // DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, CHARACTER_OCTET_LENGTH, NUMERIC_PRECISION,
    // NUMERIC_SCALE, DESCRIPTION; restrictions (catalog, schema, table name, column name).
    // An empty restriction matches everything. Column rows come in the order of their names
    // (as Jet lists them); use ORDINAL_POSITION for the order of the table.
    std::unique_ptr<Recordset> OpenSchema(int schema, const std::vector<std::string>& restrictions = {});

    // Saved queries. QueryParameters: the prompt texts of the parameters a saved query asks
    // for, in the order they are declared (then undeclared ones in the order they are used);
    // empty when it asks for none. OpenQuery: its rows in an open, read-only static
    // recordset, one value per parameter in that order, bound and never spliced into SQL.
    // A query that cannot run, or a missing value, is a PlatformError naming the query and
    // what is wrong; an action query is never run this way.
    std::vector<std::string> QueryParameters(const std::string& queryName);
    std::unique_ptr<Recordset> OpenQuery(const std::string& queryName, const Parameters& values = {});

    // A host's statement in Access SQL (what LoadGridByQuery is given): the prompt texts of
    // the parameters it asks for, also through the saved queries it uses, in order; empty
    // when it asks for none or is not Access SQL. A recordset opened on the statement with
    // one value for each of them runs it with the values bound.
    std::vector<std::string> StatementParameters(const std::string& statement);

    // The open file's path (empty while closed).
    std::string DataSource() const;

    // The storage behind an open connection (nullptr while closed); for the provider's
    // own classes.
    Storage* storage() const { return storage_.get(); }
    std::shared_ptr<Storage> sharedStorage() const { return storage_; }

private:
    void requireOpen(const char* operation) const;
    // This connection when it is owned by a shared_ptr; otherwise an open twin on the same
    // storage, so a recordset can outlive a connection made on the stack.
    std::shared_ptr<Connection> shared();
    friend long long runHtmlExport(Connection&, const HtmlExportStatement&);

    int cursorLocation_ = adUseServer;
    LocaleFacts locale_;
    std::string givenConnectionString_;
    std::unique_ptr<ConnectionSettings> settings_;
    std::shared_ptr<Storage> storage_;
};

} // namespace tamsel::data
