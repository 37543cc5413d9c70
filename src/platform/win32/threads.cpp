// Win32 threads and sleeping.
//
// A thread's last act is to set its `finished` event, and joining waits on that event, not
// on the thread's handle: the library joins its acquisition threads while it is unloaded,
// with the loader lock held, and an ending thread needs that lock to detach from the DLLs,
// so a wait on its handle would never return. At the end of the process the system has
// ended every other thread already, and joining waits for nothing.

#include "platform/win32/windows_api.h"

#include <atomic>
#include <new>

#include "platform/platform.h"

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

std::atomic<bool> processEnding{false};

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
    if (!processEnding.load()) WaitForSingleObject(thread->finished, INFINITE);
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

void MarkProcessEnding() {
    processEnding.store(true);
}

}  // namespace orvane::platform
