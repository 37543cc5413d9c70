// The SQLite engine: one connection to a file, statements prepared with their values bound
// (the shared "$N" written as SQLite's numbered "?N"), a busy wait bounded for a file that
// another catalog process writes at the same moment.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include "tools/catalog/sql_database.h"

namespace orvane::tools::catalog {

namespace {

constexpr int kBusyMilliseconds = 10000;

// A real in the fewest digits that read back as it, as PostgreSQL writes one ("2.5",
// "1799077203"), so that both engines answer alike.
std::string ShortestReal(double value) {
    char text[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

// "$N" as "?N": the statements' own text, never a value (values are bound).
std::string Numbered(const std::string& sql) {
    std::string out = sql;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '$' && out[i + 1] >= '1' && out[i + 1] <= '9') out[i] = '?';
    }
    return out;
}

class SqliteDatabase : public SqlDatabase {
public:
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    ~SqliteDatabase() override { sqlite3_close(db_); }

    const char* engine() const override { return "sqlite"; }
    const char* JsonType() const override { return "TEXT"; }

    bool Query(const std::string& sql, const SqlValues& values, std::vector<SqlRow>* rows,
               std::string* error) override {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, Numbered(sql).c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            return Fail(error);
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> held(statement, sqlite3_finalize);
        if (!Bind(statement, values)) return Fail(error);
        rows->clear();
        for (;;) {
            const int step = sqlite3_step(statement);
            if (step == SQLITE_DONE) return true;
            if (step != SQLITE_ROW) return Fail(error);
            SqlRow row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const unsigned char* text = nullptr;
                if (sqlite3_column_type(statement, c) == SQLITE_FLOAT) {
                    row.emplace_back(ShortestReal(sqlite3_column_double(statement, c)));
                } else if ((text = sqlite3_column_text(statement, c)) != nullptr) {
                    row.emplace_back(reinterpret_cast<const char*>(text));
                } else {
                    row.emplace_back(std::nullopt);
                }
            }
            rows->push_back(std::move(row));
        }
    }

    bool ExecuteScript(const std::string& sql, std::string* error) override {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        *error = message ? message : "the statements failed";
        sqlite3_free(message);
        return false;
    }

private:
    bool Bind(sqlite3_stmt* statement, const SqlValues& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            const int at = static_cast<int>(i + 1);
            const SqlValue& v = values[i];
            int result = SQLITE_OK;
            switch (v.kind) {
                case SqlValue::Kind::kNull:
                    result = sqlite3_bind_null(statement, at);
                    break;
                case SqlValue::Kind::kInteger:
                    result = sqlite3_bind_int64(statement, at, v.integer);
                    break;
                case SqlValue::Kind::kReal:
                    result = sqlite3_bind_double(statement, at, v.real);
                    break;
                case SqlValue::Kind::kText:
                    result = sqlite3_bind_text(statement, at, v.text.data(),
                                               static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
                    break;
            }
            if (result != SQLITE_OK) return false;
        }
        return true;
    }

    bool Fail(std::string* error) const {
        *error = sqlite3_errmsg(db_);
        return false;
    }

    sqlite3* db_;
};

}  // namespace

std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        *error = "cannot open the catalog " + path + ": " + (db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    auto database = std::make_unique<SqliteDatabase>(db);
    std::string problem;
    // WAL with NORMAL syncs: a commit survives the process's crash, and the sync of the
    // log at checkpoints keeps the file whole after a power cut (which may take the last
    // commits, redone by the next reconcile).
    if (!database->ExecuteScript(
            "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;",
            &problem)) {
        *error = "cannot open the catalog " + path + ": " + problem;
        return nullptr;
    }
    return database;
}

}  // namespace orvane::tools::catalog
