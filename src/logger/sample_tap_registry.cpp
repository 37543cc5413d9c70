// The table of sample rings by data entry.
#include "logger/sample_tap_registry.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>

#include "OrvaneLogger/OrvaneLogger.hpp"

namespace orvane::logger {

namespace {

struct Slot {
    int32_t setting = 0;
    std::shared_ptr<SampleTap> tap;
};

struct Table {
    std::mutex mutex;
    // An empty std::map holds no memory: once the entries are gone nothing is left.
    std::map<const OrvaneLogger*, Slot> slots;
    std::atomic<uint32_t> acquisitions{0};
};

// Made on first use and never destroyed: entries are destroyed at the library's unload,
// which may come after the destructors of the library's function-local statics.
Table& TheTable() {
    alignas(Table) static unsigned char storage[sizeof(Table)];
    static Table* table = new (storage) Table();
    return *table;
}

}  // namespace

size_t TapSamplesFor(int32_t setting, int32_t sampleRate, int32_t chCnt) {
    if (setting == kTapOff) return 0;
    if (setting > 0) return static_cast<size_t>(setting);
    const int64_t rate = sampleRate > 0 ? sampleRate : 0;
    const int64_t channels = chCnt > 0 ? chCnt : 1;
    int64_t samples = rate * channels * kTapDefaultSeconds;
    if (samples < kTapMinDefaultSamples) samples = kTapMinDefaultSamples;
    if (samples > kTapMaxSamples) samples = kTapMaxSamples;
    return static_cast<size_t>(samples);
}

bool SetTapSetting(const OrvaneLogger* entry, int32_t setting) {
    if (setting < kTapOff || setting > kTapMaxSamples) return false;
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.slots[entry].setting = setting;
    return true;
}

int32_t TapSetting(const OrvaneLogger* entry) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.slots.find(entry);
    return found != table.slots.end() ? found->second.setting : 0;
}

std::shared_ptr<SampleTap> BeginTap(const OrvaneLogger& entry) {
    Table& table = TheTable();
    const size_t samples = TapSamplesFor(TapSetting(&entry), entry.sampleRate, entry.chCnt);
    // The ring is allocated outside the lock: readers of other entries never wait for it.
    std::shared_ptr<SampleTap> tap;
    if (samples > 0) {
        tap = SampleTap::Make(samples, entry.chCnt > 0 ? static_cast<uint32_t>(entry.chCnt) : 1u,
                              entry.sampleRate, table.acquisitions.fetch_add(1) + 1);
    }
    std::lock_guard<std::mutex> lock(table.mutex);
    table.slots[&entry].tap = tap;
    return tap;
}

std::shared_ptr<SampleTap> CurrentTap(const OrvaneLogger* entry) {
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.slots.find(entry);
    return found != table.slots.end() ? found->second.tap : nullptr;
}

void ForgetTap(const OrvaneLogger* entry) {
    std::shared_ptr<SampleTap> released;  // freed outside the lock
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.slots.find(entry);
    if (found == table.slots.end()) return;
    released = std::move(found->second.tap);
    table.slots.erase(found);
}

}  // namespace orvane::logger
