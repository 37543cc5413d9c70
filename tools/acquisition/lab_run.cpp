/*
 * Runs several modules as one acquisition: it prepares them one by one, starts their scans, then
 * polls, ends and records each. One thread goes through Start, Watch and Finish in that order,
 * while others may ask for the status, markers or new files. The modules' changing state is under
 * mutex_, the status snapshot under publishedMutex_, and the writing of metadata under
 * writeMutex_. Where they nest, the order is writeMutex_, mutex_, publishedMutex_. Slow work such
 * as connecting, stopping and checking files is done without mutex_.
 */
#include "tools/acquisition/lab_run.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "OrvaneLogger/orvane.h"
#include "tools/acquisition/configure_scan.h"
#include "tools/acquisition/file_splits.h"
#include "tools/acquisition/module_codes.h"
#include "tools/acquisition/module_count.h"
#include "tools/acquisition/module_session.h"
#include "tools/acquisition/run_folder.h"
#include "tools/acquisition/run_health.h"
#include "tools/acquisition/run_steps.h"
#include "tools/acquisition/run_summary.h"
#include "tools/acquisition/run_watch.h"
#include "tools/acquisition/stage_plan.h"
#include "tools/base/error_capture.h"
#include "tools/base/exit_codes.h"
#include "tools/base/host_time.h"
#include "tools/base/messages.h"
#include "tools/base/version.h"
#include "tools/records/lab_inputs.h"
#include "tools/records/run_metadata.h"
#include "tools/records/sample_files.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// Compared with the string's size, so it limits bytes: a text with multi-byte characters may hold
// fewer characters than this.
constexpr size_t kMaxMarkerText = 1000;

// kEnding: its logger is being stopped, by the watching thread without the run's lock.
enum class Stage { kPending, kConfigured, kLogging, kEnding, kEnded, kFailed };

}  // namespace

// One module from its plan to its outcome. Its stage goes from pending through configured, logging
// and ending to ended, or from pending to failed. The watcher is given the session and the
// addresses of the state and the counter, so it is declared after them and destroyed before them.
// The run holds each module by pointer, which keeps those addresses valid when the vector grows.
struct LabModule {
    ModulePlan plan;
    ModuleRunPlan stages;  // the plan's options, read once into what each stage needs
    Stage stage = Stage::kPending;
    std::string folder, tag, metadataPath, description;
    std::set<std::string> before;
    ModuleSession session;
    // The module's own count of what it acquired, read while it logs and once more at its
    // stop, for its loss (declared after the session, so that it stops first).
    ModuleCount moduleCount;
    CountUnwrapper counter;
    RunState state;
    std::unique_ptr<RunWatcher> watcher;
    RunMetadata metadata;
    RunOutcome outcome;
    int exitCode = kExitOk;
    std::string error;    // why it did not start
    TimelinePoint start;  // the scan's start: no sample yet
    Json codes;           // the module's own codes, read before the scans start

    // Changes what the status reads, so it needs the run's lock; LabRun::Fail takes the lock and
    // calls this.
    void Fail(int code, const std::string& why) {
        stage = Stage::kFailed;
        exitCode = code;
        error = why;
        state.phase = RunPhase::kEnded;
        state.endReason = "failed to start";
    }
    // An ending module still counts as logging, because its final figures reach the metadata only
    // when it becomes ended.
    bool Logs() const { return stage == Stage::kLogging || stage == Stage::kEnding; }
    bool HasMetadata() const { return Logs() || stage == Stage::kEnded; }
    // The module's own metadata, as it stands: while it logs, with its files and the
    // timeline so far.
    RunMetadata MetadataNow() const {
        // Fills in a copy, so the stored metadata stays as it was at the start until EndModule
        // replaces it. The watcher's timeline lacks the scan's start, which is why that point goes
        // in first. The run's lock must be held, since polling changes the state read here.
        RunMetadata now = metadata;
        if (Logs()) {
            now.files = state.files;
            now.samples = state.samples;
            now.scans = state.scans;
            now.timeline = {start};
            for (const TimelinePoint& point : watcher->Result().timeline) {
                now.timeline.push_back(point);
            }
        }
        return now;
    }
};

namespace {

// A metadata file to write, as read under the run's lock.
struct PendingMetadata {
    std::string name, path, folder;
    RunMetadata metadata;
    bool logging = false;
};

}  // namespace

