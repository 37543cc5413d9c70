// What the catalog writes and reads: services, their runs as their API gives them (with the
// run's orvane-lab/1 file), modules, files, markers and losses, each written so that
// writing the same thing again changes nothing (an upsert by its key), so that a reconcile
// may run as often as it likes and after any gap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/base/json.h"
#include "tools/catalog/sql_database.h"

namespace orvane::tools::catalog {

// A file as the catalog knows it.
struct CatalogFile {
    std::string service, runId, module, path, sha256;
    int64_t size = 0;
    bool closed = false, copied = false, verified = false;
};

// One module's samples on their way from the module to the archive.
struct LedgerRow {
    std::string service, runId, module;
    std::optional<int64_t> acquired;  // the module's own count (null until it answered)
    int64_t logged = 0;               // in its files on the host
    int64_t copied = 0;               // in files copied to central storage
    int64_t verified = 0;             // in copies whose checksum matched
    std::optional<int64_t> lost;      // acquired and never logged (null until measured)
    int files = 0, filesCopied = 0, filesVerified = 0;
};

// A run the catalog knows.
struct CatalogRun {
    std::string service, runId, folder, state, startTime;
};

class CatalogStore {
public:
    explicit CatalogStore(SqlDatabase& db) : db_(db) {}

    // The service was asked (`problem` empty) or could not be (`problem` says why).
    bool NoteService(const std::string& url, const std::string& problem, std::string* error);
    // The run as GET /api/runs/ID answers it, its modules, markers and losses; `runFile` is
    // its orvane-lab/1 file, or null when not known.
    bool PutRun(const std::string& service, const Json& run, const Json& runFile,
                std::string* error);
    // The run's files as its service lists them (GET /api/runs/ID/files).
    bool PutFiles(const std::string& service, const std::string& runId, const Json& files,
                  std::string* error);
    // A service's clock as it reported it (`measured`: its own time, Unix seconds as text).
    bool PutClock(const std::string& service, const std::string& measured, double offset,
                  double errorSeconds, const std::string& source, std::string* error);
    // A file copied to `copyPath`, with its checksum found to match or not.
    bool MarkCopy(const CatalogFile& file, const std::string& copyPath, bool verified,
                  std::string* error);

    // Runs in a final state (ended, interrupted) the catalog holds for the service.
    bool FinalRunIds(const std::string& service, std::vector<std::string>* ids, std::string* error);
    // Closed files not yet verified (and the verified ones too with `verifiedToo`), of the
    // services given (all when empty).
    bool FilesToCollect(const std::vector<std::string>& services, std::vector<CatalogFile>* files,
                        std::string* error, bool verifiedToo = false);
    // The runs that `name` names: a run id, a run's folder name, or "SERVICE/ID".
    bool FindRuns(const std::string& name, std::vector<CatalogRun>* runs, std::string* error);
    // The ledger of every module of one run (or of every run when `runId` is empty).
    bool Ledger(const std::string& service, const std::string& runId, std::vector<LedgerRow>* rows,
                std::string* error);

    SqlDatabase& db() { return db_; }

private:
    bool PutModules(const std::string& service, const std::string& runId, const Json& run,
                    std::string* error);
    bool PutMarkers(const std::string& service, const std::string& runId, const Json& run,
                    std::string* error);
    // All or nothing: the statements `write` makes, in one transaction.
    template <typename Write>
    bool InTransaction(Write write, std::string* error);

    SqlDatabase& db_;
};

// Seconds since 1970 (UTC) of an ISO 8601 time with its offset ("2027-01-04T16:40:03+01:00",
// "...Z", fractions allowed); nullopt for any other text.
std::optional<double> IsoToEpoch(const std::string& iso);

}  // namespace orvane::tools::catalog
