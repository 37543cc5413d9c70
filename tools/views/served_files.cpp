/*
 * Builds the list of a run's sample files from its status and metadata. ListServedFiles finds the
 * metadata file through the status, and AddModuleFiles resolves each name it gives, checks the
 * file on disk and asks FileDigests for the hash of a closed one. FileDigests remembers hashes by
 * path, so passing the same object to later calls spares hashing unchanged files again.
 */
#include "tools/views/served_files.h"

#include <filesystem>
#include <system_error>

#include "tools/base/sha256.h"
#include "tools/records/run_metadata.h"

namespace orvane::tools {

namespace fs = std::filesystem;

namespace {

// The canonical form of `path` when it lies below `root` (itself canonical); "" else.
std::string BelowRoot(const fs::path& root, const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    if (error) return "";
    // Compared part by part after links and ".." are resolved, not as text. Below /data/runs, the
    // path /data/runs/a/../../x becomes /data/x, whose relative form ../x is refused; /data/runs2
    // is refused too, though its text begins the same.
    const fs::path relative = canonical.lexically_relative(root);
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return "";
    return canonical.string();
}

// One sign is enough: the state of the whole run, or the module's own end time or exit code, so a
// module can count as ended while its run goes on.
bool ModuleEnded(const Json& status, const Json& module) {
    const std::string state = status["state"].AsString();
    return state == "ended" || state == "interrupted" || !module["run"]["end_time"].IsNull() ||
           !module["exit_code"].IsNull();
}

void AddModuleFiles(const fs::path& root, const fs::path& runFolder, const Json& status,
                    const Json& module, FileDigests* digests, std::vector<ServedFile>* files) {
    const Json& run = module["run"];
    const std::vector<Json>& names = run["files"].items();
    const std::vector<Json>& details = run["file_details"].items();
    const bool ended = ModuleEnded(status, module);
    for (size_t i = 0; i < names.size(); ++i) {
        ServedFile file;
        file.module = module["name"].AsString();
        file.path = names[i].AsString();
        file.absolute =
            BelowRoot(root, runFolder / module["folder"].AsString() / fs::path(file.path));
        std::error_code error;
        // A name that leads outside the root, or to no regular file, is left out of the list
        // without failing the call.
        if (file.absolute.empty() || !fs::is_regular_file(file.absolute, error)) continue;
        file.bytes = static_cast<int64_t>(fs::file_size(file.absolute, error));
        // Names are in written order, so a later name means this file is finished. Of three files
        // in a running module, the first two are closed and the third is open.
        file.closed = ended || i + 1 < names.size();
        // Details are used only when the same position holds the same path; otherwise both fields
        // stay null.
        if (i < details.size() && details[i]["path"].AsString() == file.path) {
            file.firstScan = details[i]["first_scan"];
            file.samples = details[i]["samples"];
        }
        std::string problem;
        // A failed hash does not drop the file: it stays listed as closed with an empty digest,
        // which the JSON shows as null.
        if (file.closed && !digests->Digest(file.absolute, file.bytes, &file.sha256, &problem)) {
            file.sha256.clear();
        }
        files->push_back(std::move(file));
    }
}

}  // namespace

bool FileDigests::Digest(const std::string& path, int64_t bytes, std::string* digest,
                         std::string* error) {
    std::error_code failed;
    // The time is taken before hashing. If the file changes meanwhile, the older time is what gets
    // stored, so the next call sees a mismatch and hashes again.
    const int64_t changed =
        static_cast<int64_t>(fs::last_write_time(path, failed).time_since_epoch().count());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = known_.find(path);
        if (found != known_.end() && found->second.bytes == bytes &&
            found->second.changed == changed) {
            *digest = found->second.digest;
            return true;
        }
    }
    // Hashed outside the lock: another file's request need not wait for this one.
    if (!FileSha256(path, bytes, digest, error)) return false;
    // Two requests for the same new file may both hash it; the later one simply replaces the
    // entry.
    std::lock_guard<std::mutex> lock(mutex_);
    known_[path] = Known{bytes, changed, *digest};
    return true;
}

bool ListServedFiles(const std::string& serviceFolder, const Json& status, FileDigests* digests,
                     std::vector<ServedFile>* files, std::string* error, Json* runFile) {
    std::error_code failed;
    const fs::path root = fs::weakly_canonical(serviceFolder, failed);
    const std::string metadataPath = status["metadata"].type() == Json::Type::kString
                                         ? BelowRoot(root, status["metadata"].AsString())
                                         : "";
    // An empty path covers metadata that is not a string as well as a path outside the service
    // folder.
    if (failed || metadataPath.empty()) {
        *error = "run " + status["id"].AsString() + " has no metadata yet";
        return false;
    }
    Json metadata;
    if (!ReadJsonFile(metadataPath, &metadata, error)) return false;
    const fs::path runFolder = fs::path(metadataPath).parent_path();
    for (const Json& module : metadata["modules"].items()) {
        AddModuleFiles(root, runFolder, status, module, digests, files);
    }
    // Moved out only after the loop, which reads the modules from it.
    if (runFile) *runFile = std::move(metadata);
    return true;
}

Json ServedFilesJson(const std::vector<ServedFile>& files) {
    Json list = Json::Array();
    for (const ServedFile& file : files) {
        Json json = Json::Object();
        json.Set("module", file.module);
        json.Set("path", file.path);
        json.Set("bytes", file.bytes);
        json.Set("closed", file.closed);
        json.Set("sha256", file.sha256.empty() ? Json() : Json(file.sha256));
        json.Set("first_scan", file.firstScan);
        json.Set("samples", file.samples);
        list.Push(json);
    }
    return list;
}

}  // namespace orvane::tools
