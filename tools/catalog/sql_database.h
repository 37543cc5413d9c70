// The catalog's one small interface to a database, with two engines behind it: SQLite (a file,
// the default) and PostgreSQL (libpq). Statements are written once for both, with $1, $2, ...
// for their values, which always travel as parameters: no value is ever pasted into a
// statement's text. Results come back as text (or null), as both engines give them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::tools::catalog {

struct SqlValue {
    enum class Kind { kNull, kInteger, kReal, kText };
    Kind kind = Kind::kNull;
    int64_t integer = 0;
    double real = 0;
    std::string text;

    static SqlValue Null() { return {}; }
    static SqlValue Integer(int64_t value);
    static SqlValue Real(double value);
    static SqlValue Text(std::string value);
    // An integer, or null when `value` is empty.
    static SqlValue MaybeInteger(const std::optional<int64_t>& value);
    // The value as text, as PostgreSQL takes a parameter; null stays null.
    std::optional<std::string> AsText() const;
};

using SqlValues = std::vector<SqlValue>;
using SqlRow = std::vector<std::optional<std::string>>;

class SqlDatabase {
public:
    virtual ~SqlDatabase() = default;
    // "sqlite" or "postgresql".
    virtual const char* engine() const = 0;
    // A statement whose rows, if any, are not wanted; false, with the engine's reason, when
    // it fails.
    bool Execute(const std::string& sql, const SqlValues& values, std::string* error) {
        std::vector<SqlRow> rows;
        return Query(sql, values, &rows, error);
    }
    // A statement's rows.
    virtual bool Query(const std::string& sql, const SqlValues& values, std::vector<SqlRow>* rows,
                       std::string* error) = 0;
    // Statements without values, one after the other (a migration).
    virtual bool ExecuteScript(const std::string& sql, std::string* error) = 0;
    // The type of a JSON column in this engine: jsonb, or text holding JSON.
    virtual const char* JsonType() const = 0;
};

// Opens a catalog: a "postgresql://..." (or "postgres://") URL with libpq, else the SQLite
// file at `where`. Null, with the reason, when it cannot be opened.
std::unique_ptr<SqlDatabase> OpenDatabase(const std::string& where, std::string* error);

// The two engines, for OpenDatabase and the tests.
std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& path, std::string* error);
std::unique_ptr<SqlDatabase> OpenPostgresql(const std::string& url, std::string* error);

// Whether `where` names a PostgreSQL database.
bool IsPostgresqlUrl(const std::string& where);

}  // namespace orvane::tools::catalog
