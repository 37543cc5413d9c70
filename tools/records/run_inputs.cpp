/*
 * Turns inputs that stand for a run into the paths of that run's sample files, and passes other
 * inputs through as they are. ExpandRunInputs handles each input in the order given: a metadata
 * file goes straight to AddFilesOfRun, while a folder with a run name is first searched through
 * RunsIn and Names. Files that the metadata lists but the disk lacks cost a warning, and a run
 * with none left is an error.
 */
#include "tools/records/run_inputs.h"

#include <algorithm>
#include <filesystem>

#include "tools/base/messages.h"
#include "tools/records/run_metadata.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// Any regular file ending in ".json" counts, so a renamed metadata file still works; other JSON
// fails later, when it is read as metadata.
bool IsMetadataInput(const std::string& input) {
    std::error_code ignored;
    return fs::is_regular_file(input, ignored) &&
           (IsMetadataFileName(fs::path(input).filename().string()) ||
            fs::path(input).extension() == ".json");
}

// True when `name` names the run of the metadata file: its whole name, without ".json",
// or its start time as in the name ("2024_05_01_12_00_00", with "_N" for a second run).
bool Names(const std::string& name, const std::string& metadataPath) {
    const std::string file = fs::path(metadataPath).filename().string();
    const std::string stem = fs::path(metadataPath).stem().string();
    // Whole names are compared, so "2024_05_01_12_00_00" does not also pick the run whose name
    // ends in "_1".
    return name == file || name == stem || "orvane-run-" + name == stem;
}

bool AddFilesOfRun(const std::string& metadataPath, std::vector<std::string>* expanded,
                   std::string* error) {
    RunMetadata metadata;
    if (!ReadMetadataFile(metadataPath, &metadata, error)) return false;
    const fs::path folder = fs::path(metadataPath).parent_path();
    size_t found = 0;
    for (const std::string& file : metadata.files) {
        // The listed paths are relative to the metadata file's folder, not to the current one.
        const fs::path path = folder / fs::path(file).make_preferred();
        std::error_code ignored;
        if (!fs::is_regular_file(path, ignored)) {
            PrintError("warning: " + path.string() + ", a file of the run of " + metadataPath +
                       ", is missing");
            continue;
        }
        expanded->push_back(path.string());
        ++found;
    }
    // "yet" tells of a run that lists no files, "left" of one whose listed files are all gone.
    if (found == 0) {
        *error = "the run of " + metadataPath + " has no sample files" +
                 (metadata.files.empty() ? " yet" : " left");
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> RunsIn(const std::string& folder) {
    std::vector<std::string> runs;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (IsMetadataFileName(it->path().filename().string())) runs.push_back(it->path().string());
    }
    // A directory is walked in no set order; sorting makes the list in messages and the first
    // match the same each time.
    std::sort(runs.begin(), runs.end());
    return runs;
}

// On failure `expanded` may already hold the files of earlier inputs, so use it only after true.
bool ExpandRunInputs(const std::vector<std::string>& inputs, const std::string& run,
                     std::vector<std::string>* expanded, std::string* error) {
    expanded->clear();
    for (const std::string& input : inputs) {
        std::error_code ignored;
        if (IsMetadataInput(input)) {
            if (!AddFilesOfRun(input, expanded, error)) return false;
        } else if (!run.empty() && fs::is_directory(input, ignored)) {
            const std::vector<std::string> runs = RunsIn(input);
            auto chosen = std::find_if(runs.begin(), runs.end(),
                                       [&](const std::string& path) { return Names(run, path); });
            if (chosen == runs.end()) {
                std::string list;
                for (const std::string& path : runs) {
                    list += (list.empty() ? "" : ", ") + fs::path(path).filename().string();
                }
                *error = "no run " + run + " in " + input +
                         (runs.empty() ? " (it holds no orvane-run-*.json)"
                                       : " (its runs: " + list + ")");
                return false;
            }
            if (!AddFilesOfRun(*chosen, expanded, error)) return false;
        } else {
            expanded->push_back(input);
        }
    }
    return true;
}

}  // namespace orvane::tools
