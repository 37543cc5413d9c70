// Windows has neither a tmpfs that a process may mount nor a file-size limit: no small
// disk can be made here, and the tests that need one say so.
#include "support/small_disk.h"

namespace orvane::test {

SmallDisk::~SmallDisk() = default;

bool SmallDisk::Make(const std::string& folder, uint64_t bytes, std::string* why) {
    (void)folder;
    (void)bytes;
    if (why != nullptr) *why = "no small disk on Windows (no tmpfs to mount, no file-size limit)";
    return false;
}

bool SmallDisk::Fill(uint64_t freeBytes) {
    (void)freeBytes;
    return false;
}

void SmallDisk::Free() {}

}  // namespace orvane::test
