/*
 * Makes a disk that a test can fill and free, in one of two ways that Make settles. If the tmpfs
 * mounts, mounted_ sends Fill and Free to a filler file; otherwise they lower and raise this
 * process's file-size limit, and limited_ records that it is lowered. Make has to come first,
 * since Fill relies on its folder and its choice.
 */
#include "support/small_disk.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace orvane::test {

namespace {

std::string FillerPath(const std::string& folder) {
    return folder + "/.filler";
}

}  // namespace

SmallDisk::~SmallDisk() {
    Free();
    // A lazy unmount does not fail because files in the folder are still open.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallDisk::Make(const std::string& folder, uint64_t bytes, std::string* why) {
    folder_ = folder;
    std::error_code error;
    fs::create_directories(folder_, error);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
        return true;
    }
    // errno is read before getrlimit can change it.
    const std::string mountFailure = std::string("mount: ") + std::strerror(errno);
    struct rlimit limit {};
    // The soft limit cannot go above the hard one, so a hard limit at or below `bytes` rules this
    // way out.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > bytes)) {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }
    if (why) *why = mountFailure + "; and no file-size limit can be set";
    return false;
}

bool SmallDisk::Fill(uint64_t freeBytes) {
    if (mounted_) {
        struct statvfs info {};
        if (::statvfs(folder_.c_str(), &info) != 0) return false;
        const uint64_t available = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
        // This return also keeps the unsigned subtraction below from wrapping round.
        if (available <= freeBytes) return true;
        std::FILE* filler = std::fopen(FillerPath(folder_).c_str(), "wb");
        if (filler == nullptr) return false;
        const std::vector<char> block(4096, 'f');
        // With 10000 bytes available and 1000 to leave, 9000 are written as 4096, 4096 and 808.
        for (uint64_t left = available - freeBytes; left > 0;) {
            const size_t n = left < block.size() ? static_cast<size_t>(left) : block.size();
            if (std::fwrite(block.data(), 1, n, filler) != n) break;
            left -= n;
        }
        std::fclose(filler);  // a filler that ends short of its size still fills the disk
        return true;
    }
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    // The hard limit stays as it is, because an unprivileged process could not raise it again in
    // Free.
    limit.rlim_cur = freeBytes;
    limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    return limited_;
}

void SmallDisk::Free() {
    if (mounted_) {
        std::error_code error;
        fs::remove(FillerPath(folder_), error);
    }
    if (limited_) {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        limited_ = false;
    }
}

}  // namespace orvane::test
