// Finding entries by socket: the first entry of the list, counted from its head, whose
// socket equals the argument. Every module function finds its connection this way.
#pragma once

#include "OrvaneLogger/frame.hpp"
#include "frame/last_error.h"

namespace orvane {

inline OrvaneCmd* FindCmd(int32_t socket) {
    return cmdList != nullptr ? cmdList->get_Socket_Obj(socket) : nullptr;
}

inline OrvaneLogger* FindData(int32_t socket) {
    return dataList != nullptr ? dataList->get_Socket_Obj(socket) : nullptr;
}

// The same lookups for a module function that fails without its entry: a socket that no
// entry has is recorded as the calling thread's failure.
template <class T>
T* RequireEntry(T* entry, const char* kind, int32_t socket) {
    if (entry == nullptr) {
        RecordFailure(ORVANE_ERROR_NO_CONNECTION, "no %s connection has socket %ld", kind,
                      static_cast<long>(socket));
    }
    return entry;
}

inline OrvaneCmd* RequireCmd(int32_t socket) {
    return RequireEntry(FindCmd(socket), "command", socket);
}

inline OrvaneLogger* RequireData(int32_t socket) {
    return RequireEntry(FindData(socket), "data", socket);
}

// An out-parameter or buffer that a module function needs; NULL is recorded as a failure.
inline bool Require(const void* pointer, const char* function, const char* name) {
    if (pointer != nullptr) return true;
    RecordFailure(ORVANE_ERROR_ARGUMENT, "%s: %s is NULL", function, name);
    return false;
}

}  // namespace orvane
