#include "tools/catalog/reconcile.h"

#include <cstdlib>
#include <set>

namespace orvane::tools::catalog {

namespace {

// Writes the run and its files; a run whose files cannot be listed yet (still starting) is
// written without them. False when the catalog cannot be written.
bool TakeRun(CatalogStore& store, const ServiceAccess& service, const Json& run, int timeoutMs,
             ReconcileReport* report, std::string* error) {
    const std::string id = run["id"].AsString();
    Json listing;
    std::string problem;
    const bool listed =
        FetchJson(service, "/api/runs/" + QueryValue(id) + "/files", timeoutMs, &listing, &problem);
    if (!store.PutRun(service.url, run, listed ? listing["run_file"] : Json(), error)) return false;
    ++report->runs;
    if (!listed) return true;
    if (!store.PutFiles(service.url, id, listing["files"], error)) return false;
    report->files += static_cast<int>(listing["files"].items().size());
    return true;
}

// The runs a service no longer lists that the catalog has not seen end: ids 1 up to the
// lowest listed (ids never repeat, and a service answers every one it gave from its folder).
bool TakeUnlisted(CatalogStore& store, const ServiceAccess& service, int lowestListed,
                  int timeoutMs, ReconcileReport* report, std::string* error) {
    std::vector<std::string> final;
    if (!store.FinalRunIds(service.url, &final, error)) return false;
    const std::set<std::string> done(final.begin(), final.end());
    for (int id = 1; id < lowestListed; ++id) {
        if (done.count(std::to_string(id))) continue;
        Json run;
        std::string problem;
        if (!FetchJson(service, "/api/runs/" + std::to_string(id), timeoutMs, &run, &problem)) {
            continue;  // an id whose run never got a folder, or is gone from the host
        }
        if (!TakeRun(store, service, run, timeoutMs, report, error)) return false;
    }
    return true;
}

}  // namespace

bool ReconcileRun(CatalogStore& store, const ServiceAccess& service, const std::string& id,
                  int timeoutMs, ReconcileReport* report, std::string* error) {
    Json run;
    std::string problem;
    if (!FetchJson(service, "/api/runs/" + QueryValue(id), timeoutMs, &run, &problem)) {
        report->problems.push_back(problem);
        return true;
    }
    return TakeRun(store, service, run, timeoutMs, report, error);
}

bool Reconcile(CatalogStore& store, const std::vector<ServiceAccess>& services, int timeoutMs,
               ReconcileReport* report, std::string* error) {
    for (const ServiceAccess& service : services) {
        Json list;
        std::string problem;
        if (!FetchJson(service, "/api/runs", timeoutMs, &list, &problem)) {
            report->problems.push_back(problem);
            if (!store.NoteService(service.url, problem, error)) return false;
            continue;
        }
        ++report->servicesAsked;
        if (!store.NoteService(service.url, "", error)) return false;
        int lowest = 0;
        for (const Json& run : list["runs"].items()) {
            const int id = std::atoi(run["id"].AsString().c_str());
            if (id > 0 && (lowest == 0 || id < lowest)) lowest = id;
            if (!TakeRun(store, service, run, timeoutMs, report, error)) return false;
        }
        if (lowest > 1 && !TakeUnlisted(store, service, lowest, timeoutMs, report, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace orvane::tools::catalog
