/*
 * Turns API requests into runs, and runs into status codes with JSON. Start checks the body,
 * enters the run in the map, records its id, makes its folder and hands its LabRun to a thread
 * that watches it to the end. Other requests find the run by its id and work on that LabRun; a run
 * taken up by Recover has a stored status and no LabRun, so both are tested. The mutex covers the
 * map, not the slow work: shared pointers are copied under it, and statuses and joins come after
 * its release. Recover belongs before the first Start, so that new ids follow the recorded ones.
 */
#include "tools/views/run_registry.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "tools/acquisition/lab_run.h"
#include "tools/acquisition/run_folder.h"
#include "tools/acquisition/run_plan.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/records/run_metadata.h"
#include "tools/views/metrics_text.h"
#include "tools/views/service_metrics.h"
#include "tools/views/service_run.h"
#include "tools/views/stored_run.h"

namespace fs = std::filesystem;

namespace orvane::tools {

ApiAnswer ApiError(int status, const std::string& message, const std::string& field) {
    Json body = Json::Object();
    // An error ends no line of its own: the text may come from messages written one a line.
    std::string text = message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    body.Set("error", text);
    if (!field.empty()) body.Set("field", field);
    return {status, body};
}

namespace {

// The field that a run file's message names ("modules[1].rate: ..."), or "" when none.
std::string FieldOf(const std::string& message) {
    const size_t colon = message.find(": ");
    if (colon == std::string::npos) return "";
    const std::string field = message.substr(0, colon);
    // A space before the colon means prose, not a path: "cannot open: denied" names no field,
    // while "rate: too high" names "rate".
    return field.find(' ') == std::string::npos ? field : "";
}

// The id keeps two runs begun in the same second apart. The name must stay one that
// IsPlainRelativeFolder takes, or RunIndex would skip the run's line when it reads the record
// back.
std::string DefaultFolderName(int id) {
    return "run-" + FileTimeStamp(std::time(nullptr)) + "-" + std::to_string(id);
}

// A body that is not JSON (invalid UTF-8 and lone surrogate escapes included) is refused
// with the parser's message and, when it went wrong inside a member, that member's path.
bool ParseBody(const std::string& body, Json* json, ApiAnswer* refusal) {
    std::string error, field;
    if (!Json::Parse(body, json, &error, &field)) {
        const std::string where = field.empty() ? "" : field + ": ";
        *refusal = ApiError(400, where + "the body is not JSON: " + error, field);
        return false;
    }
    if (json->type() != Json::Type::kObject) {
        *refusal = ApiError(400, "the body must be a JSON object");
        return false;
    }
    return true;
}

}  // namespace

// The index is given folder_ because the parameter has been moved from by then. Members are
// initialized in the order the header declares them, so folder_ has to stay ahead of index_ there.
RunRegistry::RunRegistry(std::string folder, RunOptions defaults, RegistryLimits limits)
    : folder_(std::move(folder)),
      defaults_(std::move(defaults)),
      limits_(limits),
      index_(folder_) {}

// A failed load leaves the map and the next id as they were. The folders are read before the mutex
// is taken, so that the disk holds up no other request.
bool RunRegistry::Recover(std::string* error) {
    std::vector<IndexedRun> last;
    int highest = 0;
    if (!index_.Load(limits_.keepEnded, &last, &highest, error)) return false;
    std::vector<std::shared_ptr<ServiceRun>> found;
    for (const IndexedRun& indexed : last) {
        auto run = std::make_shared<ServiceRun>();
        run->id = indexed.id;
        // A run whose folder holds no metadata did not get as far as its start.
        if (!StoredRunStatus((fs::path(folder_) / indexed.folder).string(), &run->stored)) {
            continue;
        }
        run->Started(std::thread());
        found.push_back(std::move(run));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The highest id also counts runs that were skipped or are too old to be listed: if it is 7,
    // the next run is 8 even when run 7 left no metadata.
    nextId_ = std::max(nextId_, highest + 1);
    for (auto& run : found) runs_[run->id] = std::move(run);
    return true;
}

RunRegistry::~RunRegistry() {
    StopAll();
}

// Callers must not hold the mutex, which is locked here and is not recursive. With a limit of 100
// and 102 ended runs, the two ended runs with the lowest ids leave; runs still going are stepped
// over.
void RunRegistry::Forget() {
    std::vector<std::shared_ptr<ServiceRun>> leaving;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t ended = 0;
        for (const auto& entry : runs_) ended += entry.second->Ended() ? 1 : 0;
        // The map is in id order: the oldest ended runs go first.
        for (auto it = runs_.begin(); it != runs_.end() && ended > limits_.keepEnded;) {
            if (!it->second->Ended()) {
                ++it;
                continue;
            }
            leaving.push_back(it->second);
            it = runs_.erase(it);
            --ended;
        }
    }
    // Their threads are done: joining them waits for nothing.
    for (const auto& run : leaving) run->Join();
}

// Ids are compared as text, so "07" does not find run 7. Null means only that the run is not in
// memory. The shared pointer keeps a found run alive even if Forget drops it meanwhile.
std::shared_ptr<ServiceRun> RunRegistry::Find(const std::string& id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : runs_) {
        if (std::to_string(entry.first) == id) return entry.second;
    }
    return nullptr;
}

