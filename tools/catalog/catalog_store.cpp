/*
 * Keeps runs, modules, files, markers, losses and clock offsets in SQL tables and reads them back
 * as plain structures. The Put methods either update the row with the same key or leave it, so the
 * same report can be stored repeatedly without duplicates. Order matters between them: PutRun
 * creates the service, run and module rows that the rows written by PutFiles refer to.
 * FilesToCollect then lists what can be copied, MarkCopy records the result, and Ledger sums those
 * marks for each module. Writes of several statements share one transaction through InTransaction.
 */
#include "tools/catalog/catalog_store.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tools/records/run_metadata.h"

namespace orvane::tools::catalog {

namespace {

std::string Now() {
    return LocalIsoTime(std::time(nullptr));
}

// Whatever is not a string is stored as NULL, so a value the service did not give stays distinct
// from an empty text.
SqlValue TextOrNull(const Json& value) {
    return value.type() == Json::Type::kString ? SqlValue::Text(value.AsString())
                                               : SqlValue::Null();
}

// NULL means not reported, which is not the same as 0: the ledger hands the difference on for
// acquired and lost samples.
SqlValue IntegerOrNull(const Json& value) {
    return value.type() == Json::Type::kNumber ? SqlValue::Integer(value.AsInteger())
                                               : SqlValue::Null();
}

SqlValue RealOrNull(const Json& value) {
    return value.type() == Json::Type::kNumber ? SqlValue::Real(value.AsNumber())
                                               : SqlValue::Null();
}

// Query results arrive as text. A NULL column stays empty here, where Integer below turns it into
// 0, so the choice between the two decides whether a reader can tell unknown from none.
std::optional<int64_t> MaybeInteger(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::strtoll(text->c_str(), nullptr, 10);
}

int64_t Integer(const std::optional<std::string>& text) {
    return MaybeInteger(text).value_or(0);
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // January and February count as the last months of the year before. The leap day then falls at
    // the very end of the shifted year and needs no case of its own.
    y -= m <= 2;
    // C++ division rounds toward zero, so negative years are moved down by 399 first: year -1
    // gives era -1 and year 399 of that era, not era 0 with a negative year.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Months are numbered from March as 0, and (153 * month + 2) / 5 gives the days before each: 0
    // for March, 31 for April, 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 is the count reached on 1970-01-01. That
    // date becomes year 1969, era 4, year 369 of the era and day 306, which gives 584388 + 135080
    // - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// On a conflict first_seen is left out of the update, so it keeps the time of the first insert
// although $11 fills both time columns. COALESCE keeps the stored run file when a later report
// comes without one.
const char* const kUpsertRun =
    "INSERT INTO runs (service, run_id, folder, state, start_time, start_epoch, end_time, "
    "exit_code, marker_count, run_file, first_seen, updated) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $11) "
    "ON CONFLICT (service, run_id) DO UPDATE SET folder = excluded.folder, "
    "state = excluded.state, start_time = excluded.start_time, "
    "start_epoch = excluded.start_epoch, end_time = excluded.end_time, "
    "exit_code = excluded.exit_code, marker_count = excluded.marker_count, "
    "run_file = COALESCE(excluded.run_file, runs.run_file), updated = excluded.updated";

const char* const kUpsertModule =
    "INSERT INTO modules (service, run_id, name, address, channels, requested_rate, state, "
    "end_reason, exit_code, samples, module_acquired, samples_lost) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) "
    "ON CONFLICT (service, run_id, name) DO UPDATE SET address = excluded.address, "
    "channels = excluded.channels, requested_rate = excluded.requested_rate, "
    "state = excluded.state, end_reason = excluded.end_reason, "
    "exit_code = excluded.exit_code, samples = excluded.samples, "
    "module_acquired = excluded.module_acquired, samples_lost = excluded.samples_lost";

// A later report replaces the count instead of adding to it, so storing the same loss again does
// not double it.
const char* const kUpsertLoss =
    "INSERT INTO losses (service, run_id, module, stage, samples, noted) "
    "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (service, run_id, module, stage) "
    "DO UPDATE SET samples = excluded.samples, noted = excluded.noted";

// A marker already stored under its number is left untouched, so overlapping reports of a run's
// markers can be written again.
const char* const kInsertMarker =
    "INSERT INTO markers (service, run_id, seq, text, host_time, positions) "
    "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (service, run_id, seq) DO NOTHING";

// A file listed again keeps its copy's marks only while its checksum is the one copied.
const char* const kUpsertFile =
    "INSERT INTO files (service, run_id, module, path, size, sha256, first_scan, samples, "
    "closed, on_host) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, 1) "
    "ON CONFLICT (service, run_id, module, path) DO UPDATE SET size = excluded.size, "
    "sha256 = excluded.sha256, first_scan = excluded.first_scan, "
    "samples = excluded.samples, closed = excluded.closed, on_host = 1, "
    "copied = CASE WHEN files.sha256 IS NOT DISTINCT FROM excluded.sha256 "
    "THEN files.copied ELSE 0 END, "
    "verified = CASE WHEN files.sha256 IS NOT DISTINCT FROM excluded.sha256 "
    "THEN files.verified ELSE 0 END";

// The LEFT JOIN keeps modules without files, which then show zero sums and a file count of 0. A
// file without a sample count is taken at two bytes a sample, so 2000 bytes count as 1000. An
// empty parameter switches its filter off. The column order is what Ledger reads by index.
const char* const kLedger =
    "SELECT m.service, m.run_id, m.name, m.module_acquired, m.samples, m.samples_lost, "
    "COALESCE(SUM(CASE WHEN f.copied = 1 THEN COALESCE(f.samples, f.size / 2) ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN f.verified = 1 THEN COALESCE(f.samples, f.size / 2) ELSE 0 END), "
    "0), COUNT(f.path), COALESCE(SUM(f.copied), 0), COALESCE(SUM(f.verified), 0) "
    "FROM modules m LEFT JOIN files f "
    "ON f.service = m.service AND f.run_id = m.run_id AND f.module = m.name "
    "WHERE ($1 = '' OR m.service = $1) AND ($2 = '' OR m.run_id = $2) "
    "GROUP BY m.service, m.run_id, m.name, m.module_acquired, m.samples, m.samples_lost "
    "ORDER BY m.service, m.run_id, m.name";

}  // namespace

// Accepts a full date and time with seconds, an optional fraction and a required zone, either Z or
// a signed HH:MM; other forms give no value. For 2024-03-01T12:00:00.5+02:00 the day number is
// 19783, so the result is 1709251200 + 43200 - 7200 + 0.5 = 1709287200.5.
std::optional<double> IsoToEpoch(const std::string& iso) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    // The %n is not counted among the six conversions. Its position must be 19, which turns away
    // unpadded forms such as 2024-3-1T12:00:00 that the widths alone would let through. Second 60
    // is let in for leap seconds.
    if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) !=
            6 ||
        used != 19 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    size_t at = 19;
    double fraction = 0;
    if (at < iso.size() && iso[at] == '.') {
        char* end = nullptr;
        // Parsing starts at the dot, so ".25" reads as 0.25, and the end pointer shows where the
        // zone begins.
        fraction = std::strtod(iso.c_str() + at, &end);
        at = static_cast<size_t>(end - iso.c_str());
    }
    int offset = 0;
    const std::string zone = iso.substr(at);
    // A time without a zone fails the size test below and gives no value, since its place on the
    // UTC scale would be a guess.
    if (zone != "Z") {
        int oh = 0, om = 0;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
            std::sscanf(zone.c_str() + 1, "%2d:%2d", &oh, &om) != 2) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: -03:30 is -12600 seconds. The offset is
        // subtracted at the end because a zone ahead of UTC reads later than UTC does.
        offset = (zone[0] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    }
    const int64_t days = DaysFromCivil(y, mo, d);
    return static_cast<double>(days * 86400 + h * 3600 + mi * 60 + s - offset) + fraction;
}

