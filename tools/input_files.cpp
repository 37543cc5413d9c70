/*
 * Expands the given files and folders into one list of paths in the order given, and adds up their
 * sizes. A folder must yield files of one module, while a plain file is taken without looking at
 * its tag.
 */
#include "tools/input_files.h"

#include <filesystem>

#include "tools/sample_files.h"

namespace fs = std::filesystem;

namespace orvane::tools {

bool ResolveInputs(const std::vector<std::string>& inputs, const std::string& tag,
                   InputFiles* files, std::string* error) {
    files->paths.clear();
    files->bytes = 0;
    for (const std::string& input : inputs) {
        // With an error code these calls do not throw. A path that does not exist is not a
        // directory, so it is listed like a file.
        std::error_code ignored;
        if (!fs::is_directory(input, ignored)) {
            files->paths.push_back(input);
            files->bytes += fs::file_size(input, ignored);
            continue;
        }
        std::vector<SampleFile> found = FindSampleFiles(input, tag);
        if (found.empty()) {
            *error = "no sample files" + (tag.empty() ? "" : " of " + tag) + " in " + input;
            return false;
        }
        std::vector<std::string> tags = TagsOf(found);
        // Tags are compared within one folder, so separate folders may each bring a different
        // module.
        if (tags.size() > 1) {
            std::string list;
            for (const std::string& t : tags) list += (list.empty() ? "" : ", ") + t;
            *error =
                input + " holds the files of several modules (" + list + "); choose one with --tag";
            return false;
        }
        for (const SampleFile& file : found) {
            files->paths.push_back(file.path);
            files->bytes += file.bytes;
        }
    }
    return true;
}

}  // namespace orvane::tools
