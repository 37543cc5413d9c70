// The PostgreSQL engine, on libpq: one connection, every statement sent with its values as
// parameters (PQexecParams), the connect and every statement bounded in time.
#include <libpq-fe.h>

#include "tools/catalog/sql_database.h"

namespace orvane::tools::catalog {

namespace {

// Owns the connection from construction on and closes it when destroyed, so nothing else may
// finish it.
class PostgresqlDatabase : public SqlDatabase {
public:
    explicit PostgresqlDatabase(PGconn* connection) : connection_(connection) {}
    ~PostgresqlDatabase() override { PQfinish(connection_); }

    const char* engine() const override { return "postgresql"; }
    const char* JsonType() const override { return "JSONB"; }

    bool Query(const std::string& sql, const SqlValues& values, std::vector<SqlRow>* rows,
               std::string* error) override {
        // Holds the strings that the pointers below point into, so it must outlive the
        // PQexecParams call and not change once they are taken.
        std::vector<std::optional<std::string>> texts;
        std::vector<const char*> pointers;
        texts.reserve(values.size());
        for (const SqlValue& value : values) texts.push_back(value.AsText());
        // A null pointer is sent as SQL NULL, while an empty string stays an empty string.
        for (const auto& text : texts) pointers.push_back(text ? text->c_str() : nullptr);
        // The server infers the parameter types, and the last 0 asks for results as text. The
        // result is cleared on each way out.
        std::unique_ptr<PGresult, void (*)(PGresult*)> result(
            PQexecParams(connection_, sql.c_str(), static_cast<int>(pointers.size()), nullptr,
                         pointers.data(), nullptr, nullptr, 0),
            PQclear);
        // A failed statement leaves the caller's rows as they were; a successful one replaces
        // them, with none for a statement that returns no rows.
        if (!Succeeded(result.get(), error)) return false;
        rows->clear();
        for (int r = 0; r < PQntuples(result.get()); ++r) {
            SqlRow row;
            for (int c = 0; c < PQnfields(result.get()); ++c) {
                // Asked first because PQgetvalue gives an empty string for NULL too.
                if (PQgetisnull(result.get(), r, c)) {
                    row.emplace_back(std::nullopt);
                } else {
                    row.emplace_back(PQgetvalue(result.get(), r, c));
                }
            }
            rows->push_back(std::move(row));
        }
        return true;
    }

    // PQexec takes several statements separated by semicolons, which PQexecParams refuses, but it
    // carries no values.
    bool ExecuteScript(const std::string& sql, std::string* error) override {
        std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection_, sql.c_str()),
                                                              PQclear);
        return Succeeded(result.get(), error);
    }

private:
    bool Succeeded(PGresult* result, std::string* error) const {
        // libpq gives a null result when it runs out of memory or cannot send the statement; the
        // reason is then on the connection.
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
        *error = PQerrorMessage(connection_);
        // libpq ends its messages with a newline, which would break the line they are put into.
        while (!error->empty() && (error->back() == '\n' || error->back() == ' '))
            error->pop_back();
        if (error->empty()) *error = "the statement failed";
        return false;
    }

    PGconn* connection_;
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenPostgresql(const std::string& url, std::string* error) {
    // The URL's own settings win over these bounds (expand_dbname): a connect waits at most
    // 10 s, a statement at most a minute.
    const char* keys[] = {"connect_timeout", "options", "dbname", nullptr};
    const char* values[] = {"10", "-c statement_timeout=60000", url.c_str(), nullptr};
    // The final 1 has dbname expanded as a URL, and later keywords win, so dbname must stay last:
    // a URL with connect_timeout=3 waits 3 s, not 10. A URL with its own options replaces the
    // whole string, statement timeout included.
    PGconn* connection = PQconnectdbParams(keys, values, 1);
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
        std::string why = connection ? PQerrorMessage(connection) : "no memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        // The URL may hold a password: the reason names the server's answer, not the URL.
        *error = "cannot connect to the catalog's PostgreSQL database: " + why;
        // A failed connect still leaves an object to free, and its message goes with it, hence the
        // copy in `why` first. PQfinish accepts null.
        PQfinish(connection);
        return nullptr;
    }
    auto database = std::make_unique<PostgresqlDatabase>(connection);
    std::string problem;
    // Keeps notices, such as those of CREATE TABLE IF NOT EXISTS on an existing table, off stderr,
    // where libpq prints them by default.
    if (!database->ExecuteScript("SET client_min_messages = warning", &problem)) {
        *error = "cannot use the catalog's PostgreSQL database: " + problem;
        // The connection is closed here by the database's destructor.
        return nullptr;
    }
    return database;
}

}  // namespace orvane::tools::catalog
