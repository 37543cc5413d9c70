// Making the entry that an add copies into its list, and discarding it afterwards.
//
// The add builds one entry, connects it and stores a copy; from then on the stored copy
// owns the socket and shares the stopwatches with it. The original must therefore go
// without its destructor's effects (no log line, no socket closed): it lets go of its
// shared handles and its memory is freed without running the destructor, which the
// language allows for an object whose remaining members need no clean-up.
#pragma once

#include <new>
#include <utility>

namespace orvane {

template <class T, class... Args>
T* MakeEntry(Args&&... args) {
    void* memory = ::operator new(sizeof(T), std::nothrow);
    if (memory == nullptr) return nullptr;
    return new (memory) T(std::forward<Args>(args)...);
}

// `release` drops every Shared<> handle of the entry.
template <class T, class Release>
void DiscardEntry(T* entry, Release release) {
    if (entry == nullptr) return;
    release(*entry);
    ::operator delete(static_cast<void*>(entry));
}

}  // namespace orvane