// Refusals up to the busy check use up no id and make no folder. Once the run is in the map, each
// return has called Started first, with an empty thread where none runs.
ApiAnswer RunRegistry::Start(const std::string& body) {
    if (!startsRuns_) {
        return ApiError(405, "this is the view of one run (orvane-log run): it starts none");
    }
    Json json;
    ApiAnswer refusal;
    if (!ParseBody(body, &json, &refusal)) return refusal;
    RunPlan plan;
    std::string error;
    RunOptions base = defaults_;
    // A folder among the defaults is dropped, since each run gets a name of its own below the
    // service's folder.
    base.folder.clear();
    if (!PlanFromJson(json, base, &plan, &error)) return ApiError(400, error, FieldOf(error));
    // Before any connection: a start must not reach what is not a module of this service.
    const std::string refused = allowed_.Refusal(plan);
    if (!refused.empty()) return ApiError(403, refused, FieldOf(refused));
    if (json.Has("folder") && !IsPlainRelativeFolder(plan.run.folder)) {
        return ApiError(400,
                        "folder: must be a relative folder of plain names (letters, digits, "
                        "-_.) below the service's folder",
                        "folder");
    }
    // Called before the lock below, because Forget takes the same mutex.
    Forget();
    auto run = std::make_shared<ServiceRun>();
    {
        // The search for a clash and the entry in the map share one hold of the mutex; otherwise
        // two starts could both find the same module free. With closing_ read here too, either
        // StopAll sees this run in the map or the start is refused.
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return ApiError(503, "the service is stopping");
        for (const ModulePlan& module : plan.modules) {
            const ModuleOptions& m = module.options.module;
            run->endpoints.push_back(m.target() + ":" + std::to_string(m.commandPort));
        }
        for (const auto& entry : runs_) {
            if (!entry.second->Busy()) continue;
            for (const std::string& mine : run->endpoints) {
                for (const std::string& theirs : entry.second->endpoints) {
                    if (mine != theirs) continue;
                    ApiAnswer busy = ApiError(409, "the module at " + mine + " is busy in run " +
                                                       std::to_string(entry.first));
                    busy.body.Set("id", std::to_string(entry.first));
                    return busy;
                }
            }
        }
        // An id is used up even when the start fails further down: if run 8 fails, the next one is
        // 9.
        run->id = nextId_++;
        runs_[run->id] = run;
    }
    const std::string name = json.Has("folder") ? plan.run.folder : DefaultFolderName(run->id);
    std::string folder;
    // The id is on record before anything of the run is made, so that it never repeats.
    if (!index_.Append({run->id, name}, &error) ||
        !PrepareFolder((fs::path(folder_) / name).string(), &folder, &error)) {
        {
            // Taking the run out of the map frees its modules for another start.
            std::lock_guard<std::mutex> lock(mutex_);
            runs_.erase(run->id);
        }
        run->Started(std::thread());
        return ApiError(500, error);
    }
    const auto lab = std::make_shared<LabRun>(plan, folder);
    lab->SetMarkerLimit(limits_.markersPerRun);
    run->SetLab(lab);
    if (!lab->Start()) {
        lab->Finish();
        // No thread will set this flag, so it is set here. The run stays in the map, so that the
        // id in the answer can still be looked up.
        run->finished->store(true);
        run->Started(std::thread());
        ApiAnswer failed = ApiError(502, "no module of the run could be started");
        failed.body.Set("id", std::to_string(run->id));
        failed.body.Set("run", run->Status());
        return failed;
    }
    // The thread holds the run itself, so that the run outlives the thread whatever
    // drops the registry's share of it.
    const std::shared_ptr<std::atomic<bool>> stop = run->stop;
    const std::shared_ptr<std::atomic<bool>> finished = run->finished;
    // The captures are the LabRun and the two flags, not the ServiceRun. The run's own stop flag
    // or an interrupt of the whole process ends the watch, and finished is set last, once Finish
    // has returned.
    run->Started(std::thread([lab, stop, finished] {
        lab->Watch([&stop] { return stop->load() || Interrupted(); }, [] {});
        lab->Finish();
        finished->store(true);
    }));
    return {201, run->Status()};
}

