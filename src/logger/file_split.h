// FileSplits: what changes the sample file of one acquisition besides the file's age: a size
// limit, and a change asked for by the host; and the record of why each file began, for the
// host to keep beside the files.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::logger {

// Why a sample file began (the values of ORVANE_FILE_* in orvane.h).
enum FileReason : int32_t {
    kFileNone = -1,    // no change due
    kFileFirst = 0,    // the acquisition's first file
    kFileAge = 1,      // the file before it reached its age limit
    kFileSize = 2,     // the file before it would have passed the size limit
    kFileCommand = 3,  // the host asked for a new file
    kFileRefused = 4,  // the file before it refused data (a full disk)
};

class FileSplits {
public:
    // The size limit in bytes; 0: none. Read by the acquisition thread at every receive.
    void SetLimitBytes(uint64_t bytes) { limitBytes_.store(bytes); }
    uint64_t LimitBytes() const { return limitBytes_.load(); }

    // A new file at the next receive that holds a scan boundary.
    void AskForNewFile() { asked_.store(true); }
    bool Asked() const { return asked_.load(); }
    // The acquisition thread took the change that was asked for.
    void AskTaken() { asked_.store(false); }

    // The writer thread, after it opened a file (`name` empty when the open failed).
    void Began(FileReason reason, const std::string& name);
    // How many files began; the reason and name of file `index` when there is one.
    uint32_t Count() const;
    bool At(uint32_t index, FileReason* reason, std::string* name) const;

private:
    struct Start {
        FileReason reason;
        std::string name;
    };
    std::atomic<uint64_t> limitBytes_{0};
    std::atomic<bool> asked_{false};
    mutable std::mutex mutex_;
    std::vector<Start> starts_;
};

}  // namespace orvane::logger