LabRun::LabRun(RunPlan plan, std::string folder)
    : plan_(std::move(plan)), folder_(std::move(folder)) {}

LabRun::~LabRun() = default;

// Returns true when at least one scan began. A module that fails is recorded and passed over, so
// the others still run.
bool LabRun::Start() {
    const std::time_t start = std::time(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        begun_ = true;
        startTime_ = LocalIsoTime(start);
        metadataPath_ = NewMetadataPath(folder_, start, "orvane-lab-");
        // The list is filled completely here and not changed afterwards. The loops of the run's
        // thread rely on that when they walk it without the lock.
        for (const ModulePlan& plan : plan_.modules) {
            auto module = std::make_unique<LabModule>();
            module->plan = plan;
            module->stages = PlanModuleRun(plan.options);
            modules_.push_back(std::move(module));
        }
        markers_.SetRunFolder(folder_);
        Publish();
    }
    // Every module connected and configured, with its logger started, before any scan.
    for (auto& m : modules_) Prepare(m.get(), start);
    bool any = false;
    for (auto& m : modules_) {
        if (m->stage != Stage::kConfigured) continue;
        BeginScan(m.get(), start);
        any = true;
    }
    // Takes the run's lock itself, so it has to come before the lock below: the mutex is not
    // recursive.
    WriteMetadata();
    std::lock_guard<std::mutex> lock(mutex_);
    // With no scan begun the run is over at once, and Watch returns without polling. Setting
    // started_ is what lets Mark and Split through.
    if (!any) over_ = true;
    started_ = true;
    Publish();
    return any;
}

// Takes the lock, so call it without holding it. It publishes at once, so the status shows the
// failure while the next modules are still being prepared.
void LabRun::Fail(LabModule* m, int code, const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    m->Fail(code, why);
    Publish();
}

void LabRun::Prepare(LabModule* m, std::time_t start) {
    // The module's answers are waited for without the lock, so that the status and the
    // markers answer while a slow or absent module is connected: until a module logs, its
    // session and files are this thread's alone, and what the status reads of it (its
    // stage, state and error) changes with the lock held.
    const ModuleRunPlan& stages = m->stages;
    // What is printed from here on is also kept as text, which becomes the module's error in the
    // status, the metadata and the summary.
    ErrorCapture capture;
    std::string error;
    if (!PrepareFolder((fs::path(folder_) / m->plan.name).string(), &m->folder, &error)) {
        PrintError(error);
        return Fail(m, kExitStartRefused, capture.text());
    }
    const int opened = m->session.Open(stages.connect.module, true);
    if (opened != kExitOk) {
        m->session.Close();
        return Fail(m, opened, capture.text());
    }
    m->description = m->session.Description();
    m->tag = FileTagForAddress(m->session.address());
    // Notes the files that already carry this module's tag, so that the run can tell its own from
    // them. This must come before ConfigureLogging starts the logger, or the run's first file
    // could be listed as an old one.
    for (const SampleFile& file : FindSampleFiles(m->folder, m->tag)) m->before.insert(file.path);
    m->metadataPath = NewMetadataPath(m->folder, start);
    const int configured = ConfigureLogging(m->session, stages.configure, m->folder);
    if (configured != kExitOk) {
        m->session.Close();
        return Fail(m, configured, capture.text());
    }
    m->codes = ReadModuleCodes(m->session, stages.configure.shape.channels);
    std::lock_guard<std::mutex> lock(mutex_);
    // Set last, once everything the later stages read is in place: Start begins scans only for
    // configured modules.
    m->stage = Stage::kConfigured;
    Publish();
}

