// The identity reply: any bytes the module may answer "01\r" with, in one receive.
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "fuzz/fuzz_support.h"
#include "registry/identity_query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty answer would only be waited for.
    if (size == 0 || size > 256) return 0;
    static orvane::fuzz::SocketPair pair;
    static char address[] = "127.0.0.1";
    static OrvaneCmd entry(address, 9999);
    if (::write(pair.ends[1], data, size) != static_cast<ssize_t>(size)) return 0;
    if (orvane::QueryIdentity(pair.ends[0], entry)) {
        if (strnlen(entry.moduleName, sizeof entry.moduleName) >= sizeof entry.moduleName)
            __builtin_trap();
    }
    char request[8];
    if (::read(pair.ends[1], request, sizeof request) != 3) __builtin_trap();
    return 0;
}
