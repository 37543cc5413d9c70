// A folder whose file system fills up and gets room again on a test's command: a small
// tmpfs where this process may mount one, else a file-size limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored so that a write past it fails instead of ending the process).
#pragma once

#include <cstdint>
#include <string>

namespace orvane::test {

class SmallDisk {
public:
    SmallDisk() = default;
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Prepares `folder` (created if missing) as a small disk of `bytes`. False, with the
    // reason in `why`, when neither way is possible here.
    bool Make(const std::string& folder, uint64_t bytes, std::string* why);

    // Leaves about `freeBytes` of room: on a tmpfs a filler file takes the rest; with the
    // file-size limit, no file may grow beyond `freeBytes` any more.
    bool Fill(uint64_t freeBytes);
    // Gives the room back: the filler is removed, or the limit lifted.
    void Free();

    bool mounted() const { return mounted_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    bool mounted_ = false;
    bool limited_ = false;
};

}  // namespace orvane::test
