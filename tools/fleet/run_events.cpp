/*
 * Derives run events from successive listings by remembering, per run and module, how much has
 * been told already. For a run past starting, Update emits started, then each module's newly
 * closed files and its loss, then new markers, and ended last; FileEvents handles the files,
 * reading each closed one from disk for its size and digest. The counters only move forward, so
 * the same listing seen twice gives nothing new.
 */
#include "tools/fleet/run_events.h"

#include <filesystem>

#include "tools/fleet/file_digest.h"

namespace fs = std::filesystem;

namespace orvane::tools::fleet {

namespace {

RunEvent Event(const std::string& run, const std::string& type, Json body) {
    body.Set("run", run);
    body.Set("event", type);
    return {run, type, std::move(body)};
}

// An exit code of 0 counts as done too; only null means the module has not ended.
bool ModuleDone(const Json& module) {
    return !module["exit_code"].IsNull();
}

}  // namespace

// A module's files are closed but its last while it logs, and all of them once it ended.
void RunEventTracker::FileEvents(const Json& status, const Json& module, ModuleSeen* seen,
                                 std::vector<RunEvent>* events) const {
    const std::vector<Json>& files = module["files"].items();
    // With 3 files listed, 2 are closed while the module logs and 3 once it is done. The empty
    // case stands apart because 0 - 1 would wrap to a huge size_t.
    const size_t closed =
        ModuleDone(module) ? files.size() : (files.empty() ? 0 : files.size() - 1);
    const int64_t channels = module["channels"].AsInteger(1);
    // The count moves on whether or not the file could be read, so an unreadable file gives one
    // event, with null size and digest and an error, and is not tried again.
    for (; seen->filesClosed < closed; ++seen->filesClosed) {
        const std::string& relative = files[seen->filesClosed].AsString();
        const std::string path = (fs::path(status["folder"].AsString()) / relative).string();
        Json body = Json::Object();
        body.Set("module", module["name"]);
        body.Set("file", relative);
        body.Set("path", path);
        std::error_code failed;
        const uintmax_t bytes = fs::file_size(path, failed);
        std::string digest, error;
        const bool read = !failed && Sha256OfFile(path, &digest, &error);
        body.Set("bytes", read ? Json(static_cast<uint64_t>(bytes)) : Json());
        body.Set("sha256", read ? Json(digest) : Json());
        // Sample files hold 16-bit samples, whole scans each: the first scan follows the
        // samples of the files before it. Packet files (.txt) have no such count.
        const bool samples = read && fs::path(path).extension() == ".bin";
        // With 4 channels and 8000 bytes of earlier .bin files, samplesBefore is 4000 and this
        // file starts at scan 1000.
        body.Set("first_scan", samples && channels > 0
                                   ? Json(seen->samplesBefore / static_cast<uint64_t>(channels))
                                   : Json());
        body.Set("samples", samples ? Json(static_cast<uint64_t>(bytes / 2)) : Json());
        if (!read) body.Set("error", error.empty() ? "cannot read " + path : error);
        if (samples) seen->samplesBefore += bytes / 2;
        events->push_back(Event(status["id"].AsString(), "file", body));
    }
}

std::vector<RunEvent> RunEventTracker::Update(
    const std::vector<Json>& statuses, const std::function<Json(const std::string&)>& summaryOf) {
    std::vector<RunEvent> events;
    for (const Json& status : statuses) {
        const std::string id = status["id"].AsString();
        const std::string& state = status["state"].AsString();
        if (state == "starting") continue;
        RunSeen& seen = runs_[id];
        // Entries of ended runs stay in runs_, which keeps a run that is still listed from being
        // told again from its start.
        if (seen.ended) continue;
        if (!seen.started) {
            seen.started = true;
            Json body = Json::Object();
            body.Set("folder", status["folder"]);
            body.Set("metadata", status["metadata"]);
            body.Set("start_time", status["start_time"]);
            Json modules = Json::Array();
            for (const Json& module : status["modules"].items()) {
                Json entry = Json::Object();
                for (const char* key : {"name", "address", "state", "channels", "requested_rate"})
                    entry.Set(key, module[key]);
                modules.Push(entry);
            }
            body.Set("modules", modules);
            events.push_back(Event(id, "started", body));
        }
        for (const Json& module : status["modules"].items()) {
            ModuleSeen& mine = seen.modules[module["name"].AsString()];
            FileEvents(status, module, &mine, &events);
            const Json& lost = module["samples_lost"];
            // Told once per module and run, with the count at that moment; later growth brings no
            // further event.
            if (!mine.lossTold && !lost.IsNull() && lost.AsInteger() > 0) {
                mine.lossTold = true;
                Json body = Json::Object();
                body.Set("module", module["name"]);
                body.Set("samples_lost", lost);
                body.Set("module_acquired", module["module_acquired"]);
                events.push_back(Event(id, "loss", body));
            }
        }
        const std::vector<Json>& markers = status["markers"].items();
        // seen.markers is an index into the list, so this relies on markers being appended, never
        // removed or reordered.
        for (; seen.markers < markers.size(); ++seen.markers) {
            events.push_back(Event(id, "marker", markers[seen.markers]));
        }
        // Must come last: later calls skip the run once seen.ended is set, so its files and
        // markers have to be out before.
        if (state == "ended") {
            seen.ended = true;
            Json body = Json::Object();
            body.Set("summary", summaryOf(id));
            events.push_back(Event(id, "ended", body));
        }
    }
    return events;
}

}  // namespace orvane::tools::fleet
