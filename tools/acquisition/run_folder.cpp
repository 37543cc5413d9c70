#include "tools/acquisition/run_folder.h"

#include <cstdio>
#include <filesystem>

#include "platform/programs.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// The longest folder path that leaves room for what the library adds below it: a
// sub-folder of up to 16 characters and a file name of up to about 45 (tag, time, suffix,
// extension) within its file paths of 259 characters.
constexpr size_t kMaxFolderLength = 190;

// Writes and removes a small file: permissions, a read-only mount or a full disk show here.
bool TakesAFile(const fs::path& folder, std::string* error) {
    const fs::path probe = folder / (".orvane-write-test-" + std::to_string(platform::ProcessId()));
    std::FILE* file = std::fopen(probe.string().c_str(), "wb");
    bool written = file != nullptr && std::fputs("orvane", file) >= 0;
    if (file != nullptr) written = std::fclose(file) == 0 && written;
    std::error_code ignored;
    fs::remove(probe, ignored);
    if (!written) *error = "cannot write into the folder " + folder.string();
    return written;
}

}  // namespace

bool PrepareFolder(const std::string& folder, std::string* native, std::string* error,
                   std::string* made) {
    std::error_code code;
    fs::path path = fs::absolute(platform::NativePath(folder.c_str()), code).lexically_normal();
    if (!code && path.string().size() > kMaxFolderLength) {
        *error = "the folder " + path.string() + " is too long (" +
                 std::to_string(path.string().size()) + " characters, at most " +
                 std::to_string(kMaxFolderLength) + " leave room for the file names)";
        return false;
    }
    // The outermost folder that is missing is the one this run makes.
    fs::path missing;
    for (fs::path p = path; !code && !p.empty() && !fs::exists(p, code); p = p.parent_path()) {
        missing = p;
        if (p == p.parent_path()) break;
    }
    if (!code) fs::create_directories(path, code);
    if (!code && made != nullptr) *made = missing.string();
    if (!code && !fs::is_directory(path, code)) {
        code = std::make_error_code(std::errc::not_a_directory);
    }
    if (code) {
        *error = "cannot make the folder " + folder + ": " + code.message();
        return false;
    }
    *native = path.string();
    if (native->size() > 1 && native->back() == '/') native->pop_back();
    return TakesAFile(*native, error);
}

void RemoveUnusedFolder(const std::string& folder, const std::string& made,
                        const std::string& tag) {
    if (made.empty()) return;
    std::error_code ignored;
    fs::remove_all(fs::path(folder) / "orvane-library-log", ignored);
    if (!tag.empty()) fs::remove(fs::path(folder) / tag, ignored);
    const fs::path outermost = fs::path(made).lexically_normal();
    for (fs::path p = fs::path(folder).lexically_normal(); !p.empty(); p = p.parent_path()) {
        if (!fs::remove(p, ignored)) break;  // not empty, or not there
        if (p == outermost || p == p.parent_path()) break;
    }
}

}  // namespace orvane::tools