void LabRun::BeginScan(LabModule* m, std::time_t start) {
    StartScan(m->session);
    // Read straight after the start command, before any other call, so that the timeline's point
    // with zero samples lies close to the true start.
    const ClockReading started = clock_.Now();
    m->moduleCount.Start(m->session.command());
    std::lock_guard<std::mutex> lock(mutex_);
    // Nothing is published here. The status shows the module as connecting until Start publishes
    // after the last scan has begun.
    m->stage = Stage::kLogging;
    m->state =
        InitialState(m->stages.watch.shape, m->folder, m->session.address(), m->metadataPath);
    // InitialState has just replaced the whole state, so the phase is set after it.
    m->state.phase = RunPhase::kWaiting;
    // Each watcher gets the same clock origin, so that times of different modules can be compared.
    // It writes to the module's own state and counter, which is why it is polled under the lock.
    m->watcher = std::make_unique<RunWatcher>(m->session, m->stages.watch, m->tag, m->before,
                                              &m->state, &m->counter, clock_.origin());
    m->metadata = StartMetadata(m->stages.configure, m->stages.commandLine, m->session, start);
    m->metadata.moduleCodes = m->codes;
    m->metadata.scanStart = started;
    m->metadata.hasScanStart = true;
    m->metadata.markersFile = kMarkerFileName;
    m->start = {0, started.utcSeconds, started.monotonicSeconds};
    markers_.AddModule(m->plan.name, m->folder);
}

// Goes round about every 20 ms until no module logs any more. Modules whose watcher reports the
// end are ended here, one after another, on the calling thread.
void LabRun::Watch(const std::function<bool()>& stop, const std::function<void()>& tick) {
    // A default time point lies at the clock's epoch, in practice long past, so the first round
    // reads the health at once.
    auto healthRead = std::chrono::steady_clock::time_point();
    auto written = std::chrono::steady_clock::now();
    while (!over_) {
        if (std::chrono::steady_clock::now() - healthRead >= std::chrono::seconds(1)) {
            healthRead = std::chrono::steady_clock::now();
            ReadHealth();
        }
        // Asked once a round and outside the lock, so that all modules polled in the round get the
        // same answer.
        const bool stopAsked = stop();
        bool logging = false;
        bool filesChanged = false;
        std::vector<LabModule*> ending;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& m : modules_) {
                if (m->stage != Stage::kLogging) continue;
                const bool end =
                    m->watcher->Poll(stopAsked, [&](const RunState&) { filesChanged = true; });
                if (end) {
                    // The stage changes under the lock, so from here Mark no longer reads the
                    // module's count and Split no longer asks it for a file. The ending itself
                    // waits until the lock is released, since EndModule takes it again.
                    m->stage = Stage::kEnding;
                    ending.push_back(m.get());
                } else {
                    logging = true;
                }
            }
            Publish();
        }
        const auto now = std::chrono::steady_clock::now();
        // A change in the files is recorded at once; otherwise the metadata is refreshed on a
        // timer, so that its counts keep up with the run.
        if (filesChanged || now - written >= kMetadataEvery) {
            written = now;
            WriteMetadata();
        }
        for (LabModule* m : ending) EndModule(m);
        // False once the last logging module has been ended above. While one still logs, the loop
        // goes on for it even if others ended in this round.
        if (!logging) return;
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void LabRun::ReadHealth() {
    for (auto& m : modules_) {
        // A blank state takes the readings, with only the folder filled in from the module.
        // Afterwards just the health fields are copied back, so counts and phase set by the
        // watcher are not overwritten.
        RunState health;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (m->stage != Stage::kLogging) continue;
            health.folder = m->state.folder;
        }
        // The disk and the library are asked without the run's lock, which status reads take.
        const ScanShape& shape = m->stages.watch.shape;
        // Samples take two bytes each: a rate of 1000 on 4 channels writes 8000 bytes a second.
        // Packet mode passes 0 instead of a rate worked out from the scan.
        const double bytesPerSecond =
            shape.packetMode ? 0.0 : static_cast<double>(shape.rate) * shape.channels * 2.0;
        ReadRunHealth(m->session.data(), m->moduleCount, bytesPerSecond, &health);
        std::lock_guard<std::mutex> lock(mutex_);
        m->state.queuedBytes = health.queuedBytes;
        m->state.queueBytes = health.queueBytes;
        m->state.slowestWriteMs = health.slowestWriteMs;
        m->state.diskFreeBytes = health.diskFreeBytes;
        m->state.runwaySeconds = health.runwaySeconds;
    }
}