// Runs `write` between BEGIN and COMMIT and undoes everything if it returns false or the commit
// fails. The callback must set `error` itself and must not open a transaction of its own. Being a
// template defined in this source, it can be used only by the methods here.
template <typename Write>
bool CatalogStore::InTransaction(Write write, std::string* error) {
    if (!db_.ExecuteScript("BEGIN", error)) return false;
    if (write() && db_.ExecuteScript("COMMIT", error)) return true;
    // The rollback's message is dropped so that `error` still holds the failure that led to it.
    std::string ignored;
    db_.ExecuteScript("ROLLBACK", &ignored);
    return false;
}

// An empty `problem` records a success: the time is set and the last error cleared. Otherwise the
// error is stored and the NULL time lets COALESCE keep the last successful one, so a reader can
// see how long a service has been failing.
bool CatalogStore::NoteService(const std::string& url, const std::string& problem,
                               std::string* error) {
    return db_.Execute(
        "INSERT INTO services (url, last_reconciled, last_error) VALUES ($1, $2, $3) "
        "ON CONFLICT (url) DO UPDATE SET last_reconciled = COALESCE(excluded.last_reconciled, "
        "services.last_reconciled), last_error = excluded.last_error",
        {SqlValue::Text(url), problem.empty() ? SqlValue::Text(Now()) : SqlValue::Null(),
         problem.empty() ? SqlValue::Null() : SqlValue::Text(problem)},
        error);
}

