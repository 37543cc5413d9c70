// The steps of one module's run that come after its watch, shared by the one-module run and
// the run of several modules: its metadata at the start, its live state, and at the end
// the files ended on a whole scan, their counts, the checks, the warnings and the exit code.
#pragma once

#include <ctime>
#include <map>
#include <set>
#include <string>

#include "tools/acquisition/module_count.h"
#include "tools/acquisition/module_session.h"
#include "tools/acquisition/run_state.h"
#include "tools/acquisition/run_summary.h"
#include "tools/acquisition/run_watch.h"
#include "tools/acquisition/stage_plan.h"
#include "tools/records/run_metadata.h"

namespace orvane::tools {

// The run's metadata as logging starts: the settings, the module, the tool.
RunMetadata StartMetadata(const ConfigurePlan& plan, const std::vector<std::string>& commandLine,
                          const ModuleSession& session, std::time_t start);

// The live state of a run about to log.
RunState InitialState(const ScanShape& shape, const std::string& folder, const std::string& address,
                      const std::string& metadataPath);

// What the end of a module's run needs to know besides its plan and watch.
struct RunEnd {
    std::string folder, tag, metadataPath, libraryLogPath, description;
    std::set<std::string> before;  // files that were there before the run
    uint64_t received = 0;         // the last count, after the stop
    bool embedded = false;
    // The module answered for its count once more after the stop (read into the run's
    // ModuleCount), and, for the embedded module, the samples it lost.
    const ModuleCount* moduleCount = nullptr;
    bool moduleCounted = false;
    std::vector<std::pair<uint64_t, uint64_t>> lostRanges;
    // Why each file began, by its name, as the library recorded it (FileReasons).
    std::map<std::string, std::string> fileReasons;
};

// The outcome once the module is stopped and let go: the run's files ended on a whole scan
// where the tool ended the run, counted into `metadata` (which gets its files, end time
// and reason), checked, with warnings and the exit code; `state` becomes the ended state.
RunOutcome EndOfRun(const EndPlan& plan, const WatchResult& watch, const RunEnd& end,
                    RunMetadata* metadata, RunState* state);

// The reason for a failing exit code, on standard error.
void PrintExitReason(const RunOutcome& outcome, const std::string& unit,
                     const std::string& description);

}  // namespace orvane::tools