void LabRun::EndModule(LabModule* m) {
    // The stop waits on the module, so the run's lock is not held over it: the status and
    // markers answer meanwhile. Only this thread uses the session while the module ends.
    // Then the module is asked for its count of the stopped scan, for its loss.
    // Until the module has ended, only this thread changes what the end reads and writes
    // of it (its outcome, metadata and state), and only this thread publishes the status;
    // a marker reads its stage and count, which change under the lock.
    m->moduleCount.Stop();
    uint32_t count = 0;
    // The count and the file reasons are read between this stop and the session's Close: before
    // the stop the count could still grow, and after Close the connection they are asked through
    // is gone.
    StopLogger(m->session.command(), m->session.data());
    const bool counted = GetTCPReceivedCnt(m->session.data(), &count) >= 0;
    const bool moduleCounted = m->moduleCount.ReadNow();
    std::map<std::string, std::string> fileReasons = FileReasons(m->session.data());
    ClockReading stopped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Under the lock because Mark reads and updates the same counter. If the read failed, the
        // last known total stands as the final one.
        if (counted) m->counter.Update(count);
        // Taken beside the count and before the slow check of the files, because the two together
        // form the timeline's last point.
        stopped = clock_.Now();
    }
    // Gathers what the end needs from the session before it is closed. The module's count goes in
    // as a pointer, so the module has to stay in place until EndOfRun returns.
    RunEnd end;
    end.folder = m->folder;
    end.tag = m->tag;
    end.metadataPath = m->metadataPath;
    end.description = m->description;
    end.before = m->before;
    end.received = m->counter.total();
    end.embedded = m->session.embedded();
    end.moduleCount = &m->moduleCount;
    end.moduleCounted = moduleCounted;
    end.lostRanges = m->session.embeddedModule().LostRanges();
    end.fileReasons = std::move(fileReasons);
    m->session.Close();
    // The end reads the files through (their check): without the lock.
    RunMetadata metadata = m->metadata;
    // EndOfRun changes copies, so the other threads keep seeing the old values until all results
    // are moved in together under the lock.
    RunState state = m->state;
    const RunOutcome outcome =
        EndOfRun(m->stages.end, m->watcher->Result(), end, &metadata, &state);
    // The whole timeline: the scan's start, the watch's pairs, and the count at the stop.
    metadata.timeline.insert(metadata.timeline.begin(), m->start);
    AddTimelinePoint(&metadata.timeline, end.received, stopped, true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        m->metadata = std::move(metadata);
        m->state = std::move(state);
        m->outcome = outcome;
        m->exitCode = outcome.exitCode;
        // Marks the results above as final: the summary and the status use the outcome's figures
        // only for an ended module.
        m->stage = Stage::kEnded;
        Publish();
    }
    WriteMetadata();
}

void LabRun::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second call does nothing. Testing over_ alone would not do: Start sets it when no
        // module began, and the end time still has to be filled in then.
        if (over_ && !endTime_.empty()) return;
        endTime_ = LocalIsoTime(std::time(nullptr));
        over_ = true;
        for (auto& m : modules_) {
            // The run lasts as long as its longest module: 10.0 s and 12.5 s give 12.5. Modules
            // that failed to start do not count.
            if (m->stage == Stage::kEnded) seconds_ = std::max(seconds_, m->outcome.seconds);
        }
        Publish();
    }
    WriteMetadata();
}

bool LabRun::Mark(const std::string& text, Json* marker, std::string* error, MarkRefusal* refusal) {
    MarkRefusal ignored = MarkRefusal::kNone;
    // The refusal is optional. Binding to a local when it is null lets the code below set a reason
    // without testing for it.
    MarkRefusal& why = refusal ? *refusal : ignored;
    why = MarkRefusal::kNone;
    if (text.empty() || text.size() > kMaxMarkerText) {
        *error = "text: a marker needs a text of 1 to " + std::to_string(kMaxMarkerText) + " bytes";
        why = MarkRefusal::kText;
        return false;
    }
    ClockReading now;
    std::vector<std::pair<std::string, uint64_t>> positions;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Its modules' counts begin with their scans: a marker before them would mark
        // nothing.
        if (over_ || !started_) {
            *error = over_ ? "the run is over" : "the run is still starting";
            why = MarkRefusal::kNotLogging;
            return false;
        }
        // Time and counts are taken under one lock, so that they belong to the same moment for
        // every module of the marker.
        now = clock_.Now();
        for (auto& m : modules_) {
            if (m->stage == Stage::kLogging) {
                // The received count is read without waiting on the module or its stop.
                uint32_t count = 0;
                // A failed read still gives the marker a position, from the last total known.
                if (GetTCPReceivedCnt(m->session.data(), &count) >= 0) m->counter.Update(count);
            } else if (m->stage != Stage::kEnding && m->stage != Stage::kEnded) {
                continue;
            }
            // An ending module is at its last count, which its end reads.
            positions.emplace_back(m->plan.name, m->counter.total());
        }
    }
    bool full = false;
    // Written after the lock is released, so that a slow disk does not hold up the watching
    // thread. The positions are copies and need no lock.
    if (!markers_.Add(text, now, positions, marker, &full, error)) {
        why = full ? MarkRefusal::kFull : MarkRefusal::kNotWritten;
        return false;
    }
    return true;
}