ApiAnswer RunRegistry::List() {
    Forget();
    std::vector<std::shared_ptr<ServiceRun>> runs;
    bool startsRuns = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : runs_) runs.push_back(entry.second);
        startsRuns = startsRuns_;
    }
    Json list = Json::Array();
    for (const auto& run : runs) list.Push(run->Status());
    Json body = Json::Object();
    body.Set("runs", list);
    body.Set("starts_runs", startsRuns);
    return {200, body};
}

ApiAnswer RunRegistry::Get(const std::string& id) const {
    std::shared_ptr<ServiceRun> run = Find(id);
    if (!run) {
        // A run no longer in memory answers from its folder.
        IndexedRun indexed;
        Json stored;
        // At most nine characters keep the number within an int and match the highest id the
        // record takes, 999999999. Longer text counts as 0 and is answered with 404.
        const int number = id.size() < 10 ? std::atoi(id.c_str()) : 0;
        if (number < 1 || !index_.Find(number, &indexed) ||
            !StoredRunStatus((fs::path(folder_) / indexed.folder).string(), &stored)) {
            return ApiError(404, "there is no run " + id);
        }
        stored.Set("id", id);
        return {200, stored};
    }
    Json body = run->Status();
    const std::shared_ptr<LabRun> lab = run->Lab();
    // A run taken up by Recover has no LabRun and answers with its stored status alone.
    if (lab && lab->over()) body.Set("summary", lab->Summary());
    return {200, body};
}

int32_t RunRegistry::LiveDataSocket(const std::string& id, const std::string& module, int* status,
                                    std::string* problem) const {
    std::shared_ptr<ServiceRun> run = Find(id);
    const std::shared_ptr<LabRun> lab = run ? run->Lab() : nullptr;
    *status = 404;
    if (!run) {
        *problem = "there is no run " + id;
        return -1;
    }
    if (!lab || !lab->started()) {
        *status = 409;
        *problem = "run " + id + " has not started logging yet";
        return -1;
    }
    bool known = true;
    const int32_t socket = lab->LiveDataSocket(module, &known, problem);
    // A failure is a 409 while known stays true; otherwise the 404 set above stands. On success
    // *status still holds 404, so callers must go by the returned socket.
    if (socket < 0 && known) *status = 409;
    return socket;
}

ApiAnswer RunRegistry::Stop(const std::string& id) {
    std::shared_ptr<ServiceRun> run = Find(id);
    if (!run) return ApiError(404, "there is no run " + id);
    if (!run->stored.IsNull()) {
        return ApiError(409, "run " + id + " is " + run->stored["state"].AsString());
    }
    const std::shared_ptr<LabRun> lab = run->Lab();
    if (!lab || !lab->started()) return ApiError(409, "run " + id + " is still starting");
    // The flag goes first: a join without it would wait for the run to end by itself. The mutex is
    // not held, so other requests go on meanwhile.
    run->stop->store(true);
    run->Join();
    Json body = lab->Summary();
    body.Set("id", id);
    return {200, body};
}

ApiAnswer RunRegistry::Mark(const std::string& id, const std::string& body) {
    std::shared_ptr<ServiceRun> run = Find(id);
    if (!run) return ApiError(404, "there is no run " + id);
    Json json;
    ApiAnswer refusal;
    if (!ParseBody(body, &json, &refusal)) return refusal;
    if (json["text"].type() != Json::Type::kString) {
        return ApiError(400, "text: a marker needs a \"text\"", "text");
    }
    const std::shared_ptr<LabRun> lab = run->Lab();
    // Tested before the check for a start, because a run taken up by Recover has no LabRun and
    // would be reported as still starting.
    if (!run->stored.IsNull() || (lab && lab->over())) {
        return ApiError(409, "run " + id + " is not logging");
    }
    if (!lab || !lab->started()) return ApiError(409, "run " + id + " is still starting");
    Json marker;
    std::string error;
    LabRun::MarkRefusal why = LabRun::MarkRefusal::kNone;
    if (!lab->Mark(json["text"].AsString(), &marker, &error, &why)) {
        // A refused text is the caller's to mend and may name a field; a marker that could not be
        // written is a failure of the service. Other refusals are conflicts with the run's state.
        switch (why) {
            case LabRun::MarkRefusal::kText:
                return ApiError(400, error, FieldOf(error));
            case LabRun::MarkRefusal::kNotWritten:
                return ApiError(500, error);
            default:
                return ApiError(409, error);
        }
    }
    marker.Set("id", id);
    return {201, marker};
}

