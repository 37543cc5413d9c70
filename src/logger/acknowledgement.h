// The acknowledgement of a receive: its count of whole 16-bit words, as four bytes, least
// significant first, which is what the module waits for before it sends more.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace orvane::logger {

// A failed acknowledgement shows in the next receive.
inline void SendAcknowledgement(int32_t socket, uint32_t words) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(words), static_cast<uint8_t>(words >> 8),
                              static_cast<uint8_t>(words >> 16), static_cast<uint8_t>(words >> 24)};
    platform::Send(socket, bytes, 4);
}

}  // namespace orvane::logger
