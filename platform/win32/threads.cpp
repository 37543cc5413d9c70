// Win32 threads, sleeping and clocks.
//
// A thread's last act is to set its `finished` event, and joining waits on that event, not
// on the thread's handle: the library joins its acquisition threads while it is unloaded,
// with the loader lock held, and an ending thread needs that lock to detach from the DLLs,
// so a wait on its handle would never return. At the end of the process the system has
// ended every other thread already, and joining waits for nothing.
#include "platform/win32/windows_api.h"

#include <new>

#include "platform/platform.h"
#include "platform/win32/process_exit.h"

namespace orvane::platform {

class Thread {
public:
    HANDLE handle = nullptr;
    HANDLE finished = nullptr;
    DWORD id = 0;
    void (*entry)(void*) = nullptr;
    void* argument = nullptr;
};

namespace {

DWORD WINAPI Trampoline(void* parameter) {
    auto* thread = static_cast<Thread*>(parameter);
    thread->entry(thread->argument);
    // Nothing of this module runs after the event is set but the call that ends the
    // thread: the joiner may unload the module as soon as the wait returns.
    SetEvent(thread->finished);
    ExitThread(0);
}

}  // namespace

Thread* StartThread(void (*entry)(void*), void* argument) {
    Thread* thread = new (std::nothrow) Thread;
    if (thread == nullptr) return nullptr;
    thread->entry = entry;
    thread->argument = argument;
    thread->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (thread->finished == nullptr) {
        delete thread;
        return nullptr;
    }
    // Started suspended, so that `id` is set before the thread can look at itself.
    thread->handle = CreateThread(nullptr, 0, Trampoline, thread, CREATE_SUSPENDED, &thread->id);
    if (thread->handle == nullptr) {
        CloseHandle(thread->finished);
        delete thread;
        return nullptr;
    }
    ResumeThread(thread->handle);
    return thread;
}

void RaiseThreadPriority(Thread* thread) {
    if (thread == nullptr) return;
    SetThreadPriority(thread->handle, THREAD_PRIORITY_HIGHEST);
}

void JoinAndRelease(Thread* thread) {
    if (thread == nullptr) return;
    if (!win32::ProcessExiting()) WaitForSingleObject(thread->finished, INFINITE);
    CloseHandle(thread->handle);
    CloseHandle(thread->finished);
    delete thread;
}

bool IsCurrentThread(const Thread* thread) {
    return thread != nullptr && thread->id == GetCurrentThreadId();
}

void SleepMs(uint32_t milliseconds) {
    Sleep(milliseconds);
}

bool PerfFrequency(int64_t* ticksPerSecond) {
    LARGE_INTEGER frequency{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return false;
    *ticksPerSecond = frequency.QuadPart;
    return true;
}

int64_t PerfCounter() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

LocalTime GetLocalTime() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    LocalTime result{};
    result.year = now.wYear;
    result.month = now.wMonth;
    result.dayOfWeek = now.wDayOfWeek;
    result.day = now.wDay;
    result.hour = now.wHour;
    result.minute = now.wMinute;
    result.second = now.wSecond;
    result.millisecond = now.wMilliseconds;
    return result;
}

uint32_t TickCountMs() {
    return GetTickCount();
}

double ProcessCpuSeconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    auto seconds = [](const FILETIME& time) {
        const uint64_t ticks =
            (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        return static_cast<double>(ticks) / 1e7;  // 100 ns units
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace orvane::platform
