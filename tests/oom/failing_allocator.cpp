/*
 * The forms of operator new here ask one gate before calling malloc, and the delete forms simply
 * call free. Arming the gate sets three shared atomics; requests of at least the threshold then
 * count down, and the one that takes the counter from 1 to 0 is refused, which also turns the gate
 * off.
 */
#include "oom/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace orvane::test {

namespace {

std::atomic<int> countdown{0};  // 0: off
std::atomic<size_t> threshold{0};
std::atomic<bool> failed{false};

bool ShouldFail(size_t size) {
    if (countdown.load(std::memory_order_relaxed) == 0 || size < threshold.load()) return false;
    // fetch_sub returns the value before the subtraction: with `nth` 2 the first large request
    // sees 2 and passes, the second sees 1 and fails.
    if (countdown.fetch_sub(1) != 1) return false;
    failed.store(true);
    return true;
}

void* Allocate(size_t size) {
    if (ShouldFail(size)) return nullptr;
    // malloc(0) may return null, which the throwing operator new would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void FailAllocation(int nth, size_t minBytes) {
    failed.store(false);
    threshold.store(minBytes);
    countdown.store(nth);
}

void StopFailing() {
    countdown.store(0);
}

bool AllocationFailed() {
    return failed.load();
}

}  // namespace orvane::test

void* operator new(size_t size) {
    void* memory = orvane::test::Allocate(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return orvane::test::Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return orvane::test::Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
