// The registry lock and the gates of the entries in use: which entry is held by how many
// calls, its call lock, and whether it is being removed.
#include "frame/entry_hold.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace orvane {

struct EntryGate {
    std::recursive_mutex calls;
    int holds = 0;         // guarded by the registry lock
    bool retired = false;  // guarded by the registry lock
};

namespace {

struct Registry {
    std::recursive_mutex mutex;
    std::condition_variable_any released;
    // By the address of the entry in its node, which stays where it is for the node's life.
    std::unordered_map<const void*, std::shared_ptr<EntryGate>> gates;
};

// Released with the library (its unload or the end of the process), when no host thread
// is inside one of its functions any more.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

RegistryLock::RegistryLock() {
    TheRegistry().mutex.lock();
}
RegistryLock::~RegistryLock() {
    TheRegistry().mutex.unlock();
}

bool GateHold::Enter(const void* entry) {
    std::shared_ptr<EntryGate>& gate = TheRegistry().gates[entry];
    if (!gate) gate = std::make_shared<EntryGate>();
    if (gate->retired) return false;
    ++gate->holds;
    gate_ = gate;
    return true;
}

bool GateHold::Serialize() {
    gate_->calls.lock();
    serialized_ = true;
    bool retired;
    {
        RegistryLock lock;
        retired = gate_->retired;
    }
    if (retired) Leave();
    return !retired;
}

void GateHold::Leave() {
    if (!gate_) return;
    if (serialized_) gate_->calls.unlock();
    serialized_ = false;
    {
        RegistryLock lock;
        --gate_->holds;
    }
    TheRegistry().released.notify_all();
    gate_.reset();
}

bool RetireEntry(const void* entry, RegistryLock& /*held*/) {
    Registry& registry = TheRegistry();
    std::shared_ptr<EntryGate>& slot = registry.gates[entry];
    if (!slot) slot = std::make_shared<EntryGate>();
    const std::shared_ptr<EntryGate> gate = slot;
    if (gate->retired) return false;
    gate->retired = true;
    // The registry lock is held exactly once here (by the caller's RegistryLock), so the
    // wait lets go of it and other calls can find entries and end their holds.
    registry.released.wait(registry.mutex, [&] { return gate->holds == 0; });
    registry.gates.erase(entry);
    return true;
}

}  // namespace orvane