// Succeeds when at least one logging module accepts, and then lists only those that did. If two of
// three accept, the result is true with two names, and the third's refusal is dropped.
bool LabRun::Split(Json* modules, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (over_) {
        *error = "the run is over";
        return false;
    }
    if (!started_) {
        *error = "the run is still starting";
        return false;
    }
    Json asked = Json::Array();
    std::string why;
    for (auto& m : modules_) {
        if (m->stage != Stage::kLogging) continue;
        // Only the first refusal is kept. The test for an empty error relies on the caller passing
        // in an empty string.
        if (AskForNewFile(m->session.data(), &why)) {
            asked.Push(m->plan.name);
        } else if (error->empty()) {
            *error = m->plan.name + ": " + why;
        }
    }
    if (asked.items().empty()) {
        if (error->empty()) *error = "no module of the run is logging";
        return false;
    }
    error->clear();
    *modules = asked;
    return true;
}

bool LabRun::ModuleFiles(const std::string& name, LabModuleFiles* files) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& m : modules_) {
        if (m->plan.name != name) continue;
        // Before logging starts the folder and tag may not be set yet. On a false return the
        // caller's struct is left untouched.
        if (m->stage != Stage::kLogging && m->stage != Stage::kEnding && m->stage != Stage::kEnded)
            return false;
        files->folder = m->folder;
        files->tag = m->tag;
        files->before = m->before;
        files->channels = m->plan.options.channels;
        files->rate = m->plan.options.rate;
        files->packetMode = m->plan.options.packetMode();
        return true;
    }
    return false;
}

// The first failure in the plan's order decides, not the gravest one.
int LabRun::ExitCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& m : modules_) {
        if (m->exitCode != kExitOk) return m->exitCode;
    }
    return kExitOk;
}

// Needs no lock: it reads only the plan, which stays unchanged after construction.
std::vector<std::string> LabRun::Endpoints() const {
    std::vector<std::string> endpoints;
    for (const ModulePlan& module : plan_.modules) {
        endpoints.push_back(module.options.module.target() + ":" +
                            std::to_string(module.options.module.commandPort));
    }
    return endpoints;
}

// An empty name means the first module, and only that one: if it cannot give samples, the next is
// not tried. A result of -1 with known set to true tells a module that has no samples to give now
// from a name that is not in the run.
int32_t LabRun::LiveDataSocket(const std::string& name, bool* known, std::string* problem) const {
    std::lock_guard<std::mutex> lock(mutex_);
    *known = true;
    for (const auto& m : modules_) {
        if (!name.empty() && m->plan.name != name) continue;
        if (m->stages.configure.shape.packetMode) {
            *problem = "module " + m->plan.name + " logs packets, not samples";
        } else if (m->stage != Stage::kConfigured && m->stage != Stage::kLogging) {
            *problem = "module " + m->plan.name + " does not log now";
        } else {
            return m->session.data();
        }
        return -1;
    }
    *known = false;
    *problem = "the run has no module " + name;
    return -1;
}

namespace {

const char* StageName(Stage stage, const RunState& state) {
    switch (stage) {
        case Stage::kPending:
        case Stage::kConfigured:
            return "connecting";
        case Stage::kFailed:
            return "failed";
        case Stage::kEnding:
            return "stopping";
        // Logging and ended modules are told apart by their phase, which is finer than the stage.
        default:
            return PhaseName(state.phase);
    }
}

// What a watcher needs to see a module's trouble coming: when its last sample came (Unix
// time, null before the first), its write queue and slowest disk work, and its disk's free
// room and runway (null while unknown).
void AddHealth(const RunState& state, Json* json) {
    // The last sample's time is worked out backwards from the wall clock: at 1000.0 with 2.5 s
    // without data it is 997.5.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    json->Set("last_sample_unix_time",
              state.sinceFirstSample >= 0 ? Json(now - state.secondsWithoutData) : Json());
    json->Set("write_queue_bytes", state.queuedBytes);
    json->Set("write_queue_size_bytes", state.queueBytes);
    json->Set("slowest_write_seconds", state.slowestWriteMs / 1000.0);
    // A negative runway stands for unknown, and it hides the free bytes too, so both are null
    // together.
    const bool disk = state.runwaySeconds >= 0;
    json->Set("disk_free_bytes", disk ? Json(state.diskFreeBytes) : Json());
    json->Set("disk_runway_seconds", disk ? Json(state.runwaySeconds) : Json());
}

}  // namespace

