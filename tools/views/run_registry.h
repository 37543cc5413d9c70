// The runs of the service (orvane-log serve): started, listed, marked and stopped through
// its API, each in a thread of its own, none until one is asked for. A module belongs to
// at most one run at a time. Every answer is a status code and a JSON body. Each start
// waits on its own modules only, and no answer waits on a start or a run. Memory holds the
// runs that go on and the last ended ones; a run that left it, or that a process before
// this one started in the same folder, answers from its folder, found by its id in the
// service's record of its runs (RunIndex), from which ids also go on.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <vector>

#include "tools/acquisition/lab_run.h"
#include "tools/acquisition/run_markers.h"
#include "tools/acquisition/run_options.h"
#include "tools/base/json.h"
#include "tools/views/module_allow_list.h"
#include "tools/views/run_index.h"

namespace orvane::tools {

class LabRun;
struct ServiceRun;

// What the registry holds on to.
struct RegistryLimits {
    // Ended runs kept in memory (listed, in /metrics); older ones answer from their folders.
    size_t keepEnded = 100;
    // Markers a run takes; more are refused (409).
    size_t markersPerRun = kDefaultMarkerLimit;
};

struct ApiAnswer {
    int status = 200;
    Json body;
};

// {"error": message, "field": the field named before the first ": " when given}.
ApiAnswer ApiError(int status, const std::string& message, const std::string& field = "");

class RunRegistry {
public:
    // Runs go into folders below `folder` (an absolute folder that takes files); the
    // settings a run body does not give come from `defaults`.
    RunRegistry(std::string folder, RunOptions defaults, RegistryLimits limits = {});
    // Stops every run that is still going.
    ~RunRegistry();
    RunRegistry(const RunRegistry&) = delete;
    RunRegistry& operator=(const RunRegistry&) = delete;

    // The modules a start may name (by default any address on a module's two ports).
    void AllowModules(ModuleAllowList allowed) { allowed_ = std::move(allowed); }
    // Takes up the runs that the service's record in the folder names: the ids go on from
    // the highest, and the last ended ones are listed (a run whose process died while it
    // logged as "interrupted"). False, with the reason, when the record cannot be read.
    bool Recover(std::string* error);

    // 201 with the run's id and state; 400 for a bad body (naming the field), 403 for a
    // module where the service may not reach (naming the field), 409 when a
    // module is in another run, 502 when no module could be started.
    ApiAnswer Start(const std::string& body);
    ApiAnswer List();
    // A run in memory, or else one that the service's record names, from its folder.
    ApiAnswer Get(const std::string& id) const;
    // Ends the run as Ctrl-C ends one; 200 with its summary (also when it had ended).
    ApiAnswer Stop(const std::string& id);
    // 201 with the marker's sample positions; 400 without a text, 409 when the run is over
    // or has as many markers as a run takes.
    ApiAnswer Mark(const std::string& id, const std::string& body);
    // A new file for every module that logs, beginning on its next whole scan: 200 with the
    // modules asked; 409 when the run is not logging.
    ApiAnswer Split(const std::string& id);
    // Where the files of module `name` of run `id` are; false and the answer (404, 409)
    // when there is no such module or it has no files yet.
    bool ModuleFiles(const std::string& id, const std::string& name, LabModuleFiles* files,
                     ApiAnswer* refusal) const;
    // What the service's page starts a run with: the settings a run body may leave out, with
    // the values they take, and the modules the service knows (its simulated ones).
    ApiAnswer Defaults() const;
    // The modules the page suggests (the service's simulated modules).
    void SuggestModules(std::vector<std::string> addresses);

    // Ends every run and waits for each to write its files, metadata and summary; from then
    // on no run starts (503).
    void StopAll();

    // The registry of one run that another thread drives (orvane-log run --serve with
    // several modules): it lists, marks and stops that run and starts none. The flag tells
    // the driving thread that a stop was asked for; a stop answers once the run is over.
    std::shared_ptr<std::atomic<bool>> Adopt(std::shared_ptr<LabRun> run);
    // The data connection whose live samples the run `id`'s module `module` (the first when
    // empty) streams; -1 with the answer's status and reason when there is none.
    int32_t LiveDataSocket(const std::string& id, const std::string& module, int* status,
                           std::string* problem) const;
    // The runs and their modules in the Prometheus text format.
    std::string Metrics();
    // The folder below which every run has its own.
    const std::string& folder() const { return folder_; }

private:
    std::shared_ptr<ServiceRun> Find(const std::string& id) const;
    // Lets go of the oldest ended runs beyond the limit (their threads are done).
    void Forget();

    std::string folder_;
    RunOptions defaults_;
    ModuleAllowList allowed_;
    RegistryLimits limits_;
    RunIndex index_;
    mutable std::mutex mutex_;  // guards the map and the next id
    std::map<int, std::shared_ptr<ServiceRun>> runs_;
    int nextId_ = 1;
    std::vector<std::string> suggested_;  // set before the server starts
    bool startsRuns_ = true;
    bool closing_ = false;
};

}  // namespace orvane::tools