// Opens no transaction: PutRun calls it inside its own, after the run's row that the modules refer
// to has been written.
bool CatalogStore::PutModules(const std::string& service, const std::string& runId, const Json& run,
                              std::string* error) {
    for (const Json& m : run["modules"].items()) {
        const SqlValues values = {SqlValue::Text(service),
                                  SqlValue::Text(runId),
                                  SqlValue::Text(m["name"].AsString()),
                                  TextOrNull(m["address"]),
                                  IntegerOrNull(m["channels"]),
                                  RealOrNull(m["requested_rate"]),
                                  TextOrNull(m["state"]),
                                  TextOrNull(m["end_reason"]),
                                  IntegerOrNull(m["exit_code"]),
                                  IntegerOrNull(m["samples"]),
                                  IntegerOrNull(m["module_acquired"]),
                                  IntegerOrNull(m["samples_lost"])};
        if (!db_.Execute(kUpsertModule, values, error)) return false;
        // Without a reported number no loss row is written, because a 0 would claim that nothing
        // was lost.
        if (m["samples_lost"].type() != Json::Type::kNumber) continue;
        // What the module acquired and the host never received: the loss at acquisition.
        if (!db_.Execute(kUpsertLoss,
                         {SqlValue::Text(service), SqlValue::Text(runId),
                          SqlValue::Text(m["name"].AsString()), SqlValue::Text("acquisition"),
                          SqlValue::Integer(m["samples_lost"].AsInteger()), SqlValue::Text(Now())},
                         error)) {
            return false;
        }
    }
    return true;
}

bool CatalogStore::PutMarkers(const std::string& service, const std::string& runId, const Json& run,
                              std::string* error) {
    // The status holds the run's last markers: they are numbered from the run's count.
    const std::vector<Json>& markers = run["markers"].items();
    // With a count of 12 and 10 markers held, the first gets number 2 and the last 11. The numbers
    // thus stay the same as the window moves on, and a marker seen in two reports keeps one row.
    // Without a count the held ones are numbered from 0.
    const int64_t count = run["marker_count"].AsInteger(static_cast<int64_t>(markers.size()));
    const int64_t first = count - static_cast<int64_t>(markers.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        const Json& marker = markers[i];
        if (!db_.Execute(
                kInsertMarker,
                {SqlValue::Text(service), SqlValue::Text(runId),
                 SqlValue::Integer(first + static_cast<int64_t>(i)),
                 SqlValue::Text(marker["text"].AsString()), RealOrNull(marker["host_time"]),
                 marker["positions"].IsNull() ? SqlValue::Null()
                                              : SqlValue::Text(marker["positions"].Write())},
                error)) {
            return false;
        }
    }
    return true;
}

bool CatalogStore::PutRun(const std::string& service, const Json& run, const Json& runFile,
                          std::string* error) {
    const std::string runId = run["id"].AsString();
    // A start time that cannot be read leaves start_epoch NULL while its text is still stored as
    // given.
    const std::optional<double> epoch = IsoToEpoch(run["start_time"].AsString());
    const SqlValues values = {SqlValue::Text(service),
                              SqlValue::Text(runId),
                              TextOrNull(run["folder"]),
                              TextOrNull(run["state"]),
                              TextOrNull(run["start_time"]),
                              epoch ? SqlValue::Real(*epoch) : SqlValue::Null(),
                              TextOrNull(run["end_time"]),
                              IntegerOrNull(run["exit_code"]),
                              IntegerOrNull(run["marker_count"]),
                              runFile.IsNull() ? SqlValue::Null() : SqlValue::Text(runFile.Write()),
                              SqlValue::Text(Now())};
    // The order follows the foreign keys: service, run, then modules and markers. The service row
    // is added only if missing, so what NoteService recorded there is not disturbed. One failure
    // undoes the whole run, so no reader finds it with half its modules.
    return InTransaction(
        [&] {
            return db_.Execute(
                       "INSERT INTO services (url) VALUES ($1) ON CONFLICT (url) DO NOTHING",
                       {SqlValue::Text(service)}, error) &&
                   db_.Execute(kUpsertRun, values, error) &&
                   PutModules(service, runId, run, error) && PutMarkers(service, runId, run, error);
        },
        error);
}

