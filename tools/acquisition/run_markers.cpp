/*
 * Writes each marker to the run's file and to the files of its modules, and keeps the newest few
 * in memory for the status. Add does all the writing under appendMutex_ and takes lastMutex_ only
 * for short moments inside it, so that order of locks must be kept. The folders and the limit are
 * set without a lock and therefore belong before the first Add.
 */
#include "tools/acquisition/run_markers.h"

#include <filesystem>

#include "tools/base/messages.h"

namespace fs = std::filesystem;

namespace orvane::tools {

void RunMarkers::SetRunFolder(const std::string& folder) {
    runPath_ = (fs::path(folder) / kMarkerFileName).string();
}

void RunMarkers::AddModule(const std::string& name, const std::string& folder) {
    modulePaths_[name] = (fs::path(folder) / kMarkerFileName).string();
}

bool RunMarkers::Add(const std::string& text, const ClockReading& now,
                     const std::vector<std::pair<std::string, uint64_t>>& positions, Json* marker,
                     bool* full, std::string* error) {
    *full = false;
    std::lock_guard<std::mutex> append(appendMutex_);
    // Checked under appendMutex_, so two callers cannot both take the last free place.
    if (count() >= limit_) {
        *full = true;
        *error = "the run has " + std::to_string(limit_) + " markers, the most it takes";
        return false;
    }
    if (!runFile_.open() && !runFile_.Open(runPath_, error)) return false;
    Json json = Json::Object();
    json.Set("text", text);
    json.Set("host_time", now.utcSeconds);
    json.Set("monotonic", now.monotonicSeconds);
    Json at = Json::Object();
    for (const auto& position : positions) at.Set(position.first, position.second);
    json.Set("positions", at);
    // The run's file decides: if this append fails, no module file is touched and the count stays
    // as it was.
    if (!runFile_.Append(json, error)) return false;
    // Each module's file holds its own position, as the marker of a run of one module.
    for (const auto& position : positions) {
        const auto path = modulePaths_.find(position.first);
        // A position whose module was never added stays in the run's file only.
        if (path == modulePaths_.end()) continue;
        std::unique_ptr<MarkerFile>& file = moduleFiles_[position.first];
        if (!file) file = std::make_unique<MarkerFile>();
        std::string why;
        const Json own = ModuleMarker{text, position.second, now}.ToJson();
        if ((!file->open() && !file->Open(path->second, &why)) || !file->Append(own, &why)) {
            // The run's file has the marker: it is set, and the fault is told.
            PrintError("warning: " + why);
        }
    }
    {
        std::lock_guard<std::mutex> lock(lastMutex_);
        // A copy, since the marker itself is moved to the caller below.
        last_.push_back(json);
        if (last_.size() > kMarkersInStatus) last_.pop_front();
        ++count_;
    }
    *marker = std::move(json);
    return true;
}

size_t RunMarkers::count() const {
    std::lock_guard<std::mutex> lock(lastMutex_);
    return count_;
}

Json RunMarkers::Last() const {
    std::lock_guard<std::mutex> lock(lastMutex_);
    Json markers = Json::Array();
    for (const Json& marker : last_) markers.Push(marker);
    return markers;
}

Json RunMarkers::All() const {
    std::vector<Json> all;
    // The reason for a failed read is dropped; the caller gets what was read, which may be an
    // empty list.
    std::string ignored;
    ReadMarkerFile(runPath_, &all, &ignored);
    Json markers = Json::Array();
    for (Json& marker : all) markers.Push(std::move(marker));
    return markers;
}

}  // namespace orvane::tools
