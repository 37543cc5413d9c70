// The module's own count during a run: what it says it acquired ("~01N", through the
// library's GetTotalReadCnt on the command connection), read about once a second on a
// thread of its own, so that a module that answers late never holds up the progress. Its
// 32-bit count is taken into 64 bits as the received count is.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace orvane::tools {

// The 64-bit count after the module's 32-bit count went from `last` to `count`.
uint64_t AdvanceModuleCount(uint64_t total, uint32_t last, uint32_t count);

class ModuleCount {
public:
    ModuleCount() = default;
    ~ModuleCount() { Stop(); }
    ModuleCount(const ModuleCount&) = delete;
    ModuleCount& operator=(const ModuleCount&) = delete;

    // Starts reading the count on the command connection `command`.
    void Start(int32_t command);
    // Ends the reading and waits for it: before the tool sends the connection anything else.
    void Stop();
    // Reads the count once more on the caller's thread (the reading is stopped); false when
    // the module did not answer.
    bool ReadNow();

    // The count as last read; false while the module has not answered yet.
    bool Latest(uint64_t* acquired) const;

private:
    void Run();

    int32_t command_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    bool known_ = false;
    uint32_t last_ = 0;
    uint64_t total_ = 0;
};

}  // namespace orvane::tools
