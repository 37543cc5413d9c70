/*
 * Runs the command-line jobs that fill, question and copy from the run catalog, and turns each
 * outcome into printed text and an exit code. Both entry points open and migrate the database
 * first, then wrap it in a store that the helpers share. A catalog job reconciles when services
 * are given and then answers from the store, unless a broker address hands control to the
 * follower. A collect job reconciles before it copies, so that the copy works from listings
 * refreshed wherever a service answered.
 */
#include "tools/catalog/catalog_jobs.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/catalog/catalog_schema.h"
#include "tools/catalog/catalog_store.h"
#include "tools/catalog/collect.h"
#include "tools/catalog/follow.h"
#include "tools/catalog/ledger_report.h"
#include "tools/catalog/reconcile.h"

namespace orvane::tools {

namespace fs = std::filesystem;

namespace {

using catalog::CatalogStore;

// The catalog the options name, brought to this build's schema; null after saying why.
std::unique_ptr<catalog::SqlDatabase> OpenCatalog(const CatalogOptions& options,
                                                  const std::string& folder) {
    // A database named in the options wins: the folder is then neither used nor created.
    std::string where = options.db;
    if (where.empty()) {
        std::error_code made;
        // The error code overload keeps a failure from throwing; the opening below then decides
        // whether the place can be used.
        fs::create_directories(folder, made);
        where = (fs::path(folder) / kCatalogFileName).string();
    }
    std::string error;
    std::unique_ptr<catalog::SqlDatabase> db = catalog::OpenDatabase(where, &error);
    // A database whose schema could not be brought up to date is closed again, so a caller that
    // gets a pointer may count on every table being there.
    if (db && !catalog::Migrate(*db, &error)) db.reset();
    if (!db) PrintError(error);
    return db;
}

// Tells two kinds of trouble apart. Bad options or a catalog that cannot be written end the job
// through the exit code, while the problems in the report are printed, raise `unreachable` and
// still return kExitOk. The flag is written only on that last path, so callers set it to false
// beforehand.
int Reconciled(CatalogStore& store, const CatalogOptions& options, bool* unreachable) {
    std::vector<catalog::ServiceAccess> services;
    std::string error;
    if (!catalog::ServicesOf(options, &services, &error)) {
        PrintError(error);
        return kExitBadArguments;
    }
    catalog::ReconcileReport report;
    if (!catalog::Reconcile(store, services, options.timeoutMs, &report, &error)) {
        PrintError("the catalog cannot be written: " + error);
        return kExitFailure;
    }
    for (const std::string& problem : report.problems) PrintError(problem);
    std::cout << "Catalog: " << report.runs << " runs and " << report.files << " files from "
              << report.servicesAsked << " of " << services.size() << " services" << std::endl;
    *unreachable = !report.problems.empty();
    return kExitOk;
}

int Show(CatalogStore& store, const CatalogOptions& options) {
    std::vector<catalog::CatalogRun> runs;
    std::string error;
    if (!store.FindRuns(options.run, &runs, &error)) {
        PrintError(error);
        return kExitFailure;
    }
    // A run id is unique only within its service, so one name can match runs of two services.
    // Rather than pick one, the job lists them all and asks for the SERVICE/ID form, which names a
    // single run.
    if (runs.size() != 1) {
        PrintError(runs.empty()
                       ? "the catalog has no run " + options.run
                       : "several runs are " + options.run + ": name one as SERVICE/ID (e.g. " +
                             runs[0].service + "/" + runs[0].runId + ")");
        // The condition on the size keeps the loop from printing anything when no run was found,
        // since both cases share this branch.
        for (size_t i = 0; runs.size() > 1 && i < runs.size(); ++i) {
            std::cerr << "  " << runs[i].service << "/" << runs[i].runId << "  " << runs[i].folder
                      << "\n";
        }
        return kExitBadArguments;
    }
    const catalog::CatalogRun& run = runs[0];
    std::vector<catalog::LedgerRow> rows;
    if (!store.Ledger(run.service, run.runId, &rows, &error)) {
        PrintError(error);
        return kExitFailure;
    }
    std::cout << "Run " << run.runId << " of " << run.service << " (" << run.state << ", started "
              << run.startTime << ")\n"
              << "Folder: " << run.folder << "\n"
              << catalog::LedgerTable(rows) << std::flush;
    return kExitOk;
}

int Metrics(CatalogStore& store) {
    std::vector<catalog::LedgerRow> rows;
    std::string error;
    if (!store.Ledger("", "", &rows, &error)) {
        PrintError(error);
        return kExitFailure;
    }
    std::cout << catalog::LedgerMetrics(rows) << std::flush;
    return kExitOk;
}

}  // namespace

// catalog_jobs_absent.cpp defines the same three functions with false here, so a build links one
// of the two sources and never both.
bool CatalogBuilt() {
    return true;
}

// The broker is tested first, so with one given neither `show` nor `metrics` is reached. Those two
// answer from what the catalog holds even if a service failed to reconcile, and their own exit
// code stands; kExitUnreachable comes only from a job without either action.
int RunCatalog(const CatalogOptions& options) {
    std::unique_ptr<catalog::SqlDatabase> db = OpenCatalog(options, options.folder);
    if (!db) return kExitFailure;
    // The store works on this database, so `db` is declared first and is destroyed after it.
    CatalogStore store(*db);
    if (!options.broker.url.empty()) {
        std::vector<catalog::ServiceAccess> services;
        std::string error;
        if (!catalog::ServicesOf(options, &services, &error)) {
            PrintError(error);
            return kExitBadArguments;
        }
        return catalog::FollowBroker(store, options, services);
    }
    bool unreachable = false;
    if (!options.services.empty()) {
        const int code = Reconciled(store, options, &unreachable);
        if (code != kExitOk) return code;
    }
    if (options.action == "show") return Show(store, options);
    if (options.action == "metrics") return Metrics(store);
    return unreachable ? kExitUnreachable : kExitOk;
}

int RunCollect(const CatalogOptions& options) {
    if (options.services.empty()) {
        PrintError("collect: give the services to gather from (--service URL)");
        return kExitBadArguments;
    }
    CatchInterrupts();  // Ctrl-C ends a copy where it is; the next collect resumes it
    // With the folder left at ".", the catalog goes beside the copies: collecting to /data without
    // a database option uses orvane-catalog.sqlite in /data.
    std::unique_ptr<catalog::SqlDatabase> db =
        OpenCatalog(options, options.folder == "." ? options.to : options.folder);
    if (!db) return kExitFailure;
    CatalogStore store(*db);
    bool unreachable = false;
    int code = Reconciled(store, options, &unreachable);
    if (code != kExitOk) return code;
    std::vector<catalog::ServiceAccess> services;
    std::string error;
    // The result is not tested because the same call on the same options has already succeeded
    // inside Reconciled.
    catalog::ServicesOf(options, &services, &error);
    catalog::CollectReport report;
    if (!catalog::Collect(store, services, options.to, options.timeoutMs, options.recheck, &report,
                          &error)) {
        PrintError("the catalog cannot be written: " + error);
        return kExitFailure;
    }
    for (const std::string& problem : report.problems) PrintError(problem);
    std::cout << "Collected: " << report.verified << " files verified in " << options.to << " ("
              << report.bytes << " bytes fetched, " << report.copiedAgain
              << " copied again after a checksum mismatch); " << report.problems.size()
              << " not gathered";
    if (options.recheck) std::cout << "; " << report.rechecked << " copies rechecked whole";
    std::cout << std::endl;
    // The summary is printed before this test, so an interrupted job still tells what it gathered.
    // Interruption outranks files not gathered, which in turn outrank an unreachable service.
    if (Interrupted()) return ReportInterrupted("collecting (the next collect resumes)");
    if (!report.problems.empty()) return kExitVerifyFailed;
    return unreachable ? kExitUnreachable : kExitOk;
}

}  // namespace orvane::tools
