/*
 * Rebuilds a run's status from its folder alone: it picks one metadata file, turns each module's
 * entry into the fields of a status and adds the latest markers. A null end time marks the whole
 * run as interrupted, and that one flag steers the module states, the end reasons and the exit
 * code. Without metadata that parses to an object the result is false and the caller's status is
 * left untouched.
 */
#include "tools/views/stored_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/records/marker_file.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// The newest metadata of a run of several modules in the folder, or "".
std::string LabMetadataIn(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code code;
    // A folder that cannot be opened sets the code and gives no names; an error midway ends the
    // walk but keeps the names found so far.
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
        const std::string name = it->path().filename().string();
        // Prefix and ending take 16 characters together, so a longer name has at least one between
        // them.
        if (name.rfind("orvane-lab-", 0) == 0 && name.size() > 16 &&
            name.compare(name.size() - 5, 5, ".json") == 0) {
            found.push_back(it->path().string());
        }
    }
    // Newest here means last in byte order, so it holds only while the file names sort by time.
    std::sort(found.begin(), found.end());
    return found.empty() ? "" : found.back();
}

bool ReadJson(const std::string& path, Json* json) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    std::string ignored;
    return Json::Parse(text.str(), json, &ignored) && json->type() == Json::Type::kObject;
}

// A module as a status gives it, from its entry in the run's metadata.
Json StoredModule(const Json& entry, bool interrupted) {
    const Json& run = entry["run"];
    Json json = Json::Object();
    const std::string name = entry["name"].AsString();
    json.Set("name", name);
    json.Set("address", entry["address"]);
    std::string state = entry["state"].AsString();
    // A module that was still at work when its process died did not end as it says.
    if (interrupted && state != "ended" && state != "failed") state = "interrupted";
    json.Set("state", state);
    json.Set("channels", run["channels"]);
    json.Set("requested_rate", run["rate"]);
    json.Set("samples", run["samples"].AsInteger());
    json.Set("scans", run["scans"].AsInteger());
    json.Set("rate", run["measured_rate"].AsNumber());
    Json files = Json::Array();
    for (const Json& file : run["files"].items()) files.Push(name + "/" + file.AsString());
    json.Set("files", files);
    const Json& reason = run["end_reason"];
    // A reason already recorded is kept even for an interrupted run; only a missing or empty one
    // is filled in, or left null if the run ended.
    json.Set("end_reason", reason.type() == Json::Type::kString && !reason.AsString().empty()
                               ? reason
                               : Json(interrupted ? Json("interrupted") : Json()));
    json.Set("exit_code", entry["exit_code"]);
    json.Set("error", entry["error"]);
    json.Set("module_acquired", run["module_acquired"]);
    json.Set("samples_lost", run["samples_lost"]);
    return json;
}

// The last markers of the run, from its marker file or (a run of an older version) its
// metadata; and how many it has.
Json LastMarkers(const std::string& folder, const Json& metadata, size_t* count) {
    std::vector<Json> all;
    if (metadata["markers_file"].type() == Json::Type::kString) {
        std::string ignored;
        ReadMarkerFile((fs::path(folder) / metadata["markers_file"].AsString()).string(), &all,
                       &ignored);
    } else {
        all = metadata["markers"].items();
    }
    *count = all.size();
    Json markers = Json::Array();
    // Skips the oldest entries, while count keeps the full number: were the limit 10, 12 markers
    // would start at index 2. The comparison comes first because the unsigned subtraction would
    // wrap for a shorter list.
    const size_t first = all.size() > kMarkersInStatus ? all.size() - kMarkersInStatus : 0;
    for (size_t i = first; i < all.size(); ++i) markers.Push(all[i]);
    return markers;
}

}  // namespace

bool StoredRunStatus(const std::string& folder, Json* status) {
    const std::string path = LabMetadataIn(folder);
    Json metadata;
    if (path.empty() || !ReadJson(path, &metadata)) return false;
    const bool interrupted = metadata["end_time"].IsNull();
    Json json = Json::Object();
    json.Set("state", interrupted ? "interrupted" : "ended");
    json.Set("folder", folder);
    json.Set("metadata", path);
    json.Set("start_time", metadata["start_time"]);
    json.Set("end_time", metadata["end_time"]);
    Json modules = Json::Array();
    int code = 0;
    for (const Json& entry : metadata["modules"].items()) {
        modules.Push(StoredModule(entry, interrupted));
        // The first nonzero code in module order stands for the run: 0, 3, 2 gives 3.
        if (code == 0) code = static_cast<int>(entry["exit_code"].AsInteger(0));
    }
    json.Set("modules", modules);
    size_t count = 0;
    json.Set("markers", LastMarkers(folder, metadata, &count));
    json.Set("marker_count", static_cast<uint64_t>(count));
    json.Set("exit_code", interrupted ? Json() : Json(code));
    *status = std::move(json);
    return true;
}

}  // namespace orvane::tools
