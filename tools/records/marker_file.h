// The markers of a run, one JSON object a line in a file of their own that the run's
// metadata names ("markers_file"): a marker is one appended line, so setting one costs
// the same however many came before, and a run killed at any moment keeps every marker
// but at most the line being written (a reader leaves out a last line cut short).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/base/json.h"

namespace orvane::tools {

// The name of a run's marker file in its folder (the run's and each module's).
constexpr const char* kMarkerFileName = "markers.jsonl";
// How many of a run's markers its status holds: the last ones ("marker_count" tells how
// many the run has; its marker file holds them all).
constexpr size_t kMarkersInStatus = 100;

// A marker file open for appending. One thread at a time.
class MarkerFile {
public:
    MarkerFile() = default;
    ~MarkerFile() { Close(); }
    MarkerFile(const MarkerFile&) = delete;
    MarkerFile& operator=(const MarkerFile&) = delete;

    // Opens (and makes) the file at `path` for appending; false, with the reason, when it
    // cannot be.
    bool Open(const std::string& path, std::string* error);
    // Writes the marker as one compact line and hands it to the system, so that it
    // survives the process; false, with the reason, when the line could not be written.
    bool Append(const Json& marker, std::string* error);
    void Close();
    bool open() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

// The markers of the file at `path`, in the order they were set. A missing file holds
// none. A line that is not a JSON object is an error, but for a last line without its line
// end, which a run that died while writing it leaves, and which is left out.
bool ReadMarkerFile(const std::string& path, std::vector<Json>* markers, std::string* error);

}  // namespace orvane::tools