// Reads the module's changing state, so the caller must hold the run's lock.
Json LabRun::ModuleStatus(const LabModule& m) const {
    Json json = Json::Object();
    json.Set("name", m.plan.name);
    json.Set("address", m.plan.options.module.target());
    json.Set("state", StageName(m.stage, m.state));
    json.Set("channels", m.plan.options.channels);
    json.Set("requested_rate", m.plan.options.rate);
    json.Set("samples", m.state.samples);
    json.Set("scans", m.state.scans);
    json.Set("rate", m.state.rate);
    Json files = Json::Array();
    // The module's name is also its subfolder, which makes these paths relative to the run's
    // folder.
    for (const std::string& file : m.state.files) files.Push(m.plan.name + "/" + file);
    json.Set("files", files);
    json.Set("end_reason", m.state.endReason.empty() ? Json() : Json(m.state.endReason));
    // The exit code starts as success, so it stays null until the module is done; otherwise a
    // running module would look finished and fine.
    const bool done = m.stage == Stage::kEnded || m.stage == Stage::kFailed;
    json.Set("exit_code", done ? Json(m.exitCode) : Json());
    json.Set("error", m.error.empty() ? Json() : Json(m.error));
    // What the module says it acquired, and what of it never reached the files: null
    // until known (the loss only once measured, at the module's end).
    uint64_t acquired = m.state.moduleAcquired;
    // After the end the final count kept in the state is used; before that, the latest one read
    // while logging.
    const bool known =
        m.stage == Stage::kEnded ? m.state.moduleCountKnown : m.moduleCount.Latest(&acquired);
    json.Set("module_acquired", known ? Json(acquired) : Json());
    json.Set("samples_lost", m.state.lossMeasured ? Json(m.state.samplesLost) : Json());
    AddHealth(m.state, &json);
    return json;
}

// The caller holds mutex_, and only the swap at the end takes publishedMutex_. Status can so
// answer from the snapshot without waiting for the run's lock.
void LabRun::Publish() {
    Json json = Json::Object();
    json.Set("state", over_ ? "ended" : "running");
    json.Set("folder", folder_);
    json.Set("metadata", metadataPath_);
    json.Set("start_time", startTime_);
    json.Set("end_time", endTime_.empty() ? Json() : Json(endTime_));
    Json modules = Json::Array();
    for (const auto& m : modules_) modules.Push(ModuleStatus(*m));
    json.Set("modules", modules);
    int code = kExitOk;
    // Repeats what ExitCode does, because calling it here would lock mutex_ a second time on the
    // same thread.
    for (const auto& m : modules_) {
        if (code == kExitOk) code = m->exitCode;
    }
    json.Set("exit_code", over_ ? Json(code) : Json());
    std::lock_guard<std::mutex> lock(publishedMutex_);
    published_ = std::move(json);
}

Json LabRun::Status() const {
    Json json;
    {
        std::lock_guard<std::mutex> lock(publishedMutex_);
        json = published_;
    }
    // Before Start has published anything the snapshot is not an object, so a minimal status is
    // built in its place.
    if (json.type() != Json::Type::kObject) {
        json = Json::Object();  // not started yet
        json.Set("state", "running");
        json.Set("folder", folder_);
        json.Set("modules", Json::Array());
    }
    // Added at each call rather than kept in the snapshot, because Mark does not publish: a new
    // marker shows at once.
    json.Set("markers", markers_.Last());
    json.Set("marker_count", static_cast<uint64_t>(markers_.count()));
    return json;
}

