// Threads, sleeping and clocks.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <new>
#include <thread>

#include "platform/platform.h"

namespace orvane::platform {

class Thread {
public:
    std::thread thread;
};

// The caller owns the returned handle and gives it back through JoinAndRelease. Null means that no
// thread is running.
Thread* StartThread(void (*entry)(void*), void* argument) {
    Thread* handle = new (std::nothrow) Thread;
    if (handle == nullptr) return nullptr;
    // The std::thread constructor reports failure by throwing, so it is turned into the null
    // result here.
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
    // Adds two steps but stops at the policy's maximum: with a maximum of 99, 50 becomes 52 and 98
    // becomes 99.
    parameters.sched_priority =
        parameters.sched_priority + 2 > highest ? highest : parameters.sched_priority + 2;
    pthread_setschedparam(native, policy, &parameters);
}

// Blocks until the thread's entry function returns; the handle is invalid afterwards. It must not
// be called from the thread itself, since std::thread refuses to join itself by throwing.
void JoinAndRelease(Thread* thread) {
    if (thread == nullptr) return;
    // Joining comes before the delete because destroying a std::thread that is still joinable
    // terminates the process.
    if (thread->thread.joinable()) thread->thread.join();
    delete thread;
}

bool IsCurrentThread(const Thread* thread) {
    return thread != nullptr && thread->thread.get_id() == std::this_thread::get_id();
}

void SleepMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The rate is fixed because PerfCounter counts nanoseconds; the two must be changed together.
bool PerfFrequency(int64_t* ticksPerSecond) {
    *ticksPerSecond = 1000000000;
    return true;
}

// The monotonic clock does not jump when the wall clock is set, so differences between readings
// are usable as durations.
int64_t PerfCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

LocalTime GetLocalTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    LocalTime result{};
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.dayOfWeek = local.tm_wday;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return result;
}

uint32_t TickCountMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the count wraps to 0 about every 49.7 days. Unsigned subtraction
    // of two readings still gives the right interval across one wrap.
    return static_cast<uint32_t>(ms);
}

// Adds user and system time over all threads of the process.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace orvane::platform
