/*
 * Builds the catalog's tables and brings an existing database forward by running the numbered
 * scripts it has not recorded. Migrate first makes sure the bookkeeping table exists, reads the
 * recorded versions, refuses a newer database and then hands each missing entry to Apply. Apply
 * runs the script and records its number in one transaction, so the record and the tables cannot
 * disagree. The scripts are shared by both engines, and ForEngine fills in the one type name that
 * differs.
 */
#include "tools/catalog/catalog_schema.h"

#include <cstdlib>
#include <ctime>
#include <vector>

#include "tools/records/run_metadata.h"

namespace orvane::tools::catalog {

namespace {

// The number is what a database remembers, so a script that has been applied somewhere is never
// run there again. A change to the tables therefore needs a new entry with a higher number at the
// end of the list, not an edit of an old one.
struct Migration {
    int version;
    const char* statements;  // {json} stands for the engine's JSON type
};

// Runs by the service that holds them and its id; a module by its run and name; a file by
// its module and its path in the module's folder. Times are ISO 8601 text as the services
// give them, and seconds since 1970 (UTC) beside the ones that questions compare.
const Migration kMigrations[] = {
    {1, R"sql(
CREATE TABLE services (
    url TEXT PRIMARY KEY,
    last_reconciled TEXT,
    last_error TEXT
);
CREATE TABLE runs (
    service TEXT NOT NULL REFERENCES services (url),
    run_id TEXT NOT NULL,
    folder TEXT,
    state TEXT,
    start_time TEXT,
    start_epoch DOUBLE PRECISION,
    end_time TEXT,
    exit_code INTEGER,
    marker_count BIGINT,
    run_file {json},
    first_seen TEXT NOT NULL,
    updated TEXT NOT NULL,
    PRIMARY KEY (service, run_id)
);
CREATE INDEX runs_by_start ON runs (start_epoch);
CREATE TABLE modules (
    service TEXT NOT NULL,
    run_id TEXT NOT NULL,
    name TEXT NOT NULL,
    address TEXT,
    channels INTEGER,
    requested_rate DOUBLE PRECISION,
    state TEXT,
    end_reason TEXT,
    exit_code INTEGER,
    samples BIGINT,
    module_acquired BIGINT,
    samples_lost BIGINT,
    PRIMARY KEY (service, run_id, name),
    FOREIGN KEY (service, run_id) REFERENCES runs (service, run_id) ON DELETE CASCADE
);
CREATE TABLE files (
    service TEXT NOT NULL,
    run_id TEXT NOT NULL,
    module TEXT NOT NULL,
    path TEXT NOT NULL,
    size BIGINT NOT NULL,
    sha256 TEXT,
    first_scan BIGINT,
    samples BIGINT,
    closed INTEGER NOT NULL DEFAULT 0,
    on_host INTEGER NOT NULL DEFAULT 1,
    copied INTEGER NOT NULL DEFAULT 0,
    verified INTEGER NOT NULL DEFAULT 0,
    copy_path TEXT,
    verified_at TEXT,
    PRIMARY KEY (service, run_id, module, path),
    FOREIGN KEY (service, run_id, module) REFERENCES modules (service, run_id, name)
        ON DELETE CASCADE
);
CREATE TABLE markers (
    service TEXT NOT NULL,
    run_id TEXT NOT NULL,
    seq INTEGER NOT NULL,
    text TEXT NOT NULL,
    host_time DOUBLE PRECISION,
    positions {json},
    PRIMARY KEY (service, run_id, seq),
    FOREIGN KEY (service, run_id) REFERENCES runs (service, run_id) ON DELETE CASCADE
);
CREATE TABLE losses (
    service TEXT NOT NULL,
    run_id TEXT NOT NULL,
    module TEXT NOT NULL,
    stage TEXT NOT NULL,
    samples BIGINT NOT NULL,
    noted TEXT NOT NULL,
    PRIMARY KEY (service, run_id, module, stage),
    FOREIGN KEY (service, run_id, module) REFERENCES modules (service, run_id, name)
        ON DELETE CASCADE
);
CREATE TABLE clock_offsets (
    service TEXT NOT NULL REFERENCES services (url),
    measured TEXT NOT NULL,
    offset_seconds DOUBLE PRECISION NOT NULL,
    error_seconds DOUBLE PRECISION,
    source TEXT NOT NULL,
    PRIMARY KEY (service, measured)
);
)sql"},
};

std::string ForEngine(const std::string& statements, const SqlDatabase& db) {
    std::string out = statements;
    const std::string token = "{json}";
    // The search resumes where the replacement was put, not after it, so the loop ends only
    // because the engine's type name does not contain the mark itself.
    for (size_t at = out.find(token); at != std::string::npos; at = out.find(token, at)) {
        out.replace(at, token.size(), db.JsonType());
    }
    return out;
}

// SQLite and PostgreSQL both let CREATE TABLE take part in a transaction, which is what allows a
// script that fails halfway to be undone whole.
bool Apply(SqlDatabase& db, const Migration& migration, std::string* error) {
    std::string problem;
    if (!db.ExecuteScript("BEGIN", &problem)) {
        *error = problem;
        return false;
    }
    if (db.ExecuteScript(ForEngine(migration.statements, db), &problem) &&
        db.Execute("INSERT INTO catalog_migrations (version, applied_at) VALUES ($1, $2)",
                   {SqlValue::Integer(migration.version),
                    SqlValue::Text(LocalIsoTime(std::time(nullptr)))},
                   &problem) &&
        db.ExecuteScript("COMMIT", &problem)) {
        return true;
    }
    // The rollback's own message goes to a separate string, so that the caller hears why the
    // migration failed and not what the clean-up said.
    std::string ignored;
    db.ExecuteScript("ROLLBACK", &ignored);
    *error = "the catalog's migration " + std::to_string(migration.version) + " failed: " + problem;
    return false;
}

}  // namespace

// Takes the last entry, not the greatest number, so the list must stay in ascending order.
int LatestSchemaVersion() {
    return kMigrations[sizeof kMigrations / sizeof kMigrations[0] - 1].version;
}

// Needs catalog_migrations to exist, which Migrate sees to before calling it. The ascending order
// matters too: Migrate takes the last element as the highest version.
bool AppliedVersions(SqlDatabase& db, std::vector<int>* versions, std::string* error) {
    std::vector<SqlRow> rows;
    if (!db.Query("SELECT version FROM catalog_migrations ORDER BY version", {}, &rows, error)) {
        return false;
    }
    versions->clear();
    for (const SqlRow& row : rows) versions->push_back(std::atoi(row[0].value_or("0").c_str()));
    return true;
}

bool Migrate(SqlDatabase& db, std::string* error) {
    // Made outside the numbered migrations, because reading which of them were applied already
    // needs this table.
    if (!db.ExecuteScript("CREATE TABLE IF NOT EXISTS catalog_migrations (version INTEGER PRIMARY "
                          "KEY, applied_at TEXT NOT NULL)",
                          error)) {
        return false;
    }
    std::vector<int> applied;
    if (!AppliedVersions(db, &applied, error)) return false;
    // Tested before any migration runs, so a newer catalog keeps its tables as they are. With 1 as
    // the latest version here, a database that records 1 and 2 is refused.
    if (!applied.empty() && applied.back() > LatestSchemaVersion()) {
        *error = "the catalog has schema version " + std::to_string(applied.back()) +
                 ", newer than this orvane-log's " + std::to_string(LatestSchemaVersion()) +
                 ": use a newer orvane-log";
        return false;
    }
    for (const Migration& migration : kMigrations) {
        bool done = false;
        // Versions are matched one by one instead of by comparing with the highest, so a gap in
        // the record is filled as well. An empty record runs the whole list; a record of 1 skips
        // entry 1.
        for (int version : applied) done = done || version == migration.version;
        if (!done && !Apply(db, migration, error)) return false;
    }
    return true;
}

}  // namespace orvane::tools::catalog
