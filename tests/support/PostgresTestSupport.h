#pragma once
// The throwaway PostgreSQL server the test command starts (tests/support/postgres-server.sh): its address
// and login from the state file named by TAMSEL_PG_STATE, a fresh database per test, SQL run
// on it directly through libpq, and psql as the independent reader of what was written.

#include "support/ShellCommands.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace tamsel::data::test {

struct PgServer {
    std::string host, port, user, password, folder, bin;

    // The server of this test run; throws when the test command did not start one, so a
    // test never passes by its absence.
    static const PgServer& get()
    {
        static const PgServer server = [] {
            const char* path = std::getenv("TAMSEL_PG_STATE");
            if (!path)
                throw std::runtime_error("TAMSEL_PG_STATE is not set: run these tests through ctest, which starts "
                                         "the throwaway PostgreSQL server");
            return load(path);
        }();
        return server;
    }

    // A server described by a state file of postgres-server.sh.
    static PgServer load(const std::string& path)
    {
        std::ifstream in(path);
        if (!in)
            throw std::runtime_error("no PostgreSQL server state at " + path);
        std::map<std::string, std::string> values;
        std::string line;
        while (std::getline(in, line))
            if (const auto eq = line.find('='); eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        PgServer s;
        s.host = values["TAMSEL_PG_HOST"];
        s.port = values["TAMSEL_PG_PORT"];
        s.user = values["TAMSEL_PG_USER"];
        s.password = values["TAMSEL_PG_PASSWORD"];
        s.folder = values["TAMSEL_PG_FOLDER"];
        s.bin = values["TAMSEL_PG_BIN"];
        return s;
    }

    // "Provider=PostgreSQL;..." for one of its databases.
    std::string connectionString(const std::string& database) const
    {
        return "Provider=PostgreSQL;Host=" + host + ";Port=" + port + ";Database=" + database + ";User ID=" + user +
               ";Password=" + password + ";";
    }
};

struct PgConnDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};

inline std::unique_ptr<PGconn, PgConnDeleter> pgConnect(const std::string& database,
                                                         const PgServer& s = PgServer::get())
{
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {s.host.c_str(), s.port.c_str(), s.user.c_str(), s.password.c_str(), database.c_str(), nullptr};
    std::unique_ptr<PGconn, PgConnDeleter> conn(PQconnectdbParams(keys, values, 0));
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot reach the test server: " + std::string(PQerrorMessage(conn.get())));
    return conn;
}

// Runs SQL (several statements allowed) and returns the first value of the last result.
inline std::string pgRun(PGconn* conn, const std::string& sql)
{
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string value;
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && PQnfields(result) > 0)
        value = PQgetvalue(result, 0, 0);
    const std::string error = PQresultErrorMessage(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error("test SQL failed: " + error + " in: " + sql);
    return value;
}

// A database of its own for one test, dropped at the end.
class PgDatabase {
public:
    PgDatabase()
    {
        std::random_device random;
        name_ = "tamsel_" + std::to_string(random()) + std::to_string(random() % 1000);
        admin_ = pgConnect("postgres");
        pgRun(admin_.get(), "CREATE DATABASE " + name_);
        conn_ = pgConnect(name_);
    }
    ~PgDatabase()
    {
        conn_.reset();
        try {
            pgRun(admin_.get(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
        }
    }

    const std::string& name() const { return name_; }
    PGconn* admin() const { return admin_.get(); }
    std::string sql(const std::string& text) const { return pgRun(conn_.get(), text); }

    // "Provider=PostgreSQL;..." for this database; extra items are appended.
    std::string connectionString(const std::string& extra = {}) const
    {
        return PgServer::get().connectionString(name_) + extra;
    }
    std::string uri() const
    {
        const PgServer& s = PgServer::get();
        return "postgresql://" + s.user + ":" + s.password + "@" + s.host + ":" + s.port + "/" + name_;
    }

    // What psql prints for a query (unaligned, tuples only, "|" between values): the reader
    // that checks what the provider wrote.
    std::string psql(const std::string& query) const
    {
        const PgServer& s = PgServer::get();
        const std::string command = "PGPASSWORD=" + tamsel::test::shellQuoted(s.password) + " psql -X -q -At -h " + s.host +
                                    " -p " + s.port + " -U " + s.user + " -d " + name_ + " -c " +
                                    tamsel::test::shellQuoted(query) + " 2>&1";
        std::string output = tamsel::test::runCommand(command);
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

private:
    std::string name_;
    std::unique_ptr<PGconn, PgConnDeleter> admin_;
    std::unique_ptr<PGconn, PgConnDeleter> conn_;
};

} // namespace tamsel::data::test