// Called by WriteMetadata with the run's lock held, which covers the stages, the states and the
// end time read here.
Json LabRun::MetadataJson() const {
    Json json = Json::Object();
    json.Set("format", kLabFormat);
    json.Set("library_version", LibraryVersion());
    json.Set("start_time", startTime_);
    json.Set("end_time", endTime_.empty() ? Json() : Json(endTime_));
    Json modules = Json::Array();
    for (const auto& m : modules_) {
        Json entry = Json::Object();
        entry.Set("name", m->plan.name);
        entry.Set("folder", m->plan.name);
        entry.Set("address", m->plan.options.module.target());
        entry.Set("state", StageName(m->stage, m->state));
        entry.Set("error", m->error.empty() ? Json() : Json(m->error));
        // A module that is not yet logging or failed to start has no metadata of its own, so both
        // entries are null.
        if (m->HasMetadata()) {
            entry.Set("metadata",
                      m->plan.name + "/" + fs::path(m->metadataPath).filename().string());
            entry.Set("run", m->MetadataNow().ToJson());
        } else {
            entry.Set("metadata", Json());
            entry.Set("run", Json());
        }
        const bool done = m->stage == Stage::kEnded || m->stage == Stage::kFailed;
        entry.Set("exit_code", done ? Json(m->exitCode) : Json());
        modules.Push(entry);
    }
    json.Set("modules", modules);
    json.Set("markers_file", kMarkerFileName);
    json.Set("marker_count", static_cast<uint64_t>(markers_.count()));
    return json;
}

void LabRun::WriteMetadata() {
    // Held over the whole write, and taken before the snapshot, so that a caller with an older
    // snapshot cannot overwrite the files of a newer one.
    std::lock_guard<std::mutex> writing(writeMutex_);
    std::vector<PendingMetadata> pending;
    Json lab;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& m : modules_) {
            if (m->HasMetadata()) {
                // Copies everything needed, so that the files can be written after the run's lock
                // is released.
                pending.push_back(
                    {m->plan.name, m->metadataPath, m->folder, m->MetadataNow(), m->Logs()});
            }
        }
        lab = MetadataJson();
    }
    std::string error;
    Json modules = Json::Array();
    for (Json entry : lab["modules"].items()) {
        for (PendingMetadata& module : pending) {
            // The two lists are matched by module name, so this relies on the names in the plan
            // being different.
            if (module.name != entry["name"].AsString()) continue;
            // Goes to the files in the folder, and is therefore left until the run's lock is free.
            // An ended module keeps the figures its end worked out.
            if (module.logging) TakeHoldingsFromFiles(module.folder, &module.metadata);
            if (!WriteMetadataFile(module.path, module.metadata, &error)) {
                // A failed write is only a warning: the acquisition goes on, and a later call
                // tries again with newer figures.
                PrintError("warning: " + error);
            }
            // Replaces the entry made under the lock, so that the run's file says the same as the
            // module's own.
            entry.Set("run", module.metadata.ToJson());
        }
        modules.Push(std::move(entry));
    }
    // The run's own after its modules', with what they say.
    lab.Set("modules", modules);
    if (!WriteJsonFile(metadataPath_, lab, &error)) PrintError("warning: " + error);
}

Json LabRun::Summary() const {
    // Read from the marker file before the lock: the run's thread needs none of it.
    Json markers = markers_.All();
    std::lock_guard<std::mutex> lock(mutex_);
    Json json = Json::Object();
    json.Set("folder", folder_);
    json.Set("metadata", metadataPath_);
    json.Set("start_time", startTime_);
    json.Set("end_time", endTime_.empty() ? Json() : Json(endTime_));
    json.Set("seconds", seconds_);
    Json modules = Json::Array();
    uint64_t samples = 0, scans = 0, bytes = 0, files = 0;
    int code = kExitOk;
    for (const auto& m : modules_) {
        // A module that did not end has no outcome to show, so its entry starts empty and is
        // filled in below.
        Json entry = m->stage == Stage::kEnded ? SummaryJson(m->outcome) : Json::Object();
        // The pairs are in the metadata; the summary tells how many.
        entry.Set("timeline", static_cast<int64_t>(m->metadata.timeline.size()));
        entry.Set("name", m->plan.name);
        entry.Set("address", m->plan.options.module.target());
        // Meant for a run whose modules are all done: a module in any other stage than ended is
        // reported as failed to start.
        if (m->stage != Stage::kEnded) {
            entry.Set("stopped", "failed to start");
            entry.Set("exit_code", m->exitCode);
        }
        entry.Set("error", m->error.empty() ? Json() : Json(m->error));
        modules.Push(entry);
        if (code == kExitOk) code = m->exitCode;
        // Totals cover ended modules only, while the exit code above takes in the failed ones too.
        if (m->stage != Stage::kEnded) continue;
        samples += m->metadata.samples;
        scans += m->metadata.scans;
        bytes += m->outcome.bytes;
        files += m->outcome.files.size();
    }
    json.Set("modules", modules);
    Json total = Json::Object();
    total.Set("samples", samples);
    total.Set("scans", scans);
    total.Set("bytes", bytes);
    total.Set("files", files);
    json.Set("total", total);
    json.Set("markers", std::move(markers));
    json.Set("exit_code", code);
    return json;
}

