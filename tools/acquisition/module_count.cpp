/*
 * A worker thread polls a 32-bit counter about once a second and folds each reading into a 64-bit
 * total. The mutex guards that total, so Latest copies it without waiting for a query.
 */
#include "tools/acquisition/module_count.h"

#include <chrono>

#include "OrvaneLogger/orvane.h"

namespace orvane::tools {

namespace {

constexpr auto kEvery = std::chrono::seconds(1);

}  // namespace

uint64_t AdvanceModuleCount(uint64_t total, uint32_t last, uint32_t count) {
    const uint32_t step = count - last;           // modulo 2^32
    if (step < 0x80000000u) return total + step;  // forward, or once round the top
    // A step of 2^31 or more counts as backwards: from 10 to 7 the step is 4294967293, so 3 comes
    // off the total, down to zero at the lowest.
    const uint64_t back = static_cast<uint32_t>(last - count);
    return total > back ? total - back : 0;
}

void ModuleCount::Start(int32_t command) {
    Stop();
    command_ = command;
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
}

void ModuleCount::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the worker cannot miss the wake-up between testing the flag and
        // sleeping.
        stopping_ = true;
    }
    stop_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool ModuleCount::ReadNow() {
    uint32_t count = 0;
    if (command_ < 0) return false;
    if (!GetTotalReadCnt(command_, &count)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    total_ = AdvanceModuleCount(total_, last_, count);
    last_ = count;
    known_ = true;
    return true;
}

bool ModuleCount::Latest(uint64_t* acquired) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!known_) return false;
    *acquired = total_;
    return true;
}

void ModuleCount::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_.wait_for(lock, kEvery, [this] { return stopping_; })) {
        // ReadNow takes this mutex itself, so holding it here would deadlock.
        lock.unlock();
        ReadNow();  // a command holds this thread for up to about a second
        lock.lock();
    }
}

}  // namespace orvane::tools