ApiAnswer RunRegistry::Split(const std::string& id) {
    std::shared_ptr<ServiceRun> run = Find(id);
    if (!run) return ApiError(404, "there is no run " + id);
    const std::shared_ptr<LabRun> lab = run->Lab();
    if (!run->stored.IsNull() || (lab && lab->over())) {
        return ApiError(409, "run " + id + " is not logging");
    }
    if (!lab || !lab->started()) return ApiError(409, "run " + id + " is still starting");
    Json modules;
    std::string error;
    if (!lab->Split(&modules, &error)) return ApiError(409, "run " + id + ": " + error);
    Json json = Json::Object();
    json.Set("id", id);
    json.Set("modules", modules);
    return {200, json};
}

bool RunRegistry::ModuleFiles(const std::string& id, const std::string& name, LabModuleFiles* files,
                              ApiAnswer* refusal) const {
    std::shared_ptr<ServiceRun> run = Find(id);
    if (!run) {
        *refusal = ApiError(404, "there is no run " + id);
        return false;
    }
    const std::shared_ptr<LabRun> lab = run->Lab();
    // A run without a LabRun, an unknown name and a module without files share this one answer.
    if (!lab || !lab->ModuleFiles(name, files)) {
        *refusal =
            ApiError(404, "run " + id + " has no module \"" + name + "\" with files", "module");
        return false;
    }
    return true;
}

void RunRegistry::SuggestModules(std::vector<std::string> addresses) {
    std::lock_guard<std::mutex> lock(mutex_);
    suggested_ = std::move(addresses);
}

ApiAnswer RunRegistry::Defaults() const {
    Json settings = Json::Object();
    settings.Set("seconds", defaults_.seconds);
    settings.Set("file_minutes", defaults_.fileMinutes);
    settings.Set("file_mib", defaults_.fileMib);
    settings.Set("channels", defaults_.channels);
    settings.Set("rate", defaults_.rate);
    settings.Set("gain", defaults_.gain);
    settings.Set("trigger", defaults_.trigger);
    Json modules = Json::Array();
    // The lock is for suggested_; defaults_ needs none, as nothing changes it after construction.
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < suggested_.size(); ++i) {
        Json module = Json::Object();
        module.Set("address", suggested_[i]);
        // Names count from 1, so the third address is "sim3".
        module.Set("name", "sim" + std::to_string(i + 1));
        modules.Push(module);
    }
    Json json = Json::Object();
    json.Set("settings", settings);
    json.Set("modules", modules);
    return {200, json};
}

void RunRegistry::StopAll() {
    std::vector<std::shared_ptr<ServiceRun>> runs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        for (const auto& entry : runs_) runs.push_back(entry.second);
    }
    // All runs are told to stop before the first is waited for, so that they end side by side and
    // the waits do not add up.
    for (const auto& run : runs) run->stop->store(true);
    for (const auto& run : runs) run->Join();
}

// The run gets an id but no line in the record, and no thread here, since another one drives it.
// That thread has to watch the returned flag, through which Stop and StopAll ask for the end. From
// here on Start answers 405.
std::shared_ptr<std::atomic<bool>> RunRegistry::Adopt(std::shared_ptr<LabRun> adopted) {
    auto run = std::make_shared<ServiceRun>();
    run->endpoints = adopted->Endpoints();
    run->SetLab(std::move(adopted));
    run->Started(std::thread());
    std::lock_guard<std::mutex> lock(mutex_);
    startsRuns_ = false;
    run->id = nextId_++;
    runs_[run->id] = run;
    return run->stop;
}

std::string RunRegistry::Metrics() {
    // Ended runs beyond the limit go first, so that the text does not grow with every run the
    // service has had.
    Forget();
    std::vector<std::shared_ptr<ServiceRun>> runs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : runs_) runs.push_back(entry.second);
    }
    std::vector<Json> statuses;
    int running = 0;
    for (const auto& run : runs) {
        statuses.push_back(run->Status());
        if (run->Busy()) ++running;
    }
    return RenderServiceMetrics(statuses, running);
}

}  // namespace orvane::tools
