/*
 * Keeps a file of one JSON object a line: runs are appended to it, and it is read from its first
 * line on each load or lookup, with nothing cached between calls. ParseLine is the one gate for
 * reading: what it refuses, Load and Find both pass over, so a damaged line costs only itself. One
 * mutex keeps the calls on an object from reading and writing at once.
 */
#include "tools/views/run_index.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

#include "tools/base/json.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// Longer lines are no run of this file: a folder name is at most 120 characters.
constexpr size_t kLongestLine = 4096;

bool ParseLine(const std::string& line, IndexedRun* run) {
    Json json;
    std::string ignored;
    if (line.size() > kLongestLine || !Json::Parse(line, &json, &ignored)) return false;
    const int64_t id = json["id"].AsInteger(0);
    // The upper bound keeps the id within an int, with room for a caller to add one.
    if (id < 1 || id > 999999999 || json["folder"].type() != Json::Type::kString) return false;
    if (!IsPlainRelativeFolder(json["folder"].AsString())) return false;
    run->id = static_cast<int>(id);
    run->folder = json["folder"].AsString();
    return true;
}

}  // namespace

bool IsPlainRelativeFolder(const std::string& folder) {
    if (folder.empty() || folder.size() > 120) return false;
    const fs::path path(folder);
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
    // Checked name by name: "lab/day-1" passes, "lab/../x" fails at "..", and "lab/" fails because
    // its last part is empty.
    for (const fs::path& part : path) {
        const std::string name = part.string();
        if (name.empty() || name == "." || name == "..") return false;
        for (unsigned char c : name) {
            if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
        }
    }
    return true;
}

RunIndex::RunIndex(std::string serviceFolder)
    : folder_(std::move(serviceFolder)), path_((fs::path(folder_) / kRunIndexFileName).string()) {}

bool RunIndex::Load(size_t keep, std::vector<IndexedRun>* last, int* highestId,
                    std::string* error) const {
    std::lock_guard<std::mutex> lock(mutex_);
    last->clear();
    *highestId = 0;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        std::error_code code;
        if (!fs::exists(path_, code)) return true;  // a new service folder
        *error = "cannot read " + path_;
        return false;
    }
    std::deque<IndexedRun> runs;
    std::string line;
    while (std::getline(in, line)) {
        IndexedRun run;
        if (!ParseLine(line, &run)) continue;
        *highestId = std::max(*highestId, run.id);
        runs.push_back(std::move(run));
        // The list is cut but the highest id is not: with keep 2 and ids 5, 9, 7 the list is 9, 7
        // and the highest is 9. A keep of 0 leaves the list empty.
        if (runs.size() > keep) runs.pop_front();
    }
    last->assign(runs.begin(), runs.end());
    return true;
}

bool RunIndex::Append(const IndexedRun& run, std::string* error) {
    Json json = Json::Object();
    json.Set("id", run.id);
    json.Set("folder", run.folder);
    std::string line = json.Write(0) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    std::FILE* file = std::fopen(path_.c_str(), "a+b");
    if (file == nullptr) {
        *error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // A line cut short by a crash is ended first, so that it does not swallow this one.
    if (std::fseek(file, -1, SEEK_END) == 0 && std::fgetc(file) != '\n') line = "\n" + line;
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    // Closing flushes what is still buffered, so a full disk may show only here. It stands first
    // in the test so that the file is closed after a short write too.
    if (std::fclose(file) != 0 || !written) {
        *error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Leaves the caller's run untouched when it returns false. A file that cannot be opened reads as
// one without lines.
bool RunIndex::Find(int id, IndexedRun* found) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
        IndexedRun run;
        // The last line for an id holds: an id is written once, but a copied folder may
        // repeat one.
        if (ParseLine(line, &run) && run.id == id) {
            *found = std::move(run);
            any = true;
        }
    }
    return any;
}

}  // namespace orvane::tools