namespace {

// The format %llu needs this exact type, and uint64_t is unsigned long on some platforms.
unsigned long long U(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

}  // namespace

void LabRun::PrintSummary() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::printf("Modules: %zu, %.2f s\n", modules_.size(), seconds_);
    std::printf("Folder:  %s\n", folder_.c_str());
    std::printf("Run:     %s\n", RelativeTo(metadataPath_, folder_).c_str());
    std::printf("%-16s %-15s %12s %10s %6s %10s  %s\n", "Module", "Address", "Samples", "Scans",
                "Files", "Scans/s", "Stopped");
    uint64_t samples = 0, scans = 0;
    size_t files = 0;
    for (const auto& m : modules_) {
        const std::string address = m->plan.options.module.target();
        // As in Summary, each stage but ended is printed as a failed start, so call this once the
        // run has finished.
        if (m->stage != Stage::kEnded) {
            std::printf("%-16s %-15s %12s %10s %6s %10s  FAILED to start (exit %d)\n",
                        m->plan.name.c_str(), address.c_str(), "-", "-", "-", "-", m->exitCode);
            continue;
        }
        const RunOutcome& o = m->outcome;
        // 50000 scans in 10 s of data give 5000. Without any data time the rate is 0 instead of a
        // division by zero.
        const double rate = o.dataSeconds > 0 ? m->metadata.scans / o.dataSeconds : 0.0;
        std::string stopped = o.stopped;
        if (o.exitCode != kExitOk) stopped += " (FAILED, exit " + std::to_string(o.exitCode) + ")";
        std::printf("%-16s %-15s %12llu %10llu %6zu %10.0f  %s\n", m->plan.name.c_str(),
                    address.c_str(), U(m->metadata.samples), U(m->metadata.scans), o.files.size(),
                    rate, stopped.c_str());
        samples += m->metadata.samples;
        scans += m->metadata.scans;
        files += o.files.size();
    }
    std::printf("%-16s %-15s %12llu %10llu %6zu\n", "Total", "", U(samples), U(scans), files);
    // A second pass, so that errors, warnings and checks follow the table instead of breaking up
    // its rows.
    for (const auto& m : modules_) {
        const char* name = m->plan.name.c_str();
        if (!m->error.empty()) std::printf("Error:   %s: %s\n", name, m->error.c_str());
        for (const std::string& warning : m->outcome.warnings)
            std::printf("Warning: %s: %s\n", name, warning.c_str());
        for (const CheckReport& check : m->outcome.checks) {
            if (check.made) std::printf("Check:   %s: %s\n", name, check.text.c_str());
        }
    }
    std::printf("Markers: %zu\n", markers_.count());
    // Output to a pipe or a file is buffered, so the summary is pushed out here in full.
    std::fflush(stdout);
}

std::string LabRun::ProgressLine() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string line = "progress:";
    for (const auto& m : modules_) {
        char part[160];
        // The line equals its prefix only before the first module, which therefore gets no comma.
        // A long name is cut to fit the buffer, and the words for failed or ended are added
        // afterwards, so they are not cut off.
        std::snprintf(part, sizeof part, "%s %s %llu %s (%.0f/s)", line == "progress:" ? "" : ",",
                      m->plan.name.c_str(), U(m->state.scans), m->state.Unit(), m->state.rate);
        line += part;
        if (m->stage == Stage::kFailed)
            line += " failed";
        else if (m->stage == Stage::kEnded)
            line += " ended";
    }
    return line;
}

}  // namespace orvane::tools