bool CatalogStore::PutFiles(const std::string& service, const std::string& runId, const Json& files,
                            std::string* error) {
    // Both steps share a transaction because every file of the run is briefly marked as gone.
    // Listed files get on_host = 1 again from the upsert; the others keep 0 and their row, so the
    // record of a copy outlives the file on the host.
    return InTransaction(
        [&] {
            // A file the host no longer lists is no longer on the host.
            if (!db_.Execute("UPDATE files SET on_host = 0 WHERE service = $1 AND run_id = $2",
                             {SqlValue::Text(service), SqlValue::Text(runId)}, error)) {
                return false;
            }
            for (const Json& f : files.items()) {
                const SqlValues values = {SqlValue::Text(service),
                                          SqlValue::Text(runId),
                                          SqlValue::Text(f["module"].AsString()),
                                          SqlValue::Text(f["path"].AsString()),
                                          SqlValue::Integer(f["bytes"].AsInteger()),
                                          TextOrNull(f["sha256"]),
                                          IntegerOrNull(f["first_scan"]),
                                          IntegerOrNull(f["samples"]),
                                          SqlValue::Integer(f["closed"].AsBool() ? 1 : 0)};
                // The checksum test in this upsert compares with IS NOT DISTINCT FROM, under which
                // two NULLs are equal; a plain = would yield NULL there and clear the marks of a
                // file that has no checksum yet.
                if (!db_.Execute(kUpsertFile, values, error)) return false;
            }
            return true;
        },
        error);
}

// The service row is added first because clock_offsets refers to it, and a clock may be reported
// before any run. A second report for the same service and time is ignored, so the first one
// stands.
bool CatalogStore::PutClock(const std::string& service, const std::string& measured, double offset,
                            double errorSeconds, const std::string& source, std::string* error) {
    return db_.Execute("INSERT INTO services (url) VALUES ($1) ON CONFLICT (url) DO NOTHING",
                       {SqlValue::Text(service)}, error) &&
           db_.Execute(
               "INSERT INTO clock_offsets (service, measured, offset_seconds, "
               "error_seconds, source) VALUES ($1, $2, $3, $4, $5) "
               "ON CONFLICT (service, measured) DO NOTHING",
               {SqlValue::Text(service), SqlValue::Text(measured), SqlValue::Real(offset),
                SqlValue::Real(errorSeconds), SqlValue::Text(source)},
               error);
}

bool CatalogStore::MarkCopy(const CatalogFile& file, const std::string& copyPath, bool verified,
                            std::string* error) {
    // The checksum in the condition ties the mark to the content that was copied. If a newer
    // listing has changed it meanwhile, no row matches, the file stays uncopied in the catalog and
    // the call still succeeds. A copy that failed its check is marked as copied but not verified,
    // with no verification time.
    return db_.Execute(
        "UPDATE files SET copied = 1, verified = $1, copy_path = $2, verified_at = $3 "
        "WHERE service = $4 AND run_id = $5 AND module = $6 AND path = $7 AND sha256 = $8",
        {SqlValue::Integer(verified ? 1 : 0), SqlValue::Text(copyPath),
         verified ? SqlValue::Text(Now()) : SqlValue::Null(), SqlValue::Text(file.service),
         SqlValue::Text(file.runId), SqlValue::Text(file.module), SqlValue::Text(file.path),
         SqlValue::Text(file.sha256)},
        error);
}

