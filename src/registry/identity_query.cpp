#include "registry/identity_query.h"

#include <cstring>

#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "command/reply_parsing.h"
#include "platform/platform.h"

namespace orvane {

namespace {

constexpr uint32_t kWaitMs = 1000;

}  // namespace

bool QueryIdentity(int32_t s, OrvaneCmd& entry) {
    char reply[protocol::kLineSize];
    std::memset(reply, 0, sizeof reply);
    static const char kRequest[] = "01\r";
    if (platform::Send(s, kRequest, 3) != 3) return false;

    const uint32_t start = platform::TickCountMs();
    int n = 0;
    while (platform::TickCountMs() - start <= kWaitMs) {
        if (IsDataAvailable(s)) {
            n = platform::Recv(s, reply, protocol::kLineSize);
            if (n > 0) break;
        }
    }
    if (n <= 0) return false;

    // The last byte received (normally the carriage return) is not part of the reply.
    reply[n - 1] = '\0';
    // The name follows the first blank among bytes 4 up to n - 5.
    int i = 4;
    for (; i < n - 4; ++i) {
        if (reply[i] == ' ') {
            reply[i] = '\0';
            break;
        }
    }
    // The identifier is read as the command replies' "%X" fields are.
    uint64_t id = 0;
    if (ReadHex(reply + 3, 0, &id)) entry.moduleId = static_cast<uint16_t>(id & 0xFFFFu);
    // A longer name is cut to the 25 characters that moduleName holds. The reply buffer
    // has a NUL at n - 1 at the latest, so the text read here ends inside it.
    std::strncpy(entry.moduleName, reply + i + 1, sizeof entry.moduleName - 1);
    entry.moduleName[sizeof entry.moduleName - 1] = '\0';
    return true;
}

}  // namespace orvane
