// The service's own record of the runs it gave an id: "orvane-service-runs.jsonl" in its
// folder, a line a run ({"id": 7, "folder": "run-2027_01_04_13_00_00-7"}, the folder
// relative to the service's), appended when the run gets its id and before its folder is
// made. From it a service started again on the folder gives ids that never repeat, lists
// the runs of the process before, and finds a run it no longer holds in memory by its id.
// A line costs the same however many came before; the file is read whole only at start
// and for a run no longer held.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace orvane::tools {

constexpr const char* kRunIndexFileName = "orvane-service-runs.jsonl";

struct IndexedRun {
    int id = 0;
    std::string folder;  // relative to the service's folder
};

class RunIndex {
public:
    explicit RunIndex(std::string serviceFolder);

    // The last `keep` runs of the file, oldest first, and the highest id in it (0 for none).
    // False, with the reason, when the file exists and cannot be read. A line that is not
    // a run (a last line cut short by a crash, a folder out of the service's) is skipped.
    bool Load(size_t keep, std::vector<IndexedRun>* last, int* highestId, std::string* error) const;
    // Adds the run; false, with the reason, when the line cannot be written whole.
    bool Append(const IndexedRun& run, std::string* error);
    // The run with this id; false when the file names none.
    bool Find(int id, IndexedRun* run) const;

    const std::string& serviceFolder() const { return folder_; }

private:
    std::string folder_, path_;
    mutable std::mutex mutex_;  // one writer or reader of the file at a time
};

// A folder a run may have below the service's folder: relative, plain names only (letters,
// digits, "-_."), no step up, at most 120 characters.
bool IsPlainRelativeFolder(const std::string& folder);

}  // namespace orvane::tools
