// The module protocol's fixed numbers, named once for the library and for hosts written in
// C++ (the command-line host takes them from here). Constants only: no symbol is exported.
#pragma once

#include <cstdint>

namespace orvane::protocol {

// The module's standard TCP ports: the command service, and the data service, which also
// answers the identity query whatever port the command connection uses.
constexpr int32_t kCommandPort = 9999;
constexpr int32_t kDataPort = 10000;
constexpr int32_t kIdentityPort = kDataPort;

// The trigger mode in which the module sends packets instead of a sample stream; their
// files are text files and the target counts packets.
constexpr int32_t kPacketMode = 8;

// A command line or a reply line, terminator included; every buffer that holds one has
// this size.
constexpr int kLineSize = 256;

// Bytes asked of one receive on the data connection, and the receive buffer that holds two
// of them.
constexpr int kMaxReceive = 29200;
constexpr int kReceiveBufferSize = 2 * kMaxReceive;

}  // namespace orvane::protocol
