#include "tools/run/run_folder.h"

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

bool PrepareFolder(const std::string& folder, std::string* native, std::string* error) {
    std::error_code code;
    fs::path path = fs::absolute(platform::NativePath(folder.c_str()), code).lexically_normal();
    if (!code && path.string().size() > kMaxFolderLength) {
        *error = "the folder " + path.string() + " is too long (" +
                 std::to_string(path.string().size()) + " characters, at most " +
                 std::to_string(kMaxFolderLength) + " leave room for the file names)";
        return false;
    }
    if (!code) fs::create_directories(path, code);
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

}  // namespace orvane::tools
