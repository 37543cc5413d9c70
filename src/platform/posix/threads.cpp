// Threads and sleeping.
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <new>
#include <thread>

#include "platform/platform.h"

namespace orvane::platform {

class Thread {
public:
    std::thread thread;
};

Thread* StartThread(void (*entry)(void*), void* argument) {
    Thread* handle = new (std::nothrow) Thread;
    if (handle == nullptr) return nullptr;
    try {
        handle->thread = std::thread(entry, argument);
    } catch (...) {
        delete handle;
        return nullptr;
    }
    return handle;
}

void RaiseThreadPriority(Thread* thread) {
    if (thread == nullptr) return;
    // The highest normal priority: two steps above the default. Under the default
    // scheduler this needs a privilege that ordinary users lack; then it stays as it is.
    sched_param parameters{};
    int policy = 0;
    pthread_t native = thread->thread.native_handle();
    if (pthread_getschedparam(native, &policy, &parameters) != 0) return;
    if (policy == SCHED_OTHER) return;  // no static priority to raise; nice is per process
    const int highest = sched_get_priority_max(policy);
    parameters.sched_priority =
        parameters.sched_priority + 2 > highest ? highest : parameters.sched_priority + 2;
    pthread_setschedparam(native, policy, &parameters);
}

void JoinAndRelease(Thread* thread) {
    if (thread == nullptr) return;
    if (thread->thread.joinable()) thread->thread.join();
    delete thread;
}

bool IsCurrentThread(const Thread* thread) {
    return thread != nullptr && thread->thread.get_id() == std::this_thread::get_id();
}

void MarkProcessEnding() {
    // At exit() on POSIX other threads still run: joining them stays right.
}

void SleepMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace orvane::platform
