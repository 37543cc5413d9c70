// The markers of a run of several modules: each one appended to the run's marker file (its
// text, time and every module's position) and to each module's own (its text, time and
// that module's position), so that a module's folder keeps its markers as a run of one
// module does. A run takes at most a set number of markers. Setting one costs the same
// however many came before; the status reads the count and the last few under a lock of
// their own, which no file write holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/base/host_time.h"
#include "tools/base/json.h"
#include "tools/records/marker_file.h"

namespace orvane::tools {

// The markers a run takes unless told otherwise (orvane-log serve --max-markers).
constexpr size_t kDefaultMarkerLimit = 100000;

class RunMarkers {
public:
    explicit RunMarkers(size_t limit = kDefaultMarkerLimit) : limit_(limit) {}

    // The run's file in `folder` (made when the first marker is set); each module's file
    // in its own folder.
    void SetRunFolder(const std::string& folder);
    void AddModule(const std::string& name, const std::string& folder);
    void SetLimit(size_t limit) { limit_ = limit; }

    // Sets the marker at these positions (module name, samples): its JSON (text,
    // host_time, monotonic, positions). False, with the reason, when the run has its
    // limit of markers (`full` set) or a file cannot be written.
    bool Add(const std::string& text, const ClockReading& now,
             const std::vector<std::pair<std::string, uint64_t>>& positions, Json* marker,
             bool* full, std::string* error);

    size_t count() const;
    // The last kMarkersInStatus markers, oldest first.
    Json Last() const;
    // Every marker, read back from the run's file.
    Json All() const;

private:
    size_t limit_;
    std::string runPath_;
    std::map<std::string, std::string> modulePaths_;  // by the module's name

    std::mutex appendMutex_;  // one marker at a time is written: guards the files
    MarkerFile runFile_;
    std::map<std::string, std::unique_ptr<MarkerFile>> moduleFiles_;

    mutable std::mutex lastMutex_;  // guards what the status reads
    std::deque<Json> last_;
    size_t count_ = 0;
};

}  // namespace orvane::tools
