// The events of the service's runs, found by comparing what the registry lists now with
// what it listed before: a run started, a file closed (a later file begun, or the module
// ended), a marker set, samples lost, the run ended. Comparing, rather than being told,
// makes every event come however the run was driven (the HTTP API, the broker, SIGTERM),
// and a run that began and ended between two looks still gives each of its events, in
// their order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/base/json.h"

namespace orvane::tools::fleet {

struct RunEvent {
    std::string run;   // the run's id
    std::string type;  // "started", "file", "marker", "loss", "ended"
    Json body;         // with "run" and "event" set
};

class RunEventTracker {
public:
    // `statuses`: the runs as the registry lists them; `summaryOf(id)`: a run's summary,
    // asked once, when it is over.
    std::vector<RunEvent> Update(const std::vector<Json>& statuses,
                                 const std::function<Json(const std::string&)>& summaryOf);

private:
    struct ModuleSeen {
        size_t filesClosed = 0;
        uint64_t samplesBefore = 0;  // in the files closed so far
        bool lossTold = false;
    };
    struct RunSeen {
        bool started = false;
        bool ended = false;
        size_t markers = 0;
        std::map<std::string, ModuleSeen> modules;
    };
    void FileEvents(const Json& status, const Json& module, ModuleSeen* seen,
                    std::vector<RunEvent>* events) const;

    std::map<std::string, RunSeen> runs_;
};

}  // namespace orvane::tools::fleet