// Lists the runs stored as ended or interrupted; a run whose state is NULL or something else is
// left out.
bool CatalogStore::FinalRunIds(const std::string& service, std::vector<std::string>* ids,
                               std::string* error) {
    std::vector<SqlRow> rows;
    if (!db_.Query("SELECT run_id FROM runs WHERE service = $1 AND state IN ('ended', "
                   "'interrupted')",
                   {SqlValue::Text(service)}, &rows, error)) {
        return false;
    }
    ids->clear();
    for (const SqlRow& row : rows) ids->push_back(row[0].value_or(""));
    return true;
}

bool CatalogStore::FilesToCollect(const std::vector<std::string>& services,
                                  std::vector<CatalogFile>* files, std::string* error,
                                  bool verifiedToo) {
    std::vector<SqlRow> rows;
    // Takes only closed files still on the host that have a checksum, since a copy could not be
    // checked without one. `verifiedToo` brings back those already verified, for a full recheck.
    // The fixed order makes successive calls go through the files the same way.
    if (!db_.Query(
            "SELECT service, run_id, module, path, size, sha256, copied, verified FROM files "
            "WHERE closed = 1 AND on_host = 1 AND (verified = 0 OR $1 = 1) "
            "AND sha256 IS NOT NULL ORDER BY service, run_id, module, path",
            {SqlValue::Integer(verifiedToo ? 1 : 0)}, &rows, error)) {
        return false;
    }
    files->clear();
    for (const SqlRow& row : rows) {
        CatalogFile file;
        file.service = row[0].value_or("");
        // An empty list of services means all of them. The filter is applied here and not in the
        // query, whose text would otherwise have to grow with the list.
        bool wanted = services.empty();
        for (const std::string& service : services) wanted = wanted || service == file.service;
        if (!wanted) continue;
        file.runId = row[1].value_or("");
        file.module = row[2].value_or("");
        file.path = row[3].value_or("");
        file.size = Integer(row[4]);
        file.sha256 = row[5].value_or("");
        file.closed = true;
        file.copied = Integer(row[6]) != 0;
        file.verified = Integer(row[7]) != 0;
        files->push_back(std::move(file));
    }
    return true;
}

// Reads every run and compares names here, because the folder's last part is not a column of its
// own. Finding none is not an error: the call succeeds with an empty list, and the caller decides
// what none or several mean.
bool CatalogStore::FindRuns(const std::string& name, std::vector<CatalogRun>* runs,
                            std::string* error) {
    std::vector<SqlRow> rows;
    if (!db_.Query("SELECT service, run_id, folder, state, start_time FROM runs "
                   "ORDER BY start_epoch, service, run_id",
                   {}, &rows, error)) {
        return false;
    }
    runs->clear();
    for (const SqlRow& row : rows) {
        CatalogRun run{row[0].value_or(""), row[1].value_or(""), row[2].value_or(""),
                       row[3].value_or(""), row[4].value_or("")};
        // For /data/run_7 the name compared is run_7; a folder without a slash is compared whole.
        const size_t slash = run.folder.find_last_of('/');
        const std::string folderName =
            slash == std::string::npos ? run.folder : run.folder.substr(slash + 1);
        if (name == run.runId || name == folderName || name == run.service + "/" + run.runId) {
            runs->push_back(std::move(run));
        }
    }
    return true;
}

bool CatalogStore::Ledger(const std::string& service, const std::string& runId,
                          std::vector<LedgerRow>* rows, std::string* error) {
    std::vector<SqlRow> found;
    if (!db_.Query(kLedger, {SqlValue::Text(service), SqlValue::Text(runId)}, &found, error)) {
        return false;
    }
    rows->clear();
    for (const SqlRow& row : found) {
        LedgerRow ledger;
        ledger.service = row[0].value_or("");
        ledger.runId = row[1].value_or("");
        ledger.module = row[2].value_or("");
        // Acquired and lost samples stay empty when the module never reported them, while the sums
        // and counts below are plain numbers that the query has already turned from NULL to 0.
        ledger.acquired = MaybeInteger(row[3]);
        ledger.logged = Integer(row[4]);
        ledger.lost = MaybeInteger(row[5]);
        ledger.copied = Integer(row[6]);
        ledger.verified = Integer(row[7]);
        ledger.files = static_cast<int>(Integer(row[8]));
        ledger.filesCopied = static_cast<int>(Integer(row[9]));
        ledger.filesVerified = static_cast<int>(Integer(row[10]));
        rows->push_back(std::move(ledger));
    }
    return true;
}

}  // namespace orvane::tools::catalog
