/*
 * Finds the metadata file of a run of several modules and turns it into a list of the modules' own
 * metadata paths. LabRunOf settles by file name alone which file an input stands for.
 * ReadLabModules opens that file, checks its format and joins each module's path to the folder the
 * file lies in. A module without a usable path becomes a line in the skipped list, and the read
 * fails over it only when no module is left.
 */
#include "tools/records/lab_inputs.h"

#include <filesystem>

#include "tools/records/run_metadata.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// The prefix has 11 characters and the suffix 5, so a size above 16 asks for at least one
// character between them.
bool IsLabFileName(const std::string& name) {
    return name.rfind("orvane-lab-", 0) == 0 && name.size() > 16 &&
           name.compare(name.size() - 5, 5, ".json") == 0;
}

}  // namespace

std::string LabRunOf(const std::string& input) {
    std::error_code error;
    if (fs::is_regular_file(input, error)) {
        return IsLabFileName(fs::path(input).filename().string()) ? input : "";
    }
    if (!fs::is_directory(input, error)) return "";
    std::vector<std::string> found;
    for (fs::directory_iterator it(input, error), end; !error && it != end; it.increment(error)) {
        if (IsLabFileName(it->path().filename().string())) found.push_back(it->path().string());
    }
    // Two matches are as ambiguous as none, so both give an empty answer.
    return found.size() == 1 ? found.front() : "";
}

bool ReadLabModules(const std::string& labPath, std::vector<LabRunModule>* modules,
                    std::vector<std::string>* skipped, std::string* error) {
    Json lab;
    std::string why;
    // A "cannot read" message already names the path; a parse error does not, so the path goes in
    // front.
    if (!ReadJsonFile(labPath, &lab, &why)) {
        *error = why.rfind("cannot read ", 0) == 0 ? why : labPath + ": " + why;
        return false;
    }
    if (lab["format"].AsString() != kLabFormat || lab["modules"].type() != Json::Type::kArray) {
        *error = labPath + " is not the metadata of a run of several modules (format " +
                 std::string(kLabFormat) + ")";
        return false;
    }
    const fs::path folder = fs::path(labPath).parent_path();
    for (const Json& module : lab["modules"].items()) {
        const std::string name = module["name"].AsString();
        const std::string metadata = module["metadata"].AsString();
        // The module's own metadata lies in its folder: a path that leaves the run's folder
        // names nothing of the run.
        const fs::path relative = fs::path(metadata).lexically_normal();
        // Normalizing has folded inner steps, so "a/../../b" is "../b" by now and looking at the
        // start is enough.
        if (name.empty() || metadata.empty() || relative.is_absolute() ||
            relative.string().rfind("..", 0) == 0) {
            skipped->push_back(
                (name.empty() ? std::string("a module") : name) + " left no run metadata (" +
                (module["state"].AsString().empty() ? "not started" : module["state"].AsString()) +
                ")");
            continue;
        }
        modules->push_back({name, (folder / relative).string()});
    }
    if (modules->empty()) {
        *error = "no module of the run of " + labPath + " left samples to read";
        return false;
    }
    return true;
}

}  // namespace orvane::tools
