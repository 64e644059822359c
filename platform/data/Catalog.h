#pragma once
// Catalog: making database files and tables, in the manner of ADOX, and compaction.
//
//   Catalog cat;
//   cat.Create("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Jet OLEDB:Engine Type=5");
//   Table t;
//   t.SetName("Sales");
//   t.Columns().Append("Name", 202, 120);
//   t.Columns().Item("Name").SetAttributes(adColNullable);
//   t.Columns().Append("Paid", 11, 0);
//   cat.Tables().Append(t);
//   CompactDatabase("Provider=...;Data Source=" + file, "Provider=...;Data Source=" + copy + ";Jet OLEDB:Engine Type=5");
//
// Create makes a Jet 4 file when the Jet engine can write files (jetCanCreate()), and an
// SQLite database file otherwise; either way the file opens through Connection.
//
// Column types (ADO codes) and sizes: 2 small integer, 3 integer, 4 single, 5 double,
// 6 currency, 7 date, 11 boolean, 17 byte, 20 big integer, 72 GUID, 128 binary(size),
// 130 fixed text(size), 131 numeric, 202 text(size, 0 = 255), 203 memo, 205 long binary.
// Columns are not nullable unless Attributes has adColNullable (2), as in ADOX.

#include "platform/data/Storage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tamsel::data {

class Connection;

enum : int {
    adColFixed = 1,
    adColNullable = 2,
};

class Column {
public:
    Column() = default;
    Column(std::string name, int type, std::int64_t definedSize);
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    int Type() const { return type_; }
    void SetType(int type) { type_ = type; }
    std::int64_t DefinedSize() const { return definedSize_; }
    void SetDefinedSize(std::int64_t size) { definedSize_ = size; }
    int Attributes() const { return attributes_; }
    void SetAttributes(int attributes) { attributes_ = attributes; }
    bool AutoIncrement() const { return autoIncrement_; }
    void SetAutoIncrement(bool on) { autoIncrement_ = on; }

private:
    std::string name_;
    int type_ = static_cast<int>(AdoType::VarWChar);
    std::int64_t definedSize_ = 0;
    int attributes_ = 0;
    bool autoIncrement_ = false;
};

class Columns {
public:
    // A type code the provider cannot store, or a name already present, is an error.
    void Append(const std::string& name, int type = static_cast<int>(AdoType::VarWChar), std::int64_t definedSize = 0);
    void Append(const Column& column);
    int Count() const { return static_cast<int>(columns_.size()); }
    Column& Item(int index);
    Column& Item(const std::string& name);
    Column& operator()(const std::string& name) { return Item(name); }
    const std::vector<Column>& all() const { return columns_; }

private:
    std::vector<Column> columns_;
};

class Table {
public:
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    tamsel::data::Columns& Columns() { return columns_; }
    const tamsel::data::Columns& Columns() const { return columns_; }
    // What the storage is asked to make.
    TableDefinition definition() const;

private:
    std::string name_;
    tamsel::data::Columns columns_;
};

class Catalog;

class Tables {
public:
    // Makes the table in the catalog's file; the catalog must have an open connection.
    void Append(const Table& table);
    // The names of the file's tables and views (fresh from the file).
    std::vector<std::string> names() const;
    int Count() const { return static_cast<int>(names().size()); }

private:
    friend class Catalog;
    Catalog* catalog_ = nullptr;
};

class Catalog {
public:
    Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    // Makes a new, empty database file (connection string C; the file must not exist yet)
    // and returns the open connection to it, which also becomes ActiveConnection.
    std::shared_ptr<Connection> Create(const std::string& connectionString);

    std::shared_ptr<Connection> ActiveConnection() const { return connection_; }
    void SetActiveConnection(std::shared_ptr<Connection> connection);

    tamsel::data::Tables& Tables() { return tables_; }

private:
    friend class tamsel::data::Tables;
    std::shared_ptr<Connection> connection_;
    tamsel::data::Tables tables_;
};

// Writes a compacted copy of the source database to the target file (which must not
// exist); the source is never changed. Both arguments are connection strings (or bare
// file paths). SQLite files are compacted by SQLite (VACUUM INTO), Jet files by the Jet
// engine; the copy is written under a temporary name beside the target, flushed, and
// renamed onto the target, so a target that exists is always complete.
void CompactDatabase(const std::string& sourceConnection, const std::string& targetConnection);

} // namespace tamsel::data
